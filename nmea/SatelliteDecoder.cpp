#include "nmea/SatelliteDecoder.h"

#include "nmea/FieldStore.h"
#include "nmea/NmeaText.h"
#include "nmea/SentenceParsers.h"

FixMode DecodeGsaInto(LPCWSTR line, FixText& text, SatTable& sats) {
    FieldStore& fs = g_FieldStore;

    // The first GSA after an RMC or GSV starts a fresh list of used
    // satellites; GSA sentences right after it add to the list.
    fs.bInViewCleared = FALSE;
    if (!fs.bUsedCleared) {
        fs.bUsedCleared = TRUE;
        for (SatSlot& slot : sats)
            slot.bUsed = 0;
    }

    const GsaSentence gsa = ParseGsa(SplitSentenceInto(line, fs.GsaFields, SPLIT_COUNTED));
    switch (gsa.mode) {
    case FIX_2D: CopyText(text.szStatus, TEXT("2D")); break;
    case FIX_3D: CopyText(text.szStatus, TEXT("3D")); break;
    case FIX_NONE: CopyText(text.szStatus, TEXT("No Fix")); break;
    }
    for (int i = 0; i < gsa.nUsed; i++)
        sats[gsa.anUsed[i]].bUsed = 1;

    // Cut to the texts' capacity.
    CopyText(text.szHdop, gsa.szHdop);
    CopyText(text.szPdop, gsa.szPdop);
    return gsa.mode;
}

// One satellite of a GSV into its slot. Receivers with a signal id repeat the
// group once per signal (L1, L2, E5...), and a satellite tracked on one
// signal often has no value or place on another: then an empty value or a
// missing place must not wipe what another signal's group of this cycle
// already reported for the satellite.
static void ApplyGsvSatellite(SatSlot& slot, const GsvSatellite& sat, BOOL perSignal) {
    const bool keepEarlier = perSignal && slot.bInView;
    slot.bInView = 1;
    if (sat.bHasSnr || !keepEarlier) slot.nSnr = sat.nSnr;
    if (sat.bPlaced || !keepEarlier) {
        slot.nX = sat.nX;
        slot.nY = sat.nY;
    }
}

void DecodeGsvInto(LPCWSTR line, SatTable& sats) {
    FieldStore& fs = g_FieldStore;

    fs.bUsedCleared = FALSE;

    const GsvSentence gsv = ParseGsv(SplitSentenceInto(line, fs.GsvFields, SPLIT_GSV));
    // The first message 1 after an RMC or GSA clears the in-view marks; a
    // further group (another talker) right after it adds to them.
    if (gsv.bFirst && !fs.bInViewCleared) {
        fs.bInViewCleared = TRUE;
        for (SatSlot& slot : sats)
            slot.bInView = 0;
    }
    // The last message of a group completes it.
    if (gsv.bLast) fs.bRepaintPending = TRUE;

    for (int i = 0; i < gsv.nSats; i++)
        ApplyGsvSatellite(sats[gsv.aSats[i].nSlot], gsv.aSats[i], gsv.bPerSignal);
}
