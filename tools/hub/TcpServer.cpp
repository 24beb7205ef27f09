/*
 * Shares one stream of outgoing bytes among TCP clients, each through its own bounded ByteQueue,
 * and gathers the whole lines they write back. Each wait needs addWatches() first, which records
 * where the listener and each client sit in the watch list. service() then reads that list by
 * those indexes to flush, read, drop gone clients and accept new ones.
 */
#include "TcpServer.h"

namespace hub {

TcpServer::~TcpServer() {
    for (auto& c : clients_)
        sys::closeHandle(c->handle);
    sys::closeHandle(listener_);
}

bool TcpServer::open(std::string* error) {
    // tcpListen gets &port_ as an output, so port() and where() show the port it reports back.
    listener_ = sys::tcpListen(address_, port_, &port_, error);
    return listener_ != sys::kNoHandle;
}

std::string TcpServer::where() const {
    return (address_.empty() ? std::string("127.0.0.1") : address_) + ":" + std::to_string(port_);
}

void TcpServer::send(std::string_view bytes) {
    for (auto& c : clients_) {
        c->queue.push(bytes);
        flush(*c);
    }
}

void TcpServer::flush(Client& c) {
    while (!c.gone && !c.queue.empty()) {
        const auto front = c.queue.front();
        const long n = sys::writeSome(c.handle, front.data(), front.size());
        if (n < 0) c.gone = true;
        // A zero-byte write keeps the rest queued for the next writable wait.
        if (n <= 0) break;
        out_ += static_cast<uint64_t>(n);
        c.queue.consume(static_cast<size_t>(n));
    }
    // dropped() is cumulative, so only the uncounted part is added: dropped 10 with lostBefore 4
    // adds 6 to lost_.
    lost_ += c.queue.dropped() - c.lostBefore;
    c.lostBefore = c.queue.dropped();
}

void TcpServer::addWatches(std::vector<sys::Watch>* watches) {
    listenerIndex_ = watches->size();
    watches->push_back({listener_, true, false});
    clientIndex_.clear();
    for (auto& c : clients_) {
        clientIndex_.push_back(watches->size());
        watches->push_back({c->handle, true, !c->queue.empty()});
    }
}

std::vector<std::string> TcpServer::service(const std::vector<sys::Watch>& watches) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < clientIndex_.size() && i < clients_.size(); ++i) {
        Client& c = *clients_[i];
        const sys::Watch& w = watches[clientIndex_[i]];
        if (w.writable) flush(c);
        if (!w.readable || c.gone) continue;
        char buf[4096];
        const long n = sys::readSome(c.handle, buf, sizeof buf);
        if (n < 0) {
            c.gone = true;
            continue;
        }
        for (auto& l : c.gate.feed(std::string_view(buf, static_cast<size_t>(n > 0 ? n : 0))))
            lines.push_back(std::move(l));
    }
    linesIn_ += lines.size();
    // Removal waits until after the read loop, so clients_ still lined up with clientIndex_ while
    // it was used.
    for (size_t i = 0; i < clients_.size();) {
        if (!clients_[i]->gone) {
            ++i;
            continue;
        }
        forget(*clients_[i]);
        clients_.erase(clients_.begin() + static_cast<long>(i));
    }
    if (listenerIndex_ < watches.size() && watches[listenerIndex_].readable) {
        std::string peer;
        // Accepts until none is waiting; the new clients are watched from the next addWatches()
        // on.
        for (sys::Handle h; (h = sys::tcpAccept(listener_, &peer)) != sys::kNoHandle;) {
            clients_.push_back(
                std::make_unique<Client>(Client{h, peer, ByteQueue(clientLimit_), LineGate()}));
            ++accepted_;
        }
    }
    // Cleared so that a later service() without a fresh addWatches() touches no client.
    clientIndex_.clear();
    return lines;
}

bool TcpServer::pending() const {
    for (const auto& c : clients_)
        if (!c->gone && !c->queue.empty()) return true;
    return false;
}

void TcpServer::forget(Client& c) {
    // A gone client's unfinished line counts as discarded, along with what its gate had already
    // dropped.
    discardedIn_ += c.gate.discardedBytes() + c.gate.pending();
    sys::closeHandle(c.handle);
}

} // namespace hub
