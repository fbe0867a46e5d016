# Release builds (Release, RelWithDebInfo) take Debian's build flags from
# dpkg-buildflags with every hardening feature on: _FORTIFY_SOURCE=2, the
# strong stack protector, format checks, -z relro -z now, and a path map that
# keeps the source folder out of the programs.  Programs and libraries are
# position independent.  Sanitizer, fuzz and debug builds keep their own flags
# (fortified functions need optimisation, the sanitizers bring their own
# checks).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

if(DAYBOOK_SANITIZE OR DAYBOOK_FUZZ OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  return()
endif()
find_program(DAYBOOK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DAYBOOK_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (dpkg-dev): the release build is not hardened")
  return()
endif()

function(daybook_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DAYBOOK_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

daybook_debian_flags(CPPFLAGS daybook_cppflags)
daybook_debian_flags(CXXFLAGS daybook_cxxflags)
daybook_debian_flags(LDFLAGS daybook_ldflags)
add_compile_options(${daybook_cppflags} ${daybook_cxxflags})
add_link_options(${daybook_ldflags})
