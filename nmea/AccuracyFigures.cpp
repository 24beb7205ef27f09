/*
 * Turns an accuracy observer's points into the figures of AccuracyFigures. ComputeAccuracy selects
 * the points, fixes the reference, then in one loop turns each point into east, north and up
 * offsets and feeds running means and sigmas, the sum of squared distances, the GST sums and the
 * distance lists. A run without a tail takes its percentiles from those lists; a long run merges
 * the tail summary's moments and bins through JoinTail, and the percentiles come from the bins.
 * The offsets, when asked for, follow the selection's order.
 */
#include "nmea/AccuracyFigures.h"

#include "nmea/ReceiverClock.h"
#include "nmea/Wgs84.h"

#include <algorithm>
#include <math.h>
#include <string.h>

namespace {

// The points taken, by the rules in the header, with their running time.
void SelectPoints(const CAccuracyObserver& obs, const AccuracySettings& s, std::vector<int>* index,
                  std::vector<DWORD>* timeMs) {
    CReceiverClock clock;
    BOOL previousTaken = FALSE, anyPoint = FALSE;
    LONG lastTime = -1;
    ULONGLONG runStart = 0, first = 0;
    BOOL haveFirst = FALSE;
    for (int i = 0; i < obs.Count(); ++i) {
        const LONG tod = obs.TimeOfDayMs(i);
        // Receiver times become running milliseconds; a point without a time takes the clock's
        // current value.
        const ULONGLONG t = tod >= 0 ? clock.Take(tod) : clock.Now();
        if (!haveFirst) {
            // The start of timeMs is the first point seen, even when that point is not taken.
            first = t;
            haveFirst = TRUE;
        }
        if (obs.Quality(i) < s.nMinQuality) {
            // A point below the minimum quality breaks the run, so the next point taken starts the
            // settling time again.
            previousTaken = FALSE;
            continue;
        }
        // A repeated receiver time is skipped without breaking the run.
        if (anyPoint && tod == lastTime) continue; // the same receiver time: no new point
        anyPoint = TRUE;
        lastTime = tod;
        if (!previousTaken || obs.FixRestart(i)) runStart = t;
        previousTaken = TRUE;
        // With a 5000 ms settling time and a run starting at 10000 ms, a point at 13000 is left
        // out and one at 15000 is taken.
        if (t - runStart < s.dwSkipAfterFixMs) continue;
        index->push_back(i);
        timeMs->push_back(static_cast<DWORD>(t - first));
    }
}

// Welford's running mean and sum of squared deviations. Adding 1 then 3 gives mean 2 and m2 2, so
// Sigma is sqrt(2 / 2) = 1, the population sigma.
struct Running {
    double mean = 0, m2 = 0;
    int n = 0;
    void Add(double x) {
        ++n;
        const double d = x - mean;
        mean += d / n;
        m2 += d * (x - mean);
    }
    double Sigma() const { return n ? sqrt(m2 / n) : 0; }
};

void TakeReference(const CAccuracyObserver& obs, const AccuracySettings& s,
                   const std::vector<int>& index, AccuracyFigures* f) {
    f->reference = s.reference;
    // In a long run without a given reference, the reference is the summary's origin, the mean of
    // the points kept, so the tail's sums stay about the same point.
    if (s.reference != ACCREF_GIVEN && obs.Tail().Started()) {
        f->bRefHeight = obs.Tail().OriginOf(&f->dRefLat, &f->dRefLon, &f->dRefHeight);
        f->bReferenceFrozen = TRUE;
        return;
    }
    if (s.reference == ACCREF_GIVEN) {
        f->dRefLat = s.dLat;
        f->dRefLon = s.dLon;
        f->dRefHeight = s.dHeight;
        f->bRefHeight = TRUE;
        return;
    }
    double lat = 0, lon = 0, height = 0;
    int heights = 0;
    for (int i : index) {
        lat += obs.Lat(i);
        lon += obs.Lon(i);
        double h = 0;
        if (obs.Height(i, &h)) {
            height += h;
            ++heights;
        }
    }
    // Only reached with at least one point taken: with none, ComputeAccuracy calls this only for a
    // given reference or a long run, and both returned above.
    f->dRefLat = lat / index.size();
    f->dRefLon = lon / index.size();
    f->bRefHeight = heights > 0;
    f->dRefHeight = heights ? height / heights : 0;
}

// The percentiles of the points kept, all of them.
void TakePercentiles(std::vector<double>& horizontal, std::vector<double>& vertical,
                     AccuracyFigures* f) {
    static const double qh[3] = {0.50, 0.95, 0.99}, qv[2] = {0.50, 0.95};
    double cep[3] = {0, 0, 0}, v[2] = {0, 0};
    PercentilesOf(horizontal.data(), static_cast<int>(horizontal.size()), qh, 3, cep);
    f->cep50 = cep[0];
    f->cep95 = cep[1];
    f->cep99 = cep[2];
    f->nHeights = static_cast<int>(vertical.size());
    f->bHeights = f->nHeights > 0;
    if (f->bHeights) {
        PercentilesOf(vertical.data(), f->nHeights, qv, 2, v);
        f->v50 = v[0];
        f->v95 = v[1];
    }
}

// The moments of the summary's points joined to those of the points kept.
void JoinAxis(Running* axis, const TailMoments& m, int i) {
    if (m.n <= 0) return;
    const double mean = m.s[i] / m.n;
    // The summary's sums give m2 as sum(x^2) minus sum(x) times the mean; rounding can take that
    // below 0, hence the clamp.
    double m2 = m.ss[i] - m.s[i] * mean;
    if (m2 < 0) m2 = 0;
    const double n = axis->n + m.n;
    const double delta = mean - axis->mean;
    // Joins two groups' moments. Kept values 1 and 3 (mean 2, m2 2) and tail values 5 and 7 (s 12,
    // ss 74, mean 6, m2 2) give delta 4, m2 2 + 2 + 16 * 2 * 2 / 4 = 20 and mean 4, as for 1, 3, 5
    // and 7 taken together.
    axis->m2 += m2 + delta * delta * axis->n * m.n / n;
    axis->mean += delta * m.n / n;
    axis->n = static_cast<int>(n);
}

// A long run: the summary's points join those kept; the percentiles come
// from millimetre bins of both.
void JoinTail(const CAccuracyObserver& obs, const AccuracySettings& s, Running axis[3],
              double* sumSquares, double gst[3], std::vector<double>& horizontal,
              std::vector<double>& vertical, AccuracyFigures* f) {
    TailGathered t;
    obs.Tail().Gather(s.nMinQuality, s.dwSkipAfterFixMs, f->dRefLat, f->dRefLon, f->dRefHeight, &t);
    f->nTailPoints = static_cast<int>(t.all.n);
    f->dTailShiftM = t.dShiftM;
    f->bSkipApproximate = t.bSkipApproximate;
    JoinAxis(&axis[0], t.all, 0);
    JoinAxis(&axis[1], t.all, 1);
    JoinAxis(&axis[2], t.heights, 2);
    *sumSquares += t.all.ss[0] + t.all.ss[1];
    if (t.maxHorizontal > f->maxHorizontal) f->maxHorizontal = t.maxHorizontal;
    f->nGst += t.nGst;
    for (int a = 0; a < 3; ++a)
        gst[a] += t.gst[a];
    // The kept distances go into the summary's bins, so nPoints and the percentiles count both
    // sets.
    for (double d : horizontal)
        t.horizontal.Add(d);
    for (double v : vertical)
        t.vertical.Add(v);
    const LONGLONG n = t.horizontal.Count();
    f->nPoints = static_cast<int>(n);
    f->cep50 = t.horizontal.Percentile(0.50);
    f->cep95 = t.horizontal.Percentile(0.95);
    f->cep99 = t.horizontal.Percentile(0.99);
    f->nHeights = static_cast<int>(t.vertical.Count());
    f->bHeights = f->nHeights > 0;
    f->v50 = t.vertical.Percentile(0.50);
    f->v95 = t.vertical.Percentile(0.95);
}

} // namespace

