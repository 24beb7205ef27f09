// The system's text toolbox for WCHAR text: a bounded "%d" reader for field
// positions, length, bounded copy and append, search and exact comparison.
// Every system folder and the tools use these rather than their own copies.
#pragma once

#include <windows.h>

// Reads a decimal integer at character `pos` of a null-terminated field, the
// way "%d" does: leading blanks are skipped, then an optional sign and the
// digits up to the first other character. A position at or beyond the end of
// the field, or a text without digits there, gives 0. Nothing past the
// field's terminator is ever read. A value beyond the 32-bit range gives the
// nearer end of it, 2147483647 or -2147483648, however many digits follow
// (the C library's "%d" leaves that undefined; this reader gives the same on
// every platform). `pHasDigits`, when given, tells whether any digit was read.
int ReadFieldInt(LPCWSTR field, int pos, BOOL* pHasDigits = nullptr);

// Number of characters before the terminator.
int TextLength(LPCWSTR text);

// Copies `src` into `dest` of `capacity` characters (terminator included),
// cutting what does not fit. `dest` is always terminated.
void CopyText(LPWSTR dest, int capacity, LPCWSTR src);
template <int N> void CopyText(WCHAR (&dest)[N], LPCWSTR src) {
    CopyText(dest, N, src);
}

// Appends `src` to the terminated text in `dest` of `capacity` characters
// (terminator included), cutting what does not fit.
void AppendText(LPWSTR dest, int capacity, LPCWSTR src);

// First occurrence of `part` in `text`, case taken into account, or nullptr.
LPCWSTR FindText(LPCWSTR text, LPCWSTR part);
inline LPWSTR FindText(LPWSTR text, LPCWSTR part) {
    return const_cast<LPWSTR>(FindText(static_cast<LPCWSTR>(text), part));
}

// First occurrence of `c` in `text`, or nullptr.
LPCWSTR FindChar(LPCWSTR text, WCHAR c);
inline LPWSTR FindChar(LPWSTR text, WCHAR c) {
    return const_cast<LPWSTR>(FindChar(static_cast<LPCWSTR>(text), c));
}

// Whether the two texts are equal, character for character (case counts).
BOOL SameText(LPCWSTR a, LPCWSTR b);

inline BOOL IsDigitChar(WCHAR c) {
    return c >= '0' && c <= '9';
}

// Fixed-point text of a value with `decimals` digits after the point (at
// most 15), rounded half away from zero, "-" for a value that is not a
// number; with `plus` a positive value gets a '+' ("+3.0").
void FormatDecimal(double value, int decimals, BOOL plus, LPWSTR out, int capacity);
