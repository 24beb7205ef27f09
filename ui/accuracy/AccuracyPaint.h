// Drawing of the Accuracy window's two areas from the figures and the points
// taken: the scatter of east/north offsets with the CEP50, CEP95 and 2DRMS
// circles and the reference cross, and the offsets against time. Both are
// decimated to pixels: the points are first reduced to one mark per pixel
// (scatter) or one span per pixel column (time), so what is drawn does not
// grow with the number of points.
#pragma once

#include <windows.h>

#include "nmea/AccuracyFigures.h"

// Fixed scales: the distance from the centre to the edge of the scatter,
// 1 cm to 5 km in 1-2-5 steps.
constexpr int ACC_SCALE_COUNT = 18;
double AccuracyScaleMetres(int index);
// The smallest step that holds the 2DRMS and CEP99 circles with a margin.
int AutoScaleIndex(const AccuracyFigures& f);
// "1 cm", "20 cm", "2 m", "5 km".
void FormatScale(int index, LPWSTR out, int capacity);

// "1.234 m".
void FormatMetres(double value, LPWSTR out, int capacity);

// Colours (0x00BBGGRR).
constexpr COLORREF ACCCOLOR_BACK = 0xFFFFFF;
constexpr COLORREF ACCCOLOR_TEXT = 0x000000;
constexpr COLORREF ACCCOLOR_AXIS = 0xC0C0C0;
constexpr COLORREF ACCCOLOR_FRAME = 0x808080;
constexpr COLORREF ACCCOLOR_CEP50 = 0x00A000;     // green
constexpr COLORREF ACCCOLOR_CEP95 = 0x0080FF;     // orange
constexpr COLORREF ACCCOLOR_2DRMS = 0xC000C0;     // purple
constexpr COLORREF ACCCOLOR_REFERENCE = 0x0000D0; // red
constexpr COLORREF ACCCOLOR_SERIES = 0x806000;
// A point's colour by its fix quality: 1 GPS blue, 2 DGPS teal, 3 PPS
// olive, 4 RTK fixed navy, 5 RTK float light blue, 6 and more grey.
COLORREF QualityColor(int quality);

// Where the scatter lies in `rc`: its centre (the reference) and the pixels
// from the centre to its edge, which stand for the scale.
struct ScatterPlace {
    int cx, cy, radius;
};
ScatterPlace ScatterPlaceIn(const RECT& rc);

// Each paints the whole of `rc`.
void PaintScatter(HDC hdc, const RECT& rc, const CAccuracyObserver& obs, const AccuracyFigures& f,
                  const AccuracyOffsets& points, double scaleMetres, LPCWSTR scaleText);
void PaintSeries(HDC hdc, const RECT& rc, const AccuracyOffsets& points);
