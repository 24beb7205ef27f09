/*
 * Wraps POSIX socket calls for the Winsock layer and returns most failures as -errno through
 * failure(), so a negative result means an error. receive, sendBytes and pollSockets retry on
 * EINTR. optionName maps the portable Option values to level and name pairs. pollSockets
 * translates PollEntry flags to and from pollfd, and resolve copies getaddrinfo results into owned
 * byte vectors.
 */
#include "kernel/PosixSockets.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace winapi::net {

namespace {

// Must run right after the failing call, before anything else can overwrite errno; for example,
// ECONNREFUSED comes back as -ECONNREFUSED.
int failure() {
    return -errno;
}

bool optionName(Option option, int* level, int* name) {
    switch (option) {
    case Option::KeepAlive: *level = SOL_SOCKET, *name = SO_KEEPALIVE; return true;
    case Option::SendBuffer: *level = SOL_SOCKET, *name = SO_SNDBUF; return true;
    case Option::ReceiveBuffer: *level = SOL_SOCKET, *name = SO_RCVBUF; return true;
    case Option::NoDelay: *level = IPPROTO_TCP, *name = TCP_NODELAY; return true;
    }
    // Reached only for a value outside the enum's four names; the callers then report
    // -ENOPROTOOPT.
    return false;
}

} // namespace

int systemFamily(int winsockFamily) {
    switch (winsockFamily) {
    // Winsock's numbers are fixed at 0, 2 and 23, while the system's constants need not match
    // them, so the conversion has to be a table rather than a cast.
    case 0: return AF_UNSPEC;
    case 2: return AF_INET;
    case 23: return AF_INET6;
    default: return -1;
    }
}

int winsockFamily(int systemFamily) {
    switch (systemFamily) {
    case AF_UNSPEC: return 0;
    case AF_INET: return 2;
    case AF_INET6: return 23;
    default: return -1;
    }
}

int openStreamSocket(int family) {
    // SOCK_CLOEXEC keeps the descriptor from passing into a program started with exec.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 ? fd : failure();
}

void closeSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

// On a non-blocking socket this usually yields -EINPROGRESS; completion then shows through
// pollSockets and takeSocketError.
int connectSocket(int fd, const void* address, size_t length) {
    if (::connect(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) == 0)
        return 0;
    return failure();
}

long receive(int fd, void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        // A return of 0 means the peer closed its side (end of stream), not a failure.
        if (n >= 0) return n;
        if (errno != EINTR) return failure();
    }
}

long sendBytes(int fd, const void* data, size_t size) {
    for (;;) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno != EINTR) return failure();
    }
}

int shutdownSocket(int fd, bool receive, bool send) {
    // With neither flag set, this still shuts down sending (SHUT_WR).
    const int how = receive && send ? SHUT_RDWR : receive ? SHUT_RD : SHUT_WR;
    return ::shutdown(fd, how) == 0 ? 0 : failure();
}

int setNonBlocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return failure();
    // Reads the current flags first, so only O_NONBLOCK changes and the other status flags
    // survive.
    const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(fd, F_SETFL, wanted) == 0 ? 0 : failure();
}

int bytesWaiting(int fd, int* count) {
    return ::ioctl(fd, FIONREAD, count) == 0 ? 0 : failure();
}

int takeSocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // A failing getsockopt returns errno with a positive sign here, the same sign as a pending
    // socket error.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

int setOption(int fd, Option option, int value) {
    int level = 0, name = 0;
    if (!optionName(option, &level, &name)) return -ENOPROTOOPT;
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : failure();
}

int getOption(int fd, Option option, int* value) {
    int level = 0, name = 0;
    if (!optionName(option, &level, &name)) return -ENOPROTOOPT;
    socklen_t length = sizeof *value;
    return ::getsockopt(fd, level, name, value, &length) == 0 ? 0 : failure();
}

int pollSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    // fds keeps the same order as entries, so fds[i].revents belongs to entries[i].
    for (const PollEntry& e : entries)
        fds.push_back(
            {e.fd, static_cast<short>((e.wantRead ? POLLIN : 0) | (e.wantWrite ? POLLOUT : 0)), 0});
    int ready = 0;
    do {
        // An interrupted poll restarts with the full timeoutMs, so signals can lengthen the total
        // wait.
        ready = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return failure();
    for (size_t i = 0; i < entries.size(); ++i) {
        const short r = fds[i].revents;
        // POLLHUP and POLLERR count as both readable and writable, so a caller waiting in either
        // direction wakes and meets the end of stream or the error.
        entries[i].readable = (r & (POLLIN | POLLHUP | POLLERR)) != 0;
        entries[i].writable = (r & (POLLOUT | POLLHUP | POLLERR)) != 0;
        entries[i].failed = (r & POLLERR) != 0;
    }
    return ready;
}

ResolveError resolve(const std::string& host, const std::string& service, int family,
                     bool numericHost, std::vector<ResolvedAddress>* out) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV stops the service from being looked up by name; AI_NUMERICHOST, when
    // requested, keeps the host from going to name resolution.
    hints.ai_flags = AI_NUMERICSERV | (numericHost ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    switch (r) {
    case 0: break;
    case EAI_AGAIN: return ResolveError::TryAgain;
    case EAI_MEMORY: return ResolveError::NoMemory;
    // All three mean there is no usable address for this name and family, so they share NotFound.
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return ResolveError::NotFound;
    default: return ResolveError::Failed;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Entries of other families are skipped; if every entry is skipped, the result is NotFound
        // even though getaddrinfo succeeded.
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
        // The raw sockaddr bytes are copied because freeaddrinfo below releases the list.
        out->push_back({a->ai_family, std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
    }
    ::freeaddrinfo(found);
    // If out already held entries before the call, None is returned even when this lookup added
    // none.
    return out->empty() ? ResolveError::NotFound : ResolveError::None;
}

} // namespace winapi::net
