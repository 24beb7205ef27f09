// The Accuracy window: a modeless, resizable top-level window with the
// scatter of the points taken about the reference, their offsets against
// time, and beside them the figures (each a read-only field named by its
// label, so assistive tools read "CEP50" as "1.234 m") and the settings:
// reference (mean, given or frozen), minimum fix quality, seconds skipped
// after a fix, the scatter's scale, Clear and Save... (CSV of the points and
// the scatter as PNG). The figures are computed again once a second while
// points come, waiting at least 25 times as long as the last computation took
// (at 864,000 points about every 2 s). Past the points the observer keeps
// one by one the status line says so: "Figures from 6048000 fixes; the plot
// shows the first 917504".
#pragma once

#include "base/ToolWnd.h"
#include "nmea/AccuracyFigures.h"

enum AccuracyArea { ACCURACY_SCATTER, ACCURACY_SERIES, ACCURACY_AREAS };

class CAccuracyWnd : public CToolWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window, or brings it to the front when it exists.
    void Open();
    // Computes the figures again and shows them.
    void Refresh();
    // Paints an area into `hdc` over `rc`.
    void PaintArea(int area, HDC hdc, const RECT& rc) override;
    // The panel's commands.
    void OnPanelCommand(int id, int code) override;
    // Writes the points as CSV to `path` and the scatter as PNG beside it
    // (the same name ending in .png); false with the reason in `error`.
    BOOL SaveTo(LPCWSTR path, LPWSTR error, int capacity);
    // The scale in use: fixed, or automatic from the figures.
    int ScaleIndex() const;

    CAccuracyObserver* m_pObserver = &g_AccuracyObserver;
    AccuracySettings m_Settings;
    AccuracyFigures m_Figures = {};
    AccuracyOffsets m_Points;
    int m_nFixedScale = -1; // -1: automatic
    CToolArea m_Areas[ACCURACY_AREAS];
    CToolPanel m_Panel; // the figures and settings (dialog IDD_ACCURACY)

  private:
    LRESULT OnCreate(HWND hwnd);
    LRESULT OnTimer();
    LRESULT OnDestroy();
    void Layout(int width, int height);
    void InitPanel(HWND hPanel);
    void ShowFigures();
    void ShowLongRun();
    // Reads the settings from the panel; false when a typed value is wrong
    // (the status line says which).
    BOOL ReadSettings();
    void Freeze();
    void Save();

    DWORD m_dwRevisionShown = 0;
    DWORD m_dwLastCompute = 0;
    DWORD m_dwComputeMs = 0;
    BOOL m_bDirty = TRUE;
};

extern CAccuracyWnd g_AccuracyWnd;

constexpr UINT_PTR TIMER_ACCURACY = 4702;
constexpr UINT ACCURACY_TIMER_MS = 250;
constexpr DWORD ACCURACY_REFRESH_MS = 1000;
