// What Save... in the Accuracy window writes: the points taken as CSV, and a
// picture as PNG (uncompressed deflate blocks: any reader takes them and no
// library is needed).
#pragma once

#include <windows.h>

#include "nmea/AccuracyFigures.h"

// "time,lat,lon,h,quality,satellites,hdop,e,n,u" and one row per point taken
// (time of day hh:mm:ss.sss; empty cells for what the receiver did not send).
BOOL WriteAccuracyCsv(HANDLE file, const CAccuracyObserver& obs, const AccuracyOffsets& points);

// The pixels of `width` x `height` read from `hdc` (a memory DC holding the
// picture) as an RGB PNG.
BOOL WritePng(HANDLE file, HDC hdc, int width, int height);
