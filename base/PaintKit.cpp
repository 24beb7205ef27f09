/*
 * Small GDI drawing helpers; each brush is created and deleted within the call, so callers keep no
 * GDI objects.
 */
#include "base/PaintKit.h"

void Fill(HDC hdc, int left, int top, int right, int bottom, COLORREF color) {
    RECT r = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

// For (0,0,10,5) it fills rows 0 and 4 and columns 0 and 9.
void Frame(HDC hdc, int left, int top, int right, int bottom, COLORREF color) {
    Fill(hdc, left, top, right, top + 1, color);
    Fill(hdc, left, bottom - 1, right, bottom, color);
    Fill(hdc, left, top, left + 1, bottom, color);
    Fill(hdc, right - 1, top, right, bottom, color);
}

void FillColumnSpans(HDC hdc, const RECT& plot, const int* low, const int* high, int columns,
                     COLORREF color) {
    // One brush serves every column.
    HBRUSH brush = CreateSolidBrush(color);
    for (int col = 0; col < columns; ++col) {
        if (high[col] < 0) continue;
        // Rows are inclusive through the +1: low 3 and high 3 fill one pixel.
        RECT r = {plot.left + col, plot.top + low[col], plot.left + col + 1,
                  plot.top + high[col] + 1};
        FillRect(hdc, &r, brush);
    }
    DeleteObject(brush);
}

void Text(HDC hdc, int left, int top, int right, int bottom, LPCWSTR text, COLORREF color,
          UINT format) {
    RECT r = {left, top, right, bottom};
    SetTextColor(hdc, color);
    // -1 means NUL-terminated text; the text colour stays set on hdc afterwards.
    DrawTextW(hdc, text, -1, &r, LINE_FORMAT | format);
}
