// What the main window reads off one received line before it applies
// anything: the copy it decodes and shows, the console colour of the
// checksum, the receiver's WAAS and version replies, and which decoder the
// line goes to. Plain values; the main window applies them.
#pragma once

#include <windows.h>

#include "nmea/NmeaLine.h"

// Console colours (0x00BBGGRR).
constexpr COLORREF CONSOLE_BLACK = 0x000000; // checksum correct
constexpr COLORREF CONSOLE_RED = 0x0000FF;   // checksum missing or wrong, or the line cut
constexpr COLORREF CONSOLE_GREEN = 0x00FF00; // RMC speed over 100 km/h

// The colour of a line from its checksum: black when the line, without its
// line end (any run of CR and LF), ends in '*' and two hex digits that match
// the XOR of the characters between the first one and the '*'.
COLORREF ChecksumColor(LPCWSTR line);

enum WaasReply { WAAS_REPLY_NONE, WAAS_REPLY_ENABLE, WAAS_REPLY_DISABLE };
// Which version field a reply's text goes to.
enum VersionField { VERSION_NONE, VERSION_CORE, VERSION_FIRMWARE };

// A core version reply ("$PMTK705,"): the text after the line's first comma,
// leading spaces skipped, up to the next comma. Returns VERSION_CORE, or
// VERSION_NONE when the line is no such reply.
VersionField CoreVersionReply(LPCWSTR line, LPWSTR out, int capacity);

// A version reply (contains "Version"): the text after the line's first ':',
// or after "Version" when there is none, leading spaces skipped, up to a '*'.
// Returns VERSION_FIRMWARE for "Version2", VERSION_CORE otherwise,
// VERSION_NONE when the line is no such reply.
VersionField VersionReply(LPCWSTR line, LPWSTR out, int capacity);

// The decoder a line goes to: it contains "RMC", else "GSA", else "GSV"
// anywhere (so every talker is decoded).
enum SentenceKind { SENTENCE_OTHER, SENTENCE_RMC, SENTENCE_GSA, SENTENCE_GSV };

struct VersionText {
    VersionField field;
    WCHAR szText[LINE_COPY_CHARS];
};

struct ReceivedLine {
    // The copy that is decoded and shown: the whole line when its text
    // before the line end fits LINE_SHOWN_CHARS, else that many characters
    // and then its line end, so the console never joins it to the next line.
    // A NUL received inside the line becomes U+2400.
    WCHAR szLine[LINE_COPY_CHARS];
    int nLength;
    BOOL bCut;           // text was cut: the checksum is lost, the line red
    COLORREF crChecksum; // CONSOLE_BLACK or CONSOLE_RED
    WaasReply waas;
    // The replies in the order they are applied: the core version reply,
    // then the version reply (which wins when both name the same field).
    VersionText replies[2];
    SentenceKind kind;
};

// Reads a received line of n characters (its line end included).
void ReadReceivedLine(LPCWSTR line, int n, ReceivedLine& out);
