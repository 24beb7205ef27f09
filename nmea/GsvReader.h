// The satellites one GSV sentence lists, read the one way every reader of
// GSV shares (the signal observer, the receiver comparison): blocks of
// number, elevation, azimuth and signal value after the group fields, the
// number classified by the talker's system (nmea/SatelliteSystem), and the
// NMEA 4.10 signal id when the sentence ends in one.
#pragma once

#include <windows.h>

#include "nmea/NmeaLine.h"

// The most blocks a sentence of SENTENCE_MAX_FIELDS fields holds.
constexpr int GSV_MAX_BLOCKS = (SENTENCE_MAX_FIELDS - 4) / 4;

struct GsvSatellite {
    int system, number;     // SignalSystem and the system's own number
    int elevation, azimuth; // degrees as sent, -1 when not sent
    int value;              // signal value 0-99 (larger ones as 99), -1 when not sent
};

struct GsvSentence {
    // The signal the values belong to: 0 without a signal id field (the
    // receiver's one signal), -1 when that field names no signal.
    int signalId;
    int count; // satellites read: blocks whose number names one
    GsvSatellite sats[GSV_MAX_BLOCKS];
};

// Reads the blocks of a GSV whose fields start at `starts` (field 0 the
// address); talkerSystem as TalkerSystem gives it.
void ReadGsvSatellites(LPCWSTR line, const int* starts, int nFields, int talkerSystem,
                       GsvSentence* out);
