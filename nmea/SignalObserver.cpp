#include "nmea/SignalObserver.h"

#include "nmea/NmeaText.h"

#include <string.h>

CSignalObserver g_SignalObserver;

namespace {

constexpr int MAX_FIELDS = 32;
constexpr LONG DAY_MS = 86400000;
constexpr DWORD STALE_MS = 2000; // rates read 0 once no line came for this long

BOOL InRange(int n, int first, int last) {
    return n >= first && n <= last;
}

BOOL IsLineEnd(WCHAR c) {
    return c == '\r' || c == '\n';
}

BOOL EndsField(WCHAR c) {
    return c == ',' || c == '*' || c == 0 || IsLineEnd(c);
}

int HexValue(WCHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of one checksum character by the console's rule: hex digits in
// either case, other codes by the same ranges.
int ChecksumDigit(WCHAR c) {
    const int code = c & 0xFF;
    if (code < 0x30) return code;
    if (code <= 0x40) return code - 0x30;
    if (code <= 0x60) return code - 0x37;
    return code - 0x57;
}

// A field's decimal integer; *pHas tells whether it had digits.
int FieldInt(LPCWSTR p, BOOL* pHas = nullptr) {
    int v = 0;
    BOOL has = FALSE;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v < 100000000) v = v * 10 + (*p - '0');
        has = TRUE;
    }
    if (pHas) *pHas = has;
    return v;
}

BOOL FieldEmpty(LPCWSTR p) {
    return EndsField(*p);
}

// A decimal "1.25" in hundredths, SIG_NO_DOP when empty or out of range.
WORD FieldHundredths(LPCWSTR p) {
    BOOL has = FALSE;
    int whole = FieldInt(p, &has);
    while (*p >= '0' && *p <= '9')
        ++p;
    int frac = 0;
    if (*p == '.') {
        ++p;
        if (*p >= '0' && *p <= '9') {
            frac = (*p++ - '0') * 10;
            has = TRUE;
        }
        if (*p >= '0' && *p <= '9') frac += *p - '0';
    }
    if (!has || whole > 600) return SIG_NO_DOP;
    return static_cast<WORD>(whole * 100 + frac);
}

// The system a talker names, or -1 when the numbers must tell (GN, others).
int TalkerSystem(WCHAR a, WCHAR b) {
    if (a == 'G' && b == 'P') return SIGSYS_GPS;
    if (a == 'G' && b == 'L') return SIGSYS_GLONASS;
    if (a == 'G' && b == 'A') return SIGSYS_GALILEO;
    if ((a == 'G' && b == 'B') || (a == 'B' && b == 'D')) return SIGSYS_BEIDOU;
    if ((a == 'G' && b == 'Q') || (a == 'Q' && b == 'Z')) return SIGSYS_QZSS;
    if (a == 'G' && b == 'I') return SIGSYS_NAVIC;
    return -1;
}

// The system of an NMEA 4.10 system id (GSA field 18), or -1.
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

