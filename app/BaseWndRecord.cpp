// The record file and the periodic sending of the typed command, for the
// control panel's check boxes (the work is ui/control/RecordFile's).
#include "app/BaseWnd.h"

#include "base/AppMessages.h"
#include "resource.h"
#include "ui/control/RecordFile.h"

void CBaseWnd::ShowRecording() {
    m_DisplayPanel.SetRecording(g_hRecordFile != INVALID_HANDLE_VALUE, g_nSnrOffset);
}

// WMU_RECORD_START.
LRESULT CBaseWnd::OnRecordStart() {
    StartRecordFile(m_ControlPanel);
    ShowRecording();
    return 0;
}

// WMU_RECORD_STOP.
LRESULT CBaseWnd::OnRecordStop() {
    StopRecordFile(m_ControlPanel);
    ShowRecording();
    return 0;
}

void CBaseWnd::RecordLine(LPCWSTR line, int length) {
    if (!WriteRecordLine(m_ControlPanel, line, length)) ShowRecording();
}

// WMU_AUTO_SEND_START: sends the typed command every given number of seconds.
LRESULT CBaseWnd::OnAutoSendStart() {
    if (const int nSeconds = AutoSendSeconds(m_ControlPanel))
        SetTimer(m_hWnd, TIMER_AUTO_SEND, (UINT)nSeconds * 1000, nullptr);
    return 0;
}

// WMU_AUTO_SEND_STOP.
LRESULT CBaseWnd::OnAutoSendStop() {
    KillTimer(m_hWnd, TIMER_AUTO_SEND);
    return 0;
}
