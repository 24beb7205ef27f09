// Line speeds outside the POSIX B-constants (14400, for one) through the
// Linux termios2 interface. Kept apart because its header cannot meet
// <termios.h> in one translation unit.
#pragma once

namespace winapi::kernel {

// Asks for any rate as input and output speed; false when the request is
// refused. A driver may take another rate instead: read it back.
bool setArbitraryLineSpeed(int fd, unsigned rate);
// The output speed the driver reports, 0 when it cannot be read.
unsigned readLineSpeed(int fd);

} // namespace winapi::kernel
