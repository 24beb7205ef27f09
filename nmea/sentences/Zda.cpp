#include "nmea/sentences/SentenceReaders.h"

// $GPZDA,081530.00,15,06,2023,00,00*hh
//        time      dd mm yyyy zone hours, minutes
void ReadZda(const CSentenceFields& f, NmeaZda* out) {
    out->timeMs = f.Time(1);
    const int day = f.Whole(2), month = f.Whole(3), year = f.Whole(4);
    out->date = {};
    if (day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1980 && year <= 9999)
        out->date = {TRUE, day, month, year};
    // The zone hours may be signed ("-05").
    const NmeaNumber zone = f.Number(5);
    out->zoneHours = zone.has && zone.decimals == 0 ? static_cast<int>(zone.units) : NMEA_NONE;
    out->zoneMinutes = f.Whole(6);
}
