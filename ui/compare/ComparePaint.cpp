/*
 * Paints the Compare window's two areas from a CReceiverCompare. PaintDiffSeries splits its
 * rectangle into three bands for east, north and up B - A, each drawn by DrawPlot against receiver
 * time. DrawPlot scales to a 1-2-5 half-height from CompareScaleMetres and keeps only the lowest
 * and highest row per pixel column. PaintSignalTable writes the means per system and signal, then
 * the rows through DrawRow, column after column as far as the width allows. Both functions fill
 * their whole rectangle first and draw text transparently.
 */
#include "ui/compare/ComparePaint.h"

#include <math.h>

#include <vector>

#include "base/PaintKit.h"
#include "nmea/NmeaText.h"
#include "nmea/SignalObserver.h"
#include "ui/compare/CompareText.h"

namespace {

constexpr int MARGIN = 6;
constexpr int SERIES_LEFT = 64; // room for the value labels
constexpr int SERIES_TITLE = 14;
constexpr int SERIES_AXIS = 16;
constexpr int ROW = 14;
constexpr int MEAN_WIDTH = 230;  // one mean per system and signal
constexpr int TABLE_WIDTH = 300; // one column of the table
// The table's columns: satellite, signal, A, B, B - A, mean B - A.
constexpr int COLUMN_X[6] = {0, 44, 130, 165, 200, 240};

// One of the three plots: axis `axis` of every pair's difference, with its
// zero line and its mean.
void DrawPlot(HDC hdc, const RECT& plot, const CReceiverCompare& compare, int axis, double mean,
              BOOL meanKnown, LPCWSTR title) {
    // The title goes into the space SERIES_TITLE leaves above the plot, with a one-pixel frame
    // line just left of it.
    Text(hdc, plot.left, plot.top - SERIES_TITLE, plot.right, plot.top, title, CMPCOLOR_TEXT);
    Fill(hdc, plot.left - 1, plot.top, plot.left, plot.bottom, CMPCOLOR_FRAME);
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    const int count = compare.DiffCount();
    // A plot too small or without pairs keeps only its title and frame, with no zero line.
    if (w <= 0 || h <= 2 || count == 0) return;
    double most = 0;
    for (int k = 0; k < count; ++k) {
        const ComparePairDiff& d = compare.Diff(k);
        const float v = axis == 0 ? d.e : (axis == 1 ? d.n : d.u);
        // v == v is false only for NaN, so missing heights do not set the scale.
        if (v == v && fabs(v) > most) most = fabs(v);
    }
    // A largest difference of 0.37 m gives a half-height of 0.5 m. The labels get two decimals
    // below 1 m and none from 1 m up.
    const double range = CompareScaleMetres(most);
    const int mid = plot.top + h / 2;
    Fill(hdc, plot.left, mid, plot.right, mid + 1, CMPCOLOR_AXIS);
    WCHAR szValue[32], szText[40];
    FormatDecimal(range, range < 1 ? 2 : 0, FALSE, szValue, 32);
    wsprintfW(szText, TEXT("+%s m"), szValue);
    Text(hdc, plot.left - SERIES_LEFT, plot.top, plot.left - 4, plot.top + 12, szText,
         CMPCOLOR_TEXT, DT_RIGHT);
    wsprintfW(szText, TEXT("-%s m"), szValue);
    Text(hdc, plot.left - SERIES_LEFT, plot.bottom - 12, plot.left - 4, plot.bottom, szText,
         CMPCOLOR_TEXT, DT_RIGHT);
    const DWORD first = compare.Diff(0).timeMs, last = compare.Diff(count - 1).timeMs;
    // All pairs at one time would give a span of 0; 1 avoids dividing by zero and puts them all in
    // column 0.
    const double span = last > first ? static_cast<double>(last - first) : 1.0;
    // The row of a value (NaN never reaches here).
    auto rowOf = [&](double v) {
        // +range maps to row 0, -range to row h - 1 and 0 to the middle. With range 0.5 and h 101,
        // 0.25 lands on row 25; values beyond the range are clamped to the edges.
        const double y = (range - v) / (2 * range) * (h - 1);
        return y < 0 ? 0 : (y > h - 1 ? h - 1 : static_cast<int>(y));
    };
    // low starts at h and high at -1, so a column that gets no value keeps low above high.
    std::vector<int> low(w, h), high(w, -1);
    for (int k = 0; k < count; ++k) {
        const ComparePairDiff& d = compare.Diff(k);
        const float v = axis == 0 ? d.e : (axis == 1 ? d.n : d.u);
        if (v != v || d.timeMs < first) continue; // no height
        // A time past the last one's lies off the plot: the times, kept in
        // 32 bits, start again from 0 after 49.7 days of receiver time, which
        // a device stepping its clock half a day per line reaches in a
        // hundred lines.
        const double at = (d.timeMs - first) / span * (w - 1);
        if (!(at <= w - 1)) continue;
        // at lies in 0..w - 1 here, so col is a valid index.
        const int col = static_cast<int>(at);
        const int row = rowOf(v);
        if (row < low[col]) low[col] = row;
        if (row > high[col]) high[col] = row;
    }
    FillColumnSpans(hdc, plot, low.data(), high.data(), w, CMPCOLOR_SERIES);
    // The mean line is drawn only when the caller says the mean is known and it is not NaN.
    if (meanKnown && mean == mean) {
        const int y = plot.top + rowOf(mean);
        Fill(hdc, plot.left, y, plot.right, y + 1, CMPCOLOR_MEAN);
    }
}

// A value of one side: "-" when that side has none.
void ValueText(int value, LPWSTR out) {
    // Writes into at most 16 characters; DrawRow passes 32.
    if (value < 0)
        CopyText(out, 16, TEXT("-"));
    else
        wsprintfW(out, TEXT("%d"), value);
}

// One row; a value that only one side has is marked in the difference's
// column and in red.
void DrawRow(HDC hdc, int x, int y, const CompareSignalRow& row) {
    WCHAR szCells[6][32];
    SignalSatLabel(row.system, row.number, szCells[0], 32);
    CopyText(szCells[1], 32, SignalName(row.system, row.id));
    ValueText(row.a, szCells[2]);
    ValueText(row.b, szCells[3]);
    // True when exactly one side has no value.
    const BOOL oneSide = (row.a < 0) != (row.b < 0);
    if (oneSide)
        CopyText(szCells[4], 32, row.a < 0 ? TEXT("B only") : TEXT("A only"));
    else if (row.a >= 0)
        wsprintfW(szCells[4], row.b >= row.a ? TEXT("+%d") : TEXT("%d"), row.b - row.a);
    else
        szCells[4][0] = 0;
    // The mean column stays empty for a row without pairs.
    if (row.nPairs > 0)
        FormatDecimal(row.meanDiff, 1, TRUE, szCells[5], 32);
    else
        szCells[5][0] = 0;
    const COLORREF color = oneSide ? CMPCOLOR_ONE_SIDE : CMPCOLOR_TEXT;
    // Each cell ends 4 pixels before the next column; the last ends at TABLE_WIDTH - 20 = 280.
    // Value columns are right-aligned.
    for (int c = 0; c < 6; ++c)
        Text(hdc, x + COLUMN_X[c], y, x + (c < 5 ? COLUMN_X[c + 1] : TABLE_WIDTH - 16) - 4, y + ROW,
             szCells[c], color, c >= 2 ? DT_RIGHT : 0);
}

} // namespace

