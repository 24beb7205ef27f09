// Drawing of the three areas of the Signals window from the signal observer,
// each into a device context and rectangle of its own, and the summaries of
// their key figures that name the areas for assistive tools.
#pragma once

#include <windows.h>

#include "nmea/SignalObserver.h"

// Satellites table geometry (pixels from the area's top left).
constexpr int SIGTAB_ROW = 14;       // row height
constexpr int SIGTAB_LABEL_X = 14;   // satellite label, after the system's colour mark
constexpr int SIGTAB_ELEV_X = 52;    // elevation
constexpr int SIGTAB_AZIM_X = 84;    // azimuth
constexpr int SIGTAB_USED_X = 118;   // used mark
constexpr int SIGTAB_SIGNAL_X = 152; // first signal column
constexpr int SIGTAB_SIGNAL_W = 66;  // width of a signal column
constexpr int SIGTAB_BAR_W = 40;     // a bar of value 60 and more
constexpr int SIGTAB_MAX_COLUMNS = 24;

// History geometry: charts stacked, a time axis below them.
constexpr int SIGHIST_LEFT = 34;  // plot left, after the value labels
constexpr int SIGHIST_RIGHT = 8;  // margin right of the plot
constexpr int SIGHIST_AXIS = 18;  // time axis height at the bottom
constexpr int SIGHIST_BAND = 12;  // fix status band height
constexpr int SIGHIST_TITLE = 14; // chart title height
constexpr int SIGHIST_SECONDS = 900;

// Colours (0x00BBGGRR).
constexpr COLORREF SIGCOLOR_BACK = 0xFFFFFF;
constexpr COLORREF SIGCOLOR_TEXT = 0x000000;
constexpr COLORREF SIGCOLOR_AXIS = 0x808080;
constexpr COLORREF SIGCOLOR_GRID = 0xE0E0E0;
constexpr COLORREF SIGCOLOR_UNUSED_BAR = 0xA0A0A0;
constexpr COLORREF SIGCOLOR_HDOP = 0x000000;
constexpr COLORREF SIGCOLOR_PDOP = 0xC000C0;
constexpr COLORREF SIGCOLOR_SIGNAL = 0x806000;
constexpr COLORREF SIGCOLOR_LOAD_OK = 0x00A000;
constexpr COLORREF SIGCOLOR_LOAD_HIGH = 0x0000E0;

COLORREF SignalSystemColor(int system);
COLORREF FixKindColor(int fix);

// The signal columns: every signal name seen, in system and id order, once.
struct SignalColumns {
    int nCount;
    LPCWSTR names[SIGTAB_MAX_COLUMNS];
    signed char column[SIGSYS_COUNT][SIG_IDS]; // -1: no column
};
void BuildSignalColumns(const CSignalObserver& obs, SignalColumns* out);

// Each paints the whole of `rc` (its background first).
void PaintSatellitesArea(HDC hdc, const RECT& rc, const CSignalObserver& obs);
void PaintHistoryArea(HDC hdc, const RECT& rc, const CSignalObserver& obs);
void PaintHealthArea(HDC hdc, const RECT& rc, const CSignalObserver& obs, DWORD now);

// The key figures of each area as one text ("Stream health: lines 120; ...").
void SatellitesSummary(const CSignalObserver& obs, LPWSTR out, int capacity);
void HistorySummary(const CSignalObserver& obs, LPWSTR out, int capacity);
void HealthSummary(const CSignalObserver& obs, DWORD now, LPWSTR out, int capacity);

// Tenths as "12.3".
void FormatTenths(LONG tenths, LPWSTR out);
