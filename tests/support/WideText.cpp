/*
 * Converts between byte strings and UTF-16 text one unit per byte, with no decoding, so a string
 * and its converted form always have the same length; each function makes a new string and keeps
 * no state.
 */
#include "WideText.h"

#include <cstdio>

namespace testsupport {

std::u16string signExtended(std::string_view bytes) {
    std::u16string out;
    for (char c : bytes)
        out += static_cast<char16_t>(static_cast<signed char>(c));
    return out;
}

std::u16string zeroExtended(std::string_view bytes) {
    std::u16string out;
    for (char c : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// Keeps only the low byte, so U+FFB0 and U+00B0 both give 0xB0: lowBytes undoes either widening.
std::string lowBytes(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c & 0xFF);
    return out;
}

std::string printable(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

} // namespace testsupport
