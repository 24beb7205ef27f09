// Text helpers of starvane-ttff: UTF-8 output of the system's UTF-16 text,
// numbers written and read without the locale (a decimal point always), and
// the standard handles.
#pragma once

#include <windows.h>

#include "Utf8.h"

#include <string>

// UTF-8 of NUL-terminated UTF-16 text (the tools' one encoder).
inline std::string Utf8(LPCWSTR text) {
    return tools::utf8FromUtf16(text);
}

// ms as seconds with three decimals: 3042 -> "3.042".
std::string Seconds(LONG ms);
// A value rounded to `decimals` (0 to 3) places: Fixed(2.345, 1) -> "2.3".
std::string Fixed(double value, int decimals);

// Reads a non-negative decimal number ("12", "0.5", ".5"); the whole text
// must be the number.
bool ReadNumber(LPCWSTR text, double* value);
// Reads a whole number of at most nine digits; the whole text must be it.
bool ReadCount(LPCWSTR text, LONG* value);

// ASCII case-insensitive comparisons.
bool SameNoCase(LPCWSTR a, LPCWSTR b);
bool StartsNoCase(LPCWSTR text, LPCWSTR prefix);

// Writes all of `text` to the handle; false when not all of it went out.
bool WriteText(HANDLE handle, const std::string& text);
void PutOut(const std::string& text);
void PutErr(const std::string& text);
