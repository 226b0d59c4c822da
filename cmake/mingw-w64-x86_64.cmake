# Cross-building for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, so that
# std::thread and std::mutex work), running the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(IOSWITCH_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${IOSWITCH_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IOSWITCH_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${IOSWITCH_MINGW_PREFIX}-windres)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${IOSWITCH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs run under Wine (see the top CMakeLists.txt).

# Every program (the tests too) carries its C++ runtime, so that Wine finds no DLL missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
