// --tcp-server: every client receives every byte of the receiver from the
// moment it connects, through a queue of its own. A client that does not
// keep up loses its own oldest bytes (counted); one that goes away is
// forgotten. What a client writes goes to the receiver as whole lines.
#pragma once

#include "ByteQueue.h"
#include "LineGate.h"
#include "SysIo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

class TcpServer {
  public:
    TcpServer(std::string address, int port, size_t clientLimit)
        : address_(std::move(address)), port_(port), clientLimit_(clientLimit) {}
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool open(std::string* error);
    int port() const { return port_; }
    std::string where() const;

    void send(std::string_view bytes);
    void addWatches(std::vector<sys::Watch>* watches);
    // Accepts, reads and writes as the wait found; the whole lines clients wrote.
    std::vector<std::string> service(const std::vector<sys::Watch>& watches);

    size_t clients() const { return clients_.size(); }
    // Whether a client has bytes still to take.
    bool pending() const;
    uint64_t bytesOut() const { return out_; }
    uint64_t lost() const { return lost_; }
    uint64_t linesIn() const { return linesIn_; }
    uint64_t discardedIn() const { return discardedIn_; }
    uint64_t accepted() const { return accepted_; }

  private:
    struct Client {
        sys::Handle handle;
        std::string peer;
        ByteQueue queue;
        LineGate gate;
        uint64_t lostBefore = 0; // the queue's losses already counted
        bool gone = false;
    };
    void flush(Client& c);
    void forget(Client& c);

    std::string address_;
    int port_;
    size_t clientLimit_;
    sys::Handle listener_ = sys::kNoHandle;
    size_t listenerIndex_ = static_cast<size_t>(-1);
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<size_t> clientIndex_;
    uint64_t out_ = 0;
    uint64_t lost_ = 0;
    uint64_t linesIn_ = 0;
    uint64_t discardedIn_ = 0;
    uint64_t accepted_ = 0;
};

} // namespace hub
