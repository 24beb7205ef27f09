// What every reader of a received line agrees on: where the line's text ends
// and its line end begins, how many characters of it are shown and decoded,
// how its checksum is read, and where its fields start. The intake (what the
// main window shows) and the signal observer both read lines through these.
#pragma once

#include <windows.h>

// A line is decoded and shown with at most this many characters before its
// line end; only those count. The copy holds them, two line end characters
// and the terminator.
constexpr int LINE_SHOWN_CHARS = 255;
constexpr int LINE_COPY_CHARS = LINE_SHOWN_CHARS + 3;

inline BOOL IsLineEnd(WCHAR c) {
    return c == '\r' || c == '\n';
}

// The characters of a line of n characters before its line end (any run of
// CR and LF at its end).
int LineBodyLength(LPCWSTR line, int n);

// Whether a line whose text before its line end has `bodyLength` characters
// is shown cut: only text beyond LINE_SHOWN_CHARS is cut, never the line end.
inline BOOL IsLineCut(int bodyLength) {
    return bodyLength > LINE_SHOWN_CHARS;
}

// The value of one checksum character: hex digits in either case, other
// codes mapped by the same ranges (below '0' the code itself).
int ChecksumDigit(WCHAR c);

// Whether the text before the line end (bodyEnd characters) ends in '*' and
// two checksum characters whose value equals the XOR of the low bytes of
// the characters from index `from` up to the '*'.
BOOL ChecksumMatches(LPCWSTR line, int bodyEnd, int from);

// One NMEA sentence's layout, found in one pass: where its address starts
// (after its leading '$' characters), where its data ends (at the '*' of its
// checksum, else at the line end), where each field starts (field 0 is the
// address), whether its checksum is right and whether its data is printable
// ASCII as NMEA 0183 requires. A doubled '$' is framing, not content: the
// checksum covers what follows the last leading '$'. A burst of noise on the
// line makes the checksum right once in 256 times; it almost never leaves
// the data printable, so only a sentence with both is taken as received
// whole.
constexpr int SENTENCE_MAX_FIELDS = 32;

struct SentenceLayout {
    int nAddress;   // index of the address field's first character
    int nDataEnd;   // index of the checksum's '*', or of the line end
    BOOL bChecksum; // the checksum is there and right
    BOOL bGood;     // that, and the data printable: the sentence came whole
    int nFields;    // fields found, at most SENTENCE_MAX_FIELDS
    int anStarts[SENTENCE_MAX_FIELDS];
};

void ReadSentenceLayout(LPCWSTR line, int bodyEnd, SentenceLayout& out);

// Field readers over a field that ends at ',', '*', a line end or the
// terminator.
inline BOOL EndsField(WCHAR c) {
    return c == ',' || c == '*' || c == 0 || IsLineEnd(c);
}
// The decimal integer at the field's start (digits only, capped at 10^9);
// *pHas tells whether there was a digit.
int LeadingFieldInt(LPCWSTR field, BOOL* pHas = nullptr);
// A hex digit's value, -1 for any other character.
int HexDigitValue(WCHAR c);

// A time field "hhmmss[.sss]" as milliseconds of the day (the fraction to
// the millisecond), -1 when it is no time.
LONG ReadTimeOfDayMs(LPCWSTR field);
