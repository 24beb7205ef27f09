#include "nmea/ReceiverClock.h"

#include "nmea/NmeaLine.h"

constexpr LONG DAY_MS = 86400000;

// Which field holds the time: the type after a two-letter talker, and the
// index of its time field.
struct TimedType {
    WCHAR a, b, c;
    int field;
};
static const TimedType TIMED_TYPES[] = {
    {'R', 'M', 'C', 1}, {'G', 'G', 'A', 1}, {'G', 'N', 'S', 1},
    {'G', 'L', 'L', 5}, {'Z', 'D', 'A', 1},
};

LONG ReceiverTimeOfLine(LPCWSTR line, int n) {
    // Most lines (GSV, GSA, ...) are turned away by their address alone,
    // before the checksum is read: a five-letter address of a talker and a
    // timed type, as the full reading below requires too.
    int a = 0;
    while (a < n && line[a] == '$')
        ++a;
    if (a + 5 >= n || line[a + 5] != ',' || line[a] == 'P') return -1;
    const TimedType* type = nullptr;
    for (const TimedType& t : TIMED_TYPES)
        if (line[a + 2] == t.a && line[a + 3] == t.b && line[a + 4] == t.c) type = &t;
    if (!type) return -1;
    SentenceLayout layout;
    ReadSentenceLayout(line, LineBodyLength(line, n), layout);
    if (!layout.bGood || layout.nFields < 2 || layout.nAddress != a) return -1;
    if (layout.anStarts[1] - 1 - a != 5 || type->field >= layout.nFields) return -1;
    return ReadTimeOfDayMs(line + layout.anStarts[type->field]);
}

ULONGLONG CReceiverClock::Take(LONG timeOfDayMs) {
    if (!m_bKnown) {
        m_bKnown = TRUE;
        m_ullNow = static_cast<ULONGLONG>(timeOfDayMs);
    } else {
        LONG step = timeOfDayMs - m_nLastOfDay;
        if (step < -DAY_MS / 2) step += DAY_MS; // midnight passed
        if (m_bJumpRule && (step < 0 || step > JUMP_LIMIT_MS)) {
            step = JUMP_STEP_MS;
            ++m_dwJumps;
        }
        // Without the jump rule a step back (a receiver restart) leaves the
        // count where it is.
        if (step > 0) m_ullNow += static_cast<ULONGLONG>(step);
    }
    m_nLastOfDay = timeOfDayMs;
    return m_ullNow;
}
