/*
 * Paints the Accuracy window's scatter and time plots with GDI fills, lines and text into whatever
 * rectangle it is given. PaintScatter places a square with ScatterPlaceIn, turns metres into
 * pixels as radius over the chosen scale, bins the points through DrawPoints and draws the
 * circles, cross and legend over them. PaintSeries splits its rectangle into three bands and fills
 * each with DrawSeriesPlot. The scale steps come from AccuracyScaleMetres, which AutoScaleIndex,
 * FormatScale and the series plots share. A point is drawn only while its index is below the
 * observer's count.
 */
#include "ui/accuracy/AccuracyPaint.h"

#include "base/PaintKit.h"
#include "nmea/NmeaText.h"

#include <math.h>
#include <vector>

namespace {

constexpr int MARGIN = 6;
constexpr int LEGEND_ROW = 14;
constexpr int SERIES_LEFT = 64; // room for the value labels
constexpr int SERIES_TITLE = 14;
constexpr int SERIES_AXIS = 16;

// A circle of `radius` pixels about (cx, cy), one pixel wide, as a polygon
// fine enough that its corners do not show.
void Circle(HDC hdc, int cx, int cy, double radius, COLORREF color) {
    // The negated test rejects NaN as well as radii under a pixel or absurdly large.
    if (!(radius >= 1) || radius > 100000) return;
    // About one corner per three pixels of circumference, kept between 32 and 2048: a radius of
    // 100 pixels gives 628 / 3 = 209 corners.
    int n = static_cast<int>(radius * 6.2832 / 3);
    n = n < 32 ? 32 : (n > 2048 ? 2048 : n);
    // One point more than corners, the last equal to the first, so Polyline closes the ring.
    std::vector<POINT> points(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = 6.283185307179586 * i / n;
        points[i].x = cx + static_cast<LONG>(floor(radius * cos(a) + 0.5));
        // Screen y grows downward, so the sine is subtracted to keep the angle counter-clockwise
        // from east.
        points[i].y = cy - static_cast<LONG>(floor(radius * sin(a) + 0.5));
    }
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(hdc, pen);
    Polyline(hdc, points.data(), n + 1);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void LegendRow(HDC hdc, int x, int y, COLORREF color, LPCWSTR name, double metres, BOOL known) {
    WCHAR szText[64], szValue[32];
    // The colour sample is a 14 by 2 pixel bar centred on the row.
    Fill(hdc, x, y + LEGEND_ROW / 2 - 1, x + 14, y + LEGEND_ROW / 2 + 1, color);
    if (known)
        FormatMetres(metres, szValue, 32);
    else
        CopyText(szValue, 32, TEXT("-"));
    wsprintfW(szText, TEXT("%s %s"), name, szValue);
    Text(hdc, x + 18, y, x + 200, y + LEGEND_ROW, szText, ACCCOLOR_TEXT);
}

// The marks of the points, one per pixel: the best quality that fell on it,
// drawn as runs of equal colour along each row.
void DrawPoints(HDC hdc, const ScatterPlace& p, const RECT& box, const CAccuracyObserver& obs,
                const AccuracyOffsets& points, double pixelsPerMetre) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0) return;
    // One byte per pixel of the box, 0 meaning no point fell there.
    std::vector<BYTE> grid(static_cast<size_t>(w) * h, 0);
    const size_t count = points.index.size();
    for (size_t k = 0; k < count; ++k) {
        // Points computed before a reset of the observer are gone.
        if (points.index[k] >= obs.Count()) continue;
        const double x = p.cx + points.e[k] * pixelsPerMetre;
        const double y = p.cy - points.n[k] * pixelsPerMetre;
        // Also drops NaN coordinates, since every comparison with NaN is false.
        if (!(x >= box.left && x < box.right && y >= box.top && y < box.bottom)) continue;
        BYTE& cell = grid[static_cast<size_t>(static_cast<int>(y) - box.top) * w +
                          (static_cast<int>(x) - box.left)];
        const int q = obs.Quality(points.index[k]);
        // Quality is capped at 8 and raised by one so quality 0 still differs from an empty cell;
        // the highest mark on a pixel wins.
        const BYTE mark = static_cast<BYTE>((q > 8 ? 8 : q) + 1);
        if (mark > cell) cell = mark;
    }
    for (int row = 0; row < h; ++row) {
        const BYTE* line = &grid[static_cast<size_t>(row) * w];
        for (int col = 0; col < w;) {
            // Neighbouring pixels with the same mark are filled by one call, so a row costs one
            // fill per run rather than per pixel.
            const BYTE mark = line[col];
            int end = col + 1;
            while (end < w && line[end] == mark)
                ++end;
            if (mark)
                Fill(hdc, box.left + col, box.top + row, box.left + end, box.top + row + 1,
                     QualityColor(mark - 1));
            col = end;
        }
    }
}

