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
// While recording, the record file is flushed at least once a second.
LRESULT CBaseWnd::OnRecordStart() {
    if (StartRecordFile(m_ControlPanel))
        SetTimer(m_hWnd, TIMER_RECORD_FLUSH, RECORD_FLUSH_TIMER_MS, nullptr);
    ShowRecording();
    return 0;
}

// WMU_RECORD_STOP.
LRESULT CBaseWnd::OnRecordStop() {
    KillTimer(m_hWnd, TIMER_RECORD_FLUSH);
    StopRecordFile(m_ControlPanel);
    ShowRecording();
    return 0;
}

void CBaseWnd::RecordLine(LPCWSTR line, int length) {
    if (!WriteRecordLine(m_ControlPanel, line, length)) StopRecordFlushes();
}

// TIMER_RECORD_FLUSH: what was written in the last moments reaches the disk
// even when no further line comes.
void CBaseWnd::FlushRecord() {
    if (g_hRecordFile == INVALID_HANDLE_VALUE) {
        KillTimer(m_hWnd, TIMER_RECORD_FLUSH);
        return;
    }
    if (!FlushRecordFileIfDue(m_ControlPanel, GetTickCount())) StopRecordFlushes();
}

// The recording ended by a failure: no more flushes, the display without
// the recording's offset.
void CBaseWnd::StopRecordFlushes() {
    KillTimer(m_hWnd, TIMER_RECORD_FLUSH);
    ShowRecording();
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
