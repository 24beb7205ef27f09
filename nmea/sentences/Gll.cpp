/*
 * Fills an NmeaGll from a GLL sentence; a mode field that shorter sentences leave out reads as 0.
 */
#include "nmea/sentences/SentenceReaders.h"

// $GPGLL,4807.0380,N,01131.5678,E,081530.000,A,A*hh
//        position                 time       st mode
void ReadGll(const CSentenceFields& f, NmeaGll* out) {
    out->position = f.Position(1);
    out->timeMs = f.Time(5);
    out->status = f.Char(6);
    out->mode = f.Char(7);
}
