#include "nmea/sentences/SentenceReaders.h"

// $GPGST,081530.00,1.5,2.1,1.2,45.0,1.8,1.4,3.2*hh
//        time      rms major minor orientation, sigma lat lon alt (metres)
void ReadGst(const CSentenceFields& f, NmeaGst* out) {
    out->timeMs = f.Time(1);
    out->rms = f.Number(2);
    out->major = f.Number(3);
    out->minor = f.Number(4);
    out->orientation = f.Number(5);
    out->sigmaLatitude = f.Number(6);
    out->sigmaLongitude = f.Number(7);
    out->sigmaAltitude = f.Number(8);
}
