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
#include "nmea/FineHistogram.h"
#include "nmea/ReceiverClock.h"
#include "nmea/SatelliteSystem.h"
#include "nmea/SignalObserver.h"

enum CompareSide { CMP_A = 0, CMP_B = 1 };

// Closed epochs a side keeps while the other side has not reached their time.
constexpr int CMP_PENDING_EPOCHS = 600;
// The horizontal lengths of the pairs' differences kept one by one for CEP50
// and CEP95 (8 bytes each; a day of pairs at 10 Hz and more). Beyond, the
// figures take every pair through running sums and a millimetre histogram
// of the length (CEP50 and CEP95 within 0.5 mm).
constexpr int CMP_DIFFS_EXACT = 1048576;
// The differences kept for the plot (16 bytes each): past this many they
// are thinned to one in 2, 4, 8 ... so that they stay between half and all
// of this many.
constexpr int CMP_DIFFS_DRAWN = 65536;

// One pair's difference B - A, metres, east/north/up at A's position; u is NaN
// when either side has no height. timeMs: receiver UTC, ms since the first pair.
struct ComparePairDiff {
    DWORD timeMs;
    float e, n, u;
};

struct CompareSignalRow {   // one (system, number, signal id) seen by either side
    int system, number, id; // SignalSystem, own number, NMEA 4.10 signal id (0 none)
    int a, b;               // each side's latest value; -1 when its latest listing had none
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
    // At most this many closed epochs wait per side for the other side
    // (CMP_PENDING_EPOCHS unless set; at least 1). A tool that feeds one
    // whole log before the other sets it to the logs' length.
    void SetPendingLimit(int epochs);
    // One received line of `length` characters (its line end included).
    void Observe(CompareSide side, LPCWSTR line, int length);
    // The same for a line already read by the sentence table.
    void Observe(CompareSide side, const NmeaSentence& read);
    // Both streams ended (a log's end): closes the open epochs and pairs them;
    // what stays without a partner counts unpaired.
    void Finish();

    void Compute(CompareFigures* f) const;
    // The differences kept for the plot, in order: every pair with a position
    // on both sides, or one in DiffStride() of them in a long run.
    int DiffCount() const { return static_cast<int>(m_Diffs.size()); }
    int DiffStride() const { return m_nDiffStride; }
    // Sets how many differences are kept for the plot (CMP_DIFFS_DRAWN unless
    // set, at least 2, even) and how many lengths one by one (CMP_DIFFS_EXACT),
    // before the first pair.
    void SetDiffLimits(int drawn, int exact) {
        m_nDiffLimit = drawn > 2 ? drawn & ~1 : 2;
        m_nLengthLimit = exact > 1 ? exact : 1;
    }
    const ComparePairDiff& Diff(int i) const { return m_Diffs[i]; }
    // Every (system, number, signal id) either side listed with a signal,
    // sorted by system, number and id.
    int SignalRowCount() const { return static_cast<int>(m_Rows.size()); }
    const CompareSignalRow& SignalRow(int i) const { return m_Rows[i]; }
    // The mean (b - a) per system and signal id over every satellite, with
    // its count of values paired; false when no pair had a value on both sides.
    BOOL SignalMeanDiff(int system, int id, double* pMean, int* pCount) const;
    // Each side's points, for the figures about a shared reference.
    const CAccuracyObserver& Accuracy(CompareSide side) const { return m_Side[side].accuracy; }
    // Closed epochs waiting for a partner (for the bound's test and viewers).
    int Pending(CompareSide side) const { return m_Side[side].PendingCount(); }
    // Changes with every change, for viewers.
    DWORD Revision() const { return m_dwRevision; }

  private:
    // One signal value of an epoch: key (system, number, id) packed so that
    // its order is that of the rows; value -1 when listed without one.
    struct EpochSignal {
        DWORD key;
        int value;
    };
    struct Epoch {
        LONGLONG time; // ms on the axis both sides share
        BOOL bFix, bHeight;
        double lat, lon, height;
        LONGLONG firstSignal; // the epoch's signals in its side's pool
        int nSignals;
    };
    struct Side {
        CAccuracyObserver accuracy;
        CReceiverClock clock;
        LONGLONG shift = 0; // added to the clock's count: the days that align both sides
        BOOL bOpen = FALSE;
        LONG openTimeOfDay = -1;
        Epoch open = {};
        BOOL bClosedAny = FALSE;
        LONGLONG lastClosed = 0;
        // Closed epochs waiting, oldest at pendingHead; their signals in
        // `signalPool` from signalBase on (earlier ones were erased).
        std::vector<Epoch> pending;
        size_t pendingHead = 0;
        std::vector<EpochSignal> signalPool;
        LONGLONG signalBase = 0;
        DWORD epochs = 0, fixEpochs = 0, unpaired = 0;
        BOOL bFirstEpoch = FALSE;
        LONGLONG firstEpoch = 0;
        LONG ttffMs = -1;
        int PendingCount() const { return static_cast<int>(pending.size() - pendingHead); }
        void Clear();
        EpochSignal* Signals(const Epoch& e) {
            return signalPool.data() + (e.firstSignal - signalBase);
        }
        void PopPending();
    };
    struct Running {
        double mean = 0, m2 = 0;
        int n = 0;
        void Add(double x);
    };

    void OpenEpoch(int side, LONG timeOfDay);
    void CloseEpoch(int side);
    void TakePosition(int side);
    void OnGsv(int side, const NmeaGsv& read, int talkerSystem);
    int RowOf(DWORD key, BOOL create);
    void Match();
    void Pair(Epoch& a, Epoch& b);
    void KeepDiff(const ComparePairDiff& d, double horizontal);

    Side m_Side[2];
    int m_nPendingLimit = CMP_PENDING_EPOCHS;
    DWORD m_dwPairs = 0;
    BOOL m_bFirstPair = FALSE;
    LONGLONG m_FirstPair = 0;
    std::vector<ComparePairDiff> m_Diffs;
    int m_nDiffLimit = CMP_DIFFS_DRAWN;
    int m_nLengthLimit = CMP_DIFFS_EXACT;
    std::vector<double> m_Lengths; // every pair's, while they fit
    int m_nDiffStride = 1;         // m_Diffs holds one pair in this many
    DWORD m_dwDiffSeen = 0;        // pairs with a position on both sides
    CFineHistogram m_DiffLengths;  // their horizontal lengths
    Running m_Axis[3];
    std::vector<CompareSignalRow> m_Rows;
    std::vector<DWORD> m_RowKeys; // beside m_Rows, for the search
    double m_PoolSum[SIGSYS_COUNT][SIG_IDS];
    int m_PoolCount[SIGSYS_COUNT][SIG_IDS];
    DWORD m_dwRevision = 0;
};
