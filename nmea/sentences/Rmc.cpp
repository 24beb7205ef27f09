#include "nmea/sentences/SentenceReaders.h"

// $GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60
//        time       st position                speed course date  var mode
// NMEA 4.10 adds the navigational status after the mode.
void ReadRmc(const CSentenceFields& f, NmeaRmc* out) {
    out->timeMs = f.Time(1);
    out->status = f.Char(2);
    out->position = f.Position(3);
    out->speedKnots = f.Number(7);
    out->course = f.Number(8);
    out->date = f.Date(9);
    out->variation = f.Number(10);
    if (out->variation.has && f.Char(11) == 'W') out->variation.units = -out->variation.units;
    out->mode = f.Char(12);
    out->navStatus = f.Char(13);
}
