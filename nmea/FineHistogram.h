// A histogram of lengths in bins of a millimetre, for the percentiles of
// more values than are kept one by one. Only the stretches of bins that
// hold values take memory (chunks of 4096 bins, 16 kB each), so a receiver
// that stays within metres of its point needs a few chunks however long it
// runs. A percentile read from it is within half a bin (0.5 mm) of the one
// of the values themselves.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

constexpr double FINE_BIN_M = 0.001;
constexpr int FINE_CHUNK_BINS = 4096;

class CFineHistogram {
  public:
    void Clear() {
        m_Chunks.clear();
        m_llCount = 0;
    }
    void Add(double value, DWORD count = 1);
    // Adds every value of `other`, each moved by `shift` and, with bAbsolute,
    // taken without its sign (|u - shift| from the u of another origin).
    void AddFrom(const CFineHistogram& other, double shift, BOOL bAbsolute);
    LONGLONG Count() const { return m_llCount; }
    // The value at fraction q (0..1), interpolated linearly between the
    // order statistics around position q(n-1), as PercentileOf does; each
    // order statistic is its bin's centre.
    double Percentile(double q) const;
    SIZE_T StorageBytes() const { return m_Chunks.size() * (FINE_CHUNK_BINS * sizeof(DWORD) + 64); }

  private:
    // The value of the bin at 0-based rank `rank`.
    double ValueAt(LONGLONG rank) const;
    std::map<LONG, std::vector<DWORD>> m_Chunks; // by chunk number
    LONGLONG m_llCount = 0;
};
