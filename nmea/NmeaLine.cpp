/*
 * Implements the shared line readers: trimming the line end, reading checksum digits and comparing
 * checksums, finding a sentence's layout in one pass, and reading integer, hex and time-of-day
 * fields.
 */
#include "nmea/NmeaLine.h"

int LineBodyLength(LPCWSTR line, int n) {
    while (n > 0 && IsLineEnd(line[n - 1]))
        n--;
    return n;
}

// Only the low byte counts: '0'-'9' map from 0x30, 'A'-'F' from 0x37 so 'A' gives 10, 'a'-'f' from
// 0x57 so 'a' gives 10.
int ChecksumDigit(WCHAR c) {
    const int code = c & 0xFF;
    if (code < 0x30) return code;
    if (code <= 0x40) return code - 0x30;
    if (code <= 0x60) return code - 0x37;
    return code - 0x57;
}

BOOL ChecksumMatches(LPCWSTR line, int bodyEnd, int from) {
    if (bodyEnd < 3 || line[bodyEnd - 3] != '*') return FALSE;
    const int star = bodyEnd - 3;
    int sum = 0;
    for (int i = from; i < star; i++)
        sum ^= line[i] & 0xFF;
    // Masked to a byte to compare with the 8-bit XOR; "*4F" gives 4*16+15 = 79.
    const int given =
        (ChecksumDigit(line[bodyEnd - 2]) * 16 + ChecksumDigit(line[bodyEnd - 1])) & 0xFF;
    return given == sum;
}

void ReadSentenceLayout(LPCWSTR line, int bodyEnd, SentenceLayout& out) {
    // A '*' marks a checksum only third from the end; otherwise the data runs to bodyEnd.
    const int star = bodyEnd >= 3 && line[bodyEnd - 3] == '*' ? bodyEnd - 3 : -1;
    out.nDataEnd = star >= 0 ? star : bodyEnd;
    int a = 0;
    while (a < out.nDataEnd && line[a] == '$')
        ++a;
    out.nAddress = a;
    out.nFields = 0;
    out.anStarts[out.nFields++] = a;
    BOOL printable = TRUE;
    for (int i = a; i < out.nDataEnd; ++i) {
        if (line[i] < 0x20 || line[i] > 0x7E) printable = FALSE;
        // Past the field limit, commas are not recorded, so the last field runs on to nDataEnd.
        if (line[i] == ',' && out.nFields < SENTENCE_MAX_FIELDS)
            out.anStarts[out.nFields++] = i + 1;
    }
    // The first character is never summed, whatever it is.
    out.bChecksum = star >= 0 && ChecksumMatches(line, bodyEnd, a > 1 ? a : 1);
    out.bGood = out.bChecksum && printable;
}

int LeadingFieldInt(LPCWSTR p, BOOL* pHas) {
    int v = 0;
    BOOL has = FALSE;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits past the cap are consumed but not added, so the value cannot overflow.
        if (v < 100000000) v = v * 10 + (*p - '0');
        has = TRUE;
    }
    if (pHas) *pHas = has;
    return v;
}

int HexDigitValue(WCHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

LONG ReadTimeOfDayMs(LPCWSTR p) {
    int d[6];
    for (int i = 0; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        d[i] = p[i] - '0';
    }
    const LONG h = d[0] * 10 + d[1], m = d[2] * 10 + d[3], s = d[4] * 10 + d[5];
    // s may be 60 for a leap second; at most three fraction digits count, so "123456.78" gives
    // 45296780 ms.
    if (h > 23 || m > 59 || s > 60) return -1;
    LONG ms = 0;
    if (p[6] == '.') {
        LONG scale = 100;
        for (LPCWSTR q = p + 7; *q >= '0' && *q <= '9' && scale > 0; ++q, scale /= 10)
            ms += (*q - '0') * scale;
    }
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}
