/*
 * Serves the metrics text over HTTP from inside the hub's wait loop. addWatches registers the
 * listener and each client, watching a client for reading until it has been answered and for
 * writing after that. service then reads request bytes, answers once a request head is complete,
 * writes out the answer, closes finished or timed-out clients and accepts new ones. addWatches
 * must run before each service, because service clears the index list it recorded.
 */
#include "MetricsServer.h"

#include "Metrics.h"

namespace hub {

namespace {

std::string response(const char* status, const char* type, const std::string& body, bool withBody) {
    // Content-Length always gives the body's size, even when withBody is false, so a HEAD answer
    // reports the length a GET would send.
    std::string r = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n";
    if (withBody) r += body;
    return r;
}

} // namespace

// Only the request line is examined, and the checks run in order: malformed gives 400, a wrong
// path gives 404, a wrong method gives 405. For example, "GET /metrics?x=1 HTTP/1.1" keeps the
// path "/metrics" once the query is cut off.
std::string metricsResponse(const std::string& head, const std::function<std::string()>& body) {
    // With no line end, npos makes the whole head the request line.
    const size_t lineEnd = head.find_first_of("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t s1 = line.find(' ');
    const size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
    // The request line needs a method, a target and a third word starting with "HTTP/".
    if (s2 == std::string::npos || line.compare(s2 + 1, 5, "HTTP/") != 0)
        return response("400 Bad Request", "text/plain", "bad request\n", true);
    const std::string method = line.substr(0, s1);
    std::string path = line.substr(s1 + 1, s2 - s1 - 1);
    path = path.substr(0, path.find('?'));
    if (path != "/metrics")
        return response("404 Not Found", "text/plain", "the metrics are at /metrics\n", true);
    if (method != "GET" && method != "HEAD")
        return response("405 Method Not Allowed", "text/plain", "GET or HEAD only\n", true);
    // The body is made for HEAD as well as GET, so the length is right, but only GET sends it.
    return response("200 OK", kMetricsContentType, body(), method == "GET");
}

MetricsServer::~MetricsServer() {
    for (auto& c : clients_)
        sys::closeHandle(c->handle);
    sys::closeHandle(listener_);
}

bool MetricsServer::open(std::string* error) {
    // port_ is passed both as the requested port and as the output for the port tcpListen reports,
    // which port() and where() then show.
    listener_ = sys::tcpListen(address_, port_, &port_, error);
    return listener_ != sys::kNoHandle;
}

std::string MetricsServer::where() const {
    return (address_.empty() ? std::string("127.0.0.1") : address_) + ":" + std::to_string(port_);
}

void MetricsServer::addWatches(std::vector<sys::Watch>* watches) {
    listenerIndex_ = watches->size();
    watches->push_back({listener_, true, false});
    clientIndex_.clear();
    for (auto& c : clients_) {
        clientIndex_.push_back(watches->size());
        watches->push_back({c->handle, !c->answered, c->answered});
    }
}

void MetricsServer::service(const std::vector<sys::Watch>& watches, double now,
                            const std::function<std::string()>& body) {
    // The index list was recorded by addWatches, and new clients are appended only later in this
    // call, so positions match for every client that was watched.
    for (size_t i = 0; i < clientIndex_.size() && i < clients_.size(); ++i) {
        Client& c = *clients_[i];
        const sys::Watch& w = watches[clientIndex_[i]];
        if (w.readable && !c.answered) {
            char buf[2048];
            const long n = sys::readSome(c.handle, buf, sizeof buf);
            if (n < 0) {
                c.done = true;
                continue;
            }
            c.in.append(buf, static_cast<size_t>(n));
            // A bare blank line made of LF characters also ends the head.
            const bool complete = c.in.find("\r\n\r\n") != std::string::npos ||
                                  c.in.find("\n\n") != std::string::npos;
            if (complete)
                answer(c, body);
            else if (c.in.size() > kMaxRequest)
                c.done = true;
        }
        // Writing starts in the same round as the answer, and continues each round until it
        // finishes or fails.
        if (c.answered) flush(c);
        // The ten-second limit counts from accept time and covers reading and writing together.
        if (now - c.since > kClientTimeout) c.done = true;
    }
    // Finished clients are removed only after the loop, so the watch positions stay valid while
    // they are in use.
    for (size_t i = 0; i < clients_.size();) {
        if (!clients_[i]->done) {
            ++i;
            continue;
        }
        sys::closeHandle(clients_[i]->handle);
        clients_.erase(clients_.begin() + static_cast<long>(i));
    }
    if (listenerIndex_ < watches.size() && watches[listenerIndex_].readable) {
        std::string peer;
        // All pending connections are drained; any beyond kMaxClients are closed at once.
        for (sys::Handle h; (h = sys::tcpAccept(listener_, &peer)) != sys::kNoHandle;) {
            if (clients_.size() >= kMaxClients) {
                sys::closeHandle(h);
                continue;
            }
            auto c = std::make_unique<Client>();
            c->handle = h;
            c->since = now;
            clients_.push_back(std::move(c));
        }
    }
    // Clearing the list means a service call without a fresh addWatches touches no client.
    clientIndex_.clear();
}

void MetricsServer::answer(Client& c, const std::function<std::string()>& body) {
    c.out = metricsResponse(c.in, body);
    c.in.clear();
    c.answered = true;
    // Only 200 answers count as scrapes, HEAD ones included.
    if (c.out.compare(0, 12, "HTTP/1.1 200") == 0) ++scrapes_;
}

void MetricsServer::flush(Client& c) {
    while (c.sent < c.out.size()) {
        const long n = sys::writeSome(c.handle, c.out.data() + c.sent, c.out.size() - c.sent);
        // A count of zero leaves the rest to a later round; a negative count ends the client.
        if (n < 0) c.done = true;
        if (n <= 0) return;
        c.sent += static_cast<size_t>(n);
    }
    c.done = true;
}

} // namespace hub
