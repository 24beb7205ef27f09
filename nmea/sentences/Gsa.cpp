#include "nmea/sentences/SentenceReaders.h"

// $GNGSA,A,3,05,10,13,,,,,,,,,,1.5,0.8,1.2,1*0F
//        sel mode twelve places of used numbers, PDOP HDOP VDOP, system id
void ReadGsa(const CSentenceFields& f, NmeaGsa* out) {
    out->selection = f.Char(1);
    out->fixMode = f.Whole(2);
    out->nUsed = 0;
    for (int i = 3; i < 3 + NMEA_GSA_PLACES; ++i) {
        const int n = f.Whole(i);
        if (n != NMEA_NONE) out->used[out->nUsed++] = n;
    }
    out->pdop = f.Number(15);
    out->hdop = f.Number(16);
    out->vdop = f.Number(17);
    out->systemId = f.Whole(18);
}
