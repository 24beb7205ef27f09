#include "nmea/SignalObserver.h"

#include "nmea/GsvReader.h"
#include "nmea/NmeaLine.h"
#include "nmea/NmeaText.h"
#include "nmea/sentences/SentenceTable.h"

#include <string.h>

CSignalObserver g_SignalObserver;

namespace {

// A DOP in hundredths, truncated; SIG_NO_DOP when not given, negative or
// over 600.
WORD DopHundredths(const NmeaNumber& dop) {
    if (!dop.has || dop.units < 0 || NumberScaled(dop, 0) > 600) return SIG_NO_DOP;
    return static_cast<WORD>(NumberScaled(dop, 2));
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
    m_dwSamplesTaken = 0;
    memset(m_Cycle, 0, sizeof m_Cycle);
    m_wGsvListed = m_wGsvIncomplete = m_wGsaCovered = 0;
    m_nGroupTotal = m_nGroupNext = 0;
    m_wGroupSystems = 0;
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

void CSignalObserver::Observe(LPCWSTR line, int length, DWORD now) {
    NmeaLineRead read;
    ReadNmeaLine(line, length, &read);
    Observe(line, length, read, now);
}

void CSignalObserver::Observe(LPCWSTR line, int length, const NmeaLineRead& read, DWORD now) {
    Advance(now);
    m_bAnyLine = TRUE;
    m_dwLastLine = now;
    ++m_dwLines;
    m_dwBytes += static_cast<DWORD>(length);

    const int end = LineBodyLength(line, length);
    if (IsLineCut(end)) ++m_dwCut;

    const BOOL wasGsv = m_bLastGsv, wasGsa = m_bLastGsa;
    m_bLastGsv = m_bLastGsa = FALSE;
    if (end == 0 || (line[0] != '$' && line[0] != '!')) {
        ++m_dwNonNmea;
        if (wasGsv) EndGsvRun(now);
        if (wasGsa) EndGsaRun(now);
        return;
    }
    ++m_dwNmea;

    const SentenceLayout& layout = read.layout;
    const NmeaSentence& s = read.sentence;
    if (!layout.bChecksum) ++m_dwBadChecksum;
    const BOOL good = layout.bGood;
    const BOOL plain = s.name[0] != 0;
    // Only a line whose checksum is right names its type: a damaged "$GPGSV"
    // may read "$GP6SV".
    if (good) CountType(plain ? s.name : TEXT("other"));

    // A run of GSV (GSA) sentences is one cycle; a damaged one inside the
    // run does not end it, though it is not decoded.
    const BOOL isGsv = !s.proprietary && plain && SameText(s.name, TEXT("GSV"));
    const BOOL isGsa = !s.proprietary && plain && SameText(s.name, TEXT("GSA"));
    if (wasGsv && !isGsv) EndGsvRun(now);
    if (wasGsa && !isGsa) EndGsaRun(now);
    m_bLastGsv = wasGsv && isGsv;
    m_bLastGsa = wasGsa && isGsa;
    if (!good && m_bLastGsv) NoteDamagedGsv();
    if (!good || s.proprietary || !plain) return;
    const int talker = s.talkerSystem;
    if (isGsv) {
        if (!wasGsv) {
            ++m_dwGsvCycle;
            m_wGsvListed = m_wGsvIncomplete = 0;
            m_nGroupNext = 0;
        }
        m_bLastGsv = TRUE;
        const NmeaGsv* gsv = s.type == NMEA_GSV ? &s.gsv : nullptr;
        const WORD listed = gsv ? OnGsv(*gsv, talker) : 0;
        NoteGsvGroup(gsv, listed | (talker >= 0 ? 1u << talker : 0u), now);
    } else if (isGsa) {
        if (!wasGsa) {
            ++m_dwGsaCycle;
            m_wGsaCovered = 0;
        }
        m_bLastGsa = TRUE;
        const WORD covered = s.type == NMEA_GSA ? OnGsa(s.gsa, talker) : 0;
        m_wGsaCovered |= covered;
        for (int system = 0; system < SIGSYS_COUNT; ++system)
            if (covered & (1u << system)) m_Cycle[system].dwUsedSeen = now;
    } else if (s.type == NMEA_GGA) {
        OnGga(s.gga);
    } else if (s.type == NMEA_RMC) {
        OnRmc(s.rmc);
    } else if (s.type == NMEA_GNS) {
        OnGns(s.gns);
    }
}

// A whole GSV group's last message completes a group.
WORD CSignalObserver::OnGsv(const NmeaGsv& read, int talkerSystem) {
    WORD listed = 0;
    GsvSentence gsv;
    ClassifyGsvSatellites(read, talkerSystem, &gsv);
    if (read.total != NMEA_NONE && read.total == read.number) ++m_dwGroups;
    // A signal id field that names no signal leaves the values unkept; the
    // satellites still count in view.
    const int id = gsv.signalId;
    for (int j = 0; j < gsv.count; ++j) {
        const GsvSatellite& g = gsv.sats[j];
        listed |= static_cast<WORD>(1u << g.system);
        SignalSat& sat = m_Sats[g.system][g.number];
        if (g.elevation >= 0 && g.azimuth >= 0) {
            sat.nElevation = static_cast<short>(g.elevation > 90 ? 90 : g.elevation);
            sat.nAzimuth = static_cast<short>(g.azimuth % 360);
        } else if (sat.dwViewCycle != m_dwGsvCycle) {
            sat.nElevation = sat.nAzimuth = -1;
        }
        sat.dwViewCycle = m_dwGsvCycle;
        if (id < 0) continue;
        sat.value[id] = g.value >= 0 ? static_cast<BYTE>(g.value) : SIG_NO_VALUE;
        sat.dwSigCycle[id] = m_dwGsvCycle;
        m_wSignalsSeen[g.system] |= static_cast<WORD>(1u << id);
    }
    return listed;
}

// The used satellites of one system (the talker's, else the NMEA 4.10
// system id's, else each number's own), the fix mode and the DOPs.
WORD CSignalObserver::OnGsa(const NmeaGsa& gsa, int talkerSystem) {
    int system = talkerSystem;
    if (system < 0 && gsa.systemId != NMEA_NONE) system = SystemOfId(gsa.systemId);
    // A GSA of one system covers that system, used satellites or none; one
    // without a system covers the systems of the numbers it lists.
    WORD covered = system >= 0 ? static_cast<WORD>(1u << system) : 0;
    if (gsa.fixMode >= 1 && gsa.fixMode <= 3) m_nGsaMode = gsa.fixMode;
    for (int i = 0; i < gsa.nUsed; ++i) {
        int sys = 0, number = 0;
        if (ClassifySatellite(system, gsa.used[i], &sys, &number)) {
            m_Sats[sys][number].dwUsedCycle = m_dwGsaCycle;
            covered |= static_cast<WORD>(1u << sys);
        }
    }
    m_wPdop = DopHundredths(gsa.pdop);
    m_wHdop = DopHundredths(gsa.hdop);
    return covered;
}

void CSignalObserver::OnGga(const NmeaGga& gga) {
    OnReceiverTime(gga.timeMs);
    if (gga.quality != NMEA_NONE) m_nGgaQuality = gga.quality;
    if (gga.hdop.has) m_wHdop = DopHundredths(gga.hdop);
}

void CSignalObserver::OnRmc(const NmeaRmc& rmc) {
    OnReceiverTime(rmc.timeMs);
    m_bRmcVoid = rmc.status == 'V';
    const int fix = ModeFix(rmc.mode, m_nGsaMode);
    if (fix) m_nModeFix = fix;
}

// The best mode of any system.
void CSignalObserver::OnGns(const NmeaGns& gns) {
    OnReceiverTime(gns.timeMs);
    int best = 0;
    for (const WCHAR* p = gns.modes; *p; ++p) {
        const int fix = ModeFix(*p, m_nGsaMode);
        if (fix > best) best = fix;
    }
    if (best) m_nModeFix = best;
    if (gns.hdop.has) m_wHdop = DopHundredths(gns.hdop);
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

// The messages of a GSV group must come whole and in order for the systems
// it lists to count as complete in this run. `systems`: those the line
// lists, and its talker's. A line without the group's total and number
// fields belongs to no group it can complete.
void CSignalObserver::NoteGsvGroup(const NmeaGsv* gsv, WORD systems, DWORD now) {
    for (int system = 0; system < SIGSYS_COUNT; ++system)
        if (systems & (1u << system)) m_Cycle[system].dwViewSeen = now;
    if (!gsv) {
        m_wGsvIncomplete |= m_wGroupSystems | systems;
        m_nGroupNext = -1;
        return;
    }
    const int total = gsv->total == NMEA_NONE ? 0 : gsv->total;
    const int number = gsv->number == NMEA_NONE ? 0 : gsv->number;
    if (number == 1) {
        // A group still open is cut short.
        if (m_nGroupNext != 0) m_wGsvIncomplete |= m_wGroupSystems;
        m_nGroupTotal = total;
        m_nGroupNext = 1;
        m_wGroupSystems = 0;
    }
    m_wGroupSystems |= systems;
    m_wGsvListed |= systems;
    if (m_nGroupNext <= 0 || number != m_nGroupNext || total != m_nGroupTotal) {
        // A message missing before this one, or one of another group.
        m_wGsvIncomplete |= m_wGroupSystems;
        m_nGroupNext = -1;
        return;
    }
    m_nGroupNext = number == total ? 0 : number + 1;
}

// A GSV line with a wrong checksum: the group it belongs to cannot be whole.
void CSignalObserver::NoteDamagedGsv() {
    if (m_nGroupNext == 0) return; // it began a group: the next message finds the gap
    m_wGsvIncomplete |= m_wGroupSystems;
    m_nGroupNext = -1;
}

// The run of GSV lines has ended: the satellites it listed become those in
// view, and each system whose groups all came whole takes this run as its
// last complete cycle.
void CSignalObserver::EndGsvRun(DWORD now) {
    m_dwGsvShown = m_dwGsvCycle;
    if (m_nGroupNext != 0) m_wGsvIncomplete |= m_wGroupSystems;
    m_nGroupNext = 0;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        if (!(m_wGsvListed & (1u << system)) || (m_wGsvIncomplete & (1u << system))) continue;
        SystemCycle& c = m_Cycle[system];
        const DWORD step = now - c.dwViewAt;
        if (c.dwViewRun && step) c.viewInterval.Add(step);
        c.dwViewRun = m_dwGsvCycle;
        c.dwViewAt = now;
    }
}

// The run of GSA lines has ended: its used satellites become those used.
// Each system a good GSA of it covered takes it as its last complete set;
// the others keep theirs (a damaged GSA may have been theirs) until it is
// stale.
void CSignalObserver::EndGsaRun(DWORD now) {
    m_dwGsaShown = m_dwGsaCycle;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        if (!(m_wGsaCovered & (1u << system))) continue;
        SystemCycle& c = m_Cycle[system];
        const DWORD step = now - c.dwUsedAt;
        if (c.dwUsedRun && step) c.usedInterval.Add(step);
        c.dwUsedRun = m_dwGsaCycle;
        c.dwUsedAt = now;
    }
}

void CSignalObserver::CycleInterval::Add(DWORD step) {
    steps[next] = step;
    next = (next + 1) % 8;
    if (count < 8) ++count;
}

DWORD CSignalObserver::CycleInterval::Usual() const {
    DWORD sorted[8];
    for (int i = 0; i < count; ++i) {
        int k = i;
        for (; k > 0 && sorted[k - 1] > steps[i]; --k)
            sorted[k] = sorted[k - 1];
        sorted[k] = steps[i];
    }
    return count ? sorted[count / 2] : 0;
}

BOOL CSignalObserver::Fresh(DWORD run, DWORD seen, const CycleInterval& interval, DWORD tick) {
    if (!run) return FALSE;
    const DWORD usual = interval.Usual();
    const DWORD limit = 3 * usual > 3000 ? 3 * usual : 3000;
    return tick - seen <= limit;
}
