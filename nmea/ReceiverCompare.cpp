#include "nmea/ReceiverCompare.h"

#include "nmea/AccuracyFigures.h"
#include "nmea/GsvReader.h"
#include "nmea/sentences/SentenceTable.h"
#include "nmea/NmeaLine.h"
#include "nmea/Wgs84.h"

#include <algorithm>
#include <math.h>
#include <string.h>

namespace {

constexpr LONGLONG DAY_MS = 86400000;

DWORD SignalKey(int system, int number, int id) {
    return static_cast<DWORD>(system) << 12 | static_cast<DWORD>(number) << 4 |
           static_cast<DWORD>(id);
}

} // namespace

void CReceiverCompare::Running::Add(double x) {
    ++n;
    const double d = x - mean;
    mean += d / n;
    m2 += d * (x - mean);
}

void CReceiverCompare::Side::Clear() {
    accuracy.Reset();
    clock.Reset();
    shift = 0;
    bOpen = FALSE;
    openTimeOfDay = -1;
    open = {};
    bClosedAny = FALSE;
    lastClosed = 0;
    pending.clear();
    pending.shrink_to_fit();
    pendingHead = 0;
    signalPool.clear();
    signalPool.shrink_to_fit();
    signalBase = 0;
    epochs = fixEpochs = unpaired = 0;
    bFirstEpoch = FALSE;
    firstEpoch = 0;
    ttffMs = -1;
}

// Drops the oldest waiting epoch; the storage of what was dropped is given
// back in steps, once it is half of what is held (amortised, no allocation).
void CReceiverCompare::Side::PopPending() {
    ++pendingHead;
    if (pendingHead >= 64 && pendingHead * 2 >= pending.size()) {
        pending.erase(pending.begin(), pending.begin() + static_cast<LONG_PTR>(pendingHead));
        pendingHead = 0;
    }
    const LONGLONG live = PendingCount() ? pending[pendingHead].firstSignal
                          : bOpen        ? open.firstSignal
                                         : signalBase + static_cast<LONGLONG>(signalPool.size());
    const LONGLONG dead = live - signalBase;
    if (dead >= 1024 && dead * 2 >= static_cast<LONGLONG>(signalPool.size())) {
        signalPool.erase(signalPool.begin(), signalPool.begin() + static_cast<LONG_PTR>(dead));
        signalBase = live;
    }
}

CReceiverCompare::CReceiverCompare() {
    Reset();
}

void CReceiverCompare::Reset() {
    for (Side& s : m_Side)
        s.Clear();
    m_dwPairs = 0;
    m_bFirstPair = FALSE;
    m_FirstPair = 0;
    m_Diffs.clear();
    m_Diffs.shrink_to_fit();
    m_nDiffStride = 1;
    m_dwDiffSeen = 0;
    m_DiffLengths.Clear();
    m_Lengths.clear();
    m_Lengths.shrink_to_fit();
    for (Running& r : m_Axis)
        r = Running();
    m_Rows.clear();
    m_RowKeys.clear();
    memset(m_PoolSum, 0, sizeof m_PoolSum);
    memset(m_PoolCount, 0, sizeof m_PoolCount);
    ++m_dwRevision;
}

void CReceiverCompare::SetPendingLimit(int epochs) {
    m_nPendingLimit = epochs < 1 ? 1 : epochs;
}

void CReceiverCompare::Observe(CompareSide side, LPCWSTR line, int length) {
    NmeaSentence read;
    ReadNmeaSentence(line, length, &read);
    Observe(side, read);
}

void CReceiverCompare::Observe(CompareSide side, const NmeaSentence& read) {
    Side& s = m_Side[side];
    const LONG timeOfDay = NmeaSentenceTime(read);
    if (timeOfDay >= 0 && (!s.bOpen || timeOfDay != s.openTimeOfDay)) {
        CloseEpoch(side);
        OpenEpoch(side, timeOfDay);
    }
    const DWORD revision = s.accuracy.Revision();
    s.accuracy.Observe(read);
    if (s.accuracy.Revision() != revision) TakePosition(side);
    if (read.type == NMEA_GSV) OnGsv(side, read.gsv, read.talkerSystem);
}

