/*
 * Fills an NmeaGns from a GNS sentence, whose altitude and separation, unlike GGA's, have no unit
 * fields after them.
 */
#include "nmea/sentences/SentenceReaders.h"

// $GNGNS,081530.00,4807.0380,N,01131.5678,E,AAN,12,0.9,519.5,46.9,,,V*hh
//        time      position                 modes used hdop alt sep age station status
void ReadGns(const CSentenceFields& f, NmeaGns* out) {
    out->timeMs = f.Time(1);
    out->position = f.Position(2);
    // Keeps at most eight mode letters, one per system, plus the terminator.
    f.Text(6, out->modes, sizeof out->modes / sizeof out->modes[0]);
    out->satellites = f.Whole(7);
    out->hdop = f.Number(8);
    out->altitude = f.Number(9);
    out->separation = f.Number(10);
    out->ageOfCorrections = f.Number(11);
    out->station = f.Whole(12);
    out->navStatus = f.Char(13);
}
