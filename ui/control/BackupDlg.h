// The control panel: port and baud selection, link button, receiver commands,
// version fields, record controls and the console.
#pragma once

#include <richedit.h>

#include "base/Wnd.h"

class CBackupDlg : public CWnd {
  public:
    CBackupDlg() = default;
    ~CBackupDlg() override = default;
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the panel from template IDD_CONTROL as a child of `parent`.
    int Create(HWND parent);
    // Sets the colour (0x00BBGGRR) of the text inserted into the console next.
    void SetConsoleColor(COLORREF color);
    // Replaces everything the console holds with `text`.
    void SetConsoleText(LPCWSTR text);
    // The main window closed a lost link: `message` (a network link's reason;
    // "ComPort ERROR!!" when empty) in the console and the controls in the
    // link-closed state.
    void ShowLinkLost(LPCWSTR message = TEXT(""));
    // Asks for a network link's address; on OK the port list offers it,
    // chosen, and `portText` holds it ("tcp://HOST:PORT"). FALSE when cancelled.
    BOOL AskNetworkAddress(LPWSTR portText, int capacity);

    CHARFORMATW m_cfConsole = {};
    HWND m_hConsole = nullptr;
    HWND m_hMainWnd = nullptr;
    int m_bLinkOpen = 0;
    int m_bScanning = 0;

  private:
    BOOL OnInitDialog(HWND hwnd, WPARAM wParam, LPARAM lParam);
    void OnCommand(HWND hwnd, int id, HWND hCtl, UINT code);
    LRESULT OnPaint(HWND hwnd);
    void OnScan();
    void OnStart();
    void OnPortChosen();
    void OnSend();
    void OnReset(UINT message);
    void PostCheckState(int id, UINT onMessage);
    void ApplyLinkOpen();
    void ApplyLinkClosed();
    // The Start button's text and the controls of LINK_CONTROLS for a link
    // open or closed.
    void ApplyLinkState(BOOL bOpen);
    void EnableItem(int id, BOOL enable);
    void SetItemText(int id, LPCWSTR text);
};
