/*
 * Implements the hub's system seam on Linux with plain POSIX calls, where a Handle is just a file
 * descriptor. Every socket and serial descriptor is opened non-blocking and close-on-exec, so
 * readSome and writeSome never wait and report "would block" as 0. The waiting itself happens in
 * waitFor's poll over the watched descriptors. Sockets get TCP_NODELAY, and serial devices are set
 * raw at one of a fixed list of rates.
 */
#include "SysIo.h"

#include "StopSignals.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace hub::sys {

namespace {

// Maps a baud number to its termios constant. Any other number gives 0, which openSerial treats as
// unsupported: 115200 passes, while 14400 fails.
speed_t speedOf(int baud) {
    switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

} // namespace

// Seconds from a steady clock. Its epoch is unspecified, so only differences between two readings
// mean anything.
double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock seconds, which can jump when the system clock is set.
double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void installStopSignals() {
    tools::installStopSignals();
}

bool stopRequested() {
    return tools::stopRequested();
}

bool hasVirtualPorts() {
    return true;
}

Handle tcpConnect(const std::string& host, int port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        *error = "cannot resolve " + host + ": " + gai_strerror(r);
        return kNoHandle;
    }
    int fd = -1;
    // Tries each resolved address until one yields a socket. On a non-blocking socket, EINPROGRESS
    // counts as success; connectResult tells the outcome once the handle turns writable. The
    // message from the last failed address is the one kept.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) break;
        *error = "cannot connect to " + host + ":" + service + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    // When socket() failed for every address, no connect error was recorded, so a plain message is
    // given instead.
    if (fd < 0 && error->empty()) *error = "cannot connect to " + host + ":" + service;
    return fd;
}

int connectResult(Handle h) {
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR returns the pending error and clears it; 0 means the connection is made.
    if (getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

Handle tcpListen(const std::string& addr, int port, int* boundPort, std::string* error) {
    // An address with a colon is taken as IPv6. Only numeric addresses parse, so a host name fails
    // below with "not a numeric address".
    const bool v6 = addr.find(':') != std::string::npos;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("cannot make a socket: ") + std::strerror(errno);
        return kNoHandle;
    }
    int one = 1;
    // SO_REUSEADDR lets a restarted hub bind the port again while old connections linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len = 0;
    const std::string host = addr.empty() ? "127.0.0.1" : addr;
    bool parsed = false;
    if (v6) {
        auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(static_cast<uint16_t>(port));
        parsed = inet_pton(AF_INET6, host.c_str(), &s6->sin6_addr) == 1;
        len = sizeof *s6;
    } else {
        auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
        s4->sin_family = AF_INET;
        s4->sin_port = htons(static_cast<uint16_t>(port));
        parsed = inet_pton(AF_INET, host.c_str(), &s4->sin_addr) == 1;
        len = sizeof *s4;
    }
    if (!parsed) {
        ::close(fd);
        *error = "not a numeric address: " + host;
        return kNoHandle;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 16) != 0) {
        *error =
            "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return kNoHandle;
    }
    // When port 0 was asked for, the system picks a free port, for example 45123. getsockname
    // reads it back into *boundPort.
    len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    *boundPort = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return fd;
}

Handle tcpAccept(Handle listener, std::string* peer) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int fd =
        accept4(listener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Covers both "no client waiting" and any other accept failure; each gives kNoHandle.
    if (fd < 0) return kNoHandle;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A fixed send buffer: left to grow, the system would hold megabytes
    // (many minutes of sentences) for a client that stopped reading before
    // the hub's own limit and count came into play.
    int sendBuffer = 32 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // For an address family other than IPv4 or IPv6, the peer text stays "?:0".
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (ss.ss_family == AF_INET) {
        auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &s4->sin_addr, host, sizeof host);
        port = ntohs(s4->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &s6->sin6_addr, host, sizeof host);
        port = ntohs(s6->sin6_port);
    }
    *peer = std::string(host) + ":" + std::to_string(port);
    return fd;
}

PathKind pathKind(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a serial device counts as Device, and a directory
    // counts as File.
    if (stat(path.c_str(), &st) != 0) return PathKind::Missing;
    return S_ISCHR(st.st_mode) ? PathKind::Device : PathKind::File;
}

Handle openSerial(const std::string& path, int baud, std::string* error) {
    // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK keeps
    // neither the open nor later reads waiting.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return kNoHandle;
    }
    // Every failure after the open goes through this lambda, so the descriptor is always closed
    // before kNoHandle is returned.
    auto fail = [&](const std::string& why) {
        ::close(fd);
        *error = path + ": " + why;
        return kNoHandle;
    };
    if (!isatty(fd)) return fail("not a serial device");
    // Exclusive, as the program opens its port: the advisory lock keeps out
    // whoever honours it, TIOCEXCL every other unprivileged open.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("in use by another program");
    ioctl(fd, TIOCEXCL);
    termios t;
    if (tcgetattr(fd, &t) != 0) return fail(std::strerror(errno));
    // Raw mode turns off echo, line editing and character translation. CLOCAL ignores the modem
    // control lines, and CREAD turns the receiver on.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN 0 a read with nothing waiting would return 0, which could not
    // be told from a hang-up; with 1 it fails with EAGAIN and 0 means gone.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (speed_t s = speedOf(baud)) {
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
    } else {
        return fail("unsupported baud rate " + std::to_string(baud));
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(std::strerror(errno));
    return fd;
}

long readSome(Handle h, char* buf, size_t size) {
    ssize_t n = ::read(h, buf, size);
    // A return of 0 from read means end of file or hang-up (see VMIN above), so it falls through
    // to -1.
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

long writeSome(Handle h, const char* data, size_t size) {
    ssize_t n = ::write(h, data, size);
    // A write that accepted no bytes returns 0, the same value as "would block".
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

void closeHandle(Handle h) {
    // Negative handles, kNoHandle among them, are ignored.
    if (h >= 0) ::close(h);
}

bool replaceFile(const std::string& from, const std::string& to) {
    // On POSIX, rename replaces an existing target in one step, so a reader sees either the old
    // status file or the new one.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string errorText(int error) {
    return std::strerror(error);
}

int lastError() {
    return errno;
}

void waitFor(std::vector<Watch>& watches, int timeoutMs) {
    // One pollfd per watch, in the same order, so index i maps back to watches[i]. poll skips a
    // descriptor of -1. On a timeout or poll error, revents stay 0 and every flag ends false.
    std::vector<pollfd> fds;
    fds.reserve(watches.size());
    for (const auto& w : watches)
        fds.push_back({static_cast<int>(w.handle),
                       static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
    poll(fds.data(), fds.size(), timeoutMs);
    for (size_t i = 0; i < watches.size(); ++i) {
        const short r = fds[i].revents;
        // Errors and hang-ups count as ready, so that the next read or write meets the failure. A
        // watch is flagged only in the direction it asked for.
        watches[i].readable = (r & (POLLIN | POLLERR | POLLHUP)) != 0 && watches[i].read;
        watches[i].writable = (r & (POLLOUT | POLLERR | POLLHUP)) != 0 && watches[i].write;
    }
}

} // namespace hub::sys
