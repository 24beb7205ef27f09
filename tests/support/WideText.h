// Byte strings as WCHAR text and back, each named for how it treats a byte
// above 0x7F, so that a test says which widening it expects.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Each byte as one UTF-16 unit, widened as a signed char: 0xB0 becomes
// U+FFB0. This is what the line reader makes of a received byte.
std::u16string signExtended(std::string_view bytes);

// Each byte as one UTF-16 unit, widened as an unsigned char: 0xB0 becomes
// U+00B0 (Latin-1). For paths and names made of ASCII, either widening gives
// the same text; this one keeps a byte's value.
std::u16string zeroExtended(std::string_view bytes);

// The low 8 bits of each unit: what the command writer puts on the line.
std::string lowBytes(std::u16string_view text);

// Readable ASCII for failure messages: CR and LF as \r and \n, any other
// unit outside printable ASCII as \uXXXX.
std::string printable(std::u16string_view text);

} // namespace testsupport