// A reported satellite number as (system, own number). Under GP the numbers
// of SBAS, QZSS and GLONASS keep their NMEA ranges; under the systems' own
// talkers the extended numberings (Galileo 301-336, BeiDou 401-463, ...)
// fold back; without a system the NMEA ranges decide.
BOOL Classify(int system, int n, int* pSystem, int* pNumber) {
    switch (system) {
    case SIGSYS_GPS:
        if (InRange(n, 33, 64) || InRange(n, 120, 158))
            system = SIGSYS_SBAS;
        else if (InRange(n, 193, 202))
            system = SIGSYS_QZSS, n -= 192;
        else if (InRange(n, 65, 96))
            system = SIGSYS_GLONASS, n -= 64;
        else if (n > 32)
            system = SIGSYS_OTHER;
        break;
    case SIGSYS_GLONASS:
        if (n > 64) n -= 64;
        break;
    case SIGSYS_GALILEO:
        if (n > 300)
            n -= 300;
        else if (n > 100)
            n -= 100;
        break;
    case SIGSYS_BEIDOU:
        if (n > 400)
            n -= 400;
        else if (n > 200)
            n -= 200;
        break;
    case SIGSYS_QZSS:
        if (n > 192) n -= 192;
        break;
    case SIGSYS_NAVIC:
        if (n > 500) n -= 500;
        break;
    default:
        if (InRange(n, 1, 32))
            system = SIGSYS_GPS;
        else if (InRange(n, 33, 64) || InRange(n, 120, 158))
            system = SIGSYS_SBAS;
        else if (InRange(n, 65, 96))
            system = SIGSYS_GLONASS, n -= 64;
        else if (InRange(n, 193, 202))
            system = SIGSYS_QZSS, n -= 192;
        else if (InRange(n, 301, 336))
            system = SIGSYS_GALILEO, n -= 300;
        else if (InRange(n, 401, 463))
            system = SIGSYS_BEIDOU, n -= 400;
        else if (InRange(n, 501, 514))
            system = SIGSYS_NAVIC, n -= 500;
        else
            system = SIGSYS_OTHER;
        break;
    }
    if (n < 1 || n >= SIG_SAT_NUMBERS) return FALSE;
    *pSystem = system;
    *pNumber = n;
    return TRUE;
}

// "hhmmss[.sss]" as milliseconds of the day, -1 when it is no time.
LONG TimeOfDayMs(LPCWSTR p) {
    int d[6];
    for (int i = 0; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        d[i] = p[i] - '0';
    }
    const LONG h = d[0] * 10 + d[1], m = d[2] * 10 + d[3], s = d[4] * 10 + d[5];
    if (h > 23 || m > 59 || s > 60) return -1;
    LONG ms = 0;
    if (p[6] == '.') {
        LONG scale = 100;
        for (LPCWSTR q = p + 7; *q >= '0' && *q <= '9' && scale > 0; ++q, scale /= 10)
            ms += (*q - '0') * scale;
    }
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

// A count over `elapsed` milliseconds as a rate per second, rounded.
ULONGLONG Rate(DWORD count, DWORD elapsed) {
    return ((ULONGLONG)count * 1000 + elapsed / 2) / elapsed;
}

// The FixKind of an RMC or GNS mode indicator character, 0 for none.
int ModeFix(WCHAR c, int gsaMode) {
    switch (c) {
    case 'N': return FIXKIND_NONE;
    case 'A': return gsaMode == 2 ? FIXKIND_2D : FIXKIND_3D;
    case 'D':
    case 'P': return FIXKIND_DGPS;
    case 'E': return FIXKIND_ESTIMATED;
    case 'R': return FIXKIND_RTK_FIXED;
    case 'F': return FIXKIND_RTK_FLOAT;
    case 'M':
    case 'S': return FIXKIND_3D;
    }
    return 0;
}

} // namespace

CSignalObserver::CSignalObserver() {
    Reset(0);
}

void CSignalObserver::Reset(DWORD baudRate) {
    memset(m_Sats, 0, sizeof m_Sats);
    memset(m_wSignalsSeen, 0, sizeof m_wSignalsSeen);
    m_dwGsvCycle = m_dwGsvShown = m_dwGsaCycle = m_dwGsaShown = 0;
    m_bLastGsv = m_bLastGsa = FALSE;
    m_dwGroups = 0;
    m_wHdop = m_wPdop = SIG_NO_DOP;
    m_nGgaQuality = -1;
    m_nGsaMode = 0;
    m_nModeFix = 0;
    m_bRmcVoid = FALSE;
    m_nSamples = m_nFirst = 0;
    m_dwBaud = baudRate;
    m_dwLines = m_dwBytes = m_dwNmea = m_dwNonNmea = m_dwBadChecksum = m_dwCut = 0;
    memset(m_Types, 0, sizeof m_Types);
    m_nTypes = 0;
    m_bAnyLine = FALSE;
    m_dwLastLine = m_dwSecondTick = 0;
    m_dwLinesAtSecond = m_dwBytesAtSecond = 0;
    m_dwLinesPerSecond = m_dwBytesPerSecond = 0;
    m_nLastTimeMs = -1;
    m_dwUsualStep = m_dwGaps = m_dwLargestGap = m_dwReceiverSpan = 0;
}

