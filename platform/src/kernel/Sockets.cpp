// The Winsock subset on POSIX sockets (PosixSockets.h).
//
// A SOCKET is a key of the kernel handle table, so a closed socket's number
// is never handed out again and a call that looked a socket up keeps it
// alive while it runs. closesocket ends a recv, send or select another
// thread is blocked in, as Windows does: those calls then fail with
// WSAEINTR. A refused non-blocking connect shows in select's exception set,
// not the write set, and its error stays readable through SO_ERROR.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "kernel/HandleTable.h"
#include "kernel/PosixSockets.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace winapi::kernel {

namespace {

// The number of WSAStartup calls not yet matched by WSACleanup. While it is zero, findSocket,
// socket, closesocket, select and GetAddrInfoW all fail with WSANOTINITIALISED.
std::atomic<int> g_startups{0};

// Owns the POSIX descriptor. The handle table and every call that looked the socket up share the
// object, so the descriptor is closed by the destructor only when the last of them lets go.
// closed() merely shuts the socket down.
class SocketObject : public KernelObject {
  public:
    explicit SocketObject(int fd) : m_fd(fd) {}
    ~SocketObject() override { net::closeSocket(m_fd); }
    // The flag is set before the shutdown. A recv woken by that shutdown then finds isClosed true
    // in failIfClosed and reports WSAEINTR, not an end of stream or a reset.
    void closed() override {
        m_closed = true;
        net::shutdownSocket(m_fd, true, true);
    }
    int fd() const { return m_fd; }
    bool isClosed() const { return m_closed; }

    // Set by connect on EINPROGRESS and cleared by select once poll reports the socket writable.
    std::atomic<bool> m_connecting{false}; // a non-blocking connect is under way
    std::atomic<int> m_connectError{0};    // errno of a connect that failed, kept for SO_ERROR

  private:
    int m_fd;
    std::atomic<bool> m_closed{false};
};

// Maps a positive errno to its Winsock code, and any errno not listed to WSAEINVAL. For example,
// EPIPE from a send to a closed peer reports WSAECONNRESET.
int wsaErrorOf(int error) {
    switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS: return WSAEWOULDBLOCK; // a non-blocking connect under way, too
    case EALREADY: return WSAEALREADY;
    case EMSGSIZE: return WSAEMSGSIZE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Returns SOCKET_ERROR so that callers can write return fail(x). socket() uses the comma operator
// to return INVALID_SOCKET instead.
int fail(int wsaError) {
    WSASetLastError(wsaError);
    return SOCKET_ERROR;
}

// The socket's object, or null with WSAENOTSOCK (or WSANOTINITIALISED).
std::shared_ptr<SocketObject> findSocket(SOCKET s) {
    // Checked before the lookup, so an uninitialised caller gets WSANOTINITIALISED even for a live
    // handle.
    if (g_startups.load() <= 0) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    auto object = findHandleOf<SocketObject>(reinterpret_cast<HANDLE>(s));
    if (!object) WSASetLastError(WSAENOTSOCK);
    return object;
}

// After a blocking call returned: a socket closed meanwhile makes it fail.
int failIfClosed(const SocketObject& object, long result, int* wsaError) {
    // The net calls return a byte count or a negative errno, so -ECONNRESET becomes WSAECONNRESET.
    // The close is checked first, so a call that did transfer bytes after a close still reports
    // WSAEINTR.
    if (object.isClosed()) {
        *wsaError = WSAEINTR;
        return SOCKET_ERROR;
    }
    if (result < 0) {
        *wsaError = wsaErrorOf(static_cast<int>(-result));
        return SOCKET_ERROR;
    }
    return static_cast<int>(result);
}

// Only these four options are mapped. Any other makes setsockopt and getsockopt fail with
// WSAENOPROTOOPT. Each comma expression stores the option and then yields true.
bool optionOf(int level, int name, net::Option* option) {
    if (level == SOL_SOCKET && name == SO_KEEPALIVE) return *option = net::Option::KeepAlive, true;
    if (level == SOL_SOCKET && name == SO_SNDBUF) return *option = net::Option::SendBuffer, true;
    if (level == SOL_SOCKET && name == SO_RCVBUF) return *option = net::Option::ReceiveBuffer, true;
    if (level == IPPROTO_TCP && name == TCP_NODELAY) return *option = net::Option::NoDelay, true;
    return false;
}

std::string narrow(LPCWSTR text) {
    std::string out;
    for (; text && *text; ++text) {
        if (*text > 0x7F) return std::string(1, '\0'); // no host or port holds it
        out += static_cast<char>(*text);
    }
    return out;
}

} // namespace

} // namespace winapi::kernel

