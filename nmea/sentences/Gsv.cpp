#include "nmea/sentences/SentenceReaders.h"

// $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60
//        total number in-view, blocks of number elevation azimuth value,
//        and with NMEA 4.10 a signal id (one hex digit) after the last block.
void ReadGsv(const CSentenceFields& f, NmeaGsv* out) {
    out->total = f.Whole(1);
    out->number = f.Whole(2);
    out->inView = f.Whole(3);
    // Whole blocks follow field 3; a field left over after them is the
    // signal id.
    const int blocks = (f.Count() - 4) / 4;
    const int whole = blocks < NMEA_GSV_BLOCKS ? blocks : NMEA_GSV_BLOCKS;
    out->nSats = 0;
    for (int b = 0; b < whole; ++b) {
        const int at = 4 + 4 * b;
        const int number = f.Whole(at);
        if (number == NMEA_NONE) continue;
        NmeaGsvSatellite& s = out->sats[out->nSats++];
        s.number = number;
        s.elevation = f.Whole(at + 1);
        s.azimuth = f.Whole(at + 2);
        s.snr = f.Whole(at + 3);
    }
    out->signalId = NMEA_NONE;
    if (f.Count() > 4 && (f.Count() - 4) % 4 == 1) {
        const int id = HexDigitValue(*f.Field(f.Count() - 1));
        out->signalId = id >= 0 ? id : NMEA_GSV_NO_SIGNAL;
    }
}
