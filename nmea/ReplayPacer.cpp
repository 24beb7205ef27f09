/*
 * Turns each log line into a due time and epoch number: Take and TakeBytes read the line's
 * receiver time, TakeTime takes one already read, and all three go through Place. Place keeps the
 * byte count, clock, origin and last due time across calls, so lines must be taken in log order
 * after Start. BytesHoldTimes chooses between timed and line-speed pacing.
 */
#include "nmea/ReplayPacer.h"

#include "nmea/LineAssembler.h"

// Characters of a line widened for reading its time: the reader delivers at
// most 511 (510 and the line feed).
constexpr int WIDE_LINE_CHARS = 512;
// At 4800 baud a 70-byte line takes 70 * 10 * 1000 / 4800 = 145 ms.
constexpr ULONGLONG BITS_PER_BYTE = 10; // start, 8 data, stop

BOOL BytesHoldTimes(const BYTE* data, DWORD size) {
    CLineAssembler assembler;
    BOOL timed = FALSE;
    assembler.Feed(data, size < REPLAY_PEEK_BYTES ? size : REPLAY_PEEK_BYTES,
                   [&timed](LPCWSTR line, int n) {
                       if (!timed && ReceiverTimeOfLine(line, n) >= 0) timed = TRUE;
                   });
    return timed;
}

void CReplayPacer::Start(BOOL bTimed, DWORD baudRate) {
    *this = CReplayPacer();
    m_bTimed = bTimed;
    // A zero baud rate becomes 4800, so the division in Place never divides by zero.
    m_dwBaud = baudRate ? baudRate : 4800;
}

PacedLine CReplayPacer::Take(LPCWSTR line, int n) {
    return Place(ReceiverTimeOfLine(line, n), n);
}

PacedLine CReplayPacer::TakeBytes(const char* line, int n) {
    WCHAR wide[WIDE_LINE_CHARS];
    // Only the time is read from the cut copy; the byte count still adds all n.
    const int m = n < WIDE_LINE_CHARS - 1 ? n : WIDE_LINE_CHARS - 1;
    for (int i = 0; i < m; ++i)
        wide[i] = static_cast<WCHAR>(static_cast<signed char>(line[i]));
    wide[m] = 0;
    return Place(ReceiverTimeOfLine(wide, m), n);
}

PacedLine CReplayPacer::Place(LONG timeOfDayMs, int n) {
    m_ullBytes += static_cast<ULONGLONG>(n > 0 ? n : 0);
    ULONGLONG at = m_ullLastAt;
    if (timeOfDayMs >= 0) {
        const BOOL first = !m_Clock.Known();
        const ULONGLONG now = m_Clock.Take(timeOfDayMs);
        // The first time continues from where the line speed had got to.
        if (first) m_ullOrigin = now - m_ullLastAt;
        at = now - m_ullOrigin;
    } else if (!m_Clock.Known() && !m_bTimed) {
        at = m_ullBytes * BITS_PER_BYTE * 1000 / m_dwBaud;
    }
    PacedLine paced = {at, m_dwEpoch, FALSE, timeOfDayMs};
    // The first line, and each change of due time, opens an epoch.
    if (m_dwEpoch == 0 || at != m_ullLastAt) {
        paced.epoch = ++m_dwEpoch;
        paced.bNewEpoch = TRUE;
    }
    m_ullLastAt = at;
    return paced;
}