using namespace winapi;
using namespace winapi::kernel;

// WSADATA is filled even when the request is refused. A version below 2, such as MAKEWORD(1, 1),
// returns WSAEINVAL without being counted, so no WSACleanup has to match it. Errors come back as
// the return value, not through WSASetLastError.
int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (!lpWSAData) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = MAKEWORD(2, 2);
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    if (LOBYTE(wVersionRequested) < 2) return WSAEINVAL; // only version 2 is offered
    g_startups.fetch_add(1);
    return 0;
}

// The compare-exchange loop decrements only while the count is positive, so surplus cleanups never
// take it below zero. On a failed exchange, count is reloaded with the current value.
int WSAAPI WSACleanup(void) {
    int count = g_startups.load();
    while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? 0 : fail(WSANOTINITIALISED);
}

// Winsock errors share the thread's GetLastError slot, so any later call that sets the last error
// replaces them.
int WSAAPI WSAGetLastError(void) {
    return static_cast<int>(GetLastError());
}

void WSAAPI WSASetLastError(int iError) {
    SetLastError(static_cast<DWORD>(iError));
}

// Only TCP stream sockets are made. net::systemFamily gives zero or less for a family the host
// lacks.
SOCKET WSAAPI socket(int af, int type, int protocol) {
    if (g_startups.load() <= 0) return fail(WSANOTINITIALISED), INVALID_SOCKET;
    const int family = net::systemFamily(af);
    if (family <= 0) return fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    if (type != SOCK_STREAM || (protocol != 0 && protocol != IPPROTO_TCP))
        return fail(WSAEINVAL), INVALID_SOCKET;
    const int fd = net::openStreamSocket(family);
    if (fd < 0) return fail(wsaErrorOf(-fd)), INVALID_SOCKET;
    // The handle table's key becomes the SOCKET value, which findSocket casts back.
    return reinterpret_cast<SOCKET>(addHandle(std::make_shared<SocketObject>(fd)));
}

int WSAAPI connect(SOCKET s, const struct sockaddr* name, int namelen) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    // At least a sockaddr_in, so the family field is readable. At most a sockaddr_storage, so the
    // copy below fits.
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in)) ||
        namelen > static_cast<int>(sizeof(sockaddr_storage)))
        return fail(WSAEFAULT);
    // The same layout on both sides, but the family's number differs.
    sockaddr_storage copy;
    // The family is rewritten in a copy, which leaves the caller's structure untouched.
    std::memcpy(&copy, name, static_cast<size_t>(namelen));
    const int family = net::systemFamily(name->sa_family);
    if (family <= 0) return fail(WSAEAFNOSUPPORT);
    copy.ss_family = static_cast<ADDRESS_FAMILY>(family);
    // Cleared so that SO_ERROR does not report a previous attempt's failure.
    object->m_connectError = 0;
    const int r = net::connectSocket(object->fd(), &copy, static_cast<size_t>(namelen));
    // EINPROGRESS still reaches the caller as WSAEWOULDBLOCK through failIfClosed. The flag tells
    // select to watch this socket for completion.
    if (r == -EINPROGRESS) object->m_connecting = true;
    int error = 0;
    return failIfClosed(*object, r, &error) == SOCKET_ERROR ? fail(error) : 0;
}

int WSAAPI recv(SOCKET s, char* buf, int len, int flags) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    // Any flag, such as MSG_PEEK or MSG_OOB, is refused. A zero length with a null buffer is
    // accepted.
    if (flags != 0) return fail(WSAEINVAL);
    const long n = net::receive(object->fd(), buf, static_cast<size_t>(len));
    int error = 0;
    const int result = failIfClosed(*object, n, &error);
    return result == SOCKET_ERROR ? fail(error) : result;
}

