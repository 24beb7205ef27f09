// Measures, in the display panel's font, the longest text each of its places
// can show (GetTextExtentPoint32W on a memory context, as the panel paints)
// and prints one line per place; exit status 1 when a text does not fit its
// place. Built for Windows and run under Wine by the Wine test.
#include <windows.h>

#include <cstdio>

#include "ui/display/PanelText.h"

namespace {

SIZE Extent(HDC dc, LPCWSTR text) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    return size;
}

// The text with every '#' replaced by the font's widest digit.
void WithWidest(LPCWSTR pattern, WCHAR widest, LPWSTR out, int capacity) {
    int i = 0;
    for (; pattern[i] && i < capacity - 1; i++)
        out[i] = pattern[i] == '#' ? widest : pattern[i];
    out[i] = 0;
}

} // namespace

int wmain() {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, PanelTextFont());
    WCHAR widest[2] = {'0', 0};
    for (WCHAR d = '0'; d <= '9'; d++) {
        const WCHAR one[2] = {d, 0};
        if (Extent(dc, one).cx > Extent(dc, widest).cx) widest[0] = d;
    }
    // The longest texts of each place: dates, times and positions as the
    // panel formats them (positions with all the fraction digits it keeps);
    // course and DOP as received (it keeps at most 9 characters of them);
    // speeds up to 999 km/h.
    struct Longest {
        int place;
        LPCWSTR pattern;
    };
    const Longest longest[] = {
        {0, L"####/##/##"},      {1, L"##:##:##"}, {2, L"######.##"},
        {3, L"### Km/hr"},       {4, L"No Fix"},   {5, L"######.##"},
        {6, L"######.##"},       {7, L"N"},        {7, L"S"},
        {8, L"##`##.#######'"},  {9, L"E"},        {9, L"W"},
        {10, L"###`##.######'"},
    };
    int failed = 0;
    for (const Longest& l : longest) {
        WCHAR text[32];
        WithWidest(l.pattern, widest[0], text, 32);
        const SIZE size = Extent(dc, text);
        const TextPlace& p = kFixPlaces[l.place];
        const int width = p.right - p.left, height = p.bottom - p.top;
        const bool fits = size.cx <= width && size.cy <= height;
        failed += !fits;
        char narrow[32];
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
        std::printf("%-2d %-14s %3ld x %2ld in %3d x %2d %s\n", l.place, narrow, size.cx, size.cy,
                    width, height, fits ? "fits" : "DOES NOT FIT");
    }
    DeleteDC(dc);
    return failed ? 1 : 0;
}
