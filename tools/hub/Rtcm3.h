// RTCM 3 frames out of a correction stream: preamble 0xD3, six reserved
// bits that are zero, a ten-bit payload length, the payload and a CRC-24Q
// over all that went before it. Only whole frames whose checksum holds are
// handed on; anything else is skipped and counted, so the receiver never
// gets a bad or partial frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

uint32_t crc24q(const unsigned char* data, size_t size);

class Rtcm3Framer {
  public:
    // Appends `bytes` and returns the whole valid frames they completed.
    std::vector<std::string> feed(std::string_view bytes);
    // The stream ended: the frame begun and not finished is dropped, and
    // the whole valid frames held back behind it (a false start claiming
    // more bytes than came) are returned.
    std::vector<std::string> finish();

    uint64_t frames() const { return frames_; }
    uint64_t badFrames() const { return bad_; }
    uint64_t cutFrames() const { return cut_; }
    uint64_t skippedBytes() const { return skipped_; }
    // Frames per message type (the payload's first twelve bits).
    const std::map<int, uint64_t>& byType() const { return byType_; }

    // The message type of a whole frame.
    static int messageType(std::string_view frame);

  private:
    std::string buf_;
    uint64_t frames_ = 0;
    uint64_t bad_ = 0;
    uint64_t cut_ = 0;
    uint64_t skipped_ = 0;
    std::map<int, uint64_t> byType_;
};

} // namespace hub
