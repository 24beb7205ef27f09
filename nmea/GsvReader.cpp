#include "nmea/GsvReader.h"

#include "nmea/SatelliteSystem.h"

// $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60
//        total, number, in view, blocks of number, elevation, azimuth, value,
//        and with NMEA 4.10 the signal id.
void ReadGsvSatellites(LPCWSTR line, const int* starts, int nFields, int talkerSystem,
                       GsvSentence* out) {
    out->count = 0;
    out->signalId = 0;
    if (nFields < 4) return;
    const int extra = nFields - 4;
    // Without a signal id field the values are the receiver's one signal
    // (id 0); a field that names no signal (empty, not a hex digit) gives -1.
    if (extra % 4 == 1) out->signalId = HexDigitValue(line[starts[nFields - 1]]);
    const int blocks = extra / 4;
    for (int j = 0; j < blocks && j < GSV_MAX_BLOCKS; ++j) {
        const int k = 4 + 4 * j;
        BOOL hasNumber = FALSE;
        const int n = LeadingFieldInt(line + starts[k], &hasNumber);
        GsvSatellite& sat = out->sats[out->count];
        if (!hasNumber || !ClassifySatellite(talkerSystem, n, &sat.system, &sat.number)) continue;
        BOOL hasElevation = FALSE, hasAzimuth = FALSE, hasValue = FALSE;
        const int e = LeadingFieldInt(line + starts[k + 1], &hasElevation);
        const int az = LeadingFieldInt(line + starts[k + 2], &hasAzimuth);
        const int v = LeadingFieldInt(line + starts[k + 3], &hasValue);
        sat.elevation = hasElevation ? e : -1;
        sat.azimuth = hasAzimuth ? az : -1;
        sat.value = hasValue ? (v > 99 ? 99 : v) : -1;
        ++out->count;
    }
}
