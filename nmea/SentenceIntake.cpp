#include "nmea/SentenceIntake.h"

#include "nmea/NmeaText.h"

// The colour of a line of n characters. The line end (any run of CR and LF at
// the end) is set aside, so a line ended by LF alone is checked like one
// ended by CR LF: the checksum is the two characters before the line end, the
// '*' right before them. The first character ('$') is left out of the sum.
static COLORREF ChecksumColor(LPCWSTR line, int n) {
    return ChecksumMatches(line, LineBodyLength(line, n), 1) ? CONSOLE_BLACK : CONSOLE_RED;
}

COLORREF ChecksumColor(LPCWSTR line) {
    return ChecksumColor(line, TextLength(line));
}

static LPCWSTR SkipSpaces(LPCWSTR p) {
    while (*p == ' ')
        p++;
    return p;
}

// Copies `from` into `out` and cuts it at the first `stop` character.
static void CopyUpTo(LPWSTR out, int capacity, LPCWSTR from, WCHAR stop) {
    CopyText(out, capacity, from);
    for (LPWSTR p = out; *p; p++)
        if (*p == stop) {
            *p = 0;
            break;
        }
}

VersionField CoreVersionReply(LPCWSTR line, LPWSTR out, int capacity) {
    if (!FindText(line, TEXT("$PMTK705,"))) return VERSION_NONE;
    LPCWSTR comma = FindText(line, TEXT(","));
    CopyUpTo(out, capacity, SkipSpaces(comma + 1), ',');
    return VERSION_CORE;
}

VersionField VersionReply(LPCWSTR line, LPWSTR out, int capacity) {
    LPCWSTR version = FindText(line, TEXT("Version"));
    if (!version) return VERSION_NONE;
    LPCWSTR colon = FindText(line, TEXT(":"));
    LPCWSTR start = colon ? colon + 1 : version + 7;
    CopyUpTo(out, capacity, SkipSpaces(start), '*');
    return FindText(line, TEXT("Version2")) ? VERSION_FIRMWARE : VERSION_CORE;
}

// The ASCII characters that occur in a line. A line holds a text only if it
// holds each of its characters, so the searches below (up to seven per line,
// most of which find nothing) scan the line only when that test passes.
struct LineChars {
    DWORD bits[4] = {};
    void Add(WCHAR c) {
        if (c < 128) bits[c >> 5] |= 1u << (c & 31);
    }
    BOOL MayHold(LPCWSTR part) const {
        for (; *part; part++)
            if (*part >= 128 || !(bits[*part >> 5] & (1u << (*part & 31)))) return FALSE;
        return TRUE;
    }
};

static BOOL Holds(const LineChars& chars, LPCWSTR line, LPCWSTR part) {
    return chars.MayHold(part) && FindText(line, part) != nullptr;
}

// Copies a line of n characters into `out` (LINE_COPY_CHARS), noting its
// characters: the text before the line end, cut to LINE_SHOWN_CHARS
// characters, then the line end (its last two characters where the whole of
// it does not fit). Returns the copy's length.
static int CopyLine(LPCWSTR line, int n, LPWSTR out, BOOL* pCut, LineChars& chars) {
    const int body = LineBodyLength(line, n);
    *pCut = IsLineCut(body);
    const int keep = *pCut ? LINE_SHOWN_CHARS : body;
    // The whole line end when it fits, else its last two characters.
    int tail = n - body;
    if (keep + tail > LINE_COPY_CHARS - 1) tail = 2;
    int k = 0;
    for (int i = 0; i < keep; i++) {
        const WCHAR c = line[i] ? line[i] : (WCHAR)0x2400;
        chars.Add(c);
        out[k++] = c;
    }
    for (int i = n - tail; i < n; i++)
        out[k++] = line[i];
    out[k] = 0;
    return k;
}

void ReadReceivedLine(LPCWSTR line, int n, ReceivedLine& out) {
    LineChars chars;
    out.nLength = CopyLine(line, n, out.szLine, &out.bCut, chars);
    LPCWSTR copy = out.szLine;
    out.crChecksum = out.bCut ? CONSOLE_RED : ChecksumColor(copy, out.nLength);

    out.waas = WAAS_REPLY_NONE;
    if (Holds(chars, copy, TEXT("WAAS Enable")))
        out.waas = WAAS_REPLY_ENABLE;
    else if (Holds(chars, copy, TEXT("WAAS Disable")))
        out.waas = WAAS_REPLY_DISABLE;

    out.replies[0].field = VERSION_NONE;
    out.replies[1].field = VERSION_NONE;
    if (chars.MayHold(TEXT("$PMTK705,")))
        out.replies[0].field = CoreVersionReply(copy, out.replies[0].szText, LINE_COPY_CHARS);
    if (chars.MayHold(TEXT("Version")))
        out.replies[1].field = VersionReply(copy, out.replies[1].szText, LINE_COPY_CHARS);

    out.kind = Holds(chars, copy, TEXT("RMC"))   ? SENTENCE_RMC
               : Holds(chars, copy, TEXT("GSA")) ? SENTENCE_GSA
               : Holds(chars, copy, TEXT("GSV")) ? SENTENCE_GSV
                                                 : SENTENCE_OTHER;
}
