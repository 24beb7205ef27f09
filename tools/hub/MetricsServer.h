// --metrics: a small HTTP server in the hub's wait loop that answers
// GET /metrics with the exposition text of a snapshot taken for that request.
// Every socket is non-blocking: a scraper that reads slowly or never finishes
// its request holds only its own connection (closed after ten seconds), never
// the loop that serves the receiver's readers.
#pragma once

#include "SysIo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hub {

class MetricsServer {
  public:
    static constexpr size_t kMaxRequest = 8192;
    static constexpr size_t kMaxClients = 16;
    static constexpr double kClientTimeout = 10;

    MetricsServer(std::string address, int port) : address_(std::move(address)), port_(port) {}
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    bool open(std::string* error);
    int port() const { return port_; }
    std::string where() const;

    void addWatches(std::vector<sys::Watch>* watches);
    // Accepts, reads and writes as the wait found; `body` makes the text of
    // each scrape whose request is complete.
    void service(const std::vector<sys::Watch>& watches, double now,
                 const std::function<std::string()>& body);
    uint64_t scrapes() const { return scrapes_; }

  private:
    struct Client {
        sys::Handle handle = sys::kNoHandle;
        double since = 0;
        std::string in;
        std::string out;
        size_t sent = 0;
        bool answered = false;
        bool done = false;
    };
    void answer(Client& c, const std::function<std::string()>& body);
    void flush(Client& c);

    std::string address_;
    int port_;
    sys::Handle listener_ = sys::kNoHandle;
    size_t listenerIndex_ = static_cast<size_t>(-1);
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<size_t> clientIndex_;
    uint64_t scrapes_ = 0;
};

// The response to one HTTP request head (without the body it may announce):
// status line, headers and body; `body` is called only for GET /metrics.
std::string metricsResponse(const std::string& head, const std::function<std::string()>& body);

} // namespace hub
