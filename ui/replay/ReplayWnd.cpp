/*
 * Runs the Replay window as a modeless dialog that shows and steers the open replay. Open creates
 * it, and OnInitDialog fills the Speed list and the "Pause at" edit and starts the timer. Each
 * timer tick calls Refresh, which takes the gate's status and hands it to ShowState to set every
 * control. Commands and track-bar scrolling act on a gate fetched fresh from OpenReplayGate on
 * each call, and commands end with a Refresh. The chosen speed stays in g_nReplaySpeed and the
 * pause-at text in m_szPauseAt across replays; m_bDragging keeps refreshes from moving the thumb
 * while the user holds it.
 */
#include "ui/replay/ReplayWnd.h"

#include <commctrl.h>

#include "base/DialogText.h"
#include "link/Link.h"
#include "resource.h"

CReplayWnd g_ReplayWnd;

constexpr int STATE_CHARS = 128;

void FormatClock(ULONGLONG ms, LPWSTR text, int chars) {
    // Integer division drops the milliseconds, so 3723500 ms is 3723 s and prints as "01:02:03".
    // Hours do not wrap at 24, so a 25-hour duration shows "25:00:00".
    const ULONGLONG seconds = ms / 1000;
    WCHAR szClock[32];
    wsprintfW(szClock, TEXT("%02u:%02u:%02u"), static_cast<UINT>(seconds / 3600),
              static_cast<UINT>(seconds / 60 % 60), static_cast<UINT>(seconds % 60));
    // The copy is cut to `chars` characters, including the terminator.
    lstrcpynW(text, szClock, chars);
}

void CReplayWnd::Open() {
    // m_hWnd is cleared on WM_DESTROY, and IsWindow also rejects a handle that is no longer a
    // window, so at most one Replay window exists at a time.
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetForegroundWindow(m_hWnd);
        return;
    }
    HWND hwnd = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_REPLAY), nullptr,
                                   StaticDlgProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) return;
    ShowWindow(hwnd, SW_SHOW);
}

LRESULT CReplayWnd::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(hwnd);
    // TRUE tells the dialog manager the message was handled.
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_HSCROLL: OnScroll(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_TIMER:
        if (wParam == TIMER_REPLAY) Refresh();
        return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return TRUE;
    case WM_DESTROY: return OnDestroy();
    }
    return FALSE;
}