// The type of the sentence whose address starts at `a`: a proprietary
// address whole, else what follows the talker. A type that is not 1 to
// SIG_TYPE_CHARS - 1 capital letters and digits becomes "other". Returns
// whether it is plain; *pAddrEnd is where the address ends, *pLength the
// type's length.
static BOOL SentenceType(LPCWSTR line, int a, int dataEnd, LPWSTR szType, int* pAddrEnd,
                         int* pLength) {
    int addrEnd = a;
    while (addrEnd < dataEnd && line[addrEnd] != ',')
        ++addrEnd;
    const int typeStart = line[a] == 'P' ? a : a + 2;
    const int typeLength = addrEnd - typeStart;
    BOOL plain = typeLength >= 1 && typeLength < SIG_TYPE_CHARS;
    for (int i = typeStart; plain && i < addrEnd; ++i)
        plain = (line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9');
    if (plain) {
        for (int i = 0; i < typeLength; ++i)
            szType[i] = line[typeStart + i];
        szType[typeLength] = 0;
    } else {
        lstrcpynW(szType, TEXT("other"), SIG_TYPE_CHARS);
    }
    *pAddrEnd = addrEnd;
    *pLength = typeLength;
    return plain;
}

void CSignalObserver::Observe(LPCWSTR line, int length, DWORD now) {
    Advance(now);
    m_bAnyLine = TRUE;
    m_dwLastLine = now;
    ++m_dwLines;
    m_dwBytes += static_cast<DWORD>(length);

    int end = length;
    while (end > 0 && IsLineEnd(line[end - 1]))
        --end;
    if (end > SIG_LINE_LIMIT) ++m_dwCut;

    const BOOL wasGsv = m_bLastGsv, wasGsa = m_bLastGsa;
    m_bLastGsv = m_bLastGsa = FALSE;
    if (end == 0 || (line[0] != '$' && line[0] != '!')) {
        ++m_dwNonNmea;
        if (wasGsv) m_dwGsvShown = m_dwGsvCycle;
        if (wasGsa) m_dwGsaShown = m_dwGsaCycle;
        return;
    }
    ++m_dwNmea;

    // One pass: the checksum and where the fields start. The sentence starts
    // at its last leading '$' (a doubled '$' is framing, not content); its
    // checksum covers what lies between that and the '*'.
    const int star = end >= 3 && line[end - 3] == '*' ? end - 3 : -1;
    const int dataEnd = star >= 0 ? star : end;
    int starts[MAX_FIELDS];
    int nFields = 0;
    int a = 0;
    while (a < dataEnd && line[a] == '$')
        ++a;
    starts[nFields++] = a;
    WCHAR sum = 0;
    for (int i = a > 1 ? a : 1; i < dataEnd; ++i) {
        sum ^= line[i] & 0xFF;
        if (line[i] == ',' && nFields < MAX_FIELDS) starts[nFields++] = i + 1;
    }
    BOOL good = FALSE;
    if (star >= 0)
        good = ((ChecksumDigit(line[end - 2]) * 16 + ChecksumDigit(line[end - 1])) & 0xFF) == sum;
    if (!good) ++m_dwBadChecksum;

    const BOOL proprietary = line[a] == 'P';
    WCHAR szType[SIG_TYPE_CHARS];
    int addrEnd = 0, typeLength = 0;
    const BOOL plain = SentenceType(line, a, dataEnd, szType, &addrEnd, &typeLength);
    CountType(szType, typeLength);

    // A run of GSV (GSA) sentences is one cycle; a damaged one inside the
    // run does not end it, though it is not decoded.
    const BOOL isGsv = !proprietary && plain && SameText(szType, TEXT("GSV"));
    const BOOL isGsa = !proprietary && plain && SameText(szType, TEXT("GSA"));
    if (wasGsv && !isGsv) m_dwGsvShown = m_dwGsvCycle;
    if (wasGsa && !isGsa) m_dwGsaShown = m_dwGsaCycle;
    m_bLastGsv = wasGsv && isGsv;
    m_bLastGsa = wasGsa && isGsa;
    if (!good || proprietary || !plain) return;
    const int talker = addrEnd - a >= 2 ? TalkerSystem(line[a], line[a + 1]) : -1;
    if (isGsv) {
        if (!wasGsv) ++m_dwGsvCycle;
        m_bLastGsv = TRUE;
        OnGsv(line, starts, nFields, talker);
    } else if (isGsa) {
        if (!wasGsa) ++m_dwGsaCycle;
        m_bLastGsa = TRUE;
        OnGsa(line, starts, nFields, talker);
    } else if (SameText(szType, TEXT("GGA"))) {
        OnGga(line, starts, nFields);
    } else if (SameText(szType, TEXT("RMC"))) {
        OnRmc(line, starts, nFields);
    } else if (SameText(szType, TEXT("GNS"))) {
        OnGns(line, starts, nFields);
    }
}

void CSignalObserver::CountType(LPCWSTR name, int length) {
    for (int i = 0; i < m_nTypes; ++i)
        if (SameText(m_Types[i].szName, name)) {
            ++m_Types[i].dwCount;
            return;
        }
    if (m_nTypes == SIG_TYPES) { // full: the last entry counts the rest
        ++m_Types[SIG_TYPES - 1].dwCount;
        return;
    }
    SentenceTypeCount& t = m_Types[m_nTypes++];
    lstrcpynW(t.szName, m_nTypes == SIG_TYPES ? TEXT("other") : name, SIG_TYPE_CHARS);
    t.dwCount = 1;
}

// $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60
//        total, number, in view, blocks of number, elevation, azimuth, value,
//        and with NMEA 4.10 a signal id after the last block.
void CSignalObserver::OnGsv(LPCWSTR line, const int* starts, int nFields, int talkerSystem) {
    if (nFields < 4) return;
    const int extra = nFields - 4;
    // Without a signal id field the values are the receiver's one signal
    // (id 0); a field that names no signal (empty, not a hex digit) leaves
    // the values unkept, the satellites still count in view.
    int id = 0;
    if (extra % 4 == 1) id = HexValue(line[starts[nFields - 1]]);
    const int blocks = extra / 4;
    if (!FieldEmpty(line + starts[1]) && FieldInt(line + starts[1]) == FieldInt(line + starts[2]))
        ++m_dwGroups;
    for (int j = 0; j < blocks; ++j) {
        const int k = 4 + 4 * j;
        BOOL hasNumber = FALSE;
        const int n = FieldInt(line + starts[k], &hasNumber);
        int system = 0, number = 0;
        if (!hasNumber || !Classify(talkerSystem, n, &system, &number)) continue;
        SignalSat& sat = m_Sats[system][number];
        BOOL hasElevation = FALSE, hasAzimuth = FALSE;
        const int e = FieldInt(line + starts[k + 1], &hasElevation);
        const int az = FieldInt(line + starts[k + 2], &hasAzimuth);
        if (hasElevation && hasAzimuth) {
            sat.nElevation = static_cast<short>(e > 90 ? 90 : e);
            sat.nAzimuth = static_cast<short>(az % 360);
        } else if (sat.dwViewCycle != m_dwGsvCycle) {
            sat.nElevation = sat.nAzimuth = -1;
        }
        sat.dwViewCycle = m_dwGsvCycle;
        if (id < 0) continue;
        BOOL hasValue = FALSE;
        const int v = FieldInt(line + starts[k + 3], &hasValue);
        sat.value[id] = hasValue ? static_cast<BYTE>(v > 99 ? 99 : v) : SIG_NO_VALUE;
        sat.dwSigCycle[id] = m_dwGsvCycle;
        m_wSignalsSeen[system] |= static_cast<WORD>(1u << id);
    }
}

// $GNGSA,A,3,05,10,13,,,,,,,,,,1.5,0.8,1.2,1*0F
//        mode, fix mode, twelve places of used numbers, PDOP, HDOP, VDOP and
//        with NMEA 4.10 the system id.
void CSignalObserver::OnGsa(LPCWSTR line, const int* starts, int nFields, int talkerSystem) {
    if (nFields < 3) return;
    int system = talkerSystem;
    if (system < 0 && nFields >= 19) {
        BOOL has = FALSE;
        const int id = FieldInt(line + starts[18], &has);
        if (has) system = SystemOfId(id);
    }
    BOOL hasMode = FALSE;
    const int mode = FieldInt(line + starts[2], &hasMode);
    if (hasMode && mode >= 1 && mode <= 3) m_nGsaMode = mode;
    const int last = nFields - 1 < 14 ? nFields - 1 : 14;
    for (int i = 3; i <= last; ++i) {
        BOOL has = FALSE;
        const int n = FieldInt(line + starts[i], &has);
        int sys = 0, number = 0;
        if (has && Classify(system, n, &sys, &number))
            m_Sats[sys][number].dwUsedCycle = m_dwGsaCycle;
    }
    if (nFields > 16) {
        m_wPdop = FieldHundredths(line + starts[15]);
        m_wHdop = FieldHundredths(line + starts[16]);
    }
}

// $GPGGA,hhmmss.ss,lat,N,lon,E,quality,used,HDOP,...
void CSignalObserver::OnGga(LPCWSTR line, const int* starts, int nFields) {
    if (nFields > 1) OnReceiverTime(line + starts[1]);
    if (nFields > 6) {
        BOOL has = FALSE;
        const int q = FieldInt(line + starts[6], &has);
        if (has) m_nGgaQuality = q;
    }
    if (nFields > 8 && !FieldEmpty(line + starts[8])) m_wHdop = FieldHundredths(line + starts[8]);
}

// $GPRMC,hhmmss.ss,A,lat,N,lon,E,speed,course,date,var,E,mode
void CSignalObserver::OnRmc(LPCWSTR line, const int* starts, int nFields) {
    if (nFields > 1) OnReceiverTime(line + starts[1]);
    if (nFields > 2) m_bRmcVoid = line[starts[2]] == 'V';
    if (nFields > 12) {
        const int fix = ModeFix(line[starts[12]], m_nGsaMode);
        if (fix) m_nModeFix = fix;
    }
}

// $GNGNS,hhmmss.ss,lat,N,lon,E,modes (one per system),used,HDOP,...
void CSignalObserver::OnGns(LPCWSTR line, const int* starts, int nFields) {
    if (nFields > 1) OnReceiverTime(line + starts[1]);
    if (nFields > 6) {
        // The best mode of any system.
        int best = 0;
        for (LPCWSTR p = line + starts[6]; !EndsField(*p); ++p) {
            const int fix = ModeFix(*p, m_nGsaMode);
            if (fix > best) best = fix;
        }
        if (best) m_nModeFix = best;
    }
    if (nFields > 8 && !FieldEmpty(line + starts[8])) m_wHdop = FieldHundredths(line + starts[8]);
}

void CSignalObserver::OnReceiverTime(LPCWSTR field) {
    const LONG t = TimeOfDayMs(field);
    if (t < 0 || t == m_nLastTimeMs) return;
    if (m_nLastTimeMs < 0) {
        m_nLastTimeMs = t;
        return;
    }
    LONG step = t - m_nLastTimeMs;
    if (step < 0) step += DAY_MS;
    m_nLastTimeMs = t;
    if (step > DAY_MS / 2) return; // the receiver's clock went back
    const DWORD s = static_cast<DWORD>(step);
    if (!m_dwUsualStep || s < m_dwUsualStep) m_dwUsualStep = s;
    if (s > m_dwUsualStep + m_dwUsualStep / 2) {
        ++m_dwGaps;
        if (s > m_dwLargestGap) m_dwLargestGap = s;
    }
    m_dwReceiverSpan += s;
}

// At each whole second since the last one: the rates of that time and one
// history sample per second.
void CSignalObserver::Advance(DWORD now) {
    if (!m_bAnyLine) {
        m_dwSecondTick = now;
        return;
    }
    const DWORD elapsed = now - m_dwSecondTick;
    if (elapsed < 1000) return;
    m_dwLinesPerSecond = static_cast<DWORD>(Rate(m_dwLines - m_dwLinesAtSecond, elapsed));
    m_dwBytesPerSecond = static_cast<DWORD>(Rate(m_dwBytes - m_dwBytesAtSecond, elapsed));
    m_dwLinesAtSecond = m_dwLines;
    m_dwBytesAtSecond = m_dwBytes;
    for (int i = 0; i < m_nTypes; ++i) {
        SentenceTypeCount& t = m_Types[i];
        t.dwPerSecond = static_cast<DWORD>(Rate(t.dwCount - t.dwAtSecond, elapsed));
        t.dwAtSecond = t.dwCount;
    }
    const DWORD seconds = elapsed / 1000;
    const DWORD samples = seconds < SIG_HISTORY ? seconds : SIG_HISTORY;
    for (DWORD k = seconds - samples; k < seconds; ++k)
        TakeSample(m_dwSecondTick + (k + 1) * 1000);
    m_dwSecondTick += seconds * 1000;
}

void CSignalObserver::TakeSample(DWORD tick) {
    SignalSample s;
    memset(&s, 0, sizeof s);
    s.dwTick = tick;
    int sum = 0, count = 0;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        int inView = 0, used = 0;
        for (int n = 1; n < SIG_SAT_NUMBERS; ++n) {
            if (InView(system, n)) ++inView;
            if (!Used(system, n)) continue;
            ++used;
            int best = -1;
            for (int id = 0; id < SIG_IDS; ++id) {
                const int v = SignalValue(system, n, id);
                if (v >= 0 && v != SIG_NO_VALUE && v > best) best = v;
            }
            if (best > 0) {
                sum += best;
                ++count;
            }
        }
        s.inView[system] = static_cast<BYTE>(inView > 255 ? 255 : inView);
        s.used[system] = static_cast<BYTE>(used > 255 ? 255 : used);
    }
    s.wHdop = m_wHdop;
    s.wPdop = m_wPdop;
    s.meanUsed = static_cast<BYTE>(count ? sum / count : 0);
    s.fix = static_cast<BYTE>(Fix());
    const int slot = (m_nFirst + m_nSamples) % SIG_HISTORY;
    m_History[slot] = s;
    if (m_nSamples < SIG_HISTORY)
        ++m_nSamples;
    else
        m_nFirst = (m_nFirst + 1) % SIG_HISTORY;
}

