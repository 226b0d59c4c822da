# Cross-building for another Debian architecture with Debian's cross compilers
# (g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf), included by the toolchain file of each
# architecture after it has set IOSWITCH_CROSS_TRIPLET and IOSWITCH_CROSS_PROCESSOR.
# The programs run here under qemu-user (IOSWITCH_CROSS_EMULATOR), which finds the
# architecture's multiarch C library and C++ runtime (libc6:arm64, libstdc++6:arm64) where
# its dynamic loader looks: binfmt_misc is not needed, and the C library's charset converters
# are the architecture's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${IOSWITCH_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${IOSWITCH_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${IOSWITCH_CROSS_TRIPLET}-g++)

# Headers and libraries of the target only; programs of the build machine. The target's
# multiarch development packages (libssl-dev:arm64) put their libraries in /usr/lib/TRIPLET and
# their own headers in /usr/include/TRIPLET, which the root / reaches: CMake looks in the
# folders of the target's architecture there, and the cross compiler reads both.
set(CMAKE_FIND_ROOT_PATH /usr/${IOSWITCH_CROSS_TRIPLET} /)
# pkg-config, which find modules ask first, reads the target's package files alone.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${IOSWITCH_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the test programs through it, and the test support every program they start.
find_program(IOSWITCH_CROSS_EMULATOR_PATH ${IOSWITCH_CROSS_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${IOSWITCH_CROSS_EMULATOR_PATH})