int WSAAPI send(SOCKET s, const char* buf, int len, int flags) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    // As in recv, only flags of zero are taken.
    if (flags != 0) return fail(WSAEINVAL);
    const long n = net::sendBytes(object->fd(), buf, static_cast<size_t>(len));
    int error = 0;
    const int result = failIfClosed(*object, n, &error);
    return result == SOCKET_ERROR ? fail(error) : result;
}

int WSAAPI shutdown(SOCKET s, int how) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return fail(WSAEINVAL);
    // The two booleans are the read side and the write side. For example, SD_SEND gives (false,
    // true) and SD_BOTH gives (true, true).
    const int r = net::shutdownSocket(object->fd(), how != SD_SEND, how != SD_RECEIVE);
    return r < 0 ? fail(wsaErrorOf(-r)) : 0;
}

int WSAAPI closesocket(SOCKET s) {
    if (g_startups.load() <= 0) return fail(WSANOTINITIALISED);
    // Looked up without findSocket, so that a handle of another kind gets WSAENOTSOCK here and is
    // never removed.
    auto object = std::dynamic_pointer_cast<SocketObject>(findHandle(reinterpret_cast<HANDLE>(s)));
    if (!object) return fail(WSAENOTSOCK);
    // Only now is the handle removed: a file handle passed here is left alone.
    removeHandle(reinterpret_cast<HANDLE>(s));
    // The handle is removed before closed(), so its number no longer resolves. Threads still
    // blocked on the object wake with WSAEINTR, and the descriptor closes when they release it.
    object->closed();
    return 0;
}

int WSAAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    if (!argp) return fail(WSAEFAULT);
    // A nonzero *argp makes the socket non-blocking, and zero makes it blocking again.
    if (cmd == FIONBIO) {
        const int r = net::setNonBlocking(object->fd(), *argp != 0);
        return r < 0 ? fail(wsaErrorOf(-r)) : 0;
    }
    // FIONREAD writes the count of bytes waiting to be read into *argp. Any other command is
    // refused with WSAEINVAL.
    if (cmd == static_cast<LONG>(FIONREAD)) {
        int count = 0;
        const int r = net::bytesWaiting(object->fd(), &count);
        if (r < 0) return fail(wsaErrorOf(-r));
        *argp = static_cast<u_long>(count);
        return 0;
    }
    return fail(WSAEINVAL);
}

int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    net::Option option;
    // The option is checked before optval, so an unknown option reports WSAENOPROTOOPT even with a
    // null value.
    if (!optionOf(level, optname, &option)) return fail(WSAENOPROTOOPT);
    if (!optval || optlen < 1) return fail(WSAEFAULT);
    // Windows takes a BOOL or DWORD here, and a single byte for a flag.
    int value = 0;
    // For example, optlen 4 reads a whole int, while optlen 1 or 2 takes only the first byte.
    if (optlen >= static_cast<int>(sizeof(int)))
        std::memcpy(&value, optval, sizeof value);
    else
        value = static_cast<unsigned char>(optval[0]);
    const int r = net::setOption(object->fd(), option, value);
    return r < 0 ? fail(wsaErrorOf(-r)) : 0;
}

int WSAAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    auto object = findSocket(s);
    if (!object) return SOCKET_ERROR;
    // Every option is answered as a 4-byte int, so the caller's length must allow one and is set
    // to sizeof(int).
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return fail(WSAEFAULT);
    int value = 0;
    if (level == SOL_SOCKET && optname == SO_ERROR) {
        // Both sources hold a positive errno, or 0 for none. The error kept by select is read
        // first and reset by the exchange, so it is reported once. Otherwise the socket's pending
        // error is taken.
        const int kept = object->m_connectError.exchange(0);
        value = wsaErrorOf(kept ? kept : net::takeSocketError(object->fd()));
    } else {
        net::Option option;
        if (!optionOf(level, optname, &option)) return fail(WSAENOPROTOOPT);
        const int r = net::getOption(object->fd(), option, &value);
        if (r < 0) return fail(wsaErrorOf(-r));
    }
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

