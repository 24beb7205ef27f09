#include "kernel/SerialPort.h"

#include "kernel/ErrnoMap.h"
#include "kernel/SerialBaud.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace winapi::kernel {

namespace {

struct BaudConstant {
    DWORD rate;
    speed_t constant;
};
constexpr BaudConstant kBauds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A time-out in milliseconds: mult * count + constant, capped, -1 for none.
int64_t totalTimeout(DWORD multiplier, DWORD constant, DWORD count) {
    if (multiplier == 0 && constant == 0) return -1;
    int64_t t = static_cast<int64_t>(multiplier) * count + constant;
    return std::min<int64_t>(t, INT32_MAX);
}

void modemLine(int fd, int line, bool on) {
    // Pseudo-terminals refuse these requests; nothing depends on them there.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// The output speed the driver reports; 0 when it cannot be read.
unsigned lineSpeedOf(int fd) {
    if (unsigned rate = readLineSpeed(fd)) return rate;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return 0;
    const speed_t s = cfgetospeed(&t);
    for (const auto& b : kBauds)
        if (b.constant == s) return b.rate;
    return 0;
}

// Drivers that cannot do a rate exactly take the nearest they can; Linux
// itself calls a rate within 2% of a standard one by that one's name.
bool closeEnough(unsigned actual, DWORD wanted) {
    const int64_t gap = static_cast<int64_t>(actual) - static_cast<int64_t>(wanted);
    return (gap < 0 ? -gap : gap) * 50 <= static_cast<int64_t>(wanted);
}

// The number of the pseudo-terminal whose slave is the device `rdev`, or -1
// when the device is no pseudo-terminal slave.
long ptyIndex(dev_t rdev) {
    constexpr unsigned kSlaveMajorFirst = 136, kSlaveMajorLast = 143;
    const unsigned m = major(rdev);
    if (m < kSlaveMajorFirst || m > kSlaveMajorLast) return -1;
    return static_cast<long>(m - kSlaveMajorFirst) * 256 + static_cast<long>(minor(rdev));
}

// A non-negative decimal number, or -1.
long decimal(const char* text) {
    if (!*text) return -1;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    return *end || n < 0 ? -1 : n;
}

// The pseudo-terminal a master descriptor (an open /dev/ptmx, `target`)
// belongs to, from the kernel's description of the descriptor; -1 when the
// descriptor is no master or the kernel does not tell.
long masterIndex(const char* target, const std::string& fdInfoPath) {
    if (std::strcmp(target, "/dev/ptmx") != 0 && std::strcmp(target, "/dev/pts/ptmx") != 0)
        return -1;
    int info = ::open(fdInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) return -1;
    char text[1024];
    ssize_t got = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (got <= 0) return -1;
    text[got] = 0;
    const char* at = std::strstr(text, "tty-index:");
    return at ? std::strtol(at + std::strlen("tty-index:"), nullptr, 10) : -1;
}

// How one process holds the device: descriptors on it, and whether it holds
// the master of the pseudo-terminal as well.
struct Holder {
    bool usesDevice = false;
    bool ownsMaster = false;
};

Holder holderOf(long pid, const struct stat& device, long pty) {
    Holder holder;
    const std::string base = "/proc/" + std::to_string(pid);
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds) return holder; // gone, or another user's process we may not inspect
    while (dirent* entry = readdir(fds)) {
        const long fd = decimal(entry->d_name);
        if (fd < 0) continue;
        const std::string fdPath = base + "/fd/" + entry->d_name;
        // Only descriptors on device files are looked at more closely, so
        // that no file system behind another descriptor is asked anything.
        char target[256];
        ssize_t n = readlink(fdPath.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (std::strncmp(target, "/dev/", 5) != 0) continue;
        struct stat st;
        if (stat(fdPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev)
            holder.usesDevice = true;
        else if (pty >= 0 && masterIndex(target, base + "/fdinfo/" + entry->d_name) == pty)
            holder.ownsMaster = true;
    }
    closedir(fds);
    return holder;
}

// Whether another process has the device open, in any process the kernel
// lets us inspect: the list of open files of every process. Our own process
// is left out: its other opens through this layer are kept out by the
// advisory lock, which a closed handle gives up at once, while the
// descriptor itself lives on until a read still in progress on it returns. A process that also
// holds the master of the pseudo-terminal is the device's other end (a simulated receiver keeps its
// slave open to hold the line settings), not a user of the port.
bool deviceHeldElsewhere(int ownFd) {
    struct stat device;
    if (fstat(ownFd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
    const long pty = ptyIndex(device.st_rdev);
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool held = false;
    while (dirent* entry = readdir(proc)) {
        const long pid = decimal(entry->d_name);
        if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
        const Holder holder = holderOf(pid, device, pty);
        if (holder.usesDevice && !holder.ownsMaster) {
            held = true;
            break;
        }
    }
    closedir(proc);
    return held;
}

} // namespace

std::shared_ptr<SerialPort> SerialPort::open(const std::string& path, DWORD access, DWORD share,
                                             DWORD* error) {
    int mode = O_RDWR;
    if ((access & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_READ)
        mode = O_RDONLY;
    else if ((access & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_WRITE)
        mode = O_WRONLY;
    // Non-blocking so that a port waiting for carrier does not hang the open.
    int fd = ::open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        *error = e == EBUSY ? ERROR_ACCESS_DENIED : win32ErrorFromErrno(e);
        return nullptr;
    }
    auto fail = [&](DWORD code) -> std::shared_ptr<SerialPort> {
        ::close(fd);
        *error = code;
        return nullptr;
    };
    if (!isatty(fd)) return fail(ERROR_FILE_NOT_FOUND);
    // Exclusive use is refused while anyone else has the device open, as
    // Windows refuses a port that is open (ERROR_ACCESS_DENIED): another
    // program that takes the advisory lock, one that set TIOCEXCL (the open
    // above failed with EBUSY then), and any other process whose open files
    // name the device. The lock and TIOCEXCL then keep out those who honour
    // them; TIOCEXCL does not stop a privileged process.
    if (flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail(ERROR_ACCESS_DENIED);
    if (share == 0 && deviceHeldElsewhere(fd)) return fail(ERROR_ACCESS_DENIED);
    if (share == 0) ioctl(fd, TIOCEXCL);
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(win32ErrorFromErrno(errno));

    struct termios t;
    if (tcgetattr(fd, &t) != 0) return fail(win32ErrorFromErrno(errno));
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0; // reads are timed with poll(), never inside read()
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(win32ErrorFromErrno(errno));

    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return fail(win32ErrorFromErrno(errno));

    std::shared_ptr<SerialPort> port(new SerialPort);
    port->fd_ = fd;
    port->wake_ = wake;
    port->exclusive_ = share == 0;
    port->settings_.DCBlength = sizeof(DCB);
    port->settings_.fBinary = 1;
    port->settings_.fDtrControl = DTR_CONTROL_ENABLE; // opening a tty raises DTR and RTS
    port->settings_.fRtsControl = RTS_CONTROL_ENABLE;
    port->settings_.fTXContinueOnXoff = 1;
    port->settings_.XonLim = 2048;
    port->settings_.XoffLim = 512;
    return port;
}

SerialPort::~SerialPort() {
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also drops the advisory lock
    ::close(wake_);
}

// The handle is closed: exclusive use ends now, so that the device can be
// opened again at once (a link closed and opened anew), even while a read on
// another thread has yet to see the close and release the descriptor.
void SerialPort::closed() {
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    closed_ = true;
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

SerialPort::Fill SerialPort::fillLocked() {
    if (head_ != tail_) return Fill::Data;
    head_ = tail_ = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        // A read that did not fill the buffer took all there was: the next
        // read waits in poll() first instead of reading nothing.
        drained_ = n < static_cast<ssize_t>(sizeof buffer_);
        if (n > 0) {
            tail_ = static_cast<size_t>(n);
            return Fill::Data;
        }
        if (n == 0) return Fill::Nothing;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return Fill::Nothing;
        return Fill::Gone; // EIO, ENXIO and the like: the device went away
    }
}

DWORD SerialPort::takeLocked(unsigned char* out, DWORD count) {
    DWORD n = static_cast<DWORD>(std::min<size_t>(count, tail_ - head_));
    std::memcpy(out, buffer_ + head_, n);
    head_ += n;
    return n;
}

// Read time-outs as the COMMTIMEOUTS documentation gives them:
// - interval MAXDWORD, multiplier and constant 0: return at once with what
//   is waiting;
// - interval MAXDWORD, multiplier MAXDWORD, constant c: return at once with
//   what is waiting, else wait up to c ms and return with the first byte(s);
// - otherwise wait for the full count, at most multiplier * count + constant
//   ms in all (no limit when both are 0) and at most interval ms between two
//   bytes once the first has come (no limit when 0).
namespace {

// How long a read may wait, from its COMMTIMEOUTS: in all (-1: no limit),
// between two bytes once the first has come (-1: no limit), and whether any
// bytes at all answer it.
struct ReadLimits {
    bool anyBytes;
    int64_t total;
    int64_t interval;
};

ReadLimits readLimits(const COMMTIMEOUTS& to, DWORD count) {
    ReadLimits limits{};
    limits.anyBytes = to.ReadIntervalTimeout == MAXDWORD;
    if (limits.anyBytes && to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0)
        limits.total = 0;
    else if (limits.anyBytes && to.ReadTotalTimeoutMultiplier == MAXDWORD)
        limits.total = std::min<int64_t>(to.ReadTotalTimeoutConstant, INT32_MAX);
    else
        limits.total =
            totalTimeout(to.ReadTotalTimeoutMultiplier, to.ReadTotalTimeoutConstant, count);
    limits.interval =
        (to.ReadIntervalTimeout == 0 || limits.anyBytes) ? -1 : to.ReadIntervalTimeout;
    return limits;
}

// How long to wait now for more bytes (-1: no limit, 0: the read is over).
int64_t readWait(const ReadLimits& limits, int64_t start, int64_t lastByte, DWORD got) {
    int64_t now = nowMs();
    int64_t wait = limits.total < 0 ? -1 : std::max<int64_t>(0, start + limits.total - now);
    if (got > 0 && limits.interval >= 0) {
        int64_t gap = std::max<int64_t>(0, lastByte + limits.interval - now);
        wait = wait < 0 ? gap : std::min(wait, gap);
    }
    return wait;
}

} // namespace

bool SerialPort::readAhead(unsigned char* out, DWORD count, COMMTIMEOUTS* timeouts, DWORD* got,
                           bool* drained) {
    std::lock_guard<std::mutex> lock(mutex_);
    *timeouts = timeouts_;
    *drained = drained_ && head_ == tail_;
    // Bytes already read ahead answer the call at once when they are
    // enough: all of them, or any when the time-outs ask for any (the
    // reader takes one byte per call, so this is its usual path).
    if (closed_ || head_ == tail_ ||
        (timeouts_.ReadIntervalTimeout != MAXDWORD && tail_ - head_ < count))
        return false;
    *got = takeLocked(out, count);
    return true;
}

// Read time-outs as the COMMTIMEOUTS documentation gives them:
// - interval MAXDWORD, multiplier and constant 0: return at once with what
//   is waiting;
// - interval MAXDWORD, multiplier MAXDWORD, constant c: return at once with
//   what is waiting, else wait up to c ms and return with the first byte(s);
// - otherwise wait for the full count, at most multiplier * count + constant
//   ms in all (no limit when both are 0) and at most interval ms between two
//   bytes once the first has come (no limit when 0).
BOOL SerialPort::read(void* buffer, DWORD count, DWORD* done) {
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD got = 0;
    if (done) *done = 0;
    if (count == 0) return TRUE;

    COMMTIMEOUTS to;
    // The device was emptied by the last read: ask poll() before reading.
    bool pollFirst = false;
    if (readAhead(out, count, &to, &got, &pollFirst)) {
        if (done) *done = got;
        return TRUE;
    }
    const ReadLimits limits = readLimits(to, count);
    const int64_t start = nowMs();
    int64_t lastByte = start;
    // A hung-up tty polls readable but reads nothing; seeing that twice (or
    // POLLHUP) ends the read instead of spinning until the time-out.
    bool hungUp = false;
    bool readable = false;
    int emptyWakeups = 0;
    auto finish = [&](BOOL ok, DWORD error) {
        if (done) *done = got;
        if (!ok) SetLastError(error);
        return ok;
    };

    // Set when poll() has just said there is nothing to read.
    bool quiet = false;
    for (;;) {
        if (closed_) return finish(FALSE, ERROR_OPERATION_ABORTED);
        Fill fill = Fill::Nothing;
        if (!pollFirst && !quiet) {
            std::lock_guard<std::mutex> lock(mutex_);
            fill = fillLocked();
            if (fill == Fill::Data) {
                got += takeLocked(out + got, count - got);
                lastByte = nowMs();
            }
        }
        if (fill == Fill::Gone) {
            gone_ = true;
            return got > 0 ? finish(TRUE, 0) : finish(FALSE, ERROR_DEVICE_NOT_CONNECTED);
        }
        if (fill == Fill::Data)
            emptyWakeups = 0;
        else if (readable)
            ++emptyWakeups;
        if (fill == Fill::Nothing && (hungUp || emptyWakeups >= 2)) {
            // Readable yet nothing to read: the tty was hung up (device unplugged).
            gone_ = true;
            return got > 0 ? finish(TRUE, 0) : finish(FALSE, ERROR_DEVICE_NOT_CONNECTED);
        }
        if (got == count || (got > 0 && limits.anyBytes)) return finish(TRUE, 0);

        const int64_t wait = readWait(limits, start, lastByte, got);
        // A read that returns at once still looks (poll() without waiting).
        if (wait == 0 && !pollFirst) return finish(TRUE, 0);
        pollFirst = false;

        struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int rc = poll(fds, 2, static_cast<int>(wait));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return finish(FALSE, win32ErrorFromErrno(errno));
        }
        quiet = rc == 0;
        if (fds[1].revents) return finish(FALSE, ERROR_OPERATION_ABORTED);
        hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        readable = (fds[0].revents & POLLIN) != 0;
    }
}

BOOL SerialPort::write(const void* buffer, DWORD count, DWORD* done) {
    auto* in = static_cast<const unsigned char*>(buffer);
    DWORD sent = 0;
    COMMTIMEOUTS to;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        to = timeouts_;
    }
    int64_t total =
        totalTimeout(to.WriteTotalTimeoutMultiplier, to.WriteTotalTimeoutConstant, count);
    const int64_t start = nowMs();
    BOOL ok = TRUE;
    while (sent < count) {
        int64_t wait = total < 0 ? -1 : std::max<int64_t>(0, start + total - nowMs());
        struct pollfd pfd = {fd_, POLLOUT, 0};
        int rc = poll(&pfd, 1, static_cast<int>(wait));
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 0) break; // time-out: success with the bytes written so far
        if (rc < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            ok = FALSE;
            break;
        }
        ssize_t n = ::write(fd_, in + sent, count - sent);
        if (n > 0) {
            sent += static_cast<DWORD>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            setLastErrorFromErrno(errno);
            ok = FALSE;
            break;
        }
    }
    if (done) *done = sent;
    return ok;
}

BOOL SerialPort::getState(DCB* dcb) {
    struct termios t;
    if (tcgetattr(fd_, &t) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    DCB d = settings_;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = lineSpeedOf(fd_);
    switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        d.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    d.StopBits = (t.c_cflag & CSTOPB) ? (d.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    d.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    d.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
    if (d.fOutxCtsFlow)
        d.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (d.fRtsControl == RTS_CONTROL_HANDSHAKE)
        d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    d.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    d.XonChar = static_cast<char>(t.c_cc[VSTART]);
    d.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    d.fBinary = 1;
    *dcb = d;
    return TRUE;
}

BOOL SerialPort::setState(const DCB& dcb) {
    bool validStop = dcb.StopBits == ONESTOPBIT || dcb.StopBits == TWOSTOPBITS ||
                     (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize == 5);
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        !validStop) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct termios old, t;
    if (tcgetattr(fd_, &old) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    t = old;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fParity && dcb.Parity != NOPARITY) t.c_iflag |= INPCK;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    if (dcb.XonChar) t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    if (dcb.XoffChar) t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    const BaudConstant* standard = nullptr;
    for (const auto& b : kBauds)
        if (b.rate == dcb.BaudRate) standard = &b;
    // A rate without a B-constant is set through termios2 afterwards.
    cfsetispeed(&t, standard ? standard->constant : B38400);
    cfsetospeed(&t, standard ? standard->constant : B38400);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    // tcsetattr succeeds when any part of the request was taken; a driver
    // that cannot do the rate keeps another one, which is read back here.
    const bool speedSet = (standard || setArbitraryLineSpeed(fd_, dcb.BaudRate)) &&
                          closeEnough(lineSpeedOf(fd_), dcb.BaudRate);
    if (!speedSet) {
        tcsetattr(fd_, TCSANOW, &old);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    modemLine(fd_, TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
        modemLine(fd_, TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);

    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = dcb;
    return TRUE;
}

void SerialPort::getTimeouts(COMMTIMEOUTS* timeouts) {
    std::lock_guard<std::mutex> lock(mutex_);
    *timeouts = timeouts_;
}

BOOL SerialPort::setTimeouts(const COMMTIMEOUTS& timeouts) {
    const COMMTIMEOUTS& t = timeouts;
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
        t.ReadTotalTimeoutConstant == MAXDWORD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_ = timeouts;
    return TRUE;
}

// Without a COMSTAT to fill there is nothing to ask the driver: line errors
// are not reported by the tty layer, and a device that went away has shown
// it to a read already (it fails from then on, as with the driver asked).
BOOL SerialPort::clearError(DWORD* errors, COMSTAT* stat) {
    if (!stat) {
        if (gone_) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        if (errors) *errors = 0;
        return TRUE;
    }
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) {
        SetLastError(errno == EIO || errno == ENXIO ? ERROR_DEVICE_NOT_CONNECTED
                                                    : win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (errors) *errors = 0; // line errors are not reported by the tty layer here
    if (stat) {
        int outgoing = 0;
        if (ioctl(fd_, TIOCOUTQ, &outgoing) != 0) outgoing = 0;
        std::memset(stat, 0, sizeof *stat);
        std::lock_guard<std::mutex> lock(mutex_);
        stat->cbInQue = static_cast<DWORD>(waiting) + static_cast<DWORD>(tail_ - head_);
        stat->cbOutQue = static_cast<DWORD>(outgoing);
    }
    return TRUE;
}

BOOL SerialPort::purge(DWORD flags) {
    if (flags &
        ~static_cast<DWORD>(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (flags & PURGE_RXCLEAR) {
        head_ = tail_ = 0; // the layer's own buffer goes with the driver's
        tcflush(fd_, TCIFLUSH);
    }
    if (flags & PURGE_TXCLEAR) tcflush(fd_, TCOFLUSH);
    return TRUE;
}

} // namespace winapi::kernel
