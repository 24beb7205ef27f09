/*
 * Counts values in fixed bins of FINE_BIN_M, grouped into chunks of FINE_CHUNK_BINS counters that
 * are allocated only when a value lands in them, so spread values cost memory only where they
 * fall. ValueAt and Percentile walk the chunks in the container's order and take each bin's centre
 * as its value.
 */
#include "nmea/FineHistogram.h"

#include <math.h>

namespace {

// Bins beyond a thousand kilometres either side hold the values beyond.
constexpr double FINE_LIMIT_BINS = 1e9;

LONGLONG BinOf(double value) {
    // floor puts negatives in the bin below, e.g. -0.3 bin widths gives bin -1.
    double bin = floor(value / FINE_BIN_M);
    if (bin > FINE_LIMIT_BINS) bin = FINE_LIMIT_BINS;
    if (bin < -FINE_LIMIT_BINS) bin = -FINE_LIMIT_BINS;
    return static_cast<LONGLONG>(bin);
}

LONG ChunkOf(LONGLONG bin) {
    // Rounds toward minus infinity, so bin -1 goes to chunk -1 at index FINE_CHUNK_BINS - 1.
    return static_cast<LONG>(bin >= 0 ? bin / FINE_CHUNK_BINS
                                      : -((-bin + FINE_CHUNK_BINS - 1) / FINE_CHUNK_BINS));
}

} // namespace

void CFineHistogram::Add(double value, DWORD count) {
    // NaN fails value != value and is ignored, as is a zero count.
    if (count == 0 || value != value) return;
    const LONGLONG bin = BinOf(value);
    const LONG chunk = ChunkOf(bin);
    std::vector<DWORD>& bins = m_Chunks[chunk];
    if (bins.empty()) bins.assign(FINE_CHUNK_BINS, 0);
    bins[static_cast<size_t>(bin - static_cast<LONGLONG>(chunk) * FINE_CHUNK_BINS)] += count;
    m_llCount += count;
}

void CFineHistogram::AddFrom(const CFineHistogram& other, double shift, BOOL bAbsolute) {
    for (const auto& [chunk, bins] : other.m_Chunks)
        for (int k = 0; k < FINE_CHUNK_BINS; ++k) {
            if (!bins[k]) continue;
            const LONGLONG bin = static_cast<LONGLONG>(chunk) * FINE_CHUNK_BINS + k;
            // Each bin is replayed at its centre plus the shift, so a value moves by up to half a
            // bin.
            double v = (bin + 0.5) * FINE_BIN_M + shift;
            if (bAbsolute && v < 0) v = -v;
            Add(v, bins[k]);
        }
}

double CFineHistogram::ValueAt(LONGLONG rank) const {
    LONGLONG seen = 0;
    for (const auto& [chunk, bins] : m_Chunks)
        for (int k = 0; k < FINE_CHUNK_BINS; ++k) {
            seen += bins[k];
            if (seen > rank)
                return (static_cast<LONGLONG>(chunk) * FINE_CHUNK_BINS + k + 0.5) * FINE_BIN_M;
        }
    // A rank past every count gives 0.
    return 0;
}

double CFineHistogram::Percentile(double q) const {
    if (m_llCount <= 0) return 0;
    // Interpolates between ranks floor(pos) and floor(pos) + 1, e.g. 5 values with q = 0.5 gives
    // pos 2, frac 0, and the centre of rank 2.
    const double pos = q * static_cast<double>(m_llCount - 1);
    LONGLONG lo = static_cast<LONGLONG>(floor(pos));
    if (lo >= m_llCount - 1) lo = m_llCount - 1;
    const double frac = pos - static_cast<double>(lo);
    const double a = ValueAt(lo);
    if (frac <= 0 || lo + 1 >= m_llCount) return a;
    const double b = ValueAt(lo + 1);
    return a + frac * (b - a);
}