// One offset against time: per pixel column the span of its values.
void DrawSeriesPlot(HDC hdc, const RECT& plot, const AccuracyOffsets& points,
                    const std::vector<float>& values, LPCWSTR title) {
    Text(hdc, plot.left, plot.top - SERIES_TITLE, plot.right, plot.top, title, ACCCOLOR_TEXT);
    Fill(hdc, plot.left - 1, plot.top, plot.left, plot.bottom, ACCCOLOR_FRAME);
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    if (w <= 0 || h <= 2 || values.empty()) return;
    float most = 0;
    for (float v : values)
        if (v == v && fabsf(v) > most) most = fabsf(v);
    int scale = 0;
    // Takes the smallest step at least as large as the largest magnitude, or the last step: a
    // largest value of 1.3 m gives 2 m.
    while (scale < ACC_SCALE_COUNT - 1 && AccuracyScaleMetres(scale) < most)
        ++scale;
    const double range = AccuracyScaleMetres(scale);
    const int mid = plot.top + h / 2;
    Fill(hdc, plot.left, mid, plot.right, mid + 1, ACCCOLOR_AXIS);
    WCHAR szText[32], szScale[24];
    FormatScale(scale, szScale, 24);
    wsprintfW(szText, TEXT("+%s"), szScale);
    Text(hdc, plot.left - SERIES_LEFT, plot.top, plot.left - 4, plot.top + 12, szText,
         ACCCOLOR_TEXT, DT_RIGHT);
    wsprintfW(szText, TEXT("-%s"), szScale);
    Text(hdc, plot.left - SERIES_LEFT, plot.bottom - 12, plot.left - 4, plot.bottom, szText,
         ACCCOLOR_TEXT, DT_RIGHT);
    const DWORD first = points.timeMs.front(), last = points.timeMs.back();
    // With all times equal the span becomes 1 ms, so every point lands in column 0 instead of
    // dividing by zero.
    const double span = last > first ? static_cast<double>(last - first) : 1.0;
    std::vector<int> low(w, h), high(w, -1);
    for (size_t k = 0; k < values.size(); ++k) {
        const float v = values[k];
        if (v != v) continue; // no height
        // A time past the last one's lies off the plot: the times, kept in
        // 32 bits, start again from 0 after 49.7 days of receiver time, which
        // a device stepping its clock half a day per line reaches in a
        // hundred lines.
        const double at = (points.timeMs[k] - first) / span * (w - 1);
        if (!(at <= w - 1)) continue;
        const int col = static_cast<int>(at);
        // +range maps to the top row and -range to the bottom, clamped between: with range 2 m and
        // h = 101, a value of 1 m lands on row (2 - 1) / 4 × 100 = 25.
        double y = (range - v) / (2 * range) * (h - 1);
        const int row = y < 0 ? 0 : (y > h - 1 ? h - 1 : static_cast<int>(y));
        // low starts at h and high at -1, so a column no value reached keeps low above high.
        if (row < low[col]) low[col] = row;
        if (row > high[col]) high[col] = row;
    }
    FillColumnSpans(hdc, plot, low.data(), high.data(), w, ACCCOLOR_SERIES);
}

} // namespace

