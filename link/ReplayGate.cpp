/*
 * Paces the lines of a replay. The reader thread calls Start, then Pass for each line and AtEnd at
 * the end of the file. The UI thread changes speed, pause, step, seek and "pause at", and reads
 * Status. Each of these calls takes m_Lock. Pass waits in slices of at most 20 ms with the lock
 * released, so a UI call takes effect within one slice. Timing uses an anchor, which pairs a clock
 * time with a log time; each line is due at the anchor's clock time plus its log distance from the
 * anchor, scaled by the speed.
 */
#include "link/ReplayGate.h"

// The order matches SPEED_QUARTERS and the SPEED_ indices, and each name sits at its speed's
// index.
const WCHAR* const REPLAY_SPEED_NAMES[REPLAY_SPEEDS] = {
    TEXT("Fastest"), TEXT("x0.25"), TEXT("x0.5"), TEXT("x1"),
    TEXT("x2"),      TEXT("x4"),    TEXT("x8"),   TEXT("x16"),
};
int g_nReplaySpeed = SPEED_X1;

// Each speed in quarters of the log's own pace (0: no pace).
static const ULONGLONG SPEED_QUARTERS[REPLAY_SPEEDS] = {0, 1, 2, 4, 8, 16, 32, 64};
// The longest single wait, so that a pause, a seek or a close is seen soon.
constexpr DWORD LONGEST_WAIT_MS = 20;
// How often a paused gate looks for Play, Step, a seek or a close.
constexpr DWORD PAUSED_POLL_MS = 10;

namespace {

// Milliseconds since the first use, from the tick count (good for 49 days).
class CSystemReplayClock : public IReplayClock {
  public:
    // The start is taken when the single clock of SystemReplayClock is first built, so times count
    // from that first use.
    ULONGLONG NowMs() override { return static_cast<DWORD>(GetTickCount() - m_dwStart); }
    void Wait(DWORD ms) override { Sleep(ms); }

  private:
    DWORD m_dwStart = GetTickCount();
};

} // namespace

IReplayClock& SystemReplayClock() {
    static CSystemReplayClock clock;
    return clock;
}

CReplayGate::CReplayGate(IReplayClock& clock, int speed)
    : m_Clock(clock), m_nSpeed(speed >= 0 && speed < REPLAY_SPEEDS ? speed : SPEED_X1) {
    InitializeCriticalSection(&m_Lock);
}

CReplayGate::~CReplayGate() {
    if (m_pIndex) {
        // The index is cancelled before its reference is released.
        m_pIndex->Cancel();
        m_pIndex->Release();
    }
    DeleteCriticalSection(&m_Lock);
}

void CReplayGate::Start(BOOL bTimed, DWORD baudRate) {
    EnterCriticalSection(&m_Lock);
    m_Pacer.Start(bTimed, baudRate);
    // A new start drops the anchor, so the next paced line sets a fresh one.
    m_bAnchored = FALSE;
    LeaveCriticalSection(&m_Lock);
}

