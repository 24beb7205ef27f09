// libFuzzer target for the sentence table, without a window or a console:
// the bytes are cut into lines as the link's reader cuts them, and each line
// is read by the table and its reader, and its time taken as the replay
// pacing and the comparison take it. Free of the window system and of the
// observers' tables (which the whole-window target reaches), it runs many
// times as many inputs a second.

#include "nmea/LineAssembler.h"
#include "nmea/sentences/SentenceTable.h"

#include <cstddef>
#include <cstdint>

// Where each input's latest time goes, so that no read is optimised away.
volatile LONG g_latest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLineAssembler assembler;
    LONG latest = -1;
    assembler.Feed(data, size, [&latest](const WCHAR* line, int length) {
        NmeaLineRead read;
        ReadNmeaLine(line, length, &read);
        const LONG t = NmeaSentenceTime(read.sentence);
        if (t > latest) latest = t;
    });
    g_latest = latest;
    return 0;
}
