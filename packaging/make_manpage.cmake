# cmake -DTEMPLATE=page.1.in -DOUTPUT=page.1.gz -DVERSION=... -DRELEASE_DATE=...
#       [-DCLI=path/to/daybook-cli] -P make_manpage.cmake
# Fills a manual page template and compresses it the way Debian wants (gzip
# -9, no name or time stamp, so the bytes depend only on the text).  With CLI,
# @DAYBOOK_CLI_COMMANDS@ becomes the list that `daybook-cli help` prints, one
# entry per command, so the page always names the commands the tool has.
set(DAYBOOK_VERSION "${VERSION}")
set(DAYBOOK_RELEASE_DATE "${RELEASE_DATE}")
set(DAYBOOK_CLI_COMMANDS "")
if(CLI)
  execute_process(COMMAND "${CLI}" help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} help failed (${status})")
  endif()
  string(REPLACE "\n" ";" lines "${help}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^  ([^ ]+)(.*)$")
      continue()  # the "usage:" line and the empty end
    endif()
    string(STRIP "${line}" usage)
    set(name "${CMAKE_MATCH_1}")
    foreach(text name usage)
      string(REPLACE "\\" "\\e" ${text} "${${text}}")
      string(REPLACE "-" "\\-" ${text} "${${text}}")
    endforeach()
    string(APPEND DAYBOOK_CLI_COMMANDS ".TP\n.B ${name}\n${usage}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" DAYBOOK_CLI_COMMANDS "${DAYBOOK_CLI_COMMANDS}")
endif()
file(READ "${TEMPLATE}" page)
string(CONFIGURE "${page}" page @ONLY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${plain} failed")
endif()
