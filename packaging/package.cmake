# The packages that users install in one step, built by `tools/package` with CPack.
#
# Included last by the top-level CMakeLists. Configuring only writes CPack's configuration
# (CPackConfig.cmake) and adds the `package` target, which nothing else depends on: the
# normal build and `cmake --install` stay exactly as they are.
#
# Packages by build platform:
#   Debian and its derivatives: DEB, ioswitch_VERSION_ARCH.deb (this file, debian/).
#   Windows: ZIP, ioswitch-VERSION-win64.zip: ioswitch.exe at the top, beside its guide to
#            batch files (windows/using-ioswitch.txt) and the copyright text.

set(CPACK_PACKAGE_NAME ioswitch)
set(CPACK_PACKAGE_VENDOR "ioswitch maintainers")
# No mail address is public yet: the reserved domain keeps anyone from writing to a stranger.
set(CPACK_PACKAGE_CONTACT "ioswitch maintainers <maintainers@ioswitch.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switch one output of a network I/O device over HTTP")
# Lines of at most 72 characters; an empty line separates paragraphs.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ioswitch switches one numbered output of a network I/O device on, off\n"
  "or over through the device's HTTP interface, and prints the device's\n"
  "answer: the reply body, the usage text, or one report line that names\n"
  "the kind of failure. It is made to be called from scripts, cron jobs\n"
  "and timers.\n"
  "\n"
  "ioswitch-device simulates such a device on the local machine, for\n"
  "trying ioswitch and the scripts that use it without hardware.")
set(CPACK_STRIP_FILES ON)
# The package's own files, read by the scripts that CPack runs (CPACK_* variables reach them).
set(CPACK_IOSWITCH_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_IOSWITCH_STRIP "${CMAKE_STRIP}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # Windows users open text files by their extension.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/using-ioswitch.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # ioswitch_VERSION_ARCH.deb, the name Debian's tools expect.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C library (and the C++ runtime of ioswitch-device), as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time, and only for a host name with characters outside ASCII.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libidn2-0)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Compressed manual pages, the copyright file and the changelog, as Debian's policy wants.
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian/files.cmake")
endif()

include(CPack)
