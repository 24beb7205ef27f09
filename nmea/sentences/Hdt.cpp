#include "nmea/sentences/SentenceReaders.h"

// $GPHDT,274.07,T*03
//        heading, degrees true
void ReadHdt(const CSentenceFields& f, NmeaHdt* out) {
    out->heading = f.Number(1);
}
