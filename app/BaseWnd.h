// The main window object: creates the two panels, dispatches the menu and
// accelerator commands and the internal messages, and keeps the state that
// sentence processing carries from line to line.
//
// Its members are thin steps: each takes what the work in nmea/, link/ and
// the panels computes and applies it. Each group below names its file.
#pragma once

#include "base/Wnd.h"
#include "link/Link.h"
#include "nmea/ReplayPacer.h"
#include "ui/control/BackupDlg.h"
#include "ui/display/RestoreDlg.h"

// The main window's title while no time to first fix is shown; the fix time
// is shown after it ("Trovix  12 Sec").
inline constexpr WCHAR IDLE_TITLE[] = TEXT("Trovix");

class CBaseWnd : public CWnd {
  public:
    // Window, panels, menu and dispatch: app/BaseWnd.cpp.
    CBaseWnd();
    ~CBaseWnd() override = default;
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Create(HINSTANCE hInstance, int nCmdShow);
    void RegisterWndClass(HINSTANCE hInstance, LPCWSTR className);
    // Restarts the time-to-first-fix measurement: the idle title, an empty
    // fix record, and the next line only starts the clock. For a link opened
    // and a reset sent.
    void RestartFixMeasurement();

    // Sentence intake and decoding: app/BaseWndSentence.cpp.
    // `length` counts the line's characters (NULs included); 0 takes the
    // text up to its first NUL.
    int HandleSentence(HWND hwnd, LPCWSTR line, int length = 0);
    // RMC, GSA and GSV into the display panel's fix record; RMC returns
    // whether the line shows green (its speed warning).
    BOOL DecodeRmc(LPCWSTR line, HWND hwnd);
    void ShowFixTime(HWND hwnd);
    void TakeReplayTime(CReplayGate& gate, LPCWSTR line, int length);
    void DecodeGsa(LPCWSTR line, HWND hwnd);
    void DecodeGsv(LPCWSTR line);

    // Link: app/BaseWndLink.cpp.
    int ToggleLink(HWND hwnd);
    // Closes the link numbered linkId when it is still open (its device is gone).
    LRESULT OnLinkLost(WPARAM linkId);
    // Receiver commands: app/BaseWndCommand.cpp.
    LRESULT OnSimpleCommand(UINT message);
    LRESULT OnSendCommand();
    LRESULT OnResetCommand(UINT message);

    // Record file and auto-send: app/BaseWndRecord.cpp.
    // Appends one received line (length characters) to the record file.
    void RecordLine(LPCWSTR line, int length);
    // Tells the display panel whether a record file is open and its offset.
    void ShowRecording();
    LRESULT OnRecordStart();
    LRESULT OnRecordStop();
    LRESULT OnAutoSendStart();
    LRESULT OnAutoSendStop();

    SYSTEMTIME m_stLastFix;
    BOOL m_bBusy;
    WCHAR m_szTitle[64];
    DWORD m_dwStartTick;
    BYTE m_bFixTimeShown;
    // During a replay: the log's own time of each line handled, the log
    // time of the first line measured from, and the replay's seeks seen (a
    // seek restarts the measurement). Restarted with the measurement.
    CReplayPacer m_ReplayTime;
    ULONGLONG m_ullStartLogMs = 0;
    DWORD m_dwReplaySeeks = 0;
    CBackupDlg m_ControlPanel;
    CRestoreDlg m_DisplayPanel;

  private:
    // app/BaseWnd.cpp.
    LRESULT OnCreate(HWND hwnd);
    LRESULT OnDestroy();
    LRESULT OnActivate(WPARAM wParam);
    LRESULT OnPaint(HWND hwnd);
    LRESULT OnCommand(HWND hwnd, WPARAM wParam);
    LRESULT OnTimer(HWND hwnd, WPARAM wParam);
};

extern BOOL g_bCreating; // app/BaseWnd.cpp
// A cold start or factory reset was sent: the next received line enables the
// reset buttons again. Set by the receiver commands, cleared by the intake.
extern BOOL g_bResetPending; // app/BaseWndSentence.cpp

// Where the main window's link delivers: WMU_SENTENCE and WMU_LINK_LOST.
LinkTarget MainWindowLink(HWND hwnd);
