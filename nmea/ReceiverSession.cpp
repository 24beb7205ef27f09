#include "nmea/ReceiverSession.h"

#include "nmea/FieldStore.h"
#include "nmea/RmcDecoder.h"
#include "nmea/SatelliteDecoder.h"

// Time to first fix: fixes within this many ms of the first line are not shown.
constexpr DWORD FIX_TIME_MIN_MS = 3000;

CReceiverSession::CReceiverSession()
    : m_FixText{}, m_SatTable{}, m_stLastFix{}, m_szTitle{}, m_dwStartTick(0), m_bFixTimeShown(0),
      m_bResetPending(FALSE) {}

void CReceiverSession::Restart(BOOL bLinkOpened) {
    if (bLinkOpened) m_dwReplaySeeks = 0;
    m_bFixTimeShown = 0;
    m_dwStartTick = 0;
    m_ReplayTime.Start(TRUE, 0);
    m_ullStartLogMs = 0;
    m_FixText = FixText{};
    for (SatSlot& slot : m_SatTable)
        slot = SatSlot{};
}

void CReceiverSession::Take(LPCWSTR line, int n, const ReplayPlace* replay, SessionLine* out) {
    out->bRestarted = FALSE;
    out->bLogTime = FALSE;
    ReadNmeaLine(line, n, &out->read);
    if (replay) {
        // The first line after a seek restarts the measurement, as opening
        // the link does; every replayed line advances the log's own time.
        if (replay->dwSeeks != m_dwReplaySeeks) {
            m_dwReplaySeeks = replay->dwSeeks;
            Restart();
            out->bRestarted = TRUE;
        }
        m_ReplayTime.TakeTime(NmeaSentenceTime(out->read.sentence), n);
        out->bLogTime = replay->bPaced;
    }
    ReadReceivedLine(line, n, out->received);
    out->bResetsEnabled = m_bResetPending;
    m_bResetPending = FALSE;
}

SessionShow CReceiverSession::Decode(const SessionLine& line, DWORD now) {
    SessionShow show{};
    show.color = line.received.crChecksum;
    show.decoded = SENTENCE_OTHER;
    m_bLogTime = line.bLogTime;
    m_bTitleNew = FALSE;
    if (m_dwStartTick == 0) {
        // First line after a link opening or reset: start the time-to-first-fix
        // measurement; the line is shown but not decoded.
        m_dwStartTick = now;
        m_ullStartLogMs = m_ReplayTime.LastAtMs();
        show.bStamped = TRUE;
    } else {
        show.decoded = line.received.kind;
        if (show.decoded == SENTENCE_RMC) {
            if (DecodeRmc(line.received.szLine, now)) show.color = CONSOLE_GREEN;
        } else if (show.decoded == SENTENCE_GSA) {
            DecodeGsa(line.received.szLine, now);
        } else if (show.decoded == SENTENCE_GSV) {
            DecodeGsv(line.received.szLine);
        }
    }
    show.bTitle = m_bTitleNew;
    show.bRepaint = g_FieldStore.bRepaintPending;
    g_FieldStore.bRepaintPending = FALSE;
    return show;
}

BOOL CReceiverSession::DecodeRmc(LPCWSTR line, DWORD now) {
    const RmcOutcome rmc = DecodeRmcInto(line, m_FixText, m_stLastFix);
    if (rmc.bFix) ShowFixTime(now);
    return rmc.bSpeedWarning;
}

void CReceiverSession::DecodeGsa(LPCWSTR line, DWORD now) {
    if (DecodeGsaInto(line, m_FixText, m_SatTable) == FIX_3D) ShowFixTime(now);
}

void CReceiverSession::DecodeGsv(LPCWSTR line) {
    DecodeGsvInto(line, m_SatTable);
}

// A replay at the log's pace measures in the log's own time, so the title
// shows the receiver's figure at any speed; at Fastest it measures as for a
// port.
void CReceiverSession::ShowFixTime(DWORD now) {
    if (m_bFixTimeShown) return;
    const ULONGLONG elapsed = m_bLogTime ? m_ReplayTime.LastAtMs() - m_ullStartLogMs
                                         : static_cast<ULONGLONG>(now - m_dwStartTick);
    if (elapsed <= FIX_TIME_MIN_MS) return;
    m_bFixTimeShown = TRUE;
    m_bTitleNew = TRUE;
    wsprintfW(m_szTitle, TEXT("%s  %d Sec"), IDLE_TITLE, static_cast<int>(elapsed / 1000));
    // The start tick stays: the lines that follow are decoded as before, and
    // m_bFixTimeShown keeps the title until the next restart.
}
