#include "nmea/SatelliteSystem.h"

#include "nmea/NmeaText.h"

namespace {

// The first slot of each system's own range, and its size.
constexpr int GALILEO_BASE = 300, GALILEO_COUNT = 36;
constexpr int BEIDOU_BASE = 400, BEIDOU_COUNT = 63;
constexpr int QZSS_BASE = 192, QZSS_COUNT = 10;
constexpr int NAVIC_BASE = 500, NAVIC_COUNT = 14;

BOOL InRange(int n, int first, int count) {
    return n >= first && n < first + count;
}

BOOL SameTalker(LPCWSTR talker, char a, char b) {
    return talker[0] == a && talker[1] == b;
}

} // namespace

SatSystem SatSystemOf(LPCWSTR line, LPCWSTR type, LPCWSTR systemId) {
    LPCWSTR at = FindText(line, type);
    if (at && at - line >= 2) {
        LPCWSTR t = at - 2;
        if (SameTalker(t, 'G', 'A')) return SAT_SYSTEM_GALILEO;
        if (SameTalker(t, 'G', 'B') || SameTalker(t, 'B', 'D')) return SAT_SYSTEM_BEIDOU;
        if (SameTalker(t, 'G', 'Q') || SameTalker(t, 'Q', 'Z')) return SAT_SYSTEM_QZSS;
        if (SameTalker(t, 'G', 'I')) return SAT_SYSTEM_NAVIC;
    }
    if (systemId && systemId[0] && !systemId[1]) {
        switch (systemId[0]) {
        case '3': return SAT_SYSTEM_GALILEO;
        case '4': return SAT_SYSTEM_BEIDOU;
        case '5': return SAT_SYSTEM_QZSS;
        case '6': return SAT_SYSTEM_NAVIC;
        }
    }
    return SAT_SYSTEM_OTHER;
}

int SatSlotOf(SatSystem system, int n) {
    switch (system) {
    case SAT_SYSTEM_GALILEO:
        if (InRange(n, 1, GALILEO_COUNT)) return GALILEO_BASE + n;
        if (InRange(n, 101, GALILEO_COUNT)) return n + 200; // 101-136 as some receivers number
        if (InRange(n, GALILEO_BASE + 1, GALILEO_COUNT)) return n;
        return -1;
    case SAT_SYSTEM_BEIDOU:
        if (InRange(n, 1, BEIDOU_COUNT)) return BEIDOU_BASE + n;
        if (InRange(n, 201, BEIDOU_COUNT)) return n + 200; // 201-263 as some receivers number
        if (InRange(n, BEIDOU_BASE + 1, BEIDOU_COUNT)) return n;
        return -1;
    case SAT_SYSTEM_QZSS:
        if (InRange(n, 1, QZSS_COUNT)) return QZSS_BASE + n;
        if (InRange(n, QZSS_BASE + 1, QZSS_COUNT)) return n;
        return -1;
    case SAT_SYSTEM_NAVIC:
        if (InRange(n, 1, NAVIC_COUNT)) return NAVIC_BASE + n;
        return -1;
    case SAT_SYSTEM_OTHER: break;
    }
    // Numbers as reported, and slots already in a system's own range.
    if (InRange(n, 0, 256) || InRange(n, GALILEO_BASE + 1, GALILEO_COUNT) ||
        InRange(n, BEIDOU_BASE + 1, BEIDOU_COUNT) || InRange(n, NAVIC_BASE + 1, NAVIC_COUNT))
        return n;
    return -1;
}

void SatLabel(int slot, LPWSTR out, int capacity) {
    WCHAR szText[16];
    if (InRange(slot, GALILEO_BASE + 1, GALILEO_COUNT))
        wsprintfW(szText, TEXT("E%02d"), slot - GALILEO_BASE);
    else if (InRange(slot, BEIDOU_BASE + 1, BEIDOU_COUNT))
        wsprintfW(szText, TEXT("C%02d"), slot - BEIDOU_BASE);
    else if (InRange(slot, NAVIC_BASE + 1, NAVIC_COUNT))
        wsprintfW(szText, TEXT("I%02d"), slot - NAVIC_BASE);
    else
        wsprintfW(szText, TEXT("%02d"), slot);
    CopyText(out, capacity, szText);
}
