// Paces a replay in front of the reader's hand-over: each line waits until
// it is due (its log time divided by the speed), and the operator's pause,
// step, seek and "pause at" act here. The reader asks the gate before it
// hands a line over; the Replay window sets the gate's controls and reads
// its state. Both sides take the gate's lock; waits happen outside it.
#pragma once

#include <windows.h>

#include "link/ReplayIndex.h"
#include "nmea/ReplayPacer.h"

// The time the gate waits by: the tick count and Sleep, or a test's own.
class IReplayClock {
  public:
    virtual ~IReplayClock() = default;
    virtual ULONGLONG NowMs() = 0;
    virtual void Wait(DWORD ms) = 0;
};
// The computer's clock.
IReplayClock& SystemReplayClock();

// The speeds of the Speed list, in this order; Fastest hands every line
// over at once as a replay always did.
enum ReplaySpeed {
    SPEED_FASTEST,
    SPEED_QUARTER,
    SPEED_HALF,
    SPEED_X1,
    SPEED_X2,
    SPEED_X4,
    SPEED_X8,
    SPEED_X16,
    REPLAY_SPEEDS
};
extern const WCHAR* const REPLAY_SPEED_NAMES[REPLAY_SPEEDS];
// The speed chosen for replays, kept for the next replay (UI thread).
extern int g_nReplaySpeed;

constexpr int PAUSE_AT_CHARS = 83;

// What the Replay window shows.
struct ReplayStatus {
    WCHAR szName[MAX_PATH]; // the file's name, without its folder
    int nSpeed;
    BOOL bPaused;
    BOOL bEnded;          // the file's end was reached
    BOOL bIndexReady;     // dwTotalMs and seeking are known
    ULONGLONG ullAtMs;    // log time of the last line handed over
    ULONGLONG ullTotalMs; // log time of the last epoch
    LONG nTimeOfDayMs;    // the last receiver time handed over, -1 before the first
    DWORD dwJumps;        // steps back or over 10 s played as 1 s
};

class CReplayGate {
  public:
    enum Verdict {
        PASS_RELEASE, // hand the line over
        PASS_SEEK,    // drop it and read on from the offset given
        PASS_STOP,    // the link is closing
    };

    CReplayGate(IReplayClock& clock, int speed);
    ~CReplayGate();
    CReplayGate(const CReplayGate&) = delete;
    CReplayGate& operator=(const CReplayGate&) = delete;

    // --- the reader's side
    // The log starts: bTimed from its first bytes (BytesHoldTimes).
    void Start(BOOL bTimed, DWORD baudRate);
    // The file's path, for its name in the status.
    void SetName(LPCWSTR path);
    // Takes the index (one reference, released with the gate).
    void SetIndex(CReplayIndex* index);
    // Waits until the line is due and may be handed over. *pRun cleared
    // (the link closes) stops the wait.
    Verdict Pass(LPCWSTR line, int n, volatile LONG* pRun, LONGLONG* pSeekOffset);
    // At the end of the file: marks it ended; returns TRUE with the offset
    // when a seek was asked meanwhile.
    BOOL AtEnd(LONGLONG* pSeekOffset);

    // --- the operator's side
    void SetSpeed(int speed);
    void SetPaused(BOOL bPaused);
    // Hands over one epoch while paused.
    void Step();
    // Goes to the first epoch at or after atMs (once the index is ready).
    void SeekTo(ULONGLONG atMs);
    // Pauses before the next line that contains the text ("" for none).
    void SetPauseAt(LPCWSTR text);
    ReplayStatus Status();
    // Whether lines are handed over at the log's pace (not Fastest).
    BOOL Paced();
    // Seeks done so far: while the reader hands a line over, this counts
    // the seeks made before that line.
    DWORD Seeks();

  private:
    BOOL TakeSeek(LONGLONG* pOffset);
    ULONGLONG DueMs(ULONGLONG atMs) const;
    void Anchor(ULONGLONG atMs);
    BOOL MatchesPauseAt(LPCWSTR line, int n) const;

    IReplayClock& m_Clock;
    CRITICAL_SECTION m_Lock;
    CReplayPacer m_Pacer;
    CReplayIndex* m_pIndex = nullptr;
    int m_nSpeed;
    BOOL m_bPaused = FALSE;
    BOOL m_bStepAsked = FALSE;
    DWORD m_dwStepEpoch = 0; // the epoch a step hands over, 0 for none
    BOOL m_bSeekAsked = FALSE;
    DWORD m_dwSeeks = 0;
    ULONGLONG m_ullSeekMs = 0;
    BOOL m_bEnded = FALSE;
    BOOL m_bAnchored = FALSE;
    // Log time m_ullAnchorAt is due at the clock's m_ullAnchorNow.
    ULONGLONG m_ullAnchorNow = 0;
    ULONGLONG m_ullAnchorAt = 0;
    ULONGLONG m_ullReleasedAt = 0;
    LONG m_nReleasedOfDay = -1;
    WCHAR m_szPauseAt[PAUSE_AT_CHARS] = {};
    WCHAR m_szName[MAX_PATH] = {};
};
