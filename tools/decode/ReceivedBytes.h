// The decoder's input as the bytes a receiver sent. A plain log passes
// unchanged. The program's own record file (UTF-16LE beginning with the
// byte-order mark FF FE, one unit per received byte) gives the low 8 bits of
// each unit, so a recording decodes and replays as the bytes it was made of.
#pragma once

#include <cstddef>
#include <string>

class ReceivedBytes {
  public:
    // Appends the received bytes carried by the next `size` input bytes.
    void feed(const unsigned char* data, size_t size, std::string* out);
    // The end of the input: gives out a byte still held back.
    void finish(std::string* out);

  private:
    enum class Kind { Unknown, Plain, Record };
    Kind m_kind = Kind::Unknown;
    unsigned char m_first = 0; // the first input byte, until the kind is known
    bool m_holding = false;    // the first byte is held, or a record is inside a unit
};