namespace {

// One entry for each distinct socket across the three sets, with the sets that named it. The
// shared pointer keeps the object alive through the wait even if another thread closes it.
struct SelectEntry {
    SOCKET s;
    std::shared_ptr<SocketObject> object;
    bool read = false, write = false, except = false;
};

// Adds the sockets of one set to the entries; false when one is unknown.
bool collect(fd_set* set, std::vector<SelectEntry>& entries, bool SelectEntry::*which) {
    if (!set) return true;
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; i++) {
        const SOCKET s = set->fd_array[i];
        SelectEntry* entry = nullptr;
        for (auto& e : entries)
            if (e.s == s) entry = &e;
        if (!entry) {
            auto object = findHandleOf<SocketObject>(reinterpret_cast<HANDLE>(s));
            if (!object) return false;
            entries.push_back({s, std::move(object)});
            entry = &entries.back();
        }
        entry->*which = true;
    }
    return true;
}

// Rewrites a set in place, keeping the sockets that asked for this condition and that poll found
// ready. entries and polled are indexed in parallel.
void keep(fd_set* set, const std::vector<SelectEntry>& entries,
          const std::vector<net::PollEntry>& polled, bool net::PollEntry::*ready,
          bool SelectEntry::*wanted) {
    if (!set) return;
    FD_ZERO(set);
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i].*wanted && polled[i].*ready) FD_SET(entries[i].s, set);
}

} // namespace

// nfds is not read: the sets themselves name the sockets.
int WSAAPI select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                  const struct timeval* timeout) {
    if (g_startups.load() <= 0) return fail(WSANOTINITIALISED);
    std::vector<SelectEntry> entries;
    if (!collect(readfds, entries, &SelectEntry::read) ||
        !collect(writefds, entries, &SelectEntry::write) ||
        !collect(exceptfds, entries, &SelectEntry::except))
        return fail(WSAENOTSOCK);
    if (entries.empty()) return fail(WSAEINVAL); // Windows refuses a select of nothing
    std::vector<net::PollEntry> polled;
    for (const auto& e : entries) {
        net::PollEntry p;
        p.fd = e.object->fd();
        p.wantRead = e.read;
        // A socket named only in the exception set is still polled for writing while connecting,
        // because a finished or refused connect shows as writable.
        p.wantWrite = e.write || (e.except && e.object->m_connecting);
        polled.push_back(p);
    }
    // For example, {1, 500000} gives 1500 ms. A null timeout gives -1, which waits without limit.
    const long ms =
        timeout ? static_cast<long>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000 : -1;
    // A negative value computed from a given timeout polls once without waiting, so only a null
    // timeout waits forever.
    const int r = net::pollSockets(polled, ms < 0 && timeout ? 0 : static_cast<int>(ms));
    if (r < 0) return fail(wsaErrorOf(-r));
    for (size_t i = 0; i < entries.size(); i++) {
        SocketObject& object = *entries[i].object;
        // Any socket closed during the wait fails the whole call, and no set is rewritten.
        if (object.isClosed()) return fail(WSAEINTR);
        net::PollEntry& p = polled[i];
        // A connection under way is writable once made; a refused one is
        // an exception, and its error is kept for SO_ERROR.
        if (object.m_connecting && p.writable) {
            object.m_connecting = false;
            // Reading the pending error clears it on the socket, so it is stored in m_connectError
            // for getsockopt(SO_ERROR).
            const int error = net::takeSocketError(object.fd());
            object.m_connectError = error;
            p.writable = error == 0;
            p.failed = error != 0;
        } else {
            // Only a refused connect is ever reported in the exception set.
            p.failed = false;
        }
    }
    keep(readfds, entries, polled, &net::PollEntry::readable, &SelectEntry::read);
    keep(writefds, entries, polled, &net::PollEntry::writable, &SelectEntry::write);
    keep(exceptfds, entries, polled, &net::PollEntry::failed, &SelectEntry::except);
    // The total across the three sets, so a socket ready for both reading and writing counts
    // twice.
    return static_cast<int>((readfds ? readfds->fd_count : 0) +
                            (writefds ? writefds->fd_count : 0) +
                            (exceptfds ? exceptfds->fd_count : 0));
}

