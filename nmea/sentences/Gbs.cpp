#include "nmea/sentences/SentenceReaders.h"

// $GPGBS,081530.00,3.1,2.4,5.6,03,0.05,-21.4,3.8,1,0*hh
//        time      expected errors lat lon alt, satellite, probability,
//        bias, its deviation; NMEA 4.10 system and signal ids
void ReadGbs(const CSentenceFields& f, NmeaGbs* out) {
    out->timeMs = f.Time(1);
    out->errorLatitude = f.Number(2);
    out->errorLongitude = f.Number(3);
    out->errorAltitude = f.Number(4);
    out->satellite = f.Whole(5);
    out->probability = f.Number(6);
    out->bias = f.Number(7);
    out->deviation = f.Number(8);
    out->systemId = f.Whole(9);
    out->signalId = HexDigitValue(f.Char(10));
    if (out->signalId < 0) out->signalId = NMEA_NONE;
}
