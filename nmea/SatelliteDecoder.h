// GSA and GSV lines applied to the fix record: used marks, fix status, DOP
// texts, and the satellites in view with their signals and sky places.
#pragma once

#include <windows.h>

#include "nmea/FixRecord.h"
#include "nmea/SentenceParsers.h"

// Splits the line into the GSA table, reads it (ParseGsa) and applies it to
// the used marks, the fix status and the DOP texts. Returns the fix mode.
FixMode DecodeGsaInto(LPCWSTR line, FixText& text, SatTable& sats);

// Splits the line into the GSV table, reads it (ParseGsv) and applies it to
// the in-view marks, signals and sky places, and the repaint flag.
void DecodeGsvInto(LPCWSTR line, SatTable& sats);
