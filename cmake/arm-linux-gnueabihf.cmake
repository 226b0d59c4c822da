# armhf (32-bit ARM with hardware floating point, Raspberry Pi OS), run under qemu-arm.
set(IOSWITCH_CROSS_TRIPLET arm-linux-gnueabihf)
set(IOSWITCH_CROSS_PROCESSOR arm)
set(IOSWITCH_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
