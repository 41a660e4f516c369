# Cross-compiles morvex for 64-bit Windows with Debian's mingw-w64 (posix
# threads, for std::thread and std::mutex). The executables are linked
# statically, so they need no DLL beside them; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVEX_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MORVEX_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MORVEX_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and packages come from the cross prefix and from the folder that
# holds GoogleTest and CLI11 built for this target (MORVEX_WINDOWS_DEPS), never
# from the build machine's /usr: its headers are glibc's.
set(MORVEX_WINDOWS_DEPS "" CACHE PATH "Prefix of GoogleTest and CLI11 for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${MORVEX_MINGW_TRIPLET} ${MORVEX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Runs the test programs (and the test listing) under Wine's 64-bit loader.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(MORVEX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(MORVEX_WINE64 NAMES wine64 wine)
  if(MORVEX_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVEX_WINE64})
  endif()
endif()
