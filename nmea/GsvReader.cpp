/*
 * Packs the classified satellites of one decoded GSV at the front of out->sats, in received order.
 */
#include "nmea/GsvReader.h"

#include "nmea/SatelliteSystem.h"

void ClassifyGsvSatellites(const NmeaGsv& gsv, int talkerSystem, GsvSentence* out) {
    out->signalId = gsv.signalId == NMEA_NONE ? 0 : gsv.signalId < 0 ? -1 : gsv.signalId;
    out->count = 0;
    for (int j = 0; j < gsv.nSats; ++j) {
        const NmeaGsvSatellite& block = gsv.sats[j];
        // Filled in place at the next free slot; a rejected block leaves it to be overwritten by
        // the next one.
        GsvSatellite& sat = out->sats[out->count];
        if (!ClassifySatellite(talkerSystem, block.number, &sat.system, &sat.number)) continue;
        sat.elevation = block.elevation;
        sat.azimuth = block.azimuth;
        sat.value = block.snr > 99 ? 99 : block.snr;
        ++out->count;
    }
}
