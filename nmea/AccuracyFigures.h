// The accuracy figures of the points an accuracy observer holds, computed the
// same way for the window and for starvane-decode --accuracy:
//
//   - the points taken: fix quality at least the minimum, one per receiver
//     time (a point whose time field equals the previous point's is none),
//     and none within the settling time after a fix began;
//   - the reference: the mean of their latitudes, longitudes and heights, or
//     one given;
//   - offsets east, north and up about it on the WGS84 ellipsoid (geodetic
//     to ECEF, then the ENU rotation at the reference);
//   - mean and population sigma (divided by N) of each offset; CEP50, CEP95,
//     CEP99: percentiles of the horizontal distance to the reference,
//     interpolated linearly between order statistics at q(N-1); DRMS =
//     sqrt(mean(e^2 + n^2)) and 2DRMS; V50, V95: percentiles of |u|; the
//     largest horizontal distance. The u figures need heights.
//
// Past the points the observer keeps one by one (a long run), the figures
// take every point through its summary (nmea/AccuracyTail): the mean
// reference is then the mean of the points kept (frozen), the means, sigmas
// and DRMS stay exact, and the percentiles come from millimetre bins,
// within 0.5 mm of those of the points themselves (with a given reference
// other than the frozen mean, within dTailShiftM more).
#pragma once

#include <windows.h>

#include <vector>

#include "nmea/AccuracyObserver.h"

enum AccuracyReference { ACCREF_MEAN, ACCREF_GIVEN };

struct AccuracySettings {
    int nMinQuality = 1;
    DWORD dwSkipAfterFixMs = 0; // points this soon after a fix began are left out
    AccuracyReference reference = ACCREF_MEAN;
    double dLat = 0, dLon = 0, dHeight = 0; // the given reference
};

struct AccuracyFigures {
    int nPoints;
    AccuracySource source;
    AccuracyReference reference;
    double dRefLat, dRefLon, dRefHeight;
    BOOL bRefHeight;          // a mean reference has a height only when points have
    double mean[3], sigma[3]; // e, n, u
    double cep50, cep95, cep99, drms, drms2, maxHorizontal;
    BOOL bHeights; // the u figures (mean[2], sigma[2], v50, v95) are known
    int nHeights;
    double v50, v95;
    // The receiver's own estimate (GST): the root mean square of the sigmas
    // it sent for the points taken, e, n, u; nGst points had one.
    int nGst;
    double gstSigma[3];
    // A long run: the points beyond those kept that the figures took
    // (0 otherwise), the mean reference frozen at the mean of the points
    // kept, how far the summary's distances may be off the reference's
    // (metres), and whether the settling time is honoured only roughly.
    int nTailPoints;
    BOOL bReferenceFrozen;
    double dTailShiftM;
    BOOL bSkipApproximate;
};

// The points taken of those kept one by one, in order, with their offsets,
// for drawing and saving.
struct AccuracyOffsets {
    std::vector<int> index;     // into the observer
    std::vector<DWORD> timeMs;  // receiver time since the first point kept
    std::vector<float> e, n, u; // metres; u is NaN without a height
    void Clear();
};

// Computes the figures; `offsets`, when given, receives the points taken.
// False (and nPoints 0) when no point is taken.
BOOL ComputeAccuracy(const CAccuracyObserver& obs, const AccuracySettings& settings,
                     AccuracyFigures* figures, AccuracyOffsets* offsets = nullptr);

// The value at fraction q (0..1) of n values, interpolated linearly between
// the order statistics around position q(n-1). Reorders the values.
double PercentileOf(double* values, int n, double q);
// The same at several fractions, given in increasing order, into `out`:
// each looks only above the order statistic the one before found.
void PercentilesOf(double* values, int n, const double* qs, int count, double* out);
