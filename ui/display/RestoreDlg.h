// The display panel: fix text, sky plot and signal bars.
#pragma once

#include "base/Wnd.h"
#include "nmea/FixRecord.h"

class CRestoreDlg : public CWnd {
  public:
    // The panel paints the fix record it is given (the receiver session's),
    // which lives as long as the panel.
    CRestoreDlg(const FixText& text, const SatTable& sats);
    ~CRestoreDlg() override = default;
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the panel from template IDD_DISPLAY as a child of `parent`.
    int Create(HWND parent);
    // Takes the fix record as what the panel shows and invalidates the whole
    // panel without erasing it.
    void RefreshDisplay();
    // Takes the fix record as what the panel shows, invalidating only what
    // differs from what it showed: a receiver repeats the same fix text and
    // satellites several times a second.
    void RefreshIfChanged();
    // The fix record was emptied: the next paint draws it empty and the next
    // refresh repaints all.
    void ResetFix();
    // Whether a record file is open and the offset its recording adds to the
    // signal values shown; taken at the next refresh.
    void SetRecording(BOOL bRecording, LONG nSnrOffset) {
        m_bRecording = bRecording;
        m_nSnrOffset = nSnrOffset;
    }
    // Copies the whole of `hBitmap` to (x, y) of `hdc` with raster operation `rop`.
    void BlitBitmap(HDC hdc, HBITMAP hBitmap, int x, int y, DWORD rop);
    // The WM_PAINT drawing: composed off screen, copied with one BitBlt.
    void PaintDisplay(HWND hWnd);

    HBRUSH m_hbrWhite = nullptr;
    HBRUSH m_hbrGreen = nullptr;
    HBRUSH m_hbrBlue = nullptr;
    HPEN m_hpenRed = nullptr;
    HPEN m_hpenBlue = nullptr;
    HPEN m_hpenGreen = nullptr;
    const SatTable& m_SatTable;
    const FixText& m_FixText;
    HBITMAP m_hSkyBitmap = nullptr;

  private:
    BOOL m_bRecording = FALSE;
    LONG m_nSnrOffset = 0;
    // What a paint draws from: the fix record and the recording's offset as
    // taken by the last refresh (a paint between two sentences of a group
    // draws the last complete group).
    struct Shown {
        FixText text;
        SatTable sats;
        BOOL bRecording;
        LONG nSnrOffset;
    };
    void TakeShown();
    bool TakeSatellites(RECT& area);
    Shown m_Shown{};                  // as taken by the last refresh
    BOOL m_bShown = FALSE;            // m_Shown was taken since the last reset
    SatTable m_Taken{};               // m_SatTable as it was when last taken
    int m_nKept = 0;                  // satellites m_Shown keeps in view, not listed again yet
    short m_Column[SAT_TABLE_SIZE]{}; // each shown satellite's column in its group, or -1
    RECT m_rcPaint = {0, 0, 0, 0};    // the area the paint in progress draws

    BOOL OnInitDialog();
    LRESULT OnPaint(HWND hwnd);
    LRESULT OnCommand();
    void OnDestroy();
    void DrawFixText(HDC hdc);
    // Draws the in-view satellites of slots first..last, one column each.
    void DrawSatellites(HDC hdc, int first, int last, int baseY, COLORREF groupColor);
    void DrawMarker(HDC hdc, int index, HPEN hPen);
    // The signal value, bar and label of slot `index` in the column at x, y.
    void DrawColumn(HDC hdc, int index, int x, int y, COLORREF groupColor);
};
