#include "ui/control/BackupDlg.h"

#include <commctrl.h>

#include "base/AppMessages.h"
#include "link/Link.h"
#include "nmea/NmeaText.h"
#include "resource.h"
#include "ui/control/PortList.h"

constexpr int BAUD_DEFAULT_INDEX = 2;
static_assert(g_BaudRates[BAUD_DEFAULT_INDEX] == 4800, "the baud list starts at 4800");

// The console: a read-only rich edit area, lines not wrapped, at a fixed
// pixel place below the controls.
constexpr DWORD CONSOLE_STYLE =
    WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY;
constexpr int CONSOLE_X = 20;
constexpr int CONSOLE_Y = 150;
constexpr int CONSOLE_WIDTH = 530;
constexpr int CONSOLE_HEIGHT = 140;

// One item per rate of the link's table, in its order: the link reads the
// selected index back to choose the rate.
static void FillBaudList(HWND hBaud) {
    for (DWORD rate : g_BaudRates) {
        WCHAR szText[12];
        wsprintfW(szText, TEXT("%u"), (UINT)rate);
        SendMessageW(hBaud, CB_ADDSTRING, 0, (LPARAM)szText);
    }
}

int CBackupDlg::Create(HWND parent) {
    return CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_CONTROL), parent, StaticDlgProc,
                              (LPARAM)this) != nullptr;
}

LRESULT CBackupDlg::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(hwnd, wParam, lParam);
    case WM_COMMAND: OnCommand(hwnd, LOWORD(wParam), (HWND)lParam, HIWORD(wParam)); return 0;
    case WM_PAINT: return OnPaint(hwnd);
    case WM_DESTROY: return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL CBackupDlg::OnInitDialog(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    m_hConsole = nullptr;
    g_nPortCount = 0;

    // The heights of these drop-down boxes include their open lists.
    MoveWindow(GetDlgItem(hwnd, IDC_PORT), 100, 0, 440, 140, TRUE);
    MoveWindow(GetDlgItem(hwnd, IDC_BAUD), 100, 30, 140, 110, TRUE);

    HWND hBaud = GetDlgItem(hwnd, IDC_BAUD);
    SendMessageW(hBaud, CB_RESETCONTENT, 0, 0);
    SendMessageW(GetDlgItem(hwnd, IDC_PORT), CB_RESETCONTENT, 0, 0);
    FillBaudList(hBaud);
    HWND hField = GetDlgItem(hwnd, IDC_FILTER_FIELD);
    SendMessageW(hField, CB_ADDSTRING, 0, (LPARAM)TEXT("Speed"));
    SendMessageW(hField, CB_ADDSTRING, 0, (LPARAM)TEXT("Height"));
    HWND hOp = GetDlgItem(hwnd, IDC_FILTER_OP);
    SendMessageW(hOp, CB_ADDSTRING, 0, (LPARAM)TEXT("="));
    SendMessageW(hOp, CB_ADDSTRING, 0, (LPARAM)TEXT(">"));
    SendMessageW(hOp, CB_ADDSTRING, 0, (LPARAM)TEXT("<"));
    SendMessageW(hBaud, CB_SETCURSEL, BAUD_DEFAULT_INDEX, 0);

    // The serial ports found, then "Log File:", the first entry selected.
    EnumeratePorts(hwnd);

    InitCommonControls();
    LoadLibraryW(TEXT("RICHED32.DLL")); // stays loaded for the life of the process
    m_hConsole = CreateWindowExW(0, TEXT("RICHEDIT"), TEXT("RichEdit"), CONSOLE_STYLE, CONSOLE_X,
                                 CONSOLE_Y, CONSOLE_WIDTH, CONSOLE_HEIGHT, hwnd, nullptr,
                                 (HINSTANCE)GetWindowLongPtrW(hwnd, GWLP_HINSTANCE), nullptr);
    SetWindowTextW(m_hConsole, TEXT(""));
    SendMessageW(m_hConsole, WM_SETFOCUS, 0, 0);
    ShowWindow(m_hConsole, SW_SHOW);

    // The console's own default format; its character height stays in force
    // for every later colour change.
    m_cfConsole = CHARFORMATW{};
    m_cfConsole.cbSize = sizeof(CHARFORMATW);
    SendMessageW(m_hConsole, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&m_cfConsole);
    return TRUE;
}

// Acts on the control id alone, except for the port list, which is listed
// again when the operator opens it (ports come and go while the program runs).
void CBackupDlg::OnCommand(HWND hwnd, int id, HWND hCtl, UINT code) {
    switch (id) {
    case IDC_PORT:
        if (code == CBN_DROPDOWN) RefreshPortList(this);
        if (code == CBN_SELCHANGE) OnPortChosen();
        break;
    case IDC_SCAN: OnScan(); break;
    case IDC_COLD_START: OnReset(WMU_COLD_START); break;
    case IDC_START: OnStart(); break;
    case IDC_SEND: OnSend(); break;
    case IDC_VTG: PostCheckState(IDC_VTG, WMU_VTG_ON); break;
    case IDC_POWER_SAVE: PostCheckState(IDC_POWER_SAVE, WMU_POWER_SAVE_ON); break;
    case IDC_WAAS: PostCheckState(IDC_WAAS, WMU_WAAS_ON); break;
    case IDC_LOG_FILE: PostCheckState(IDC_LOG_FILE, WMU_RECORD_START); break;
    case IDC_AUTO: PostCheckState(IDC_AUTO, WMU_AUTO_SEND_START); break;
    case IDC_GET_VERSION: SendMessageW(m_hMainWnd, WMU_GET_VERSION, 0, 0); break;
    case IDC_FACTORY_RESET: OnReset(WMU_FACTORY_RESET); break;
    }
}

