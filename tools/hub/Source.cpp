/*
 * Turns a source address into a serial device with an optional baud rate, a TCP stream, a gpsd
 * server or a log file to replay, and reads that source through the hub's watch loop. The caller
 * runs addWatches before each wait and read after it with the same watch list, because read and
 * writable find this source's entry by the index addWatches stored. TCP and gpsd connections
 * finish inside read once the handle reports writable, while a log file is played by time, with
 * nextDue telling the loop when the next line falls due.
 */
#include "Source.h"

#include <cstdlib>

namespace hub {

namespace {

bool toPort(const std::string& s, int* port) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Rejects an empty text, any character after the digits and values outside 1 to 65535, so
    // "80x" and "0" both fail.
    if (s.empty() || *end || v < 1 || v > 65535) return false;
    *port = static_cast<int>(v);
    return true;
}

bool hostPort(const std::string& rest, std::string* host, int* port, bool portNeeded) {
    // The last ':' splits host from port; without one, the port keeps the value the caller preset,
    // and the address is accepted only when no port is required.
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
        *host = rest;
        return !portNeeded && !host->empty();
    }
    *host = rest.substr(0, colon);
    return !host->empty() && toPort(rest.substr(colon + 1), port);
}

constexpr const char* kGpsdWatch = "?WATCH={\"enable\":true,\"nmea\":true};\n";

} // namespace

bool parseSourceAddress(const std::string& text, SourceAddress* s, std::string* error) {
    *s = SourceAddress{};
    s->text = text;
    if (text.rfind("tcp://", 0) == 0) {
        s->kind = SourceAddress::Kind::Tcp;
        if (hostPort(text.substr(6), &s->host, &s->port, true)) return true;
        *error = "expected tcp://HOST:PORT, not " + text;
        return false;
    }
    if (text.rfind("gpsd://", 0) == 0) {
        s->kind = SourceAddress::Kind::Gpsd;
        s->port = 2947;
        if (hostPort(text.substr(7), &s->host, &s->port, false)) return true;
        *error = "expected gpsd://HOST[:PORT], not " + text;
        return false;
    }
    // A device with a baud rate after the last ':'.
    std::string path = text;
    const size_t colon = text.rfind(':');
    // The suffix is read as a baud rate only when the full text is not an existing path, so
    // "/dev/ttyUSB0:9600" gives the path /dev/ttyUSB0 and baud 9600, while an existing file whose
    // name holds a ':' is kept whole.
    if (colon != std::string::npos && sys::pathKind(text) == sys::PathKind::Missing) {
        char* end = nullptr;
        const long baud = std::strtol(text.c_str() + colon + 1, &end, 10);
        if (*end || baud <= 0) {
            *error = "bad baud rate in " + text;
            return false;
        }
        s->baud = static_cast<int>(baud);
        path = text.substr(0, colon);
    }
    const sys::PathKind kind = sys::pathKind(path);
    if (kind == sys::PathKind::Missing) {
        *error = "no such device or file: " + path;
        return false;
    }
    s->path = path;
    s->kind =
        kind == sys::PathKind::Device ? SourceAddress::Kind::Serial : SourceAddress::Kind::File;
    return true;
}

Source::~Source() {
    sys::closeHandle(handle_);
}

void Source::close() {
    sys::closeHandle(handle_);
    handle_ = sys::kNoHandle;
    connecting_ = false;
    gpsdLine_.clear();
}

bool Source::open(const SourceAddress& address, double now, std::string* error) {
    address_ = address;
    switch (address.kind) {
    case SourceAddress::Kind::Serial:
        handle_ = sys::openSerial(address.path, address.baud, error);
        return handle_ != sys::kNoHandle;
    case SourceAddress::Kind::Tcp:
    case SourceAddress::Kind::Gpsd:
        handle_ = sys::tcpConnect(address.host, address.port, error);
        // The connection is only begun here; read finishes it when the handle becomes writable.
        connecting_ = true;
        return handle_ != sys::kNoHandle;
    case SourceAddress::Kind::File: {
        std::string contents;
        if (!tools::readFile(address.path, &contents, error)) return false;
        lines_ = tools::scheduleReplay(tools::splitLogLines(contents), 0);
        t0_ = now;
        return true;
    }
    }
    return false;
}