void AccuracyOffsets::Clear() {
    index.clear();
    timeMs.clear();
    e.clear();
    n.clear();
    u.clear();
}

double PercentileOf(double* values, int n, double q) {
    double out = 0;
    PercentilesOf(values, n, &q, 1, &out);
    return out;
}

// After nth_element at lo the values above lo are the order statistics
// lo + 1 .. n - 1: the next fraction's search starts there.
void PercentilesOf(double* values, int n, const double* qs, int count, double* out) {
    int from = 0;
    for (int k = 0; k < count; ++k) {
        out[k] = 0;
        if (n <= 0) continue;
        // With 5 values, q 0.5 gives position 2, the third smallest; q 0.95 gives 3.8, so 0.8 of
        // the way from the fourth smallest to the fifth.
        const double pos = qs[k] * (n - 1);
        int lo = static_cast<int>(floor(pos));
        if (lo >= n - 1) lo = n - 1;
        // Raised to the previous order statistic when the fractions do not increase, since values
        // below it are no longer sorted into place.
        if (lo < from) lo = from;
        const double frac = pos - lo;
        std::nth_element(values + from, values + lo, values + n);
        const double a = values[lo];
        from = lo;
        if (frac <= 0 || lo + 1 >= n) {
            out[k] = a;
            continue;
        }
        // After nth_element every value above lo is at least a, so their minimum is order
        // statistic lo + 1.
        const double b = *std::min_element(values + lo + 1, values + n);
        out[k] = a + frac * (b - a);
    }
}

