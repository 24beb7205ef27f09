/*
 * Registers the main window's class, creates the fixed-size main window with this object as its
 * creation parameter, and routes each message to a handler. WM_CREATE stacks the control panel
 * above the display panel; WM_DESTROY closes the tool windows, the link and the record file before
 * ending the message loop. g_bCreating is set while the panels are being built, so activation and
 * Exit are ignored until both exist. Sentence, link, command and record messages go to the
 * handlers declared in BaseWnd.h.
 */
#include "app/BaseWnd.h"

#include "app/About.h"
#include "base/AppMessages.h"
#include "resource.h"
#include "ui/control/RecordFile.h"
#include "ui/accuracy/AccuracyWnd.h"
#include "ui/compare/CompareWnd.h"
#include "ui/replay/ReplayWnd.h"
#include "ui/signals/SignalsWnd.h"

// Nonzero only inside OnCreate; OnActivate and IDM_EXIT check it so nothing refreshes or closes
// the window before both panels exist.
BOOL g_bCreating = 0;

// The display panel binds to the session's fix text and satellite table, which works because
// BaseWnd.h declares m_Session before the panels, so it is constructed first.
CBaseWnd::CBaseWnd() : m_DisplayPanel(m_Session.m_FixText, m_Session.m_SatTable) {
    m_bBusy = 0;
}

int CBaseWnd::Create(HINSTANCE hInstance, int nCmdShow) {
    g_hInstance = hInstance;
    WCHAR szClass[512];
    WCHAR szTitle[512];
    // The class name and the title are both read from IDS_APP_TITLE, truncated to 511 characters
    // and a NUL.
    LoadStringW(hInstance, IDS_APP_TITLE, szClass, 512);
    LoadStringW(hInstance, IDS_APP_TITLE, szTitle, 512);
    RegisterWndClass(hInstance, szClass);
    // this travels in CREATESTRUCT, and WM_CREATE (OnCreate) runs before CreateWindowExW returns;
    // without a thick frame or maximize box the 580 by 600 window cannot be resized.
    HWND hwnd =
        CreateWindowExW(0, szClass, szTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                        CW_USEDEFAULT, 580, 600, nullptr, nullptr, hInstance, this);
    // A failed OnCreate (-1) also ends here, so wWinMain returns without a message loop.
    if (!hwnd) return 0;
    // Set only after creation, so the control panel has no main-window handle while OnCreate runs.
    m_ControlPanel.m_hMainWnd = hwnd;
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);
    return 1;
}

void CBaseWnd::RegisterWndClass(HINSTANCE hInstance, LPCWSTR className) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StaticWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_APP));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszMenuName = MAKEINTRESOURCEW(IDR_MENU);
    wc.lpszClassName = className;
    wc.hIconSm = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_APP));
    // The result is not checked; if registration fails, CreateWindowExW fails and Create returns
    // 0.
    RegisterClassExW(&wc);
}

// The session restarts first, so the display is emptied after the fix record it paints.
void CBaseWnd::RestartFixMeasurement(BOOL bLinkOpened) {
    m_Session.Restart(bLinkOpened);
    ShowMeasurementRestarted();
}

void CBaseWnd::ShowMeasurementRestarted() {
    SetWindowTextW(m_hWnd, IDLE_TITLE);
    m_DisplayPanel.ResetFix();
}

