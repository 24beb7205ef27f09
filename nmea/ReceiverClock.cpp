#include "nmea/ReceiverClock.h"

#include "nmea/sentences/SentenceTable.h"

constexpr LONG DAY_MS = 86400000;

LONG ReceiverTimeOfLine(LPCWSTR line, int n) {
    NmeaSentence s;
    ReadNmeaSentence(line, n, &s);
    return NmeaSentenceTime(s);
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
