// When each line of a log is due when the log is played at its receiver's
// own pace, in milliseconds of log time from the log's first time.
//
// A line's log time is the receiver time of its RMC, GGA, GNS, GLL or ZDA
// (ReceiverTimeOfLine), run on across midnight by a CReceiverClock with the
// jump rule (a step back or of more than 10 s plays as 1 s, and is
// counted). A line without a time belongs to the epoch of the last time
// before it; lines before the first time are due at once. A log without any
// time is paced at the line speed of the chosen baud rate, 10 bits a byte:
// a line is due when its last byte would have arrived.
//
// An epoch is a run of lines due at the same time; epochs are numbered from
// 1 in the order they come. The pacer is a plain value: a copy taken before
// an epoch's first line lets a replay start again from that epoch.
#pragma once

#include <windows.h>

#include "nmea/ReceiverClock.h"

// Bytes read at the start of a log to learn whether it holds receiver times.
constexpr DWORD REPLAY_PEEK_BYTES = 65536;

// Whether the first bytes of a log (REPLAY_PEEK_BYTES at most are looked at)
// hold a line with a receiver time; a log without one is paced at the line
// speed.
BOOL BytesHoldTimes(const BYTE* data, DWORD size);

struct PacedLine {
    ULONGLONG atMs;   // log time the line is due at
    DWORD epoch;      // its epoch's number (1 for the first)
    BOOL bNewEpoch;   // the line opens its epoch
    LONG timeOfDayMs; // the line's own receiver time, -1 when it has none
};

class CReplayPacer {
  public:
    // Starts a log. bTimed: the log holds receiver times (else every line
    // goes at the line speed of baudRate until a time comes).
    void Start(BOOL bTimed, DWORD baudRate);
    // The next line of n characters (line end included).
    PacedLine Take(LPCWSTR line, int n);
    // The same for a line of bytes, read as the link's reader widens them.
    PacedLine TakeBytes(const char* line, int n);
    // The same for a line already read: its receiver time of day
    // (NmeaSentenceTime, -1 for none) and its n characters.
    PacedLine TakeTime(LONG timeOfDayMs, int n) { return Place(timeOfDayMs, n); }

    // Log time and epoch of the last line taken.
    ULONGLONG LastAtMs() const { return m_ullLastAt; }
    DWORD Epoch() const { return m_dwEpoch; }
    // The last receiver time of day taken, -1 before the first.
    LONG LastTimeOfDayMs() const { return m_Clock.Known() ? m_Clock.LastOfDay() : -1; }
    // Steps back or over 10 s played as 1 s.
    DWORD Jumps() const { return m_Clock.Jumps(); }

  private:
    PacedLine Place(LONG timeOfDayMs, int n);

    CReceiverClock m_Clock{TRUE};
    BOOL m_bTimed = TRUE;
    DWORD m_dwBaud = 4800;
    // Log time = clock count - m_ullOrigin once a time is known; until then
    // the line-speed time of the bytes so far (0 for a timed log).
    ULONGLONG m_ullOrigin = 0;
    ULONGLONG m_ullBytes = 0;
    ULONGLONG m_ullLastAt = 0;
    DWORD m_dwEpoch = 0;
};