// Walks 0.01, 0.02, 0.05, 0.1, ... for 18 steps up to 5000 m and returns the first step at least
// `most`: 0.37 gives 0.5, 3 gives 5, and 0 gives 0.01. Anything past 5000 still gets 5000.
double CompareScaleMetres(double most) {
    static const double steps[3] = {1, 2, 5};
    double decade = 0.01;
    for (int i = 0; i < 18; ++i) {
        const double value = steps[i % 3] * decade;
        if (value >= most) return value;
        if (i % 3 == 2) decade *= 10;
    }
    return 5000;
}

void PaintDiffSeries(HDC hdc, const RECT& rc, const CReceiverCompare& compare,
                     const CompareFigures& f) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, CMPCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    // Three equal bands, leaving SERIES_AXIS pixels at the bottom for the time line.
    const int height = (rc.bottom - rc.top - SERIES_AXIS) / 3;
    static const WCHAR* const titles[3] = {TEXT("East B - A against time (orange: mean)"),
                                           TEXT("North B - A against time"),
                                           TEXT("Up B - A against time")};
    for (int i = 0; i < 3; ++i) {
        // Each plot is inset by SERIES_LEFT for the value labels and by the title height at its
        // top.
        RECT plot = {rc.left + SERIES_LEFT, rc.top + i * height + SERIES_TITLE + 2,
                     rc.right - MARGIN, rc.top + (i + 1) * height - 2};
        // The up plot's mean counts as known only when there are heights.
        const BOOL known = f.nDiff > 0 && (i < 2 || f.bHeights);
        if (plot.bottom > plot.top) DrawPlot(hdc, plot, compare, i, f.mean[i], known, titles[i]);
    }
    const int count = compare.DiffCount();
    if (count == 0) return;
    WCHAR szText[96];
    // Whole seconds between the first and last pair, truncated.
    const DWORD seconds = (compare.Diff(count - 1).timeMs - compare.Diff(0).timeMs) / 1000;
    wsprintfW(szText, TEXT("%u s of receiver time, %d pairs with positions"), seconds, count);
    Text(hdc, rc.left + SERIES_LEFT, rc.bottom - SERIES_AXIS, rc.right - MARGIN, rc.bottom, szText,
         CMPCOLOR_TEXT, DT_CENTER);
}

