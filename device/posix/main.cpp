#include "device/ioswitch_device.h"

int main(int argc, char** argv) { return ioswitch::device::run_device(argc, argv); }