// One pass over the points taken gathers every sum the figures need; the
// percentiles follow on the distances it leaves.
BOOL ComputeAccuracy(const CAccuracyObserver& obs, const AccuracySettings& s, AccuracyFigures* f,
                     AccuracyOffsets* offsets) {
    // Zeroed first, so every figure this call does not set reads 0.
    memset(f, 0, sizeof *f);
    f->source = obs.Source();
    f->reference = s.reference;
    AccuracyOffsets local;
    AccuracyOffsets& out = offsets ? *offsets : local;
    out.Clear();
    SelectPoints(obs, s, &out.index, &out.timeMs);
    const int count = static_cast<int>(out.index.size());
    const BOOL longRun = obs.Tail().Started();
    // Nothing to compute, but a given reference is still reported.
    if (count == 0 && !longRun) {
        if (s.reference == ACCREF_GIVEN) TakeReference(obs, s, out.index, f);
        return FALSE;
    }
    TakeReference(obs, s, out.index, f);
    f->nPoints = count;
    const CEnuFrame frame(f->dRefLat, f->dRefLon, f->dRefHeight);
    std::vector<double> horizontal(count), vertical;
    vertical.reserve(count);
    if (offsets) {
        out.e.resize(count);
        out.n.resize(count);
        out.u.resize(count);
    }
    Running axis[3];
    double sumSquares = 0, gst[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int i = out.index[k];
        double h = 0;
        const BOOL hasHeight = obs.Height(i, &h);
        double enu[3];
        // Without a height the point is taken at the reference's, which
        // leaves its horizontal offset as it is.
        frame.FromGeodetic(obs.Lat(i), obs.Lon(i), hasHeight ? h : f->dRefHeight, enu);
        axis[0].Add(enu[0]);
        axis[1].Add(enu[1]);
        const double d2 = enu[0] * enu[0] + enu[1] * enu[1];
        sumSquares += d2;
        horizontal[k] = sqrt(d2);
        if (horizontal[k] > f->maxHorizontal) f->maxHorizontal = horizontal[k];
        if (hasHeight) {
            axis[2].Add(enu[2]);
            vertical.push_back(fabs(enu[2]));
        }
        // A point counts for GST when it has an east sigma; a missing north or up sigma then adds
        // 0.
        if (obs.SigmaMm(i, 0) != ACC_NO_SIGMA) {
            ++f->nGst;
            for (int a = 0; a < 3; ++a) {
                const double sigma =
                    obs.SigmaMm(i, a) == ACC_NO_SIGMA ? 0 : obs.SigmaMm(i, a) / 1000.0;
                gst[a] += sigma * sigma;
            }
        }
        if (offsets) {
            out.e[k] = static_cast<float>(enu[0]);
            out.n[k] = static_cast<float>(enu[1]);
            out.u[k] = hasHeight ? static_cast<float>(enu[2]) : NAN;
        }
    }
    if (longRun) {
        JoinTail(obs, s, axis, &sumSquares, gst, horizontal, vertical, f);
        // The summary's bins can still hold no point, and then no figure is given.
        if (f->nPoints == 0) return FALSE;
    } else {
        TakePercentiles(horizontal, vertical, f);
    }
    for (int a = 0; a < 3; ++a) {
        f->mean[a] = axis[a].mean;
        f->sigma[a] = axis[a].Sigma();
        f->gstSigma[a] = f->nGst ? sqrt(gst[a] / f->nGst) : 0;
    }
    // nPoints is above 0 here, so the division is defined.
    f->drms = sqrt(sumSquares / f->nPoints);
    f->drms2 = 2 * f->drms;
    if (!f->bHeights) f->mean[2] = f->sigma[2] = 0;
    return TRUE;
}