// Steps of 1, 2 and 5 times a decade starting at 1 cm: index 7 is 1 m × 2 = 2 m, and index 17, the
// last, is 1000 m × 5 = 5 km.
double AccuracyScaleMetres(int index) {
    static const double steps[3] = {1, 2, 5};
    double decade = 0.01;
    for (int i = 0; i < index / 3; ++i)
        decade *= 10;
    return decade * steps[index % 3];
}

int AutoScaleIndex(const AccuracyFigures& f) {
    // Ten per cent over the larger of 2DRMS and CEP99: 2DRMS 1.5 m and CEP99 1.2 m need 1.65 m, so
    // index 7 (2 m) is chosen; anything above 5 km still gets the last index.
    const double need = 1.1 * (f.drms2 > f.cep99 ? f.drms2 : f.cep99);
    int i = 0;
    while (i < ACC_SCALE_COUNT - 1 && AccuracyScaleMetres(i) < need)
        ++i;
    return i;
}

void FormatScale(int index, LPWSTR out, int capacity) {
    const double m = AccuracyScaleMetres(index);
    WCHAR szText[24];
    // The added 0.5 rounds instead of truncating, so a product landing just under a whole number
    // still prints that number.
    if (m < 1)
        wsprintfW(szText, TEXT("%d cm"), static_cast<int>(m * 100 + 0.5));
    else if (m < 1000)
        wsprintfW(szText, TEXT("%d m"), static_cast<int>(m + 0.5));
    else
        wsprintfW(szText, TEXT("%d km"), static_cast<int>(m / 1000 + 0.5));
    CopyText(out, capacity, szText);
}

void FormatMetres(double value, LPWSTR out, int capacity) {
    FormatDecimal(value, 3, FALSE, out, capacity);
    AppendText(out, capacity, TEXT(" m"));
}

COLORREF QualityColor(int quality) {
    static const COLORREF colors[] = {
        0x808080, // 0: none (not drawn)
        0xC04020, // 1 GPS: blue
        0x909000, // 2 DGPS: teal
        0x008080, // 3 PPS: olive
        0x800000, // 4 RTK fixed: navy
        0xFF8080, // 5 RTK float: light blue
    };
    // Qualities outside 0 to 5 share one grey.
    return quality >= 0 && quality < 6 ? colors[quality] : 0x909090;
}

ScatterPlace ScatterPlaceIn(const RECT& rc) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The scatter is a square set by the shorter side less a margin on each side: a 400 by 300
    // area gives side 288 and radius 144.
    const int side = (w < h ? w : h) - 2 * MARGIN;
    ScatterPlace p;
    p.cx = rc.left + w / 2;
    p.cy = rc.top + h / 2;
    // At least 1, so the pixels-per-metre factor never becomes 0.
    p.radius = side > 2 ? side / 2 : 1;
    return p;
}

