// Where the display panel writes its texts, and the font it writes them in.
#pragma once

#include <windows.h>

struct TextPlace {
    int left, top, right, bottom;
};

// Labels, then the fix strings, in drawing order.
inline constexpr TextPlace kLabelPlaces[] = {
    {165, 5, 200, 25},    {165, 25, 200, 45},  {165, 45, 240, 65},
    {165, 65, 210, 85},   {165, 85, 210, 105}, {165, 105, 210, 125},
    {165, 125, 210, 145}, {5, 157, 35, 170},   {150, 157, 200, 170},
};
// Date, time, direction, speed, status, HDOP, PDOP, N/S, latitude, E/W,
// longitude. The latitude reaches to the "Lon:" label, so that one with all
// seven fraction digits it keeps is shown whole.
inline constexpr TextPlace kFixPlaces[] = {
    {225, 5, 300, 25},   {240, 25, 300, 45},   {240, 45, 300, 65},   {240, 65, 300, 85},
    {240, 85, 300, 105}, {240, 105, 300, 125}, {240, 125, 300, 145}, {40, 157, 55, 170},
    {60, 157, 150, 170}, {185, 157, 215, 170}, {205, 157, 305, 170},
};

// The font of the panel's texts: the stock dialog font (8 points, about six
// pixels a digit on Windows), in which the longest text of every place fits
// it. A stock object: never deleted.
inline HFONT PanelTextFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}
