// The Signals window: a modeless, resizable top-level window beside the main
// window with three areas painted from the signal observer: the satellites
// table, the history charts and the stream health. It repaints at most once
// a second, as soon as a sentence group has completed since the last paint,
// else once a second for the clocks.
#pragma once

#include "base/ToolWnd.h"
#include "nmea/SignalObserver.h"

enum SignalsArea { SIGNALS_SATELLITES, SIGNALS_HISTORY, SIGNALS_HEALTH, SIGNALS_AREAS };

class CSignalsWnd : public CToolWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window, or brings it to the front when it exists.
    void Open();
    // Places the areas in a client area of width x height.
    void Layout(int width, int height);
    // Names the areas by their key figures and repaints them.
    void Refresh();
    // Paints an area (SignalsArea) from the observer into `hdc` over `rc`.
    void PaintArea(int area, HDC hdc, const RECT& rc) override;

    CToolArea m_Areas[SIGNALS_AREAS]; // named by their key figures
    const CSignalObserver* m_pObserver = &g_SignalObserver;

  private:
    LRESULT OnCreate(HWND hwnd);
    LRESULT OnTimer();
    LRESULT OnDestroy();

    DWORD m_dwLastPaint = 0;
    DWORD m_dwGroupsShown = 0;
};

extern CSignalsWnd g_SignalsWnd;

constexpr UINT_PTR TIMER_SIGNALS = 4099;
constexpr UINT SIGNALS_TIMER_MS = 250;
constexpr DWORD SIGNALS_REPAINT_MS = 1000;
