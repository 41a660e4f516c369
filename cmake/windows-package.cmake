# The Windows package: an NSIS installer (makensis from Debian's nsis) and a zip,
# each holding morvex.exe, morvex-gui.exe, the README and the example tapes.
#   cpack -G NSIS   (in the build folder)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples FILES_MATCHING PATTERN "*.up")

set(CPACK_PACKAGE_NAME morvex)
set(CPACK_PACKAGE_VENDOR "Квирон")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts Н33 control programs (UP tapes) into CLS files for ZORVA")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY morvex)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY morvex)
set(CPACK_STRIP_FILES ON)
# Start menu entries: the window, and the command line's help is in the README.
set(CPACK_PACKAGE_EXECUTABLES morvex-gui "morvex")
set(CPACK_GENERATOR NSIS ZIP)

set(CPACK_NSIS_DISPLAY_NAME "morvex ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "morvex")
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\morvex-gui.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/icons/icon128.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/icons/icon128.ico)
# No question about an earlier installation: it is installed over, also silently.
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_UNINSTALL_NAME uninstall)
# A 64-bit installer for 64-bit programs: they go to "Program Files", and the
# installer runs where only 64-bit programs run (Wine without its 32-bit half).
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

include(CPack)