BOOL CReplayWnd::OnInitDialog(HWND hwnd) {
    m_hWnd = hwnd;
    const HWND hSpeed = GetDlgItem(hwnd, IDC_REPLAY_SPEED);
    for (const WCHAR* name : REPLAY_SPEED_NAMES)
        SendMessageW(hSpeed, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The list's item order must match the speed indices, because g_nReplaySpeed is used as the
    // selection index.
    SendMessageW(hSpeed, CB_SETCURSEL, g_nReplaySpeed, 0);
    SetWindowTextW(GetDlgItem(hwnd, IDC_REPLAY_PAUSE_AT), m_szPauseAt);
    // Resetting this makes the first Refresh treat the open link as new and send it the pause-at
    // text, unless the link id is 0.
    m_dwLinkSeen = 0;
    m_bDragging = FALSE;
    SetTimer(hwnd, TIMER_REPLAY, REPLAY_TIMER_MS, nullptr);
    Refresh();
    return TRUE;
}

LRESULT CReplayWnd::OnDestroy() {
    // The timer is killed before m_hWnd is cleared, because KillTimer needs the handle.
    KillTimer(m_hWnd, TIMER_REPLAY);
    m_hWnd = nullptr;
    return TRUE;
}

void CReplayWnd::OnCommand(WORD id, WORD code) {
    // gate is null when no replay is open; every branch checks it, and the speed and pause-at text
    // are still kept for later.
    CReplayGate* gate = OpenReplayGate();
    switch (id) {
    case IDC_REPLAY_SPEED:
        if (code != CBN_SELCHANGE) return;
        {
            const int speed =
                static_cast<int>(SendMessageW(GetDlgItem(m_hWnd, id), CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives -1 when nothing is selected; that value, and anything past
            // REPLAY_SPEEDS, is ignored.
            if (speed < 0 || speed >= REPLAY_SPEEDS) return;
            g_nReplaySpeed = speed;
            if (gate) gate->SetSpeed(speed);
        }
        break;
    case IDC_REPLAY_PAUSE:
        // The toggle reads the gate's own paused state rather than the button text, so it cannot
        // drift from the replay.
        if (gate) gate->SetPaused(!gate->Status().bPaused);
        break;
    case IDC_REPLAY_STEP:
        if (gate) gate->Step();
        break;
    case IDC_REPLAY_PAUSE_AT:
        if (code != EN_CHANGE) return;
        // EN_CHANGE arrives on each keystroke, so the gate receives every partial edit of the
        // text.
        GetWindowTextW(GetDlgItem(m_hWnd, id), m_szPauseAt, PAUSE_AT_CHARS);
        if (gate) gate->SetPauseAt(m_szPauseAt);
        break;
    // Returns without a Refresh, because the window is gone.
    case IDCANCEL: DestroyWindow(m_hWnd); return;
    default: return;
    }
    // Refreshes at once instead of waiting up to a timer period for the change to show.
    Refresh();
}

// Dragging only moves the thumb; letting it go (or a key, or a tool's
// value) seeks to the second it names.
void CReplayWnd::OnScroll(WORD code, int pos) {
    // While the thumb is tracked, no seek happens and ShowState leaves the position alone.
    if (code == TB_THUMBTRACK) {
        m_bDragging = TRUE;
        return;
    }
    if (code == TB_ENDTRACK) {
        m_bDragging = FALSE;
        return;
    }
    const HWND hPosition = GetDlgItem(m_hWnd, IDC_REPLAY_POSITION);
    // Only TB_THUMBPOSITION carries the position in wParam; for keys and other codes it is read
    // from the control.
    if (code != TB_THUMBPOSITION) pos = static_cast<int>(SendMessageW(hPosition, TBM_GETPOS, 0, 0));
    // The bar counts whole seconds, so position 90 seeks to 90000 ms; a negative position is
    // treated as 0.
    if (CReplayGate* gate = OpenReplayGate())
        gate->SeekTo(static_cast<ULONGLONG>(pos > 0 ? pos : 0) * 1000);
}

void CReplayWnd::Refresh() {
    if (!m_hWnd) return;
    CReplayGate* gate = OpenReplayGate();
    // A changed link id means a new replay, which gets the current pause-at text; the id is
    // tracked even when no gate is open.
    if (OpenLinkId() != m_dwLinkSeen) {
        m_dwLinkSeen = OpenLinkId();
        if (gate) gate->SetPauseAt(m_szPauseAt);
    }
    if (!gate) {
        ShowState(nullptr);
        return;
    }
    const ReplayStatus status = gate->Status();
    ShowState(&status);
}

// One control after the other, each set from the status (or emptied
// when no replay is open).
void CReplayWnd::ShowState(const ReplayStatus* s) {
    WCHAR szText[STATE_CHARS], szA[32], szB[32];
    SetItemTextIfChanged(m_hWnd, IDC_REPLAY_FILE, s ? s->szName : TEXT("(no replay open)"));
    // A negative time of day means the receiver has given no time yet.
    if (s && s->nTimeOfDayMs >= 0) {
        FormatClock(static_cast<ULONGLONG>(s->nTimeOfDayMs), szA, 32);
        wsprintfW(szText, TEXT("%s UTC"), szA);
    } else {
        lstrcpyW(szText, TEXT("--:--:--"));
    }
    SetItemTextIfChanged(m_hWnd, IDC_REPLAY_TIME, szText);

    FormatClock(s ? s->ullAtMs : 0, szA, 32);
    // The total length is known only once the file's index is ready; until then the text says the
    // file is being read.
    if (s && s->bIndexReady) {
        FormatClock(s->ullTotalMs, szB, 32);
    } else {
        lstrcpyW(szB, s ? TEXT("(reading the file)") : TEXT("--:--:--"));
    }
    wsprintfW(szText, TEXT("%s of %s"), szA, szB);
    SetItemTextIfChanged(m_hWnd, IDC_REPLAY_ELAPSED, szText);

    const HWND hPosition = GetDlgItem(m_hWnd, IDC_REPLAY_POSITION);
    // Seeking is allowed only with a ready index, since the range needs the total length.
    const BOOL seekable = s && s->bIndexReady;
    EnableWindow(hPosition, seekable);
    if (!m_bDragging) {
        // The range is in whole seconds: a total of 754321 ms gives a maximum of 754.
        const int total = seekable ? static_cast<int>(s->ullTotalMs / 1000) : 0;
        // Each control is read and set only on a change, so the 250 ms refresh does not redraw
        // unchanged controls.
        if (SendMessageW(hPosition, TBM_GETRANGEMAX, 0, 0) != total)
            SendMessageW(hPosition, TBM_SETRANGEMAX, TRUE, total);
        const int at = s ? static_cast<int>(s->ullAtMs / 1000) : 0;
        if (SendMessageW(hPosition, TBM_GETPOS, 0, 0) != at)
            SendMessageW(hPosition, TBM_SETPOS, TRUE, at);
    }

    const HWND hSpeed = GetDlgItem(m_hWnd, IDC_REPLAY_SPEED);
    const int speed = s ? s->nSpeed : g_nReplaySpeed;
    if (SendMessageW(hSpeed, CB_GETCURSEL, 0, 0) != speed)
        SendMessageW(hSpeed, CB_SETCURSEL, speed, 0);
    SetItemTextIfChanged(m_hWnd, IDC_REPLAY_PAUSE, s && s->bPaused ? TEXT("Play") : TEXT("Pause"));
    EnableWindow(GetDlgItem(m_hWnd, IDC_REPLAY_PAUSE), s != nullptr);
    // Step is enabled only while the replay is paused.
    EnableWindow(GetDlgItem(m_hWnd, IDC_REPLAY_STEP), s && s->bPaused);

    if (!s)
        lstrcpyW(szText, TEXT("No replay: choose Log File: and press Start GPS."));
    else if (s->bEnded)
        lstrcpyW(szText, TEXT("The replay has ended."));
    else if (s->bPaused)
        lstrcpyW(szText, TEXT("Paused."));
    else
        wsprintfW(szText, TEXT("Playing at %s."), REPLAY_SPEED_NAMES[s->nSpeed]);
    // A non-zero jump count is appended to whichever state sentence was chosen.
    if (s && s->dwJumps) {
        wsprintfW(szA, TEXT(" Time jumps: %u."), static_cast<UINT>(s->dwJumps));
        lstrcatW(szText, szA);
    }
    SetItemTextIfChanged(m_hWnd, IDC_REPLAY_STATE, szText);
}