const SignalSample& CSignalObserver::Sample(int i) const {
    return m_History[(m_nFirst + i) % SIG_HISTORY];
}

BOOL CSignalObserver::InView(int system, int number) const {
    const DWORD c = m_Sats[system][number].dwViewCycle;
    return c != 0 && c >= m_dwGsvShown;
}

BOOL CSignalObserver::Used(int system, int number) const {
    const DWORD c = m_Sats[system][number].dwUsedCycle;
    return c != 0 && c >= m_dwGsaShown;
}

int CSignalObserver::SignalValue(int system, int number, int id) const {
    const SignalSat& sat = m_Sats[system][number];
    const DWORD c = sat.dwSigCycle[id];
    if (c == 0 || c < m_dwGsvShown) return -1;
    return sat.value[id];
}

int CSignalObserver::CountInView(int system) const {
    int n = 0;
    for (int i = 1; i < SIG_SAT_NUMBERS; ++i)
        if (InView(system, i)) ++n;
    return n;
}

int CSignalObserver::CountUsed(int system) const {
    int n = 0;
    for (int i = 1; i < SIG_SAT_NUMBERS; ++i)
        if (Used(system, i)) ++n;
    return n;
}

int CSignalObserver::Fix() const {
    if (m_nGgaQuality >= 0) {
        switch (m_nGgaQuality) {
        case 0: return FIXKIND_NONE;
        case 1: return m_nGsaMode == 2 ? FIXKIND_2D : FIXKIND_3D;
        case 2: return FIXKIND_DGPS;
        case 4: return FIXKIND_RTK_FIXED;
        case 5: return FIXKIND_RTK_FLOAT;
        case 6: return FIXKIND_ESTIMATED;
        default: return FIXKIND_3D;
        }
    }
    if (m_nModeFix) return m_nModeFix;
    if (m_nGsaMode)
        return m_nGsaMode == 3 ? FIXKIND_3D : m_nGsaMode == 2 ? FIXKIND_2D : FIXKIND_NONE;
    if (m_bRmcVoid) return FIXKIND_NONE;
    return FIXKIND_UNKNOWN;
}