// A new epoch at a time of day: on the side's running clock, shifted by the
// whole days that put the first time of the second side to start nearest
// the first time of the other, so that a pair of logs across midnight (one
// starting before it, one after) shares one axis whichever is read first.
void CReceiverCompare::OpenEpoch(int side, LONG timeOfDay) {
    Side& s = m_Side[side];
    const BOOL first = !s.clock.Known();
    const LONGLONG count = static_cast<LONGLONG>(s.clock.Take(timeOfDay));
    if (first) {
        const Side& other = m_Side[1 - side];
        if (other.bFirstEpoch) {
            const LONGLONG gap = other.firstEpoch - count;
            s.shift = (gap >= 0 ? gap + DAY_MS / 2 : gap - DAY_MS / 2) / DAY_MS * DAY_MS;
        }
    }
    s.bOpen = TRUE;
    s.openTimeOfDay = timeOfDay;
    s.open = {};
    s.open.time = count + s.shift;
    s.open.firstSignal = s.signalBase + static_cast<LONGLONG>(s.signalPool.size());
    if (!s.bFirstEpoch) {
        s.bFirstEpoch = TRUE;
        s.firstEpoch = s.open.time;
    }
}

// The position of the epoch: the observer's last point, when it is of this
// epoch's time (or has none). A GGA replaces the RMC point of its epoch.
void CReceiverCompare::TakePosition(int side) {
    Side& s = m_Side[side];
    const CAccuracyObserver& acc = s.accuracy;
    if (!s.bOpen || acc.Count() == 0) return;
    const int last = acc.Count() - 1;
    const LONG tod = acc.TimeOfDayMs(last);
    if (tod >= 0 && tod != s.openTimeOfDay) return;
    Epoch& e = s.open;
    e.bFix = TRUE;
    e.lat = acc.Lat(last);
    e.lon = acc.Lon(last);
    e.bHeight = acc.Height(last, &e.height);
    if (s.ttffMs < 0) s.ttffMs = static_cast<LONG>(e.time - s.firstEpoch);
    ++m_dwRevision;
}

// The values of a whole GSV: each satellite's latest value on the side's
// row, and the value in the open epoch (a satellite listed twice in one
// epoch keeps the later value).
void CReceiverCompare::OnGsv(int side, const NmeaGsv& read, int talkerSystem) {
    GsvSentence gsv;
    ClassifyGsvSatellites(read, talkerSystem, &gsv);
    if (gsv.signalId < 0 || gsv.count == 0) return;
    Side& s = m_Side[side];
    for (int j = 0; j < gsv.count; ++j) {
        const GsvSatellite& g = gsv.sats[j];
        const DWORD key = SignalKey(g.system, g.number, gsv.signalId);
        CompareSignalRow& row = m_Rows[RowOf(key, TRUE)];
        (side == CMP_A ? row.a : row.b) = g.value;
        if (!s.bOpen) continue;
        EpochSignal* first = s.Signals(s.open);
        EpochSignal* stop = first + s.open.nSignals;
        EpochSignal* found = first;
        while (found != stop && found->key != key)
            ++found;
        if (found != stop) {
            found->value = g.value;
        } else {
            s.signalPool.push_back({key, g.value});
            ++s.open.nSignals;
        }
    }
    ++m_dwRevision;
}

int CReceiverCompare::RowOf(DWORD key, BOOL create) {
    const auto at = std::lower_bound(m_RowKeys.begin(), m_RowKeys.end(), key);
    const int i = static_cast<int>(at - m_RowKeys.begin());
    if (at != m_RowKeys.end() && *at == key) return i;
    if (!create) return -1;
    CompareSignalRow row = {};
    row.system = static_cast<int>(key >> 12);
    row.number = static_cast<int>(key >> 4 & 0xFF);
    row.id = static_cast<int>(key & 0xF);
    row.a = row.b = -1;
    m_RowKeys.insert(at, key);
    m_Rows.insert(m_Rows.begin() + i, row);
    return i;
}

