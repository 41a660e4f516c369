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
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\morvex-gui.exe")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/icons/icon128.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/icons/icon128.ico)
# No question about an earlier installation: it is installed over, also silently.
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_UNINSTALL_NAME uninstall)
# A 64-bit installer for 64-bit programs: they go to "Program Files", and the
# installer runs where only 64-bit programs run (Wine without its 32-bit half).
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

# The tape types: *.up and *.ptp open with morvex-gui ("Open with", and by a
# double click where no other program owns the type yet). The uninstaller takes
# them away again, and the program's own temporary pictures (%TEMP%\morvex\*.svg,
# which earlier versions wrote for "Просмотр траектории").
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  WriteRegStr HKLM "Software\Classes\morvex.tape" "" "H33 control program"
  WriteRegStr HKLM "Software\Classes\morvex.tape\DefaultIcon" "" "$INSTDIR\bin\morvex-gui.exe,0"
  WriteRegStr HKLM "Software\Classes\morvex.tape\shell\open\command" "" '"$INSTDIR\bin\morvex-gui.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\Applications\morvex-gui.exe\shell\open\command" "" '"$INSTDIR\bin\morvex-gui.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\Applications\morvex-gui.exe\SupportedTypes" ".up" ""
  WriteRegStr HKLM "Software\Classes\Applications\morvex-gui.exe\SupportedTypes" ".ptp" ""
  WriteRegStr HKLM "Software\Classes\.up\OpenWithProgids" "morvex.tape" ""
  WriteRegStr HKLM "Software\Classes\.ptp\OpenWithProgids" "morvex.tape" ""
  ReadRegStr $0 HKLM "Software\Classes\.up" ""
  StrCmp $0 "" 0 +2
    WriteRegStr HKLM "Software\Classes\.up" "" "morvex.tape"
  ReadRegStr $0 HKLM "Software\Classes\.ptp" ""
  StrCmp $0 "" 0 +2
    WriteRegStr HKLM "Software\Classes\.ptp" "" "morvex.tape"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  DeleteRegValue HKLM "Software\Classes\.up\OpenWithProgids" "morvex.tape"
  DeleteRegValue HKLM "Software\Classes\.ptp\OpenWithProgids" "morvex.tape"
  DeleteRegKey /ifempty HKLM "Software\Classes\.up\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.ptp\OpenWithProgids"
  ReadRegStr $0 HKLM "Software\Classes\.up" ""
  StrCmp $0 "morvex.tape" 0 +2
    DeleteRegValue HKLM "Software\Classes\.up" ""
  ReadRegStr $0 HKLM "Software\Classes\.ptp" ""
  StrCmp $0 "morvex.tape" 0 +2
    DeleteRegValue HKLM "Software\Classes\.ptp" ""
  DeleteRegKey /ifempty HKLM "Software\Classes\.up"
  DeleteRegKey /ifempty HKLM "Software\Classes\.ptp"
  DeleteRegKey HKLM "Software\Classes\morvex.tape"
  DeleteRegKey HKLM "Software\Classes\Applications\morvex-gui.exe"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  Delete "$TEMP\morvex\*.svg"
  RMDir "$TEMP\morvex"
]=])

# The values above go to NSIS as they stand (no second round of CMake escapes).
set(CPACK_VERBATIM_VARIABLES YES)
include(CPack)