DWORD CSignalObserver::BytesPerSecond(DWORD now) const {
    return SinceLastLine(now) < 0 || static_cast<DWORD>(SinceLastLine(now)) > STALE_MS
               ? 0
               : m_dwBytesPerSecond;
}

DWORD CSignalObserver::LinesPerSecond(DWORD now) const {
    return SinceLastLine(now) < 0 || static_cast<DWORD>(SinceLastLine(now)) > STALE_MS
               ? 0
               : m_dwLinesPerSecond;
}

DWORD CSignalObserver::TypePerSecond(int i, DWORD now) const {
    return SinceLastLine(now) < 0 || static_cast<DWORD>(SinceLastLine(now)) > STALE_MS
               ? 0
               : m_Types[i].dwPerSecond;
}

int CSignalObserver::LinePercent(DWORD now) const {
    if (!m_dwBaud) return -1;
    return static_cast<int>((ULONGLONG)BytesPerSecond(now) * 10 * 100 / m_dwBaud);
}

LONG CSignalObserver::SinceLastLine(DWORD now) const {
    if (!m_bAnyLine) return -1;
    const DWORD d = now - m_dwLastLine;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(d);
}

LPCWSTR SignalSystemName(int system) {
    static const WCHAR* const names[SIGSYS_COUNT] = {
        TEXT("GPS"),    TEXT("SBAS"), TEXT("GLONASS"), TEXT("Galileo"),
        TEXT("BeiDou"), TEXT("QZSS"), TEXT("NavIC"),   TEXT("Other")};
    return system >= 0 && system < SIGSYS_COUNT ? names[system] : TEXT("");
}

