#include "nmea/sentences/SentenceReaders.h"

// $GPVTG,123.4,T,120.1,M,054.9,N,101.7,K,A*hh
//        course true, magnetic, speed knots, km/h, mode
void ReadVtg(const CSentenceFields& f, NmeaVtg* out) {
    out->courseTrue = f.Number(1);
    out->courseMagnetic = f.Number(3);
    out->speedKnots = f.Number(5);
    out->speedKmh = f.Number(7);
    out->mode = f.Char(9);
}
