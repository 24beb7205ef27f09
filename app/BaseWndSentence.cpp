// What the main window does with one received line: the receiver session
// reads and decodes it (nmea/ReceiverSession), the observers take the
// session's reading, and this applies the rest to the panels and the title.
#include "app/BaseWnd.h"

#include "nmea/AccuracyObserver.h"
#include "nmea/NmeaText.h"
#include "nmea/SignalObserver.h"
#include "resource.h"
#include "ui/compare/CompareWnd.h"
#include "ui/control/RecordFile.h"

// Console lines kept before the console is emptied.
constexpr LRESULT CONSOLE_MAX_LINES = 2000;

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
    ReplayPlace place{};
    CReplayGate* gate = OpenReplayGate();
    if (gate) place = ReplayPlace{gate->Seeks(), gate->Paced()};
    // Kept here, not in the session: a line handled while this one is shown
    // (a nested call, turned away as busy) takes its own.
    SessionLine taken;
    m_Session.Take(line, nLine, gate ? &place : nullptr, &taken);
    // A replay seek restarted the measurement, as opening the link does.
    if (taken.bRestarted) ShowMeasurementRestarted();
    // One reading of the line by the sentence table serves every observer;
    // one reading of the clock serves the line (it costs a system call on
    // some machines).
    const DWORD now = GetTickCount();
    g_SignalObserver.Observe(line, nLine, taken.read, now);
    g_AccuracyObserver.Observe(taken.read.sentence);
    g_CompareWnd.ObserveA(taken.read.sentence); // receiver A of a comparison
    const ReceivedLine& received = taken.received;
    const HWND hPanel = m_ControlPanel.m_hWnd;

    if (taken.bResetsEnabled) {
        EnableWindow(GetDlgItem(hPanel, IDC_COLD_START), TRUE);
        EnableWindow(GetDlgItem(hPanel, IDC_FACTORY_RESET), TRUE);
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

    const SessionShow show = m_Session.Decode(taken, now);
    if (show.bTitle) SetWindowTextW(hwnd, m_Session.Title());

    // The line's colour is decided here, once, for the text inserted next.
    m_ControlPanel.SetConsoleColor(show.color);
    if (SendMessageW(m_ControlPanel.m_hConsole, EM_GETLINECOUNT, 0, 0) > CONSOLE_MAX_LINES)
        SetWindowTextW(m_ControlPanel.m_hConsole, TEXT(""));
    SendMessageW(m_ControlPanel.m_hConsole, EM_REPLACESEL, FALSE, (LPARAM)received.szLine);

    if (show.bRepaint) m_DisplayPanel.RefreshIfChanged();
    m_bBusy = FALSE;
    return 1;
}