// Closes the open epoch: counts it, and lets it wait for its partner. An
// epoch not later than the side's last (the receiver's clock stepped back)
// can have no partner in order and counts unpaired at once.
void CReceiverCompare::CloseEpoch(int side) {
    Side& s = m_Side[side];
    if (!s.bOpen) return;
    s.bOpen = FALSE;
    Epoch& e = s.open;
    ++s.epochs;
    if (e.bFix) ++s.fixEpochs;
    ++m_dwRevision;
    if (s.bClosedAny && e.time <= s.lastClosed) {
        ++s.unpaired;
        s.signalPool.resize(static_cast<size_t>(e.firstSignal - s.signalBase));
        return;
    }
    s.bClosedAny = TRUE;
    s.lastClosed = e.time;
    EpochSignal* first = s.Signals(e);
    std::sort(first, first + e.nSignals,
              [](const EpochSignal& x, const EpochSignal& y) { return x.key < y.key; });
    s.pending.push_back(e);
    // A side whose partner is silent keeps only the newest epochs.
    while (s.PendingCount() > m_nPendingLimit) {
        ++s.unpaired;
        s.PopPending();
    }
    Match();
}

// Pairs the oldest waiting epochs of both sides while both have some: equal
// times pair; the earlier of two unequal ones has no partner to come, the
// other side having closed a later epoch already.
void CReceiverCompare::Match() {
    Side& a = m_Side[CMP_A];
    Side& b = m_Side[CMP_B];
    while (a.PendingCount() && b.PendingCount()) {
        Epoch& ea = a.pending[a.pendingHead];
        Epoch& eb = b.pending[b.pendingHead];
        if (ea.time == eb.time) {
            Pair(ea, eb);
            a.PopPending();
            b.PopPending();
        } else if (ea.time < eb.time) {
            ++a.unpaired;
            a.PopPending();
        } else {
            ++b.unpaired;
            b.PopPending();
        }
    }
}

// One pair: B - A at A's position, and the signal values both listed.
void CReceiverCompare::Pair(Epoch& ea, Epoch& eb) {
    ++m_dwPairs;
    ++m_dwRevision;
    if (!m_bFirstPair) {
        m_bFirstPair = TRUE;
        m_FirstPair = ea.time;
    }
    if (ea.bFix && eb.bFix) {
        const BOOL heights = ea.bHeight && eb.bHeight;
        // Without both heights both points are taken at one height, which
        // leaves the horizontal difference as it is.
        const double ha = ea.bHeight ? ea.height : eb.bHeight ? eb.height : 0;
        const double hb = heights ? eb.height : ha;
        const CEnuFrame frame(ea.lat, ea.lon, ha);
        double enu[3];
        frame.FromGeodetic(eb.lat, eb.lon, hb, enu);
        ComparePairDiff d;
        d.timeMs = static_cast<DWORD>(ea.time - m_FirstPair);
        d.e = static_cast<float>(enu[0]);
        d.n = static_cast<float>(enu[1]);
        d.u = heights ? static_cast<float>(enu[2]) : NAN;
        KeepDiff(d, sqrt(enu[0] * enu[0] + enu[1] * enu[1]));
        m_Axis[0].Add(enu[0]);
        m_Axis[1].Add(enu[1]);
        if (heights) m_Axis[2].Add(enu[2]);
    }
    // Both epochs' signals are sorted by key: one walk finds the common ones.
    const EpochSignal* sa = m_Side[CMP_A].Signals(ea);
    const EpochSignal* sb = m_Side[CMP_B].Signals(eb);
    int i = 0, j = 0;
    while (i < ea.nSignals && j < eb.nSignals) {
        if (sa[i].key < sb[j].key) {
            ++i;
        } else if (sb[j].key < sa[i].key) {
            ++j;
        } else {
            if (sa[i].value >= 0 && sb[j].value >= 0) {
                const double d = sb[j].value - sa[i].value;
                CompareSignalRow& row = m_Rows[RowOf(sa[i].key, FALSE)];
                ++row.nPairs;
                row.meanDiff += (d - row.meanDiff) / row.nPairs;
                const int system = static_cast<int>(sa[i].key >> 12);
                const int id = static_cast<int>(sa[i].key & 0xF);
                m_PoolSum[system][id] += d;
                ++m_PoolCount[system][id];
            }
            ++i;
            ++j;
        }
    }
}

