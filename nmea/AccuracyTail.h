// The points of a long run beyond those an accuracy observer keeps one by
// one, folded into a bounded summary from which the figures stay within a
// millimetre of those of every point.
//
// The summary is taken about a fixed origin, the mean of the points kept
// (set when the first point comes beyond them): per minimum fix quality
// (1 to ACC_TAIL_QUALITIES; a higher minimum counts as the highest), the
// count, sums and second moments of the offsets east, north and up (so the
// means and sigmas about any reference are exact), the GST sums, and
// histograms in millimetre bins of the horizontal distance and of the
// signed up offset (nmea/FineHistogram). The selection rules (one point per
// receiver time, the settling time after a fix began) are applied as each
// point comes, for every minimum quality at once. A point within
// ACC_TAIL_YOUNG_MS of the start of its fix is kept whole (up to
// ACC_TAIL_YOUNG_POINTS of them), so any settling time up to that stays
// exact; a longer one, or settling points beyond that many, count as
// settled (the figures then say that the settling time is approximate).
//
// Its memory is bounded: at most ACC_TAIL_QUALITIES summaries of a few
// hundred kB each for a receiver within tens of metres of its point, and
// the young points (56 bytes each).
#pragma once

#include <windows.h>

#include <vector>

#include "nmea/FineHistogram.h"
#include "nmea/ReceiverClock.h"
#include "nmea/Wgs84.h"

struct AccuracyPoint;

constexpr int ACC_TAIL_QUALITIES = 8;
constexpr DWORD ACC_TAIL_YOUNG_MS = 120000;
constexpr int ACC_TAIL_YOUNG_POINTS = 65536;

// What the selection rules say of one point, for every minimum quality.
struct TailFacts {
    ULONGLONG t;                     // the running receiver time, ms
    int nClass;                      // the point's quality, at most ACC_TAIL_QUALITIES
    BYTE duplicate;                  // bit m-1: no new point for minimum quality m
    DWORD ageMs[ACC_TAIL_QUALITIES]; // since its fix began, for minimum quality m (index m-1)
};

// Moments of offsets about the origin: count, sums and the sums of products
// (ee, nn, uu, en, eu, nu).
struct TailMoments {
    double n = 0;
    double s[3] = {0, 0, 0};
    double ss[6] = {0, 0, 0, 0, 0, 0};
    void Add(const double enu[3]);
    void Add(const TailMoments& m);
};

// What the tail holds for one choice of settings, about a reference: the
// moments of every point (e, n) and of those with a height (u), in the
// reference's frame; the horizontal distances (about the origin, moved by
// at most dShiftM from those about the reference) and |u| about the
// reference; the GST sums.
struct TailGathered {
    TailMoments all, heights;
    CFineHistogram horizontal, vertical;
    double maxHorizontal = 0;
    double dShiftM = 0;
    int nGst = 0;
    double gst[3] = {0, 0, 0};
    BOOL bSkipApproximate = FALSE;
};

class CAccuracyTail {
  public:
    void Reset();
    // Every point in arrival order (kept or not): the selection's state
    // moves on, and `facts` says what it makes of this point.
    void Follow(const AccuracyPoint& p, TailFacts* facts);
    // The origin, when the first point beyond those kept comes.
    // bHeight: the points kept had heights (the origin's height is theirs).
    void Start(double lat, double lon, double height, BOOL bHeight);
    BOOL Started() const { return m_bStarted; }
    // The origin; false when it has no height of points.
    BOOL OriginOf(double* lat, double* lon, double* height) const;
    // A point beyond those kept.
    void Add(const AccuracyPoint& p, const TailFacts& facts);
    // Gives the last point added the GST sigmas (mm) of its epoch that came
    // after it; false when it had some already.
    BOOL AttachSigmaToLast(const WORD sigmaMm[3]);
    LONGLONG Count() const { return m_llCount; }
    // The points the settings take, in the frame of `reference` (lat, lon, h).
    void Gather(int minQuality, DWORD skipMs, double refLat, double refLon, double refHeight,
                TailGathered* out) const;
    SIZE_T StorageBytes() const;

  private:
    struct Cell {
        BOOL used = FALSE;
        TailMoments all, heights;
        CFineHistogram horizontal, up;
        double maxHorizontal = 0;
        int nGst = 0;
        double gst[3] = {0, 0, 0};
    };
    struct Young {
        float enu[3];
        BYTE nClass, duplicate, bHeight, pad;
        WORD sigmaMm[3];
        DWORD ageMs[ACC_TAIL_QUALITIES];
    };
    struct Selection {
        BOOL previousTaken = FALSE, anyPoint = FALSE;
        LONG lastTime = -1;
        ULONGLONG runStart = 0;
    };
    void Offsets(const AccuracyPoint& p, double enu[3]) const;

    CReceiverClock m_Clock;
    Selection m_Selection[ACC_TAIL_QUALITIES];
    BOOL m_bStarted = FALSE, m_bOriginHeight = FALSE;
    double m_dLat = 0, m_dLon = 0, m_dHeight = 0;
    CEnuFrame m_Frame{0, 0, 0};
    Cell m_Cells[ACC_TAIL_QUALITIES];
    std::vector<Young> m_Young;
    LONGLONG m_llCount = 0;
    LONGLONG m_llYoungFolded = 0;
    // The last point added: among the young ones, or in the cells of the
    // minimum qualities whose bits are set (0: none, or it had a GST).
    BOOL m_bLastYoung = FALSE;
    BYTE m_LastCells = 0;
};
