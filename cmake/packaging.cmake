# The Debian packages of scripts/package, made by CPack from one build:
#   daybook      the window, the browser helper daybook-sms, the menu entry,
#                its icons and the AppStream file;
#   daybook-cli  the command-line tool alone: it links only the logic
#                libraries, so a server or a script installs no browser or
#                desktop library for it.
# Each has its manual pages, its changelog and its copyright file
# (packaging/).  Depends are worked out by dpkg-shlibdeps from the programs,
# so they always name the Debian packages this machine built against.

# The one place for the maintainer: the control files, the changelog and the
# copyright file's contact take it from here.  The project publishes no web
# address yet, so the packages have no Homepage field.
set(DAYBOOK_MAINTAINER "Daybook developers <daybook@users.noreply.github.com>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME daybook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DAYBOOK_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL daybook cli)
set(CPACK_COMPONENTS_GROUPING IGNORE)

# Each description's first line is the package's summary; the lines after it
# stay within 80 columns (Debian policy).
set(CPACK_DEBIAN_DAYBOOK_PACKAGE_NAME daybook)
set(CPACK_DEBIAN_DAYBOOK_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DAYBOOK_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DAYBOOK_DESCRIPTION
  "Korean organiser for the calendars and tasks of a Google account
Daybook (데이북) keeps the calendars, events, task lists and tasks of one
Google account in a local cache and shows them in a calendar tree, a month
calendar and a schedule list, with lunar dates, Korean holidays, reminders
and a tray icon, an address book, a diary, a mail watch and free text
messages.")
# Every Google call is HTTPS, checked against the system's certificates.  The
# Hangul font is loaded at run time, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_DAYBOOK_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_DAYBOOK_PACKAGE_RECOMMENDS "fonts-noto-cjk, daybook-cli (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME daybook-cli)
set(CPACK_DEBIAN_CLI_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "command-line tool of the Daybook organiser
daybook-cli reads and writes what the Daybook organiser keeps: it downloads
the calendars and tasks of a Google account into the local cache, lists and
changes events, tasks and lists, converts lunar dates, and works with the
address book, the diary and the mail watch.  It needs no desktop: sending a
text message opens the carrier's web page and needs the daybook package.")
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "daybook")

# Reproducible packages: every file, member and control file carries the time
# of the last commit (SOURCE_DATE_EPOCH, unless the caller gave one), and
# CPack writes the members in name order.
set(CPACK_DAYBOOK_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack_source_date.cmake")
include(CPack)
