/*
 * Creates a pseudo-terminal pair and holds both descriptors: the master for the tool's own reads
 * and writes, made non-blocking, and the slave kept open in raw mode at the requested speed. open
 * closes any earlier pair first, and on each failure closes what it opened, leaving both
 * descriptors at -1. write retries interrupted writes and, on a full buffer, flushes the slave's
 * unread input once before giving up.
 */
#include "Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tools {

namespace {

struct SpeedEntry {
    speed_t speed;
    int baud;
};

// The baud rates the tools can translate; a speed not listed maps to 0 both ways.
const SpeedEntry kSpeeds[] = {
    {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},   {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

} // namespace

int baudOfSpeed(unsigned speed) {
    for (const auto& e : kSpeeds)
        if (e.speed == speed) return e.baud;
    return 0;
}

unsigned speedOfBaud(int baud) {
    for (const auto& e : kSpeeds)
        if (e.baud == baud) return e.speed;
    return 0;
}

bool Pty::open(int baud, std::string* error) {
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        close();
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        *error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        close();
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        *error = "cannot open " + slavePath_ + ": " + std::strerror(errno);
        close();
        return false;
    }
    // Raw mode on the slave. Linux keeps one set of terminal settings per
    // pair (the master's own side is always raw), so this makes the whole
    // line transparent until the program sets its own.
    termios t;
    if (tcgetattr(slave_, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        // An unlisted baud (speedOfBaud returns 0) keeps the slave's current speed, so open(1000,
        // ...) still succeeds.
        if (speed_t s = speedOfBaud(baud)) {
            cfsetispeed(&t, s);
            cfsetospeed(&t, s);
        }
        tcsetattr(slave_, TCSANOW, &t);
    }
    // Only the master is non-blocking, so a full buffer shows below as EAGAIN instead of a stall.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void Pty::close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

int Pty::slaveBaud() const {
    termios t;
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return 0;
    return baudOfSpeed(cfgetospeed(&t));
}

size_t Pty::write(const char* data, size_t size) {
    size_t done = 0;
    bool flushed = false;
    while (done < size && master_ >= 0) {
        ssize_t n = ::write(master_, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Once per call: the slave's pending byte count (FIONREAD) is added to discarded_ before
        // the flush; a second EAGAIN, zero bytes written or any other error ends the loop with a
        // short count.
        if (n < 0 && errno == EAGAIN && !flushed && slave_ >= 0) {
            int pending = 0;
            if (ioctl(slave_, FIONREAD, &pending) == 0 && pending > 0)
                discarded_ += static_cast<uint64_t>(pending);
            tcflush(slave_, TCIFLUSH);
            flushed = true;
            continue;
        }
        break;
    }
    return done;
}

long Pty::read(char* buf, size_t size) {
    if (master_ < 0) return -1;
    ssize_t n = ::read(master_, buf, size);
    // No data yet counts as 0 bytes; end of file and other errors give -1.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return n <= 0 ? -1 : n;
}

} // namespace tools