LRESULT CBaseWnd::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(hwnd);
    case WM_DESTROY: return OnDestroy();
    case WM_ACTIVATE: return OnActivate(wParam);
    case WM_PAINT: return OnPaint(hwnd);
    // These three return 0 without DefWindowProcW, so they get no default processing.
    case WM_SETTINGCHANGE: return 0;
    case WM_NOTIFY: return 0;
    case WM_HELP: return 0;
    case WM_COMMAND: return OnCommand(hwnd, wParam);
    case WM_TIMER: return OnTimer(hwnd, wParam);
    case WMU_TOGGLE_LINK: return ToggleLink(hwnd);
    case WMU_COLD_START: return OnResetCommand(message);
    case WMU_SENTENCE: return HandleSentence(hwnd, (LPCWSTR)wParam, (int)lParam);
    case WMU_POWER_SAVE_ON: return OnSimpleCommand(message);
    case WMU_POWER_SAVE_OFF: return OnSimpleCommand(message);
    case WMU_WAAS_ON: return OnSimpleCommand(message);
    case WMU_WAAS_OFF: return OnSimpleCommand(message);
    case WMU_VTG_ON: return OnSimpleCommand(message);
    case WMU_VTG_OFF: return OnSimpleCommand(message);
    case WMU_GET_VERSION: return OnSimpleCommand(message);
    case WMU_RECORD_START: return OnRecordStart();
    case WMU_RECORD_STOP: return OnRecordStop();
    case WMU_SEND_COMMAND: return OnSendCommand();
    case WMU_AUTO_SEND_START: return OnAutoSendStart();
    case WMU_AUTO_SEND_STOP: return OnAutoSendStop();
    case WMU_FACTORY_RESET: return OnResetCommand(message);
    case WMU_LINK_LOST: return OnLinkLost(wParam);
    }
    // Any other message, including unlisted numbers such as 2727, gets default processing.
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CBaseWnd::OnCreate(HWND hwnd) {
    g_bCreating = 1;
    RECT rc;
    GetClientRect(hwnd, &rc);
    int width = rc.right - rc.left;
    int height = rc.bottom - rc.top;
    m_DisplayPanel.m_hSkyBitmap = LoadBitmapW(g_hInstance, MAKEINTRESOURCEW(IDB_SKYPLOT));
    // Returning -1 from WM_CREATE makes CreateWindowExW fail; g_bCreating is cleared on every exit
    // path.
    if (!m_ControlPanel.Create(hwnd)) {
        g_bCreating = 0;
        return -1;
    }
    // The control panel takes half the client area and 30 pixels more: its
    // console ends 290 pixels down (y 150, 140 high), which half of the fixed
    // window's client area alone would cut off; the display panel keeps the
    // rest, enough for the 155-pixel sky plot and both satellite groups.
    int split = height / 2 + 30;
    // The panel becomes a child first, so MoveWindow's coordinates are in the main window's client
    // area.
    SetParent(m_ControlPanel.m_hWnd, hwnd);
    MoveWindow(m_ControlPanel.m_hWnd, 0, 0, width, split, TRUE);
    ShowWindow(m_ControlPanel.m_hWnd, SW_SHOW);
    if (!m_DisplayPanel.Create(hwnd)) {
        g_bCreating = 0;
        return -1;
    }
    SetParent(m_DisplayPanel.m_hWnd, hwnd);
    MoveWindow(m_DisplayPanel.m_hWnd, 0, split, width, height - split, TRUE);
    ShowWindow(m_DisplayPanel.m_hWnd, SW_SHOW);
    g_bCreating = 0;
    return 0;
}

LRESULT CBaseWnd::OnDestroy() {
    // Releases the sky bitmap loaded in OnCreate.
    DeleteObject(m_DisplayPanel.m_hSkyBitmap);
    g_SignalsWnd.Close(); // the Signals window closes with the main window
    g_AccuracyWnd.Close();
    g_ReplayWnd.Close();
    g_CompareWnd.Close(); // its link to receiver B closes with it
    // The link closes before the record file.
    if (g_MainLink.IsOpen()) CloseLink();
    // Checked after the link is closed, so no further line is written to the file being finished.
    if (g_hRecordFile != INVALID_HANDLE_VALUE) {
        FinishRecordFile(); // flushed first
        ShowRecording();
    }
    // Makes GetMessageW in wWinMain return 0 and end the loop.
    PostQuitMessage(0);
    return 0;
}

LRESULT CBaseWnd::OnActivate(WPARAM wParam) {
    // Activation by a mouse click (WA_CLICKACTIVE) does not refresh the display.
    if (LOWORD(wParam) == WA_ACTIVE && !g_bCreating) m_DisplayPanel.RefreshDisplay();
    return 0;
}

LRESULT CBaseWnd::OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep
    // arriving.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT CBaseWnd::OnCommand(HWND hwnd, WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case IDM_ABOUT: {
        // The About box runs modally inside its constructor; the braces end its lifetime when it
        // closes.
        CAbout about(hwnd);
        break;
    }
    case IDM_EXIT:
        // WM_CLOSE is not handled, so DefWindowProcW destroys the window, which leads to
        // OnDestroy.
        if (!g_bCreating) PostMessageW(hwnd, WM_CLOSE, 0, 0);
        break;
    case IDM_SET_TIME: SetLocalTime(&m_Session.m_stLastFix); break;
    case IDM_SIGNALS: g_SignalsWnd.Open(); break;
    case IDM_ACCURACY: g_AccuracyWnd.Open(); break;
    case IDM_REPLAY: g_ReplayWnd.Open(); break;
    case IDM_COMPARE:
        // A given reference of the Accuracy window is the comparison's too.
        g_CompareWnd.m_pAccuracySettings = &g_AccuracyWnd.m_Settings;
        g_CompareWnd.Open();
        break;
    }
    return 0;
}

LRESULT CBaseWnd::OnTimer(HWND hwnd, WPARAM wParam) {
    // Sent, not posted, so OnSendCommand runs before OnTimer returns.
    if (wParam == TIMER_AUTO_SEND) SendMessageW(hwnd, WMU_SEND_COMMAND, 0, 0);
    if (wParam == TIMER_RECORD_FLUSH) FlushRecord();
    return 0;
}
