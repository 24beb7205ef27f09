/*
 * Holds the NTRIP wire helpers used by the client. It parses a caster address, builds the HTTP
 * request with Basic authorization, classifies a caster's answer head and removes chunked transfer
 * encoding incrementally. It also reads STR lines from a source table and makes and checks GGA
 * sentences. The helpers are plain functions, apart from ChunkDecoder, whose state persists
 * between feed calls.
 */
#include "NtripProtocol.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hub {

namespace {

// The comparison is case-insensitive for single bytes only, used for header names and values.
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A trailing CR is stripped too, so lines split on LF lose the CR of CRLF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The result always has at least one piece: "" gives one empty view, and "a;;b" gives "a", "",
// "b".
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        const size_t at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

} // namespace

std::string NtripTarget::shown() const {
    // The password is never shown.
    std::string s = hasCredentials ? user + "@" : "";
    return s + host + ":" + std::to_string(port) + "/" + mount;
}

bool parseNtripTarget(const std::string& text, NtripTarget* t, std::string* error) {
    *t = NtripTarget{};
    std::string rest = text;
    if (rest.rfind("ntrip://", 0) == 0) rest.erase(0, 8);
    // The mount's slash is searched for after the last '@', so in "u:p/w@host:2101/MNT" the
    // credentials keep their '/'.
    const size_t slash = rest.find('/', rest.rfind('@') == std::string::npos ? 0 : rest.rfind('@'));
    std::string authority = rest.substr(0, slash);
    t->mount = slash == std::string::npos ? "" : rest.substr(slash + 1);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string cred = authority.substr(0, at);
        // The first colon splits the user from the password, so the password may contain colons.
        const size_t colon = cred.find(':');
        t->user = cred.substr(0, colon);
        t->password = colon == std::string::npos ? "" : cred.substr(colon + 1);
        t->hasCredentials = true;
        authority.erase(0, at + 1);
    }
    const size_t colon = authority.rfind(':');
    t->host = authority.substr(0, colon);
    // With no colon, the port keeps the value set by NtripTarget{}.
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long p = std::strtol(authority.c_str() + colon + 1, &end, 10);
        // The port is rejected when empty, when followed by other characters, or when outside 1 to
        // 65535.
        if (!*(authority.c_str() + colon + 1) || *end || p < 1 || p > 65535) {
            *error = "bad port in the caster address";
            return false;
        }
        t->port = static_cast<int>(p);
    }
    if (t->host.empty()) {
        *error = "the caster address has no host ([USER:PASS@]HOST[:PORT]/MOUNT)";
        return false;
    }
    // An empty mount is accepted; a space or line break would break the request line.
    if (t->mount.find_first_of(" \r\n") != std::string::npos) {
        *error = "bad mount point";
        return false;
    }
    return true;
}

std::string base64(std::string_view in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each full group of three bytes becomes four characters. One leftover byte gives two
    // characters and "==", and two leftover bytes give three characters and "=".
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint32_t{static_cast<unsigned char>(in[i])} << 16) |
                           (uint32_t{static_cast<unsigned char>(in[i + 1])} << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint32_t{static_cast<unsigned char>(in[i])} << 16;
        out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint32_t{static_cast<unsigned char>(in[i])} << 16) |
                           (uint32_t{static_cast<unsigned char>(in[i + 1])} << 8);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

std::string ntripRequest(const NtripTarget& t, NtripVersion v, const std::string& mount) {
    // An empty mount yields "GET /", the source-table request.
    std::string r = "GET /" + mount + (v == NtripVersion::V2 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
    r += "User-Agent: NTRIP starvane-hub/1.0\r\n";
    // Version 1 sends only the request line, User-Agent and any Authorization header.
    if (v == NtripVersion::V2) {
        r += "Host: " + t.host + ":" + std::to_string(t.port) + "\r\n";
        r += "Ntrip-Version: Ntrip/2.0\r\n";
        r += "Connection: close\r\n";
    }
    if (t.hasCredentials) r += "Authorization: Basic " + base64(t.user + ":" + t.password) + "\r\n";
    r += "\r\n";
    return r;
}

// Long: one pass over the status line and the header lines, each kind of
// answer (ICY, SOURCETABLE, HTTP) told apart as it is met.
NtripAnswer parseNtripAnswer(std::string_view received) {
    NtripAnswer a;
    const size_t firstEnd = received.find("\r\n");
    // Leaving the answer as constructed lets the caller wait for more bytes, until 8192 bytes
    // without a CRLF mark it as garbled.
    if (firstEnd == std::string_view::npos) {
        // A caster that sends a bare LF, or not a caster at all.
        if (received.size() > 8192) a.kind = NtripAnswer::Garbled;
        return a;
    }
    a.statusLine = std::string(received.substr(0, firstEnd));
    // Ntrip 1.0: the data follow the status line.
    if (a.statusLine.rfind("ICY 200", 0) == 0) {
        a.kind = NtripAnswer::Data;
        a.status = 200;
        a.headSize = firstEnd + 2;
        return a;
    }
    const size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        // Up to 16384 bytes may arrive before the blank line that ends the head.
        if (received.size() > 16384) a.kind = NtripAnswer::Garbled;
        return a;
    }
    a.headSize = headEnd + 4;
    if (a.statusLine.rfind("SOURCETABLE 200", 0) == 0) {
        a.kind = NtripAnswer::SourceTable;
        a.status = 200;
        return a;
    }
    const auto words = split(a.statusLine, ' ');
    if (words.size() < 2 || words[0].rfind("HTTP/", 0) != 0) {
        a.kind = NtripAnswer::Garbled;
        return a;
    }
    // A status that is not a number reads as 0 and so counts as refused.
    a.status = std::atoi(std::string(words[1]).c_str());
    bool tableType = false;
    // Header lines are split on LF; trim removes each line's CR.
    for (auto line : split(received.substr(firstEnd + 2, headEnd - firstEnd - 2), '\n')) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto name = trim(line.substr(0, colon));
        const auto value = trim(line.substr(colon + 1));
        if (ieq(name, "Transfer-Encoding") && ieq(value, "chunked")) a.chunked = true;
        if (ieq(name, "Content-Type") && ieq(value, "gnss/sourcetable")) tableType = true;
    }
    if (a.status != 200)
        a.kind = NtripAnswer::Refused;
    else
        a.kind = tableType ? NtripAnswer::SourceTable : NtripAnswer::Data;
    return a;
}

