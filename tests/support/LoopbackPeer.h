// The far end of a TCP link in tests, on POSIX sockets: a listener on
// 127.0.0.1 that accepts one client at a time and sends, receives and
// closes as a receiver on the network or a hub would. Plain types only, so
// that a test of the layer's Winsock subset (whose header declares the same
// names as the system's socket headers) can use it.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

class LoopbackPeer {
  public:
    // Listens on 127.0.0.1 at `port` (0: a free one); port() is 0 on failure.
    explicit LoopbackPeer(int port = 0);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return port_; }
    // Waits up to `ms` for a client; false when none came.
    bool accept(int ms = 2000);
    // Sends all of `bytes` to the client (a test failure when it cannot).
    void send(const std::string& bytes) const;
    // What the client sent, once `n` bytes have come, it closed, or `ms` passed.
    std::string receive(size_t n, int ms = 2000) const;
    // Whether the client closed its side within `ms` (end of stream or reset).
    bool clientClosed(int ms = 2000) const;
    // Closes the client's connection (the far end hangs up).
    void closeClient();
    // Stops listening: a new connection to port() is then refused.
    void closeListener();

  private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

// A loopback port where nothing listens (found free a moment ago).
int UnusedLoopbackPort();

} // namespace testsupport
