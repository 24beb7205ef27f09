#include "nmea/sentences/SentenceReaders.h"

// $GPTHS,274.07,A*hh
//        true heading, mode (A autonomous, E estimated, M manual, S simulator, V invalid)
void ReadThs(const CSentenceFields& f, NmeaThs* out) {
    out->heading = f.Number(1);
    out->mode = f.Char(2);
}