void CReplayGate::SetName(LPCWSTR path) {
    LPCWSTR name = path;
    // Only the part after the last '\' or '/' is kept: "C:\logs\day.nmea" gives "day.nmea".
    for (LPCWSTR p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    EnterCriticalSection(&m_Lock);
    lstrcpynW(m_szName, name, MAX_PATH);
    LeaveCriticalSection(&m_Lock);
}

void CReplayGate::SetIndex(CReplayIndex* index) {
    EnterCriticalSection(&m_Lock);
    // The gate holds one reference to the index: it releases the previous one and keeps the one
    // passed in without adding a reference.
    if (m_pIndex) m_pIndex->Release();
    m_pIndex = index;
    LeaveCriticalSection(&m_Lock);
}

ULONGLONG CReplayGate::DueMs(ULONGLONG atMs) const {
    if (atMs <= m_ullAnchorAt) return m_ullAnchorNow;
    return m_ullAnchorNow + (atMs - m_ullAnchorAt) * 4 / SPEED_QUARTERS[m_nSpeed];
}

void CReplayGate::Anchor(ULONGLONG atMs) {
    m_ullAnchorNow = m_Clock.NowMs();
    m_ullAnchorAt = atMs;
    m_bAnchored = TRUE;
}

BOOL CReplayGate::MatchesPauseAt(LPCWSTR line, int n) const {
    // This is a case-sensitive search within the first n characters; an empty "pause at" text
    // never matches.
    const int m = lstrlenW(m_szPauseAt);
    if (m == 0) return FALSE;
    for (int i = 0; i + m <= n; ++i) {
        int j = 0;
        while (j < m && line[i + j] == m_szPauseAt[j])
            ++j;
        if (j == m) return TRUE;
    }
    return FALSE;
}

// The caller holds m_Lock. The request is cleared even when the index finds no epoch, so a failed
// seek is dropped rather than retried. Restoring the pacer saved at the epoch and anchoring at the
// epoch's time makes pacing go on from now as if the log had been read up to there.
BOOL CReplayGate::TakeSeek(LONGLONG* pOffset) {
    if (!m_bSeekAsked) return FALSE;
    m_bSeekAsked = FALSE;
    const ReplayEpoch* epoch = m_pIndex ? m_pIndex->Find(m_ullSeekMs) : nullptr;
    if (!epoch) return FALSE;
    m_Pacer = epoch->before;
    m_ullReleasedAt = epoch->atMs;
    m_dwStepEpoch = 0;
    m_bEnded = FALSE;
    ++m_dwSeeks;
    Anchor(epoch->atMs);
    *pOffset = epoch->llOffset;
    return TRUE;
}

// One wait loop; each turn weighs the close, a seek, "pause at", the
// pause with its step, and the line's due time, in this order.
CReplayGate::Verdict CReplayGate::Pass(LPCWSTR line, int n, volatile LONG* pRun,
                                       LONGLONG* pSeekOffset) {
    EnterCriticalSection(&m_Lock);
    // Take runs once per line, outside the loop, so the pacer advances once for the line however
    // many turns the wait takes.
    const PacedLine paced = m_Pacer.Take(line, n);
    BOOL pauseAtWeighed = FALSE;
    for (;;) {
        // Comparing 1 with 1 reads the flag atomically without changing it.
        if (!InterlockedCompareExchange(pRun, 1, 1)) {
            LeaveCriticalSection(&m_Lock);
            return PASS_STOP;
        }
        if (TakeSeek(pSeekOffset)) {
            LeaveCriticalSection(&m_Lock);
            return PASS_SEEK;
        }
        // The match is weighed only on the first turn. After Play or Step, the same line goes
        // through instead of pausing again.
        if (!pauseAtWeighed) {
            pauseAtWeighed = TRUE;
            if (!m_bPaused && MatchesPauseAt(line, n)) m_bPaused = TRUE;
        }
        BOOL release = FALSE;
        DWORD waitMs = PAUSED_POLL_MS;
        if (m_bPaused) {
            // A step releases every line of the stepped epoch. The first line of another epoch
            // clears it, then waits for the next Step or Play.
            if (m_dwStepEpoch != 0 && paced.epoch == m_dwStepEpoch) {
                release = TRUE;
            } else if (m_bStepAsked) {
                m_bStepAsked = FALSE;
                m_dwStepEpoch = paced.epoch;
                release = TRUE;
            } else {
                m_dwStepEpoch = 0; // the stepped epoch is over
            }
        } else if (m_nSpeed == SPEED_FASTEST) {
            release = TRUE;
        } else {
            // While no anchor is set, the line that finds none sets it and is due at once.
            if (!m_bAnchored) Anchor(paced.atMs);
            const ULONGLONG due = DueMs(paced.atMs);
            const ULONGLONG now = m_Clock.NowMs();
            if (now >= due)
                release = TRUE;
            else
                waitMs =
                    due - now < LONGEST_WAIT_MS ? static_cast<DWORD>(due - now) : LONGEST_WAIT_MS;
        }
        if (release) {
            m_ullReleasedAt = paced.atMs;
            // The time of day is kept only from lines that carry one; a negative value means none.
            if (paced.timeOfDayMs >= 0) m_nReleasedOfDay = paced.timeOfDayMs;
            LeaveCriticalSection(&m_Lock);
            return PASS_RELEASE;
        }
        // The lock is released during the wait so the UI thread's calls are not blocked.
        LeaveCriticalSection(&m_Lock);
        m_Clock.Wait(waitMs);
        EnterCriticalSection(&m_Lock);
    }
}

BOOL CReplayGate::AtEnd(LONGLONG* pSeekOffset) {
    EnterCriticalSection(&m_Lock);
    m_bEnded = TRUE;
    // A seek asked after the last line is still served, so a finished replay can jump back.
    const BOOL seek = TakeSeek(pSeekOffset);
    LeaveCriticalSection(&m_Lock);
    return seek;
}

void CReplayGate::SetSpeed(int speed) {
    if (speed < 0 || speed >= REPLAY_SPEEDS) return;
    EnterCriticalSection(&m_Lock);
    // The log time reached so far goes on from now at the new speed.
    ULONGLONG at = m_ullReleasedAt;
    // The log time reached is anchorAt plus the elapsed clock time scaled up. At x4 (16 quarters),
    // 300 ms gives 1200 ms of log. Re-anchoring there keeps the replay from jumping when the speed
    // changes.
    if (m_bAnchored && !m_bPaused && m_nSpeed != SPEED_FASTEST) {
        const ULONGLONG now = m_Clock.NowMs();
        const ULONGLONG reached =
            m_ullAnchorAt +
            (now > m_ullAnchorNow ? now - m_ullAnchorNow : 0) * SPEED_QUARTERS[m_nSpeed] / 4;
        if (reached > at) at = reached;
    }
    m_nSpeed = speed;
    Anchor(at);
    LeaveCriticalSection(&m_Lock);
}

void CReplayGate::SetPaused(BOOL bPaused) {
    EnterCriticalSection(&m_Lock);
    // Unpausing anchors at the last released line, so the time spent paused is not made up by a
    // burst of lines.
    if (m_bPaused && !bPaused) Anchor(m_ullReleasedAt); // plays on from where it stopped
    m_bPaused = bPaused;
    m_bStepAsked = FALSE;
    m_dwStepEpoch = 0;
    LeaveCriticalSection(&m_Lock);
}

void CReplayGate::Step() {
    EnterCriticalSection(&m_Lock);
    // A Step asked while playing is ignored.
    if (m_bPaused) m_bStepAsked = TRUE;
    LeaveCriticalSection(&m_Lock);
}

void CReplayGate::SeekTo(ULONGLONG atMs) {
    EnterCriticalSection(&m_Lock);
    // A seek is only asked when the index is ready; otherwise it is ignored.
    if (m_pIndex && m_pIndex->Ready()) {
        m_bSeekAsked = TRUE;
        m_ullSeekMs = atMs;
    }
    LeaveCriticalSection(&m_Lock);
}

void CReplayGate::SetPauseAt(LPCWSTR text) {
    EnterCriticalSection(&m_Lock);
    // A null text clears "pause at".
    lstrcpynW(m_szPauseAt, text ? text : TEXT(""), PAUSE_AT_CHARS);
    LeaveCriticalSection(&m_Lock);
}

ReplayStatus CReplayGate::Status() {
    EnterCriticalSection(&m_Lock);
    ReplayStatus s = {};
    lstrcpynW(s.szName, m_szName, MAX_PATH);
    s.nSpeed = m_nSpeed;
    s.bPaused = m_bPaused;
    s.bEnded = m_bEnded;
    s.bIndexReady = m_pIndex && m_pIndex->Ready();
    s.ullAtMs = m_ullReleasedAt;
    s.ullTotalMs = s.bIndexReady ? m_pIndex->TotalMs() : 0;
    s.nTimeOfDayMs = m_nReleasedOfDay;
    s.dwJumps = m_Pacer.Jumps();
    LeaveCriticalSection(&m_Lock);
    return s;
}

BOOL CReplayGate::Paced() {
    EnterCriticalSection(&m_Lock);
    const BOOL paced = m_nSpeed != SPEED_FASTEST;
    LeaveCriticalSection(&m_Lock);
    return paced;
}

DWORD CReplayGate::Seeks() {
    EnterCriticalSection(&m_Lock);
    const DWORD seeks = m_dwSeeks;
    LeaveCriticalSection(&m_Lock);
    return seeks;
}
