#include "nmea/sentences/SentenceReaders.h"

// $PMTK705,AXN_5.1.7_3333_19021317,0003,Model,*hh
//          the core version, then the firmware's own fields
void ReadCoreVersion(const CSentenceFields& f, NmeaCoreVersion* out) {
    f.Text(1, out->text, NMEA_TEXT_CHARS);
}
