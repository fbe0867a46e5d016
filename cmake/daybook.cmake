# Adds a folder only when it has a CMakeLists.txt, so that folders can grow
# one at a time without touching the top-level file.
function(daybook_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt, in
# name order (tests/ and its grouping folders use it).
macro(daybook_add_child_folders)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child})
      daybook_optional_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Every test program under tests/ is registered through this function.
#   daybook_test(NAME name SOURCES ... LIBS ... [QT] [LABELS ...])
# QT tests run on the offscreen platform and are skipped in the logic-only build.
function(daybook_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_QT AND NOT DAYBOOK_WITH_QT)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    DAYBOOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DAYBOOK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Every test gets a Secret Service of its own (the keyring the program
  # keeps its tokens and passwords in).
  add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with_secret_service $<TARGET_FILE:${T_NAME}>)
  # Window tests run offscreen; the embedded browser needs no GPU and, as
  # root, cannot start Chromium's sandbox.
  set(env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8"
          "DAYBOOK_SCREENSHOTS=${PROJECT_BINARY_DIR}/screenshots"
          "QTWEBENGINE_DISABLE_SANDBOX=1" "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu" "DAYBOOK_ALLOW_ROOT=1"
          # Players never reach the real video site from a test.
          "DAYBOOK_VIDEO_SITE=http://127.0.0.1:9")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