bool Source::acceptsWrites() const {
    return address_.kind == SourceAddress::Kind::Serial ||
           address_.kind == SourceAddress::Kind::Tcp;
}

void Source::addWatches(std::vector<sys::Watch>* watches, bool wantWrite) {
    // The index is reset first so that read and writable find no entry when there is no handle.
    watchIndex_ = static_cast<size_t>(-1);
    if (handle_ == sys::kNoHandle) return;
    sys::Watch w;
    w.handle = handle_;
    // While connecting, only write readiness is asked for, since that is what signals the end of
    // the connect.
    w.read = !connecting_;
    w.write = connecting_ || (wantWrite && acceptsWrites());
    watchIndex_ = watches->size();
    watches->push_back(w);
}

bool Source::writable(const std::vector<sys::Watch>& watches) const {
    return !connecting_ && watchIndex_ < watches.size() && watches[watchIndex_].writable;
}

double Source::nextDue() const {
    if (address_.kind != SourceAddress::Kind::File) return 1e300;
    // Once every line is played this returns 0, a time already past, so the loop calls read at
    // once and learns that the log has ended.
    return next_ < lines_.size() ? t0_ + lines_[next_].at : 0;
}

Source::Result Source::read(const std::vector<sys::Watch>& watches, double now, std::string* out) {
    if (address_.kind == SourceAddress::Kind::File) return readLog(now, out);
    if (watchIndex_ >= watches.size()) return Result::Ok;
    const sys::Watch& w = watches[watchIndex_];
    if (connecting_ && w.writable) {
        if (int e = sys::connectResult(handle_)) {
            endText_ = "cannot connect to " + address_.text + ": " + sys::errorText(e);
            return Result::Ended;
        }
        connecting_ = false;
        if (address_.kind == SourceAddress::Kind::Gpsd)
            sys::writeSome(handle_, kGpsdWatch, std::char_traits<char>::length(kGpsdWatch));
        return Result::Ok;
    }
    return w.readable ? readStream(out) : Result::Ok;
}

Source::Result Source::readLog(double now, std::string* out) {
    while (next_ < lines_.size() && t0_ + lines_[next_].at <= now)
        out->append(lines_[next_++].bytes);
    // The last lines and Ended come back from the same call, so out may hold bytes even when the
    // log has ended.
    if (next_ < lines_.size()) return Result::Ok;
    endText_ = "the log " + address_.path + " was played to its end";
    return Result::Ended;
}

Source::Result Source::readStream(std::string* out) {
    char buf[16384];
    // At most four reads of 16384 bytes happen per call, and a short read means the handle had
    // nothing more for now.
    for (int rounds = 0; rounds < 4; ++rounds) {
        const long n = sys::readSome(handle_, buf, sizeof buf);
        if (n == 0) return Result::Ok;
        if (n < 0) {
            endText_ = address_.kind == SourceAddress::Kind::Serial
                           ? "the device " + address_.path + " is gone"
                           : "the connection to " + address_.text + " was closed";
            return Result::Ended;
        }
        if (address_.kind == SourceAddress::Kind::Gpsd)
            keepNmeaLines(std::string_view(buf, static_cast<size_t>(n)), out);
        else
            out->append(buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buf) return Result::Ok;
    }
    return Result::Ok;
}

// gpsd mixes its own JSON reports ({"class":...}) with the receiver's
// sentences; only the sentences are the receiver's bytes.
void Source::keepNmeaLines(std::string_view bytes, std::string* out) {
    for (char c : bytes) {
        gpsdLine_ += c;
        if (c != '\n') {
            // A line that grows past 4096 bytes without a newline is dropped; gpsdLine_ carries a
            // partial line over to the next call.
            if (gpsdLine_.size() > 4096) gpsdLine_.clear();
            continue;
        }
        if (gpsdLine_[0] != '{') out->append(gpsdLine_);
        gpsdLine_.clear();
    }
}

long Source::write(const char* data, size_t size) {
    // Returns 0 rather than an error for gpsd and log sources, during a connect, and when there is
    // no handle.
    if (!acceptsWrites() || connecting_ || handle_ == sys::kNoHandle) return 0;
    return sys::writeSome(handle_, data, size);
}

} // namespace hub
