// The RMC, GSA and GSV sentences as plain values: each parser reads the
// fields of one split sentence and gives what it says, touching nothing else.
// The decoders of the main window (DecodeRmc, DecodeGsa, DecodeGsv) then
// apply these values to the fix text, the satellite table and the console.
//
// A text that a sentence gives as received is a pointer into the split table
// (or to a constant): it stays valid until that table is split again, which
// lets a decoder apply it without copying it twice.
#pragma once

#include <windows.h>

#include "nmea/FieldStore.h"

// ---------------------------------------------------------------- RMC

struct RmcSentence {
    BOOL bFix;                      // status A
    BOOL bHasTime;                  // date and time both read: stUtc holds them
    SYSTEMTIME stUtc;               // as received (UTC), day of week 1, no milliseconds
    LPCWSTR szCourse;               // the course field as received, or "0"
    int nKmh;                       // whole knots x 1.852, truncated; 0 for an empty field
    BOOL bHasPosition;              // the four position fields present: the texts below
    LPCWSTR szNS;                   // as received; "" without a position
    WCHAR szLatitude[FIELD_CHARS];  // "dd`mm.ffff'", the fraction as received
    LPCWSTR szEW;                   // as received; "" without a position
    WCHAR szLongitude[FIELD_CHARS]; // "ddd`mm.ffff'", likewise
};

RmcSentence ParseRmc(const SplitSentence<RMC_FIELDS>& rmc);

// ---------------------------------------------------------------- GSA

enum FixMode { FIX_NONE, FIX_2D, FIX_3D };

constexpr int GSA_PLACES = 12; // PRN places of a GSA (fields 3 to 14)

struct GsaSentence {
    FixMode mode;
    int nUsed;              // places that name a satellite with a slot
    int anUsed[GSA_PLACES]; // their SatTable slots, in field order
    LPCWSTR szPdop;         // as received
    LPCWSTR szHdop;
};

GsaSentence ParseGsa(const SplitSentence<GSA_FIELDS>& gsa);

// ---------------------------------------------------------------- GSV

// Blocks a GSV table can hold: fields 4 to 19 (field 20 is the last one, the
// checksum digits at the latest).
constexpr int GSV_BLOCKS = 4;

struct GsvSatellite {
    int nSlot;
    BOOL bHasSnr; // the signal field is not empty
    LONG nSnr;    // as read; 0 when empty or without digits
    BOOL bPlaced; // elevation and azimuth read
    LONG nX;      // sky plot position, or SKY_NO_POSITION when not placed
    LONG nY;
};

struct GsvSentence {
    BOOL bFirst;     // message 1 of its group
    BOOL bLast;      // the last message of its group
    BOOL bPerSignal; // carries a signal id: the group is one of one per signal
    int nSats;       // satellite blocks with a slot, in field order
    GsvSatellite aSats[GSV_BLOCKS];
};

GsvSentence ParseGsv(const SplitSentence<GSV_FIELDS>& gsv);

// Whole-value comparisons (texts up to their terminators).
bool operator==(const RmcSentence& a, const RmcSentence& b);
bool operator==(const GsaSentence& a, const GsaSentence& b);
bool operator==(const GsvSatellite& a, const GsvSatellite& b);
bool operator==(const GsvSentence& a, const GsvSentence& b);
