// Drawing of the Compare window's two areas: B - A east, north and up
// against receiver time (one span per pixel column, so what is drawn does not
// grow with the number of pairs), and the signal table (the mean difference
// per system and signal, then one row per satellite and signal with both
// values, their difference and its mean, rows seen by one side only marked).
#pragma once

#include <windows.h>

#include "nmea/ReceiverCompare.h"

// Colours (0x00BBGGRR).
constexpr COLORREF CMPCOLOR_BACK = 0xFFFFFF;
constexpr COLORREF CMPCOLOR_TEXT = 0x000000;
constexpr COLORREF CMPCOLOR_AXIS = 0xC0C0C0;
constexpr COLORREF CMPCOLOR_FRAME = 0x808080;
constexpr COLORREF CMPCOLOR_SERIES = 0x806000;
constexpr COLORREF CMPCOLOR_MEAN = 0x0080FF;     // orange
constexpr COLORREF CMPCOLOR_ONE_SIDE = 0x0000C0; // a row only one receiver lists

// The half-height of a plot: the 1-2-5 step from 1 cm up that holds `most`
// metres (at most 5 km).
double CompareScaleMetres(double most);

// Each paints the whole of `rc`.
void PaintDiffSeries(HDC hdc, const RECT& rc, const CReceiverCompare& compare,
                     const CompareFigures& f);
void PaintSignalTable(HDC hdc, const RECT& rc, const CReceiverCompare& compare);
