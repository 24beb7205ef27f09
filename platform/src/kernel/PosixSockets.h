// The POSIX socket calls under the layer's Winsock subset (Sockets.cpp),
// behind plain types: the two header families declare the same names
// (socket, connect, sockaddr, timeval ...), so no file includes both.
// Failures return -errno; addresses are in the system's own layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace winapi::net {

// The system's address family for Winsock's (AF_INET 2, AF_INET6 23), and
// back; -1 for one this layer does not carry.
int systemFamily(int winsockFamily);
int winsockFamily(int systemFamily);

int openStreamSocket(int family);
void closeSocket(int fd);
int connectSocket(int fd, const void* address, size_t length);
long receive(int fd, void* buffer, size_t size);
// Never raises SIGPIPE: a peer that is gone shows as a failed send.
long sendBytes(int fd, const void* data, size_t size);
int shutdownSocket(int fd, bool receive, bool send);
int setNonBlocking(int fd, bool on);
int bytesWaiting(int fd, int* count);
// The error of a connection that failed (0 while none), which reading clears.
int takeSocketError(int fd);

enum class Option { KeepAlive, SendBuffer, ReceiveBuffer, NoDelay };
int setOption(int fd, Option option, int value);
int getOption(int fd, Option option, int* value);

struct PollEntry {
    int fd = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false; // data, end of stream or an error
    bool writable = false;
    bool failed = false; // an error is pending (a refused connection)
};
// Waits up to timeoutMs (-1: for ever); the count of ready entries or -errno.
int pollSockets(std::vector<PollEntry>& entries, int timeoutMs);

struct ResolvedAddress {
    int family = 0; // the system's
    std::vector<uint8_t> address;
};
enum class ResolveError { None, NotFound, TryAgain, Failed, NoMemory };
// Stream addresses of host (numeric or a name) and service (a port number).
ResolveError resolve(const std::string& host, const std::string& service, int family,
                     bool numericHost, std::vector<ResolvedAddress>* out);

} // namespace winapi::net