// Long: the means, then the header and rows flowing over as many columns
// as fit, each step of the layout kept in one place.
void PaintSignalTable(HDC hdc, const RECT& rc, const CReceiverCompare& compare) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, CMPCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    int x = rc.left + MARGIN, y = rc.top + MARGIN;
    Text(hdc, x, y, rc.right, y + ROW, TEXT("Mean B - A per system and signal (dB, pairs)"),
         CMPCOLOR_TEXT);
    y += ROW;
    CompareSignalMean means[COMPARE_SIGNAL_MEANS];
    const int nMeans = CompareSignalMeans(compare, means, COMPARE_SIGNAL_MEANS);
    for (int i = 0; i < nMeans; ++i) {
        // A mean that does not fit starts a new line, except at the start of a line, so a very
        // narrow area still shows one mean per line.
        if (x + MEAN_WIDTH > rc.right && x > rc.left + MARGIN) {
            x = rc.left + MARGIN;
            y += ROW;
        }
        WCHAR szName[48], szValue[24], szText[96];
        SignalMeanName(means[i], szName, 48);
        FormatDecimal(means[i].mean, 1, TRUE, szValue, 24);
        wsprintfW(szText, TEXT("%s  %s  (%d)"), szName, szValue, means[i].count);
        Text(hdc, x, y, x + MEAN_WIDTH - 8, y + ROW, szText, CMPCOLOR_TEXT);
        x += MEAN_WIDTH;
    }
    if (nMeans == 0) Text(hdc, x, y, rc.right, y + ROW, TEXT("none yet"), CMPCOLOR_FRAME);
    // Half a row of space, with a separator line a quarter row above the table's top.
    y += ROW + ROW / 2;
    Fill(hdc, rc.left + MARGIN, y - ROW / 4, rc.right - MARGIN, y - ROW / 4 + 1, CMPCOLOR_AXIS);

    static const WCHAR* const heads[6] = {TEXT("Sat"), TEXT("Signal"), TEXT("A"),
                                          TEXT("B"),   TEXT("B-A"),    TEXT("mean")};
    const int top = y;
    // One row of each column is kept for the header.
    const int rowsPerColumn = (rc.bottom - MARGIN - top) / ROW - 1;
    const int count = compare.SignalRowCount();
    x = rc.left + MARGIN;
    int shown = 0;
    // A column may reach into the right margin; each column repeats the header. The loop ends when
    // rows or width run out.
    while (rowsPerColumn > 0 && shown < count && x + TABLE_WIDTH <= rc.right + MARGIN) {
        for (int c = 0; c < 6; ++c)
            Text(hdc, x + COLUMN_X[c], top, x + (c < 5 ? COLUMN_X[c + 1] : TABLE_WIDTH - 16) - 4,
                 top + ROW, heads[c], CMPCOLOR_FRAME, c >= 2 ? DT_RIGHT : 0);
        for (int r = 0; r < rowsPerColumn && shown < count; ++r, ++shown)
            DrawRow(hdc, x, top + (r + 1) * ROW, compare.SignalRow(shown));
        x += TABLE_WIDTH;
    }
    // Rows that did not fit are counted at the bottom right, in the one-side colour.
    if (shown < count) {
        WCHAR szMore[48];
        wsprintfW(szMore, TEXT("%d more rows"), count - shown);
        Text(hdc, rc.left + MARGIN, rc.bottom - ROW, rc.right - MARGIN, rc.bottom, szMore,
             CMPCOLOR_ONE_SIDE, DT_RIGHT);
    }
}
