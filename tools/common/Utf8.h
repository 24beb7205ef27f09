// UTF-8 of the system's UTF-16 text, for a tool's output and messages: a
// surrogate pair becomes one four-byte character, a surrogate without its
// pair U+FFFD. Plain C++, so that every tool can use it on every platform.
#pragma once

#include <string>
#include <string_view>

namespace tools {

std::string utf8FromUtf16(std::u16string_view text);

// The same for NUL-terminated text in the system's 16-bit WCHAR (char16_t on
// Linux, wchar_t on Windows).
template <class Unit> std::string utf8FromUtf16(const Unit* text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::u16string units;
    for (; *text; ++text)
        units += static_cast<char16_t>(*text);
    return utf8FromUtf16(std::u16string_view(units));
}

} // namespace tools
