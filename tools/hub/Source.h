// The one receiver the hub shares: a serial device, raw NMEA over TCP,
// gpsd's NMEA watch, or a recorded log played at its own pace.
#pragma once

#include "SysIo.h"

#include "LogReplay.h"

#include <string>
#include <vector>

namespace hub {

struct SourceAddress {
    enum class Kind { Serial, Tcp, Gpsd, File } kind = Kind::Serial;
    std::string path; // serial device or log file
    std::string host;
    int port = 0;
    int baud = 9600;
    std::string text; // as given
};

// /dev/ttyUSB0[:BAUD], tcp://HOST:PORT, gpsd://HOST[:PORT], or a log file.
bool parseSourceAddress(const std::string& text, SourceAddress* address, std::string* error);

class Source {
  public:
    Source() = default;
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool open(const SourceAddress& address, double now, std::string* error);
    // Lets go of the device or connection that went away, so that open()
    // can be tried again.
    void close();
    // Whether lines written to it reach the receiver (not for gpsd or a log).
    bool acceptsWrites() const;

    void addWatches(std::vector<sys::Watch>* watches, bool wantWrite);
    enum class Result { Ok, Ended };
    // Appends what the receiver sent to *out. Ended: the log is over, or
    // the device or connection is gone (endText() says which).
    Result read(const std::vector<sys::Watch>& watches, double now, std::string* out);
    // Writes what fits now; -1 when the source failed.
    long write(const char* data, size_t size);
    bool writable(const std::vector<sys::Watch>& watches) const;
    // When read() must run even if nothing arrives (the log's next line).
    double nextDue() const;
    const std::string& endText() const { return endText_; }
    bool isLog() const { return address_.kind == SourceAddress::Kind::File; }
    // False while a connection has yet to be made, and once closed.
    bool connected() const { return isLog() || (handle_ != sys::kNoHandle && !connecting_); }

  private:
    Result readLog(double now, std::string* out);
    Result readStream(std::string* out);
    void keepNmeaLines(std::string_view bytes, std::string* out);

    SourceAddress address_;
    sys::Handle handle_ = sys::kNoHandle;
    bool connecting_ = false;
    size_t watchIndex_ = static_cast<size_t>(-1);
    std::vector<tools::ReplayLine> lines_;
    size_t next_ = 0;
    double t0_ = 0;
    std::string gpsdLine_;
    std::string endText_;
};

} // namespace hub
