// An RMC line applied to the fix record: status, date and time, course,
// speed and position.
#pragma once

#include <windows.h>

#include "nmea/FixRecord.h"

struct RmcOutcome {
    BOOL bFix;          // status A: the main window shows the time to first fix
    BOOL bSpeedWarning; // more than 100 km/h: the line shows green
};

// Splits the line into the RMC table, reads it (ParseRmc) and applies it to
// the fix text; `lastFix` receives the RMC's date and time as local time.
RmcOutcome DecodeRmcInto(LPCWSTR line, FixText& text, SYSTEMTIME& lastFix);
