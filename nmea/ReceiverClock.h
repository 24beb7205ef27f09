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
class CReceiverClock {
  public:
    void Reset() { m_bKnown = FALSE; }
    // Takes a time of day; returns the running count (milliseconds).
    ULONGLONG Take(LONG timeOfDayMs);
    BOOL Known() const { return m_bKnown; }
    ULONGLONG Now() const { return m_ullNow; }

  private:
    BOOL m_bKnown = FALSE;
    LONG m_nLastOfDay = 0;
    ULONGLONG m_ullNow = 0;
};
