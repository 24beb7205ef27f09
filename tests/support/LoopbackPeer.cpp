/*
 * Implements the test peer on POSIX sockets. The constructor binds and listens on loopback,
 * accept() holds one client at a time, and send, receive and clientClosed work on that client's
 * socket. Receiving and waiting for a close are bounded by polls for the time left until a
 * deadline, so a silent client costs at most `ms`. The listener and the client are closed
 * separately, so a test can hang up on the client or refuse new connections independently.
 */
#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

LoopbackPeer::LoopbackPeer(int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof a;
    // getsockname reads back the port the kernel picked when `port` was 0. On any failure, port_
    // stays 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closeListener();
        return;
    }
    port_ = ntohs(a.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    closeClient();
    closeListener();
}

bool LoopbackPeer::accept(int ms) {
    // Any previous client is dropped first, so at most one connection is held.
    closeClient();
    if (listener_ < 0 || !waitReadable(listener_, ms)) return false;
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
}

void LoopbackPeer::send(const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
        // SIGPIPE in the test process.
        const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // ASSERT_GT in a void function only returns from send, so the test carries on after
        // recording the failure.
        ASSERT_GT(n, 0) << "the client does not take the bytes";
        sent += static_cast<size_t>(n);
    }
}

std::string LoopbackPeer::receive(size_t n, int ms) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !waitReadable(client_, static_cast<int>(left))) break;
        char buf[4096];
        const ssize_t r = ::recv(client_, buf, sizeof buf, 0);
        // A result of 0 means end of stream. Whatever has arrived is returned, which may be fewer
        // than n bytes.
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

bool LoopbackPeer::clientClosed(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !waitReadable(client_, static_cast<int>(left))) return false;
        char buf[4096];
        const ssize_t r = ::recv(client_, buf, sizeof buf, 0);
        // Data that arrives is read and discarded. Only end of stream or an error counts as a
        // close.
        if (r <= 0) return true;
    }
}

void LoopbackPeer::closeClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
}

void LoopbackPeer::closeListener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

int UnusedLoopbackPort() {
    // The peer's destructor closes the listener right away, so the port is free but not reserved.
    LoopbackPeer peer;
    return peer.port();
}

} // namespace testsupport