// Long: the chunk grammar's states, each a few lines, in one switch.
bool ChunkDecoder::feed(std::string_view bytes, std::string* out) {
    // State is kept across calls, so a chunk's size line, data or CRLF may be split over any
    // number of feeds. remaining_ is always 0 when a new size line starts, because Data drains it.
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        switch (state_) {
        case State::Size:
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                // The seventh hex digit is rejected, which caps a chunk at 0xFFFFFF bytes.
                if (++digits_ > 6) return false;
                // For example, "1a\r\n" gives remaining_ = 1·16 + 10 = 26.
                remaining_ = remaining_ * 16 +
                             static_cast<size_t>(std::isdigit(static_cast<unsigned char>(c))
                                                     ? c - '0'
                                                     : std::tolower(c) - 'a' + 10);
            } else if (c == ';' && digits_) {
                state_ = State::Extension;
            } else if (c == '\r' && digits_) {
                state_ = State::SizeLf;
            } else {
                return false;
            }
            ++i;
            break;
        case State::Extension:
            // Chunk extensions are skipped up to their CR.
            if (c == '\r') state_ = State::SizeLf;
            ++i;
            break;
        case State::SizeLf:
            if (c != '\n') return false;
            ++i;
            digits_ = 0;
            // A size of zero ends the body.
            state_ = remaining_ ? State::Data : State::Done;
            break;
        case State::Data: {
            const size_t n = std::min(remaining_, bytes.size() - i);
            out->append(bytes.substr(i, n));
            remaining_ -= n;
            i += n;
            if (!remaining_) state_ = State::DataCr;
            break;
        }
        case State::DataCr:
            // Each chunk's data must be followed by CRLF.
            if (c != '\r') return false;
            state_ = State::DataLf;
            ++i;
            break;
        case State::DataLf:
            if (c != '\n') return false;
            state_ = State::Size;
            ++i;
            break;
        // Anything after the last chunk, such as trailers, is ignored.
        case State::Done: return true;
        }
    }
    return true;
}

std::vector<SourceEntry> parseSourceTable(std::string_view table) {
    std::vector<SourceEntry> out;
    for (auto line : split(table, '\n')) {
        line = trim(line);
        // Only STR lines are read. Field 1 is the mount, field 3 the format and field 11 the NMEA
        // flag, and a missing field gives an empty string or false.
        if (line.rfind("STR;", 0) != 0) continue;
        const auto f = split(line, ';');
        SourceEntry e;
        e.mount = std::string(f.size() > 1 ? f[1] : "");
        e.format = std::string(f.size() > 3 ? f[3] : "");
        e.wantsGga = f.size() > 11 && trim(f[11]) == "1";
        out.push_back(std::move(e));
    }
    return out;
}

std::string makeGga(double latDeg, double lonDeg, double heightM, double utcSeconds) {
    // This is the time of day: 45296.5 s gives 12:34:56.50, written "123456.50".
    const double day = std::fmod(utcSeconds, 86400.0);
    const int h = static_cast<int>(day / 3600), m = static_cast<int>(std::fmod(day, 3600) / 60);
    const double s = std::fmod(day, 60.0);
    const double alat = std::fabs(latDeg), alon = std::fabs(lonDeg);
    // Latitude is written as ddmm.mmmmm, so 48.5° becomes "4830.00000", and longitude as
    // dddmm.mmmmm.
    const int dlat = static_cast<int>(alat), dlon = static_cast<int>(alon);
    char body[160];
    std::snprintf(body, sizeof body,
                  "GPGGA,%02d%02d%05.2f,%02d%08.5f,%c,%03d%08.5f,%c,1,12,1.0,%.1f,M,0.0,M,,", h, m,
                  s, dlat, (alat - dlat) * 60, latDeg < 0 ? 'S' : 'N', dlon, (alon - dlon) * 60,
                  lonDeg < 0 ? 'W' : 'E', heightM);
    unsigned char sum = 0;
    // The checksum is the XOR of every character between '$' and '*'.
    for (const char* p = body; *p; ++p)
        sum ^= static_cast<unsigned char>(*p);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return std::string("$") + body + tail;
}

bool isFixedGga(std::string_view line) {
    // Any two-letter talker is accepted, such as "$GPGGA," or "$GNGGA,".
    if (line.size() < 7 || line[0] != '$' || line.substr(3, 4) != "GGA,") return false;
    const auto f = split(line, ',');
    // Field 6 is the fix quality; an empty field or "0" means no fix.
    return f.size() > 6 && !f[6].empty() && f[6] != "0";
}

} // namespace hub
