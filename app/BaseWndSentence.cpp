// What the main window does with one received line: the intake reads it
// (nmea/SentenceIntake), the decoders apply it to the display panel's fix
// record, and this applies the rest to the panels and the title.
#include "app/BaseWnd.h"

#include "nmea/AccuracyObserver.h"
#include "nmea/FieldStore.h"
#include "nmea/NmeaText.h"
#include "nmea/RmcDecoder.h"
#include "nmea/SatelliteDecoder.h"
#include "nmea/SentenceIntake.h"
#include "nmea/SignalObserver.h"
#include "nmea/sentences/SentenceTable.h"
#include "resource.h"
#include "ui/compare/CompareWnd.h"
#include "ui/control/RecordFile.h"

BOOL g_bResetPending = 0;

// Console lines kept before the console is emptied.
constexpr LRESULT CONSOLE_MAX_LINES = 2000;
// Time to first fix: fixes within this many ms of the first line are not shown.
constexpr DWORD FIX_TIME_MIN_MS = 3000;

static int VersionItem(VersionField field) {
    return field == VERSION_FIRMWARE ? IDC_FW_VERSION : IDC_CORE_VERSION;
}

// One received line (ending with its line feed): record it, pick up the
// receiver's replies, decode RMC/GSA/GSV, append it to the console in the
// colour of its checksum (green for a speed warning) and repaint the display
// when a sentence group is complete. Returns 0 when turned away because a
// line is already being decoded.
int CBaseWnd::HandleSentence(HWND hwnd, LPCWSTR line, int length) {
    const int nLine = length > 0 ? length : TextLength(line);
    if (CReplayGate* gate = OpenReplayGate()) TakeReplayTime(*gate, line, nLine);
    // One reading of the line by the sentence table serves every observer.
    NmeaLineRead read;
    ReadNmeaLine(line, nLine, &read);
    g_SignalObserver.Observe(line, nLine, read, GetTickCount());
    g_AccuracyObserver.Observe(read.sentence);
    g_CompareWnd.ObserveA(read.sentence); // receiver A of a comparison
    ReceivedLine received;
    ReadReceivedLine(line, nLine, received);
    const HWND hPanel = m_ControlPanel.m_hWnd;

    if (g_bResetPending) {
        EnableWindow(GetDlgItem(hPanel, IDC_COLD_START), TRUE);
        EnableWindow(GetDlgItem(hPanel, IDC_FACTORY_RESET), TRUE);
        g_bResetPending = FALSE;
    }

    // The whole line as received (UTF-16LE, NULs and line end included), one
    // write per line.
    if (g_bRecording && g_hRecordFile != INVALID_HANDLE_VALUE) RecordLine(line, nLine);

    if (received.waas != WAAS_REPLY_NONE)
        SendMessageW(GetDlgItem(hPanel, IDC_WAAS), BM_SETCHECK,
                     received.waas == WAAS_REPLY_ENABLE ? BST_CHECKED : BST_UNCHECKED, 0);
    for (const VersionText& reply : received.replies)
        if (reply.field != VERSION_NONE)
            SetWindowTextW(GetDlgItem(hPanel, VersionItem(reply.field)), reply.szText);

    if (m_bBusy) return 0;
    m_bBusy = TRUE;

    COLORREF color = received.crChecksum;
    if (m_dwStartTick == 0) {
        // First line after a link opening or reset: start the time-to-first-fix
        // measurement; the line is shown but not decoded.
        m_dwStartTick = GetTickCount();
        m_ullStartLogMs = m_ReplayTime.LastAtMs();
    } else if (received.kind == SENTENCE_RMC) {
        if (DecodeRmc(received.szLine, hwnd)) color = CONSOLE_GREEN;
    } else if (received.kind == SENTENCE_GSA) {
        DecodeGsa(received.szLine, hwnd);
    } else if (received.kind == SENTENCE_GSV) {
        DecodeGsv(received.szLine);
    }

    // The line's colour is decided here, once, for the text inserted next.
    m_ControlPanel.SetConsoleColor(color);
    if (SendMessageW(m_ControlPanel.m_hConsole, EM_GETLINECOUNT, 0, 0) > CONSOLE_MAX_LINES)
        SetWindowTextW(m_ControlPanel.m_hConsole, TEXT(""));
    SendMessageW(m_ControlPanel.m_hConsole, EM_REPLACESEL, FALSE, (LPARAM)received.szLine);

    if (g_FieldStore.bRepaintPending) {
        m_DisplayPanel.RefreshIfChanged();
        g_FieldStore.bRepaintPending = FALSE;
    }
    m_bBusy = FALSE;
    return 1;
}

BOOL CBaseWnd::DecodeRmc(LPCWSTR line, HWND hwnd) {
    const RmcOutcome rmc = DecodeRmcInto(line, m_DisplayPanel.m_FixText, m_stLastFix);
    if (rmc.bFix) ShowFixTime(hwnd);
    return rmc.bSpeedWarning;
}

void CBaseWnd::DecodeGsa(LPCWSTR line, HWND hwnd) {
    if (DecodeGsaInto(line, m_DisplayPanel.m_FixText, m_DisplayPanel.m_SatTable) == FIX_3D)
        ShowFixTime(hwnd);
}

void CBaseWnd::DecodeGsv(LPCWSTR line) {
    DecodeGsvInto(line, m_DisplayPanel.m_SatTable);
}

// A replayed line's time in the log; the first line after a seek restarts
// the time-to-first-fix measurement, as opening the link does.
void CBaseWnd::TakeReplayTime(CReplayGate& gate, LPCWSTR line, int length) {
    const DWORD seeks = gate.Seeks();
    if (seeks != m_dwReplaySeeks) {
        m_dwReplaySeeks = seeks;
        RestartFixMeasurement();
    }
    m_ReplayTime.Take(line, length);
}

// Shows the time to first fix in the title, once per link opening or reset,
// for the first fix more than 3 s after the first line. A replay at the
// log's pace measures in the log's own time, so the title shows the
// receiver's figure at any speed; at Fastest it measures as for a port.
void CBaseWnd::ShowFixTime(HWND hwnd) {
    if (m_bFixTimeShown) return;
    CReplayGate* gate = OpenReplayGate();
    const BOOL logTime = gate && gate->Paced();
    const ULONGLONG elapsed = logTime ? m_ReplayTime.LastAtMs() - m_ullStartLogMs
                                      : static_cast<ULONGLONG>(GetTickCount() - m_dwStartTick);
    if (elapsed <= FIX_TIME_MIN_MS) return;
    m_bFixTimeShown = TRUE;
    const DWORD seconds =
        logTime ? static_cast<DWORD>(elapsed / 1000) : (GetTickCount() - m_dwStartTick) / 1000;
    wsprintfW(m_szTitle, TEXT("%s  %d Sec"), IDLE_TITLE, (int)seconds);
    SetWindowTextW(hwnd, m_szTitle);
    // The start tick stays: the lines that follow are decoded as before, and
    // m_bFixTimeShown keeps the title until the next link opening or reset.
}
