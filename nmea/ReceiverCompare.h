// Two receivers side by side: their epochs paired by receiver UTC time, the
// difference of their positions (B - A, east/north/up at A's position) and
// of their signal values per satellite and signal, and each one's fix
// availability and time to first fix.
//
// Per side, an epoch is the run of lines that share one receiver time (the
// time field of RMC, GGA, GNS, GLL, ZDA, running across midnight); a line
// without a time belongs to the epoch of the last timed line. An epoch
// closes when a line with another time arrives, or at Finish. Positions come
// from each side's own accuracy observer (GGA quality >= 1, RMC status A
// when no GGA came; height altitude plus separation); signal values from
// whole GSV sentences.
//
// Two closed epochs pair when their times are equal to the millisecond, so a
// 10 Hz and a 1 Hz receiver pair on whole seconds. An epoch counts unpaired
// once the other side has closed a later one, or at Finish. The epochs
// waiting for a partner are bounded (CMP_PENDING_EPOCHS): a silent side does
// not make the other's grow without end, and what is dropped counts
// unpaired. The order the two streams arrive in does not matter.
#pragma once

#include <windows.h>

#include <vector>

#include "nmea/AccuracyObserver.h"
#include "nmea/SatelliteSystem.h"
#include "nmea/SignalObserver.h"

enum CompareSide { CMP_A = 0, CMP_B = 1 };

// Closed epochs a side keeps while the other side has not reached their time.
constexpr int CMP_PENDING_EPOCHS = 600;

// One pair's difference B - A, metres, east/north/up at A's position; u is NaN
// when either side has no height. timeMs: receiver UTC, ms since the first pair.
struct ComparePairDiff {
    DWORD timeMs;
    float e, n, u;
};

struct CompareSignalRow {   // one (system, number, signal id) seen by either side
    int system, number, id; // SignalSystem, own number, NMEA 4.10 signal id (0 none)
    int a, b;               // latest value seen on each side, -1 when that side never listed it
    int nPairs;             // paired epochs in which both had a value
    double meanDiff;        // mean of (b - a) over those, dB; 0 when nPairs == 0
};

struct CompareFigures {
    DWORD pairs, unpairedA, unpairedB;
    int nDiff;                // pairs with a position on both sides
    double mean[3], sigma[3]; // of B - A (e, n, u); u needs heights
    BOOL bHeights;            // nHeights > 0
    int nHeights;             // pairs with a height on both sides
    double cep50, cep95;      // percentiles of the horizontal length of B - A
    // Per side: epochs, epochs with a fix, time to first fix in ms of receiver
    // time from the side's first epoch (-1 none yet).
    DWORD epochs[2], fixEpochs[2];
    LONG ttffMs[2];
};

class CReceiverCompare {
  public:
    CReceiverCompare();
    CReceiverCompare(const CReceiverCompare&) = delete;
    CReceiverCompare& operator=(const CReceiverCompare&) = delete;

    // Forgets everything.
    void Reset();
    // One received line of `length` characters (its line end included).
    void Observe(CompareSide side, LPCWSTR line, int length);
    // Both streams ended (a log's end): closes the open epochs and pairs them.
    void Finish();

    void Compute(CompareFigures* f) const;
    // The differences of the pairs with a position on both sides, in order.
    int DiffCount() const;
    const ComparePairDiff& Diff(int i) const;
    // Every (system, number, signal id) either side listed, sorted by system,
    // number and id.
    int SignalRowCount() const;
    const CompareSignalRow& SignalRow(int i) const;
    // The mean (b - a) per system and signal id over every satellite, with
    // its count of pairs; false when no pair had a value on both sides.
    BOOL SignalMeanDiff(int system, int id, double* pMean, int* pCount) const;
    // Each side's points, for the figures about a shared reference.
    const CAccuracyObserver& Accuracy(CompareSide side) const;
    // Changes with every change, for viewers.
    DWORD Revision() const { return m_dwRevision; }

  private:
    DWORD m_dwRevision = 0;
};
