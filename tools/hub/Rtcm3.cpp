/*
 * Finds RTCM 3 frames in a stream that arrives in arbitrary pieces. feed keeps unmatched bytes
 * across calls, searches for the preamble, checks the reserved bits, waits for the whole length
 * and checks the CRC before handing a frame on. finish, at the end of the stream, searches again
 * past each start that could not be completed, and all counters keep growing across calls.
 */
#include "Rtcm3.h"

#include <array>

namespace hub {

namespace {

constexpr unsigned char kPreamble = 0xD3;
constexpr size_t kHeader = 3;
constexpr size_t kCrc = 3;

// CRC-24Q: polynomial 0x1864CFB, initial value 0, no reflection.
std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Each table entry is the 24-bit remainder of one byte placed in the top eight bits of the
        // register.
        uint32_t c = i << 16;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x800000) ? ((c << 1) ^ 0x1864CFB) : (c << 1);
        t[i] = c & 0xFFFFFF;
    }
    return t;
}

} // namespace

uint32_t crc24q(const unsigned char* data, size_t size) {
    static const std::array<uint32_t, 256> table = makeTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = ((crc << 8) & 0xFFFFFF) ^ table[((crc >> 16) ^ data[i]) & 0xFF];
    return crc;
}

int Rtcm3Framer::messageType(std::string_view frame) {
    if (frame.size() < kHeader + 2 + kCrc) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
    // The twelve bits after the header are all of byte 3 and the upper half of byte 4.
    return (p[3] << 4) | (p[4] >> 4);
}

std::vector<std::string> Rtcm3Framer::feed(std::string_view bytes) {
    std::vector<std::string> out;
    buf_.append(bytes);
    size_t at = 0;
    for (;;) {
        const size_t start = buf_.find(static_cast<char>(kPreamble), at);
        skipped_ += (start == std::string::npos ? buf_.size() : start) - at;
        if (start == std::string::npos) {
            at = buf_.size();
            break;
        }
        at = start;
        if (buf_.size() - at < kHeader) break;
        const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + at);
        if (p[1] & 0xFC) { // reserved bits set: not a frame start
            ++skipped_;
            ++at;
            continue;
        }
        // For example, bytes D3 00 13 give a payload of 19 bytes, so the whole frame is 3 + 19 + 3
        // = 25 bytes.
        const size_t length = ((p[1] & 0x03u) << 8) | p[2];
        const size_t whole = kHeader + length + kCrc;
        if (buf_.size() - at < whole) break;
        const uint32_t sent =
            (uint32_t{p[whole - 3]} << 16) | (uint32_t{p[whole - 2]} << 8) | p[whole - 1];
        if (crc24q(p, whole - kCrc) != sent) {
            // Perhaps a 0xD3 inside other bytes: look again one byte on.
            ++bad_;
            ++skipped_;
            ++at;
            continue;
        }
        out.emplace_back(buf_, at, whole);
        ++frames_;
        ++byType_[messageType(out.back())];
        at += whole;
    }
    // Only bytes from a possible frame start onward are kept; everything before at has been handed
    // on or counted as skipped.
    buf_.erase(0, at);
    return out;
}

std::vector<std::string> Rtcm3Framer::finish() {
    std::vector<std::string> out;
    if (!buf_.empty()) ++cut_;
    while (!buf_.empty()) {
        // The first byte starts what cannot be finished now.
        ++skipped_;
        // Dropping the first byte and feeding the rest again lets a later preamble start a frame
        // that the false start was holding back.
        const std::string rest = buf_.substr(1);
        buf_.clear();
        const uint64_t before = frames_;
        for (auto& f : feed(rest))
            out.push_back(std::move(f));
        if (frames_ == before && !buf_.empty()) {
            // Nothing whole behind it: the rest goes too.
            skipped_ += buf_.size();
            buf_.clear();
        }
    }
    return out;
}

} // namespace hub
