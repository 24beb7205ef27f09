// The signal observer's counting: sentence types, rates per second, the
// receiver's time steps and gaps, and the history of one sample a second.
#include "nmea/SignalObserver.h"

#include "nmea/NmeaLine.h"
#include "nmea/NmeaText.h"

#include <string.h>

namespace {

constexpr LONG DAY_MS = 86400000;
constexpr DWORD STALE_MS = 2000; // rates read 0 once no line came for this long

// A count over `elapsed` milliseconds as a rate per second, rounded.
ULONGLONG Rate(DWORD count, DWORD elapsed) {
    return ((ULONGLONG)count * 1000 + elapsed / 2) / elapsed;
}

} // namespace

void CSignalObserver::CountType(LPCWSTR name) {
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

void CSignalObserver::OnReceiverTime(LONG t) {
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

// A sample's per-system figures come from each system's last complete cycle
// (see SignalSample): the satellites listed in it or since, the values of
// their signals, the satellites used in its last complete GSA set.
void CSignalObserver::TakeSample(DWORD tick) {
    SignalSample s;
    memset(&s, 0, sizeof s);
    s.dwTick = tick;
    int usedSum = 0, usedCount = 0;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        const SystemCycle& c = m_Cycle[system];
        const BOOL viewFresh = Fresh(c.dwViewRun, c.dwViewSeen, c.viewInterval, tick);
        const BOOL usedFresh = Fresh(c.dwUsedRun, c.dwUsedSeen, c.usedInterval, tick);
        if (!viewFresh && !usedFresh) continue;
        int inView = 0, used = 0, sum = 0, count = 0;
        for (int n = 1; n < SIG_SAT_NUMBERS; ++n) {
            const SignalSat& sat = m_Sats[system][n];
            const BOOL listed = viewFresh && sat.dwViewCycle && sat.dwViewCycle >= c.dwViewRun;
            const BOOL isUsed = usedFresh && sat.dwUsedCycle && sat.dwUsedCycle >= c.dwUsedRun;
            if (isUsed) ++used;
            if (!listed) continue;
            ++inView;
            int best = -1;
            for (int id = 0; id < SIG_IDS; ++id)
                if (sat.dwSigCycle[id] >= c.dwViewRun && sat.value[id] != SIG_NO_VALUE &&
                    sat.value[id] > best)
                    best = sat.value[id];
            if (best <= 0) continue;
            sum += best;
            ++count;
            if (isUsed) {
                usedSum += best;
                ++usedCount;
            }
        }
        s.inView[system] = static_cast<BYTE>(inView > 255 ? 255 : inView);
        s.used[system] = static_cast<BYTE>(used > 255 ? 255 : used);
        s.meanSignal[system] = static_cast<BYTE>(count ? sum / count : 0);
    }
    s.wHdop = m_wHdop;
    s.wPdop = m_wPdop;
    s.meanUsed = static_cast<BYTE>(usedCount ? usedSum / usedCount : 0);
    s.fix = static_cast<BYTE>(Fix());
    const int slot = (m_nFirst + m_nSamples) % SIG_HISTORY;
    m_History[slot] = s;
    ++m_dwSamplesTaken;
    if (m_nSamples < SIG_HISTORY)
        ++m_nSamples;
    else
        m_nFirst = (m_nFirst + 1) % SIG_HISTORY;
}

const SignalSample& CSignalObserver::Sample(int i) const {
    return m_History[(m_nFirst + i) % SIG_HISTORY];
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