void PaintScatter(HDC hdc, const RECT& rc, const CAccuracyObserver& obs, const AccuracyFigures& f,
                  const AccuracyOffsets& points, double scaleMetres, LPCWSTR scaleText) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, ACCCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    const ScatterPlace p = ScatterPlaceIn(rc);
    // The box is 2 × radius + 1 pixels wide, leaving radius pixels on each side of the centre
    // pixel.
    const RECT box = {p.cx - p.radius, p.cy - p.radius, p.cx + p.radius + 1, p.cy + p.radius + 1};
    // Frame and axes through the reference.
    Fill(hdc, box.left, box.top, box.right, box.top + 1, ACCCOLOR_FRAME);
    Fill(hdc, box.left, box.bottom - 1, box.right, box.bottom, ACCCOLOR_FRAME);
    Fill(hdc, box.left, box.top, box.left + 1, box.bottom, ACCCOLOR_FRAME);
    Fill(hdc, box.right - 1, box.top, box.right, box.bottom, ACCCOLOR_FRAME);
    Fill(hdc, box.left + 1, p.cy, box.right - 1, p.cy + 1, ACCCOLOR_AXIS);
    Fill(hdc, p.cx, box.top + 1, p.cx + 1, box.bottom - 1, ACCCOLOR_AXIS);
    Text(hdc, p.cx + 4, box.top + 2, p.cx + 20, box.top + 16, TEXT("N"), ACCCOLOR_FRAME);
    Text(hdc, box.right - 14, p.cy - 14, box.right - 2, p.cy, TEXT("E"), ACCCOLOR_FRAME);
    // The scale is the distance from centre to edge, so radius pixels stand for scaleMetres.
    const double perMetre = p.radius / scaleMetres;
    const RECT inside = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    // Points and circles only when there are points; the legend then shows "-" for each figure.
    if (f.nPoints) DrawPoints(hdc, p, inside, obs, points, perMetre);
    if (f.nPoints) {
        Circle(hdc, p.cx, p.cy, f.cep50 * perMetre, ACCCOLOR_CEP50);
        Circle(hdc, p.cx, p.cy, f.cep95 * perMetre, ACCCOLOR_CEP95);
        Circle(hdc, p.cx, p.cy, f.drms2 * perMetre, ACCCOLOR_2DRMS);
    }
    // The reference cross.
    Fill(hdc, p.cx - 6, p.cy - 1, p.cx + 7, p.cy + 2, ACCCOLOR_REFERENCE);
    Fill(hdc, p.cx - 1, p.cy - 6, p.cx + 2, p.cy + 7, ACCCOLOR_REFERENCE);
    const int x = rc.left + MARGIN + 2, y = rc.top + MARGIN + 2;
    LegendRow(hdc, x, y, ACCCOLOR_CEP50, TEXT("CEP50"), f.cep50, f.nPoints > 0);
    LegendRow(hdc, x, y + LEGEND_ROW, ACCCOLOR_CEP95, TEXT("CEP95"), f.cep95, f.nPoints > 0);
    LegendRow(hdc, x, y + 2 * LEGEND_ROW, ACCCOLOR_2DRMS, TEXT("2DRMS"), f.drms2, f.nPoints > 0);
    WCHAR szText[64];
    wsprintfW(szText, TEXT("edge %s"), scaleText);
    Text(hdc, x, box.bottom - 2 - LEGEND_ROW, x + 200, box.bottom - 2, szText, ACCCOLOR_TEXT);
}

void PaintSeries(HDC hdc, const RECT& rc, const AccuracyOffsets& points) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, ACCCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    // Three equal bands above a strip for the time line: a 330-pixel area gives (330 - 16) / 3 =
    // 104 pixels each.
    const int height = (rc.bottom - rc.top - SERIES_AXIS) / 3;
    static const WCHAR* const titles[3] = {TEXT("East offset against time"),
                                           TEXT("North offset against time"),
                                           TEXT("Up offset against time")};
    const std::vector<float>* values[3] = {&points.e, &points.n, &points.u};
    for (int i = 0; i < 3; ++i) {
        RECT plot = {rc.left + SERIES_LEFT, rc.top + i * height + SERIES_TITLE + 2,
                     rc.right - MARGIN, rc.top + (i + 1) * height - 2};
        // A band too short for a plot is left blank.
        if (plot.bottom > plot.top) DrawSeriesPlot(hdc, plot, points, *values[i], titles[i]);
    }
    if (points.timeMs.empty()) return;
    WCHAR szText[64];
    // Unsigned subtraction, so a time counter that restarted gives a large number here, not a
    // negative one.
    const DWORD seconds = (points.timeMs.back() - points.timeMs.front()) / 1000;
    wsprintfW(szText, TEXT("%u s of receiver time, %u points"), seconds,
              static_cast<UINT>(points.timeMs.size()));
    Text(hdc, rc.left + SERIES_LEFT, rc.bottom - SERIES_AXIS, rc.right - MARGIN, rc.bottom, szText,
         ACCCOLOR_TEXT, DT_CENTER);
}
