// ioswitch-device's program: its options, its password and its serving, started by the
// entry point of each system (device/posix/main.cpp, device/windows/main.cpp).
#pragma once

namespace ioswitch::device {

// Runs the device with these arguments, the program's name first, as UTF-8 texts; returns
// the exit status.
int run_device(int argc, char** argv);

}  // namespace ioswitch::device
