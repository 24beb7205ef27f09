/*
 * Sets and reads a tty's line speed with the termios2 ioctls. BOTHER lets the rate be given as a
 * plain number instead of a B-constant.
 */
#include "kernel/SerialBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace winapi::kernel {

bool setArbitraryLineSpeed(int fd, unsigned rate) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    // Clears both speed fields, with the input field IBSHIFT bits up, before BOTHER is set.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    return ioctl(fd, TCSETS2, &t) == 0;
}

unsigned readLineSpeed(int fd) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

} // namespace winapi::kernel
