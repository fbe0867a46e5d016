# The Debian package built by scripts/package: what `cmake --install` lays out,
# under /usr.  Its dependencies are worked out by dpkg-shlibdeps from the
# libraries the programs link, so they always name the Debian packages this
# machine built against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME daybook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean organiser for the calendars and tasks of a Google account")
# The summary is the first line of the control file's description; this is its body.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Daybook (데이북) keeps the calendars, events, task lists and tasks of one Google
account in a local cache and shows them in a calendar tree, a month calendar and
a schedule list, with lunar dates, Korean holidays, reminders and a tray icon.
daybook-cli reads the same cache from the command line.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Daybook developers <daybook@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window system
# plugins of Qt and a font with Hangul.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, fonts-noto-cjk")
include(CPack)
