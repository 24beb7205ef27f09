#include "nmea/sentences/SentenceReaders.h"

// $GPGGA,081530.000,4807.0380,N,01131.5678,E,1,08,1.3,519.5,M,46.9,M,,*54
//        time       position                 q used hdop alt  sep  age station
void ReadGga(const CSentenceFields& f, NmeaGga* out) {
    out->timeMs = f.Time(1);
    out->position = f.Position(2);
    out->quality = f.Whole(6);
    out->satellites = f.Whole(7);
    out->hdop = f.Number(8);
    out->altitude = f.Number(9);
    out->separation = f.Number(11);
    out->ageOfCorrections = f.Number(13);
    out->station = f.Whole(14);
}
