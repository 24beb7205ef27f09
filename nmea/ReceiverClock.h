// The receiver's own time, read off its sentences: the time field of RMC,
// GGA, GNS, GLL and ZDA (hhmmss with any fraction), and a clock that counts
// on across midnight, for what is measured in the log's time rather than
// the computer's.
#pragma once

#include <windows.h>

// The receiver time of a line of n characters (its line end included), in
// milliseconds of the day: the time field of an RMC, GGA, GNS, GLL or ZDA
// whose checksum is right. -1 for any other line.
LONG ReceiverTimeOfLine(LPCWSTR line, int n);

// Times of day made into one running count: a time earlier than the last by
// more than half a day is the next day's (midnight passed). Starts at the
// first time taken.
//
// By default a step back (a receiver restart) holds the count. With the
// jump rule, for playing a log at its own pace, a step back or a step
// forward of more than JUMP_LIMIT_MS (a restart, a gap in the log) counts
// as a step of JUMP_STEP_MS, and Jumps() counts them.
class CReceiverClock {
  public:
    static constexpr LONG JUMP_LIMIT_MS = 10000;
    static constexpr LONG JUMP_STEP_MS = 1000;

    explicit CReceiverClock(BOOL bJumpRule = FALSE) : m_bJumpRule(bJumpRule) {}
    void Reset() {
        m_bKnown = FALSE;
        m_dwJumps = 0;
    }
    // Takes a time of day; returns the running count (milliseconds).
    ULONGLONG Take(LONG timeOfDayMs);
    BOOL Known() const { return m_bKnown; }
    ULONGLONG Now() const { return m_ullNow; }
    // The last time of day taken (valid once Known).
    LONG LastOfDay() const { return m_nLastOfDay; }
    DWORD Jumps() const { return m_dwJumps; }

  private:
    BOOL m_bJumpRule;
    BOOL m_bKnown = FALSE;
    LONG m_nLastOfDay = 0;
    ULONGLONG m_ullNow = 0;
    DWORD m_dwJumps = 0;
};
