# A Debian package of what `cmake --install` installs: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME morvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR morvex)
set(CPACK_PACKAGE_CONTACT "morvex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converter of H33 control tapes (UP) into CLS files")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(MORVEX_BUILD_GUI)
  # The dialog needs Qt's window system plugins, and Qt's own texts (the Open
  # dialog, the buttons of message boxes) in the user's language.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS shared-mime-info)
endif()
include(CPack)
