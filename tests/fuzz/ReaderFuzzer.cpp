// libFuzzer target for the sentence table and the receiver session, without
// a window or a console: the bytes are cut into lines as the link's reader
// cuts them; each line is read by the table and its reader, taken and
// decoded by a receiver session into its fix record, given to the signal
// observer, and its time taken as the replay pacing and the comparison take
// it. Free of the window system, it runs many times as many inputs a second
// as the whole-window target. (The accuracy observer's point store, whose
// first point takes a block of several megabytes, is left to the
// whole-window target: here it would cost more than all the rest.)

#include "nmea/FieldStore.h"
#include "nmea/LineAssembler.h"
#include "nmea/ReceiverSession.h"
#include "nmea/SignalObserver.h"

#include <cstddef>
#include <cstdint>

// Where each input's latest time goes, so that no read is optimised away.
volatile LONG g_latest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts from a link just opened, its first line already
    // stamped (so that it is decoded), with empty field tables and
    // observer, so that a crash reproduces from its input alone.
    static CReceiverSession session;
    session.Restart(TRUE);
    session.m_dwStartTick = 1;
    g_FieldStore = FieldStore{};
    g_SignalObserver.Reset(4800);

    CLineAssembler assembler;
    LONG latest = -1;
    DWORD tick = 1;
    assembler.Feed(data, size, [&](const WCHAR* line, int length) {
        SessionLine taken;
        // Every other input plays as a paced replay, so that the log's own
        // time measures the time to first fix.
        const ReplayPlace place{0, TRUE};
        session.Take(line, length, size % 2 ? &place : nullptr, &taken);
        tick += 100;
        g_SignalObserver.Observe(line, length, taken.read, tick);
        session.Decode(taken, tick);
        const LONG t = NmeaSentenceTime(taken.read.sentence);
        if (t > latest) latest = t;
    });
    g_latest = latest;
    return 0;
}
