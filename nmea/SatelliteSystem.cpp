#include "nmea/SatelliteSystem.h"

#include "nmea/NmeaText.h"

namespace {

// Each system's numbers as NMEA places them in one range (GP, GN), and the
// base its own numbering is offset by in the extended ranges.
struct SystemRange {
    int system;
    int first, last; // as numbered under GP/GN
    int base;        // subtracted to give the system's own number
};
constexpr SystemRange NMEA_RANGES[] = {
    {SIGSYS_GPS, 1, 32, 0},         {SIGSYS_SBAS, 33, 64, 0},      {SIGSYS_SBAS, 120, 158, 0},
    {SIGSYS_GLONASS, 65, 96, 64},   {SIGSYS_QZSS, 193, 202, 192},  {SIGSYS_GALILEO, 301, 336, 300},
    {SIGSYS_BEIDOU, 401, 463, 400}, {SIGSYS_NAVIC, 501, 514, 500},
};

// The systems that have SatTable slots of their own: the first slot, the
// number of slots, and the other numberings receivers use for them.
struct OwnSlots {
    int system;
    int base, count;
    int altFirst; // another numbering's first number (Galileo 101, BeiDou 201), 0 none
};
constexpr OwnSlots OWN_SLOTS[] = {
    {SIGSYS_GALILEO, 300, 36, 101},
    {SIGSYS_BEIDOU, 400, 63, 201},
    {SIGSYS_QZSS, 192, 10, 0},
    {SIGSYS_NAVIC, 500, 14, 0},
};

BOOL InRange(int n, int first, int count) {
    return n >= first && n < first + count;
}

const OwnSlots* OwnSlotsOf(int system) {
    for (const OwnSlots& own : OWN_SLOTS)
        if (own.system == system) return &own;
    return nullptr;
}

// A number under the system's own talker, folded back from the extended
// numberings to the system's own.
int FoldOwnNumber(int system, int n) {
    switch (system) {
    case SIGSYS_GLONASS: return n > 64 ? n - 64 : n;
    case SIGSYS_GALILEO: return n > 300 ? n - 300 : n > 100 ? n - 100 : n;
    case SIGSYS_BEIDOU: return n > 400 ? n - 400 : n > 200 ? n - 200 : n;
    case SIGSYS_QZSS: return n > 192 ? n - 192 : n;
    case SIGSYS_NAVIC: return n > 500 ? n - 500 : n;
    }
    return n;
}

} // namespace

int TalkerSystem(WCHAR a, WCHAR b) {
    struct Talker {
        char a, b;
        int system;
    };
    static constexpr Talker TALKERS[] = {
        {'G', 'P', SIGSYS_GPS},    {'G', 'L', SIGSYS_GLONASS}, {'G', 'A', SIGSYS_GALILEO},
        {'G', 'B', SIGSYS_BEIDOU}, {'B', 'D', SIGSYS_BEIDOU},  {'P', 'Q', SIGSYS_BEIDOU},
        {'G', 'Q', SIGSYS_QZSS},   {'Q', 'Z', SIGSYS_QZSS},    {'G', 'I', SIGSYS_NAVIC},
    };
    for (const Talker& t : TALKERS)
        if (a == t.a && b == t.b) return t.system;
    return -1;
}

int SystemOfId(int id) {
    switch (id) {
    case 1: return SIGSYS_GPS;
    case 2: return SIGSYS_GLONASS;
    case 3: return SIGSYS_GALILEO;
    case 4: return SIGSYS_BEIDOU;
    case 5: return SIGSYS_QZSS;
    case 6: return SIGSYS_NAVIC;
    }
    return -1;
}

BOOL ClassifySatellite(int system, int n, int* pSystem, int* pNumber) {
    if (system == SIGSYS_GPS) {
        // GP keeps the NMEA ranges of the systems GPS receivers augment with.
        system = n > 32 ? SIGSYS_OTHER : SIGSYS_GPS;
        for (const SystemRange& r : NMEA_RANGES)
            if (r.system != SIGSYS_GPS && r.first < 300 && n >= r.first && n <= r.last) {
                system = r.system;
                n -= r.base;
                break;
            }
    } else if (system >= SIGSYS_GLONASS && system < SIGSYS_OTHER) {
        n = FoldOwnNumber(system, n);
    } else {
        system = SIGSYS_OTHER;
        for (const SystemRange& r : NMEA_RANGES)
            if (n >= r.first && n <= r.last) {
                system = r.system;
                n -= r.base;
                break;
            }
    }
    if (n < 1 || n >= 256) return FALSE;
    *pSystem = system;
    *pNumber = n;
    return TRUE;
}

int SatSystemOf(LPCWSTR line, LPCWSTR type, LPCWSTR systemId) {
    LPCWSTR at = FindText(line, type);
    if (at && at - line >= 2) {
        const int talker = TalkerSystem(at[-2], at[-1]);
        if (OwnSlotsOf(talker)) return talker;
    }
    if (systemId && systemId[0] >= '3' && systemId[0] <= '6' && !systemId[1])
        return SystemOfId(systemId[0] - '0');
    return SIGSYS_OTHER;
}

int SatSlotOf(int system, int n) {
    if (const OwnSlots* own = OwnSlotsOf(system)) {
        if (InRange(n, 1, own->count)) return own->base + n;
        if (own->altFirst && InRange(n, own->altFirst, own->count))
            return own->base + n - own->altFirst + 1;
        if (system != SIGSYS_NAVIC && InRange(n, own->base + 1, own->count)) return n;
        return -1;
    }
    // Numbers as reported, and slots already in a system's own range.
    if (InRange(n, 0, 256)) return n;
    for (const OwnSlots& slots : OWN_SLOTS)
        if (slots.base >= 300 && InRange(n, slots.base + 1, slots.count)) return n;
    return -1;
}

void SatLabel(int slot, LPWSTR out, int capacity) {
    static const WCHAR LETTERS[] = {'E', 'C', 0, 'I'};
    WCHAR szText[16];
    wsprintfW(szText, TEXT("%02d"), slot);
    for (int i = 0; i < 4; i++) {
        const OwnSlots& own = OWN_SLOTS[i];
        if (own.base >= 300 && InRange(slot, own.base + 1, own.count))
            wsprintfW(szText, TEXT("%c%02d"), LETTERS[i], slot - own.base);
    }
    CopyText(out, capacity, szText);
}
