// The sentence table: a received line is read once. Its layout and its type
// are found once, then the row of that type ({type, fewest fields, reader})
// hands its fields to the one reader of the type. A sentence whose checksum
// is wrong, or whose data is not printable, is not read; a sentence of a
// type no row names comes back as NMEA_UNKNOWN with its name, for the
// caller to count.
//
// A new sentence type is one row here, one reader file beside it and its
// struct in Sentences.h.
#pragma once

#include <windows.h>

#include "nmea/NmeaLine.h"
#include "nmea/sentences/Sentences.h"

// Reads a line of n characters (its line end included). Returns out->type.
NmeaType ReadNmeaSentence(LPCWSTR line, int n, NmeaSentence* out);

// A received line read once for every reader of it: its layout (over the
// text before its line end) and the sentence.
struct NmeaLineRead {
    SentenceLayout layout;
    NmeaSentence sentence;
};
void ReadNmeaLine(LPCWSTR line, int n, NmeaLineRead* out);
// The same for a line whose layout was already found (ReadSentenceLayout).
NmeaType ReadNmeaSentence(LPCWSTR line, const SentenceLayout& layout, NmeaSentence* out);

// The receiver's time of day a sentence carries (RMC, GGA, GNS, GLL, ZDA),
// in milliseconds; -1 for any other sentence or one without a time.
LONG NmeaSentenceTime(const NmeaSentence& s);

// The name of a type as its rows give it ("RMC", "PMTK705"); "" for
// NMEA_NOT_READ and NMEA_UNKNOWN.
LPCWSTR NmeaTypeName(NmeaType type);