int WSAAPI GetAddrInfoW(LPCWSTR pNodeName, LPCWSTR pServiceName, const ADDRINFOW* pHints,
                        PADDRINFOW* ppResult) {
    // Each failure both sets the last error and returns the code.
    if (!ppResult) return WSASetLastError(WSAEFAULT), WSAEFAULT;
    *ppResult = nullptr;
    if (g_startups.load() <= 0) return WSASetLastError(WSANOTINITIALISED), WSANOTINITIALISED;
    const std::string host = narrow(pNodeName);
    const std::string service = narrow(pServiceName);
    // A null or empty node fails here, as does a name that narrow rejected. An empty service
    // becomes "0" below.
    if (host.empty() || host[0] == '\0' || (!service.empty() && service[0] == '\0'))
        return WSASetLastError(WSAHOST_NOT_FOUND), WSAHOST_NOT_FOUND;
    // With no hints, AF_UNSPEC is passed. Only a negative family is refused here, whereas socket
    // also refuses zero.
    const int family = net::systemFamily(pHints ? pHints->ai_family : AF_UNSPEC);
    if (family < 0) return WSASetLastError(WSAEAFNOSUPPORT), WSAEAFNOSUPPORT;
    std::vector<net::ResolvedAddress> found;
    const bool numeric = pHints && (pHints->ai_flags & AI_NUMERICHOST);
    // AI_NUMERICHOST is the only hint flag read. Every result is reported as a TCP stream whatever
    // the hints ask.
    switch (net::resolve(host, service.empty() ? "0" : service, family, numeric, &found)) {
    case net::ResolveError::None: break;
    case net::ResolveError::NotFound: return WSASetLastError(WSAHOST_NOT_FOUND), WSAHOST_NOT_FOUND;
    case net::ResolveError::TryAgain: return WSASetLastError(WSATRY_AGAIN), WSATRY_AGAIN;
    case net::ResolveError::NoMemory: return WSASetLastError(WSAENOBUFS), WSAENOBUFS;
    case net::ResolveError::Failed: return WSASetLastError(WSANO_RECOVERY), WSANO_RECOVERY;
    }
    // Each entry and its address in one block, freed by FreeAddrInfoW.
    PADDRINFOW* tail = ppResult;
    for (const auto& a : found) {
        // The address is placed right after the ADDRINFOW, so one operator delete in FreeAddrInfoW
        // frees both. For example, a 16-byte IPv4 address takes sizeof(ADDRINFOW) + 16 bytes.
        auto* block = static_cast<unsigned char*>(
            ::operator new(sizeof(ADDRINFOW) + a.address.size(), std::nothrow));
        if (!block) {
            // *ppResult already heads the entries linked so far, because tail started at it, so
            // they are all freed before the error returns.
            FreeAddrInfoW(*ppResult);
            *ppResult = nullptr;
            return WSASetLastError(WSAENOBUFS), WSAENOBUFS;
        }
        auto* info = reinterpret_cast<ADDRINFOW*>(block);
        *info = ADDRINFOW{};
        info->ai_family = net::winsockFamily(a.family);
        info->ai_socktype = SOCK_STREAM;
        info->ai_protocol = IPPROTO_TCP;
        info->ai_addrlen = a.address.size();
        info->ai_addr = reinterpret_cast<sockaddr*>(block + sizeof(ADDRINFOW));
        std::memcpy(info->ai_addr, a.address.data(), a.address.size());
        // The resolver's host family number is replaced with the Winsock one, the reverse of the
        // rewrite in connect.
        info->ai_addr->sa_family = static_cast<ADDRESS_FAMILY>(info->ai_family);
        *tail = info;
        tail = &info->ai_next;
    }
    return 0;
}

void WSAAPI FreeAddrInfoW(PADDRINFOW pAddrInfo) {
    while (pAddrInfo) {
        PADDRINFOW next = pAddrInfo->ai_next;
        ::operator delete(pAddrInfo);
        pAddrInfo = next;
    }
}

// Swaps the two bytes on every call, so 0x1F90 becomes 0x901F.
u_short WSAAPI htons(u_short hostshort) {
    return static_cast<u_short>((hostshort >> 8) | (hostshort << 8));
}

// A byte swap is its own inverse, so the reverse conversion reuses htons.
u_short WSAAPI ntohs(u_short netshort) {
    return htons(netshort);
}

// A GCC and Clang builtin that reverses the four bytes: 0x0A000001 becomes 0x0100000A.
ULONG WSAAPI htonl(ULONG hostlong) {
    return __builtin_bswap32(hostlong);
}

ULONG WSAAPI ntohl(ULONG netlong) {
    return htonl(netlong);
}