LRESULT CBackupDlg::OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

void CBackupDlg::OnScan() {
    EnableItem(IDC_START, FALSE);
    EnableItem(IDC_SCAN, FALSE);
    RescanPorts(this);
    EnableItem(IDC_SCAN, TRUE);
    EnableItem(IDC_START, TRUE);
}

// "Network:" chosen: the address is asked at once (and again at Start
// while the item stays chosen).
void CBackupDlg::OnPortChosen() {
    WCHAR szPortText[NETWORK_TEXT_CHARS] = {};
    int baudIndex = 0;
    if (ReadLinkChoice(m_hWnd, szPortText, NETWORK_TEXT_CHARS, &baudIndex) &&
        SameText(szPortText, TEXT("Network")))
        AskNetworkAddress(szPortText, NETWORK_TEXT_CHARS);
}

BOOL CBackupDlg::AskNetworkAddress(LPWSTR portText, int capacity) {
    return AskNetworkChoice(this, portText, capacity);
}

// ToggleLink has set m_bLinkOpen by the time the sent message returns. A
// network link that did not open says why.
void CBackupDlg::OnStart() {
    if (!SendMessageW(m_hMainWnd, WMU_TOGGLE_LINK, 0, 0)) {
        WCHAR szPortText[NETWORK_TEXT_CHARS] = {};
        int baudIndex = 0;
        const BOOL network = ReadLinkChoice(m_hWnd, szPortText, NETWORK_TEXT_CHARS, &baudIndex) &&
                             IsNetworkText(szPortText) && g_MainLink.Message()[0];
        SetConsoleText(network ? g_MainLink.Message() : TEXT("ComPort ERROR!!"));
        return;
    }
    if (m_bLinkOpen)
        ApplyLinkOpen();
    else
        ApplyLinkClosed();
}

void CBackupDlg::OnSend() {
    if (!SendMessageW(m_hMainWnd, WMU_SEND_COMMAND, 0, 0)) SetConsoleText(TEXT("Send ERROR!!"));
}

// Cold start or factory reset: the receiver's versions are stale either way.
void CBackupDlg::OnReset(UINT message) {
    if (!SendMessageW(m_hMainWnd, message, 0, 0)) SetConsoleText(TEXT("Reset ERROR!!"));
    SetItemText(IDC_FW_VERSION, TEXT(""));
    SetItemText(IDC_P_VERSION, TEXT(""));
}

// The automatic check box has toggled already: checked posts the on message,
// unchecked the one after it.
void CBackupDlg::PostCheckState(int id, UINT onMessage) {
    LRESULT state = SendMessageW(GetDlgItem(m_hWnd, id), BM_GETCHECK, 0, 0);
    PostMessageW(m_hMainWnd, state == BST_CHECKED ? onMessage : onMessage + 1, 0, 0);
}

// The controls the link's state switches: each is enabled while the link is
// open (TRUE) or while it is closed (FALSE), and disabled otherwise.
struct LinkControl {
    int id;
    BOOL bEnabledWhileOpen;
};
// clang-format off
static const LinkControl LINK_CONTROLS[] = {
    {IDC_COLD_START, TRUE},
    {IDC_FACTORY_RESET, TRUE},
    {IDC_SCAN, FALSE},
    {IDC_VTG, TRUE},
    {IDC_POWER_SAVE, TRUE},
    {IDC_WAAS, TRUE},
    {IDC_GET_VERSION, TRUE},
    {IDC_SEND, TRUE},
    {IDC_COMMAND, TRUE},
    {IDC_PORT, FALSE},
    {IDC_BAUD, FALSE},
};
// clang-format on

void CBackupDlg::ApplyLinkState(BOOL bOpen) {
    SetItemText(IDC_START, bOpen ? TEXT("Close GPS") : TEXT("Start GPS"));
    for (const LinkControl& control : LINK_CONTROLS)
        EnableItem(control.id, bOpen ? control.bEnabledWhileOpen : !control.bEnabledWhileOpen);
}

void CBackupDlg::ApplyLinkOpen() {
    SetItemText(IDC_CORE_VERSION, TEXT(""));
    SetItemText(IDC_FW_VERSION, TEXT(""));
    SetItemText(IDC_P_VERSION, TEXT(""));
    SetConsoleText(TEXT(""));
    SendMessageW(m_hConsole, WM_SETFOCUS, 0, 0);
    ApplyLinkState(TRUE);
}

// Leaves the console and the version fields as they are.
void CBackupDlg::ApplyLinkClosed() {
    ApplyLinkState(FALSE);
}

void CBackupDlg::ShowLinkLost(LPCWSTR message) {
    SetConsoleText(message && message[0] ? message : TEXT("ComPort ERROR!!"));
    ApplyLinkClosed();
}

void CBackupDlg::SetConsoleText(LPCWSTR text) {
    SetWindowTextW(m_hConsole, text);
}

void CBackupDlg::EnableItem(int id, BOOL enable) {
    EnableWindow(GetDlgItem(m_hWnd, id), enable);
}

void CBackupDlg::SetItemText(int id, LPCWSTR text) {
    SetWindowTextW(GetDlgItem(m_hWnd, id), text);
}