void SignalSatLabel(int system, int number, LPWSTR out, int capacity) {
    static const WCHAR letters[SIGSYS_COUNT] = {'G', 'S', 'R', 'E', 'C', 'J', 'I', 0};
    WCHAR szText[16];
    if (system == SIGSYS_SBAS)
        wsprintfW(szText, TEXT("S%d"), number <= 64 ? number + 87 : number);
    else if (system >= 0 && system < SIGSYS_OTHER)
        wsprintfW(szText, TEXT("%c%02d"), letters[system], number);
    else
        wsprintfW(szText, TEXT("%02d"), number);
    lstrcpynW(out, szText, capacity);
}

// NMEA 4.10/4.11 signal ids, by system. Id 0 (or none given) is the signal
// a receiver without signal ids reports: the system's main civil signal.
LPCWSTR SignalName(int system, int id) {
    static const WCHAR* const gps[SIG_IDS] = {
        TEXT("L1 C/A"), TEXT("L1 C/A"), TEXT("L1 P"),  TEXT("L1 M"),  TEXT("L2 P"),  TEXT("L2C-M"),
        TEXT("L2C-L"),  TEXT("L5-I"),   TEXT("L5-Q"),  TEXT("GPS 9"), TEXT("GPS A"), TEXT("GPS B"),
        TEXT("GPS C"),  TEXT("GPS D"),  TEXT("GPS E"), TEXT("GPS F")};
    static const WCHAR* const glonass[SIG_IDS] = {
        TEXT("G1 C/A"), TEXT("G1 C/A"), TEXT("G1 P"),  TEXT("G2 C/A"), TEXT("G2 P"),  TEXT("GLO 5"),
        TEXT("GLO 6"),  TEXT("GLO 7"),  TEXT("GLO 8"), TEXT("GLO 9"),  TEXT("GLO A"), TEXT("GLO B"),
        TEXT("GLO C"),  TEXT("GLO D"),  TEXT("GLO E"), TEXT("GLO F")};
    static const WCHAR* const galileo[SIG_IDS] = {
        TEXT("E1"),    TEXT("E5a"),   TEXT("E5b"),   TEXT("E5a+b"), TEXT("E6-A"),  TEXT("E6-BC"),
        TEXT("E1-A"),  TEXT("E1"),    TEXT("GAL 8"), TEXT("GAL 9"), TEXT("GAL A"), TEXT("GAL B"),
        TEXT("GAL C"), TEXT("GAL D"), TEXT("GAL E"), TEXT("GAL F")};
    static const WCHAR* const beidou[SIG_IDS] = {
        TEXT("B1I"), TEXT("B1I"),   TEXT("B1Q"),   TEXT("B1C"),  TEXT("B1A"), TEXT("B2a"),
        TEXT("B2b"), TEXT("B2a+b"), TEXT("B3I"),   TEXT("B3Q"),  TEXT("B3A"), TEXT("B2I"),
        TEXT("B2Q"), TEXT("BDS D"), TEXT("BDS E"), TEXT("BDS F")};
    static const WCHAR* const qzss[SIG_IDS] = {
        TEXT("L1 C/A"), TEXT("L1 C/A"), TEXT("L1C-D"), TEXT("L1C-P"), TEXT("L1S"), TEXT("L2C-M"),
        TEXT("L2C-L"),  TEXT("L5-I"),   TEXT("L5-Q"),  TEXT("L6D"),   TEXT("L6E"), TEXT("QZS B"),
        TEXT("QZS C"),  TEXT("QZS D"),  TEXT("QZS E"), TEXT("QZS F")};
    static const WCHAR* const navic[SIG_IDS] = {
        TEXT("L5"),    TEXT("L5"),    TEXT("S"),     TEXT("L5-RS"), TEXT("S-RS"),  TEXT("L1"),
        TEXT("IRN 6"), TEXT("IRN 7"), TEXT("IRN 8"), TEXT("IRN 9"), TEXT("IRN A"), TEXT("IRN B"),
        TEXT("IRN C"), TEXT("IRN D"), TEXT("IRN E"), TEXT("IRN F")};
    if (id < 0 || id >= SIG_IDS) return TEXT("");
    switch (system) {
    case SIGSYS_GPS:
    case SIGSYS_SBAS: return gps[id];
    case SIGSYS_GLONASS: return glonass[id];
    case SIGSYS_GALILEO: return galileo[id];
    case SIGSYS_BEIDOU: return beidou[id];
    case SIGSYS_QZSS: return qzss[id];
    case SIGSYS_NAVIC: return navic[id];
    }
    return id == 0 ? TEXT("SNR") : gps[id];
}

LPCWSTR FixKindName(int fix) {
    static const WCHAR* const names[FIXKIND_COUNT] = {
        TEXT("-"),  TEXT("No Fix"), TEXT("DR"),        TEXT("2D"),
        TEXT("3D"), TEXT("DGPS"),   TEXT("RTK float"), TEXT("RTK fixed")};
    return fix >= 0 && fix < FIXKIND_COUNT ? names[fix] : TEXT("");
}
