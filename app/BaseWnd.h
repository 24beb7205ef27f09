// The main window object: creates the two panels, dispatches the menu and
// accelerator commands and the internal messages, and keeps the state that
// sentence processing carries from line to line.
//
// Its members are thin steps: each takes what the work in nmea/, link/ and
// the panels computes and applies it. Each group below names its file.
#pragma once

#include "base/Wnd.h"
#include "link/Link.h"
#include "nmea/ReceiverSession.h"
#include "ui/control/BackupDlg.h"
#include "ui/display/RestoreDlg.h"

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
    // (bLinkOpened: a new replay has made no seek yet) and a reset sent.
    void RestartFixMeasurement(BOOL bLinkOpened = FALSE);

    // Sentence intake: app/BaseWndSentence.cpp. Applies what the receiver
    // session makes of one line. `length` counts the line's characters (NULs
    // included); 0 takes the text up to its first NUL.
    int HandleSentence(HWND hwnd, LPCWSTR line, int length = 0);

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
    void FlushRecord();
    void StopRecordFlushes();
    // Tells the display panel whether a record file is open and its offset.
    void ShowRecording();
    LRESULT OnRecordStart();
    LRESULT OnRecordStop();
    LRESULT OnAutoSendStart();
    LRESULT OnAutoSendStop();

    // The receiver's lines as decoded: the fix record the display panel
    // paints, the time to first fix, a reset pending. Before the panels,
    // which it outlives.
    CReceiverSession m_Session;
    BOOL m_bBusy;
    CBackupDlg m_ControlPanel;
    CRestoreDlg m_DisplayPanel;

  private:
    // app/BaseWnd.cpp.
    // What a restarted measurement shows: the idle title and the emptied
    // fix record.
    void ShowMeasurementRestarted();
    LRESULT OnCreate(HWND hwnd);
    LRESULT OnDestroy();
    LRESULT OnActivate(WPARAM wParam);
    LRESULT OnPaint(HWND hwnd);
    LRESULT OnCommand(HWND hwnd, WPARAM wParam);
    LRESULT OnTimer(HWND hwnd, WPARAM wParam);
};

extern BOOL g_bCreating; // app/BaseWnd.cpp

// Where the main window's link delivers: WMU_SENTENCE and WMU_LINK_LOST.
LinkTarget MainWindowLink(HWND hwnd);
