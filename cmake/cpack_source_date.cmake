# Read by cpack before it makes a package: the files' times become the time of
# the last commit, so two runs over the same build give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_DAYBOOK_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE daybook_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE daybook_git_status ERROR_QUIET)
  if(daybook_git_status EQUAL 0 AND daybook_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${daybook_commit_time}")
  else()
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set and ${CPACK_DAYBOOK_SOURCE_DIR} has no commit to take it from")
  endif()
endif()
