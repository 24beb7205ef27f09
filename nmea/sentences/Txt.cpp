#include "nmea/sentences/SentenceReaders.h"

// $GPTXT,01,01,02,ANTENNA OPEN*hh
//        total number kind text
void ReadTxt(const CSentenceFields& f, NmeaTxt* out) {
    out->total = f.Whole(1);
    out->number = f.Whole(2);
    out->kind = f.Whole(3);
    f.Text(4, out->text, NMEA_TEXT_CHARS);
}
