# arm64 (64-bit ARM, a Raspberry Pi with a 64-bit system), run under qemu-aarch64.
set(IOSWITCH_CROSS_TRIPLET aarch64-linux-gnu)
set(IOSWITCH_CROSS_PROCESSOR aarch64)
set(IOSWITCH_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
