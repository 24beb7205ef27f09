// The pieces of the NTRIP conversation that need no connection: the caster
// address a user gives, the request, the caster's answer and its chunked
// body, the source table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

struct NtripTarget {
    std::string user;
    std::string password;
    bool hasCredentials = false;
    std::string host;
    int port = 2101;
    std::string mount;

    // user@host:port/mount: what messages show; never the password.
    std::string shown() const;
};

// [USER:PASS@]HOST[:PORT]/MOUNT (the mount point may be empty for a source
// table); false and an error text otherwise. The password may hold ':' and
// '@': the last '@' ends it.
bool parseNtripTarget(const std::string& text, NtripTarget* target, std::string* error);

std::string base64(std::string_view bytes);

enum class NtripVersion { V1, V2 };

// The request for `mount` ("" for the source table).
std::string ntripRequest(const NtripTarget& target, NtripVersion version, const std::string& mount);

// The caster's answer, once its head has arrived.
struct NtripAnswer {
    enum Kind { Incomplete, Data, SourceTable, Refused, Garbled } kind = Incomplete;
    int status = 0;         // HTTP status; 200 for "ICY 200 OK" and "SOURCETABLE 200 OK"
    std::string statusLine; // as sent, for messages
    bool chunked = false;   // Transfer-Encoding: chunked
    size_t headSize = 0;    // bytes of the head; the body follows
};

// Reads the head of an answer from the bytes received so far.
NtripAnswer parseNtripAnswer(std::string_view received);

// Undoes chunked transfer encoding a piece at a time.
class ChunkDecoder {
  public:
    // Appends the body bytes of `bytes` to *out; false on a malformed stream.
    bool feed(std::string_view bytes, std::string* out);
    bool finished() const { return state_ == State::Done; }

  private:
    enum class State { Size, Extension, SizeLf, Data, DataCr, DataLf, Done } state_ = State::Size;
    size_t remaining_ = 0;
    int digits_ = 0;
};

struct SourceEntry {
    std::string mount;
    std::string format;
    bool wantsGga = false; // the "nmea" field is 1
};

// The STR lines of a source table.
std::vector<SourceEntry> parseSourceTable(std::string_view table);

// A GGA sentence for a fixed position at `utcSeconds`, checksum included.
std::string makeGga(double latDeg, double lonDeg, double heightM, double utcSeconds);

// Whether `line` is a GGA sentence with a fix (quality > 0).
bool isFixedGga(std::string_view line);

} // namespace hub
