// The satellites one GSV lists, classified the one way every reader of GSV
// shares (the signal observer, the receiver comparison): each block's
// number by the talker's system (nmea/SatelliteSystem), blocks whose number
// names no satellite left out, and the NMEA 4.10 signal id the values
// belong to.
#pragma once

#include <windows.h>

#include "nmea/sentences/Sentences.h"

struct GsvSatellite {
    int system, number;     // SignalSystem and the system's own number
    int elevation, azimuth; // degrees as sent, -1 when not sent
    int value;              // signal value 0-99 (larger ones as 99), -1 when not sent
};

struct GsvSentence {
    // The signal the values belong to: 0 without a signal id field (the
    // receiver's one signal), -1 when that field names no signal.
    int signalId;
    int count; // satellites: blocks whose number names one
    GsvSatellite sats[NMEA_GSV_BLOCKS];
};

// Classifies the blocks of a read GSV; talkerSystem as TalkerSystem gives it.
void ClassifyGsvSatellites(const NmeaGsv& gsv, int talkerSystem, GsvSentence* out);
