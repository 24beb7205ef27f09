/*
 * Supplies the sentence that starts the receiver. ProtocolStartCommand returns a fixed MediaTek or
 * SiRF sentence for each start kind. CompleteSentence copies the operator's text into the output
 * buffer and appends an NMEA checksum when it is missing.
 */
#include "StartCommand.h"

LPCWSTR ProtocolStartCommand(Protocol protocol, StartKind start) {
    if (protocol == Protocol::Mtk) {
        switch (start) {
        case StartKind::Hot: return TEXT("$PMTK101*32");
        case StartKind::Warm: return TEXT("$PMTK102*31");
        case StartKind::Cold: return TEXT("$PMTK103*30");
        case StartKind::Factory: return TEXT("$PMTK104*37");
        }
    }
    // Position, clock drift, time and week left to the receiver; 12 channels.
    switch (start) {
    // This switch also serves MediaTek when the start kind is not in the switch above.
    case StartKind::Hot: return TEXT("$PSRF101,0,0,0,96000,0,0,12,1*1A");
    case StartKind::Warm: return TEXT("$PSRF101,0,0,0,96000,0,0,12,2*19");
    case StartKind::Cold: return TEXT("$PSRF101,0,0,0,96000,0,0,12,4*1F");
    case StartKind::Factory: return TEXT("$PSRF101,0,0,0,96000,0,0,12,8*13");
    }
    // Reached only for a start kind that neither switch names.
    return TEXT("$PMTK103*30");
}

static bool IsHexDigit(WCHAR c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int CompleteSentence(LPCWSTR text, LPWSTR out) {
    int n = lstrlenW(text);
    if (n > START_COMMAND_CHARS - 1) return 0;
    lstrcpyW(out, text);
    // A lone "$" or "!" is not treated as a sentence.
    const bool sentence = n > 1 && (text[0] == '$' || text[0] == '!');
    const bool hasChecksum =
        n >= 4 && text[n - 3] == '*' && IsHexDigit(text[n - 2]) && IsHexDigit(text[n - 1]);
    if (!sentence || hasChecksum) return 1;
    if (text[n - 1] == '*') --n; // a '*' without digits: the digits are added
    // The '*' and two hex digits need three more characters.
    if (n + 3 > START_COMMAND_CHARS - 1) return 0;
    BYTE sum = 0;
    // XOR of every character after the leading '$' or '!', low byte only. "$AB" gives 0x41 ^ 0x42
    // = 0x03, so the result is "$AB*03".
    for (int i = 1; i < n; i++)
        sum ^= static_cast<BYTE>(text[i] & 0xFF);
    static const char HEX[] = "0123456789ABCDEF";
    out[n] = '*';
    out[n + 1] = HEX[sum >> 4];
    out[n + 2] = HEX[sum & 0x0F];
    out[n + 3] = 0;
    return 1;
}