void CReceiverCompare::Finish() {
    CloseEpoch(CMP_A);
    CloseEpoch(CMP_B);
    Match();
    for (Side& s : m_Side)
        while (s.PendingCount()) {
            ++s.unpaired;
            s.PopPending();
        }
    ++m_dwRevision;
}

// Every pair's length goes into the histogram; the pair itself is kept
// when it falls on the stride, and a full list is thinned to every other.
void CReceiverCompare::KeepDiff(const ComparePairDiff& d, double horizontal) {
    m_DiffLengths.Add(horizontal);
    if (m_dwDiffSeen < static_cast<DWORD>(m_nLengthLimit)) {
        m_Lengths.push_back(horizontal);
    } else if (!m_Lengths.empty()) {
        m_Lengths.clear(); // from now on the histogram
        m_Lengths.shrink_to_fit();
    }
    if (m_dwDiffSeen++ % static_cast<DWORD>(m_nDiffStride) != 0) return;
    if (static_cast<int>(m_Diffs.size()) >= m_nDiffLimit) {
        size_t kept = 0;
        for (size_t i = 0; i < m_Diffs.size(); i += 2)
            m_Diffs[kept++] = m_Diffs[i];
        m_Diffs.resize(kept);
        m_nDiffStride *= 2;
        if ((m_dwDiffSeen - 1) % static_cast<DWORD>(m_nDiffStride) != 0) return;
    }
    m_Diffs.push_back(d);
}

void CReceiverCompare::Compute(CompareFigures* f) const {
    memset(f, 0, sizeof *f);
    f->pairs = m_dwPairs;
    f->unpairedA = m_Side[CMP_A].unpaired;
    f->unpairedB = m_Side[CMP_B].unpaired;
    f->nDiff = static_cast<int>(m_dwDiffSeen);
    f->nHeights = m_Axis[2].n;
    f->bHeights = f->nHeights > 0;
    for (int a = 0; a < 3; ++a) {
        f->mean[a] = m_Axis[a].mean;
        f->sigma[a] = m_Axis[a].n ? sqrt(m_Axis[a].m2 / m_Axis[a].n) : 0;
    }
    if (f->nDiff > 0 && m_Lengths.size() == static_cast<size_t>(f->nDiff)) {
        std::vector<double> horizontal(m_Lengths);
        static const double qs[2] = {0.50, 0.95};
        double cep[2];
        PercentilesOf(horizontal.data(), f->nDiff, qs, 2, cep);
        f->cep50 = cep[0];
        f->cep95 = cep[1];
    } else if (f->nDiff > 0) {
        f->cep50 = m_DiffLengths.Percentile(0.50);
        f->cep95 = m_DiffLengths.Percentile(0.95);
    }
    for (int side = 0; side < 2; ++side) {
        f->epochs[side] = m_Side[side].epochs;
        f->fixEpochs[side] = m_Side[side].fixEpochs;
        f->ttffMs[side] = m_Side[side].ttffMs;
    }
}

BOOL CReceiverCompare::SignalMeanDiff(int system, int id, double* pMean, int* pCount) const {
    if (system < 0 || system >= SIGSYS_COUNT || id < 0 || id >= SIG_IDS) return FALSE;
    const int n = m_PoolCount[system][id];
    if (pCount) *pCount = n;
    if (pMean) *pMean = n ? m_PoolSum[system][id] / n : 0;
    return n > 0;
}
