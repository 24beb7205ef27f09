// The Compare window: a modeless, resizable top-level window with a link of
// its own to a second receiver (B) beside the main window's (A). B's link is
// read-only and has its own reader, its own stream health and its own port
// and baud lists; the main window hands every line of A here (ObserveA)
// while B's link is open. Shown: B - A east/north/up against time with its
// mean, sigma, CEP50 and CEP95; each receiver's own figures about one shared
// reference; the signal values of both per satellite and signal with their
// differences; each one's time to first fix, fix availability and stream
// health. The figures are computed again at most twice a second, waiting
// at least 25 times as long as the last computation took.
#pragma once

#include "base/ToolWnd.h"
#include "link/Link.h"
#include "nmea/AccuracyFigures.h"
#include "nmea/ReceiverCompare.h"
#include "nmea/SignalObserver.h"

enum CompareArea { COMPARE_SERIES, COMPARE_SIGNALS, COMPARE_AREAS };

// What one receiver shows about itself: its accuracy about the shared
// reference, and its link's clock to the first fix.
struct CompareSideFigures {
    AccuracyFigures accuracy;
    LONG clockTtffMs; // from the link's opening to its first fix, -1 not known
};

class CCompareWnd : public CToolWnd {
  public:
    CCompareWnd() : m_Link(TRUE) {}
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window, or brings it to the front when it exists.
    void Open();
    // Stops B's link and destroys the window when it exists.
    void Close();
    // One line of receiver A (the main window's link), as the sentence table read it.
    void ObserveA(const NmeaSentence& read);
    // Opens B's link from the panel's choices, or closes it; the status line
    // says what happened. Returns 1 when the link was opened or closed.
    int ToggleLink();
    // Computes the figures again and shows them.
    void Refresh();
    void PaintArea(int area, HDC hdc, const RECT& rc) override;
    void OnPanelCommand(int id, int code) override;

    // The Accuracy window's settings, whose given reference, when it has
    // one, is the shared reference (set by the main window); else A's mean.
    const AccuracySettings* m_pAccuracySettings = nullptr;
    CLink m_Link;
    CReceiverCompare m_Compare;
    CSignalObserver m_SignalsB;
    const CSignalObserver* m_pSignalsA = &g_SignalObserver;
    CompareFigures m_Figures = {};
    CompareSideFigures m_Sides[2] = {};
    CToolArea m_Areas[COMPARE_AREAS];
    CToolPanel m_Panel; // B's link controls and the figures (dialog IDD_COMPARE)

  private:
    LRESULT OnCreate(HWND hwnd);
    LRESULT OnTimer();
    LRESULT OnDestroy();
    LRESULT OnLine(LPCWSTR line, int length);
    LRESULT OnLinkLost(WPARAM linkId);
    void Layout(int width, int height);
    void FillPortList();
    BOOL AskNetworkPort(LPWSTR portText, int capacity);
    void ShowLinkState();
    void SetStatus(LPCWSTR text);
    void ComputeSides();
    void ShowFigures();
    void ShowSide(int side);
    // Notes the tick of a side's first fix after a line of it.
    void NoteFix(int side);
    // Closes B's link without a word in the status line.
    void StopLink();

    int m_nPanelWidth = 480;
    BOOL m_bReference = FALSE;       // the shared reference is known
    BOOL m_bReferenceHeight = FALSE; // and has a height
    DWORD m_dwOpenTick[2] = {};      // when each side's link opened
    // The open tick counts: always for B; for A when its link opened while
    // B's was open, or had no fix yet when B's opened.
    BOOL m_bOpenKnown[2] = {};
    DWORD m_dwFixTick[2] = {};
    BOOL m_bFixSeen[2] = {};
    DWORD m_dwLinkA = 0; // the main link's number when its lines last came
    DWORD m_dwRevisionShown = 0;
    DWORD m_dwLastCompute = 0;
    DWORD m_dwComputeMs = 0;
    BOOL m_bDirty = TRUE;
};

extern CCompareWnd g_CompareWnd;

constexpr UINT_PTR TIMER_COMPARE = 4802;
constexpr UINT COMPARE_TIMER_MS = 250;
constexpr DWORD COMPARE_REFRESH_MS = 500;
