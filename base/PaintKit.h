// Drawing steps shared by the painted areas of the windows beside the main
// one: a filled box, a one-pixel frame and a line of text in a colour.
#pragma once

#include <windows.h>

// How a line of text sits in its box: one line, centred vertically, drawn
// past the box's right edge rather than cut.
constexpr UINT LINE_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;

// Fills the rectangle with a solid colour.
void Fill(HDC hdc, int left, int top, int right, int bottom, COLORREF color);
// A one-pixel frame inside the rectangle.
void Frame(HDC hdc, int left, int top, int right, int bottom, COLORREF color);
// A plot of many values reduced to pixel columns: in column c (from
// plot.left) the span of rows low[c] to high[c] (from plot.top), none where
// high[c] < 0.
void FillColumnSpans(HDC hdc, const RECT& plot, const int* low, const int* high, int columns,
                     COLORREF color);
// One line of `text` in `color` in the box, LINE_FORMAT with `format` added.
void Text(HDC hdc, int left, int top, int right, int bottom, LPCWSTR text, COLORREF color,
          UINT format = 0);
