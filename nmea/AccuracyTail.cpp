/*
 * Folds the points beyond those kept one by one into a summary about a fixed origin, one per
 * minimum quality, and moves it into any reference frame on demand. Follow steps the selection
 * state for each point and reports, per minimum quality, whether the point repeats the last
 * receiver time and how long its fix has run; Add consumes those facts. Add ignores points until
 * Start has set the origin. Points still settling are kept whole in m_Young, the rest go into
 * m_Cells, and Gather combines both through FrameMap.
 */
#include "nmea/AccuracyTail.h"

#include "nmea/AccuracyObserver.h"

#include <math.h>

namespace {

// The affine map from offsets about one frame to offsets about another:
// enu' = a * enu + b (exact: both are rotations of ECEF differences).
struct FrameMap {
    double a[3][3], b[3];
    // b is where the from-origin lands and each column of a is where a unit offset lands, less b;
    // because both frames are rotations of ECEF differences, this affine map is exact, e.g. two
    // frames at the same origin give b = 0.
    FrameMap(const CEnuFrame& from, const CEnuFrame& to) {
        const double zero[3] = {0, 0, 0};
        double xyz[3];
        from.ToEcef(zero, xyz);
        to.FromEcef(xyz, b);
        for (int j = 0; j < 3; ++j) {
            double unit[3] = {0, 0, 0}, col[3];
            unit[j] = 1;
            from.ToEcef(unit, xyz);
            to.FromEcef(xyz, col);
            for (int i = 0; i < 3; ++i)
                a[i][j] = col[i] - b[i];
        }
    }
    void Apply(const double in[3], double out[3]) const {
        for (int i = 0; i < 3; ++i)
            out[i] = a[i][0] * in[0] + a[i][1] * in[1] + a[i][2] * in[2] + b[i];
    }
    // Moments of the mapped offsets from those of the offsets.
    TailMoments Apply(const TailMoments& m) const {
        TailMoments r;
        r.n = m.n;
        // With no points the result keeps its zero sums.
        if (m.n <= 0) return r;
        // Second moments as a symmetric matrix (ee nn uu en eu nu).
        const double s2[3][3] = {
            {m.ss[0], m.ss[3], m.ss[4]}, {m.ss[3], m.ss[1], m.ss[5]}, {m.ss[4], m.ss[5], m.ss[2]}};
        double as[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                as[i] += a[i][j] * m.s[j];
        // The mapped sum is a times the sum plus n copies of b.
        for (int i = 0; i < 3; ++i)
            r.s[i] = as[i] + m.n * b[i];
        // sum (a x + b)(a x + b)^T = a S2 a^T + (a s) b^T + b (a s)^T + n b b^T
        static const int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
        // The pairs follow the ss layout (ee nn uu en eu nu), so r.ss comes out in the same order
        // as m.ss.
        for (int k = 0; k < 6; ++k) {
            const int i = pairs[k][0], j = pairs[k][1];
            double v = 0;
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q)
                    v += a[i][p] * s2[p][q] * a[j][q];
            r.ss[k] = v + as[i] * b[j] + b[i] * as[j] + m.n * b[i] * b[j];
        }
        return r;
    }
};

} // namespace

void TailMoments::Add(const double enu[3]) {
    n += 1;
    for (int i = 0; i < 3; ++i)
        s[i] += enu[i];
    ss[0] += enu[0] * enu[0];
    ss[1] += enu[1] * enu[1];
    ss[2] += enu[2] * enu[2];
    ss[3] += enu[0] * enu[1];
    ss[4] += enu[0] * enu[2];
    ss[5] += enu[1] * enu[2];
}

void TailMoments::Add(const TailMoments& m) {
    n += m.n;
    for (int i = 0; i < 3; ++i)
        s[i] += m.s[i];
    for (int i = 0; i < 6; ++i)
        ss[i] += m.ss[i];
}

void CAccuracyTail::Reset() {
    m_Clock.Reset();
    for (Selection& s : m_Selection)
        s = Selection();
    m_bStarted = FALSE;
    for (Cell& c : m_Cells)
        c = Cell();
    m_Young.clear();
    // shrink_to_fit gives the young points' memory back, not just their count.
    m_Young.shrink_to_fit();
    m_llCount = 0;
    m_llYoungFolded = 0;
    m_bLastYoung = FALSE;
    m_LastCells = 0;
}

// The rules of SelectPoints (nmea/AccuracyFigures), for every minimum
// quality at once.
void CAccuracyTail::Follow(const AccuracyPoint& p, TailFacts* f) {
    // Take is given only real times; a point without one (-1) is timed by Now so that it still
    // gets an age.
    const ULONGLONG t = p.nTimeOfDayMs >= 0 ? m_Clock.Take(p.nTimeOfDayMs) : m_Clock.Now();
    f->t = t;
    // Qualities above the last class count in it, e.g. 9 becomes 8; quality 0 has class 0 and
    // meets no minimum.
    f->nClass = p.nQuality > ACC_TAIL_QUALITIES ? ACC_TAIL_QUALITIES : p.nQuality;
    f->duplicate = 0;
    for (int m = 1; m <= ACC_TAIL_QUALITIES; ++m) {
        Selection& s = m_Selection[m - 1];
        f->ageMs[m - 1] = 0;
        // A point below minimum m breaks that minimum's run, so the next point it takes starts a
        // new fix.
        if (f->nClass < m) {
            s.previousTaken = FALSE;
            continue;
        }
        // The same receiver time as the last point taken for m: flagged duplicate for m, with the
        // state left alone and age 0.
        if (s.anyPoint && p.nTimeOfDayMs == s.lastTime) {
            f->duplicate |= static_cast<BYTE>(1u << (m - 1));
            continue;
        }
        s.anyPoint = TRUE;
        s.lastTime = p.nTimeOfDayMs;
        // A run restarts after a break or a restart flag. Example: t = 500000 with runStart =
        // 380000 gives age 120000, capped at the DWORD maximum.
        if (!s.previousTaken || p.bFixRestart) s.runStart = t;
        s.previousTaken = TRUE;
        const ULONGLONG age = t - s.runStart;
        f->ageMs[m - 1] = age > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(age);
    }
}

void CAccuracyTail::Start(double lat, double lon, double height, BOOL bHeight) {
    m_bStarted = TRUE;
    m_bOriginHeight = bHeight;
    m_dLat = lat;
    m_dLon = lon;
    m_dHeight = height;
    m_Frame = CEnuFrame(lat, lon, height);
}

BOOL CAccuracyTail::OriginOf(double* lat, double* lon, double* height) const {
    *lat = m_dLat;
    *lon = m_dLon;
    *height = m_dHeight;
    return m_bOriginHeight;
}

// Without a height a point is taken at the origin's.
void CAccuracyTail::Offsets(const AccuracyPoint& p, double enu[3]) const {
    m_Frame.FromGeodetic(p.dLat, p.dLon, p.bHeight ? p.dHeight : m_dHeight, enu);
}

void CAccuracyTail::Add(const AccuracyPoint& p, const TailFacts& f) {
    // Without an origin there are no offsets, so the point is neither counted nor kept.
    if (!m_bStarted) return;
    ++m_llCount;
    m_bLastYoung = FALSE;
    m_LastCells = 0;
    double enu[3];
    Offsets(p, enu);
    BOOL young = FALSE;
    // Young when, for any minimum the point meets without being a duplicate, it lies within
    // ACC_TAIL_YOUNG_MS of its run's start.
    for (int m = 1; m <= f.nClass; ++m)
        if (!(f.duplicate & (1u << (m - 1))) && f.ageMs[m - 1] < ACC_TAIL_YOUNG_MS) young = TRUE;
    // Once ACC_TAIL_YOUNG_POINTS are held, later young points are folded as settled and counted in
    // m_llYoungFolded, which makes Gather flag the settling time as approximate.
    if (young && m_Young.size() < static_cast<size_t>(ACC_TAIL_YOUNG_POINTS)) {
        Young y = {};
        for (int i = 0; i < 3; ++i) {
            y.enu[i] = static_cast<float>(enu[i]);
            y.sigmaMm[i] = p.wSigmaMm[i];
        }
        y.nClass = static_cast<BYTE>(f.nClass);
        y.duplicate = f.duplicate;
        y.bHeight = p.bHeight ? 1 : 0;
        for (int m = 0; m < ACC_TAIL_QUALITIES; ++m)
            y.ageMs[m] = f.ageMs[m];
        m_Young.push_back(y);
        // Marked last only when it lacks GST, so a GST arriving afterwards can still fill it in.
        m_bLastYoung = p.wSigmaMm[0] == ACC_NO_SIGMA;
        return;
    }
    if (young) ++m_llYoungFolded;
    // Horizontal distance about the origin, not about any reference; Gather reports the shift
    // between the two.
    const double horizontal = sqrt(enu[0] * enu[0] + enu[1] * enu[1]);
    for (int m = 1; m <= f.nClass; ++m) {
        if (f.duplicate & (1u << (m - 1))) continue;
        Cell& c = m_Cells[m - 1];
        c.used = TRUE;
        c.all.Add(enu);
        c.horizontal.Add(horizontal);
        if (horizontal > c.maxHorizontal) c.maxHorizontal = horizontal;
        if (p.bHeight) {
            c.heights.Add(enu);
            c.up.Add(enu[2]);
        }
        // Sums squared sigmas in metres; an axis not sent counts 0, e.g. 15 mm adds 0.000225.
        if (p.wSigmaMm[0] != ACC_NO_SIGMA) {
            ++c.nGst;
            for (int a = 0; a < 3; ++a) {
                const double s = p.wSigmaMm[a] == ACC_NO_SIGMA ? 0 : p.wSigmaMm[a] / 1000.0;
                c.gst[a] += s * s;
            }
        } else {
            // Cells that took this point without a GST, for AttachSigmaToLast.
            m_LastCells |= static_cast<BYTE>(1u << (m - 1));
        }
    }
}

// Add clears both marks and sets at most one, and attaching clears it again, so a second GST for
// the same point returns FALSE.
BOOL CAccuracyTail::AttachSigmaToLast(const WORD sigmaMm[3]) {
    if (sigmaMm[0] == ACC_NO_SIGMA) return FALSE;
    if (m_bLastYoung) {
        for (int a = 0; a < 3; ++a)
            m_Young.back().sigmaMm[a] = sigmaMm[a];
        m_bLastYoung = FALSE;
        return TRUE;
    }
    if (!m_LastCells) return FALSE;
    for (int m = 1; m <= ACC_TAIL_QUALITIES; ++m) {
        if (!(m_LastCells & (1u << (m - 1)))) continue;
        Cell& c = m_Cells[m - 1];
        ++c.nGst;
        for (int a = 0; a < 3; ++a) {
            const double s = sigmaMm[a] == ACC_NO_SIGMA ? 0 : sigmaMm[a] / 1000.0;
            c.gst[a] += s * s;
        }
    }
    m_LastCells = 0;
    return TRUE;
}

void CAccuracyTail::Gather(int minQuality, DWORD skipMs, double refLat, double refLon,
                           double refHeight, TailGathered* out) const {
    // Clamped as Follow grouped the classes, e.g. a minimum of 0 reads cell 1 and a minimum of 12
    // reads cell 8.
    const int m = minQuality < 1                    ? 1
                  : minQuality > ACC_TAIL_QUALITIES ? ACC_TAIL_QUALITIES
                                                    : minQuality;
    const CEnuFrame reference(refLat, refLon, refHeight);
    const FrameMap map(m_Frame, reference);
    // Approximate when the settling time is longer than the young window, or when a skip is asked
    // and some young points were folded as settled.
    out->bSkipApproximate = skipMs > ACC_TAIL_YOUNG_MS || (skipMs > 0 && m_llYoungFolded > 0);
    // Horizontal distance from the origin to the reference, in the reference's frame.
    out->dShiftM = sqrt(map.b[0] * map.b[0] + map.b[1] * map.b[1]);
    // The summary of the settled points, moved into the reference's frame.
    const Cell& c = m_Cells[m - 1];
    if (c.used) {
        out->all.Add(map.Apply(c.all));
        out->heights.Add(map.Apply(c.heights));
        // Horizontal distances are copied without any shift.
        out->horizontal.AddFrom(c.horizontal, 0, FALSE);
        // u about the reference is u about the origin less the reference's
        // own up offset (the frames' tilt is far below a millimetre here).
        out->vertical.AddFrom(c.up, map.b[2], TRUE);
        out->maxHorizontal = c.maxHorizontal;
        out->nGst += c.nGst;
        for (int a = 0; a < 3; ++a)
            out->gst[a] += c.gst[a];
    }
    // The young points one by one.
    for (const Young& y : m_Young) {
        // A young point counts when its class reaches m, it is not a duplicate for m, and it has
        // settled for at least skipMs.
        if (y.nClass < m || (y.duplicate & (1u << (m - 1))) || y.ageMs[m - 1] < skipMs) continue;
        const double enu0[3] = {y.enu[0], y.enu[1], y.enu[2]};
        double enu[3];
        map.Apply(enu0, enu);
        out->all.Add(enu);
        const double h = sqrt(enu[0] * enu[0] + enu[1] * enu[1]);
        out->horizontal.Add(h);
        if (h > out->maxHorizontal) out->maxHorizontal = h;
        if (y.bHeight) {
            out->heights.Add(enu);
            // |u| about the reference, matching the cells' shifted and folded up histogram.
            out->vertical.Add(fabs(enu[2]));
        }
        if (y.sigmaMm[0] != ACC_NO_SIGMA) {
            ++out->nGst;
            for (int a = 0; a < 3; ++a) {
                const double s = y.sigmaMm[a] == ACC_NO_SIGMA ? 0 : y.sigmaMm[a] / 1000.0;
                out->gst[a] += s * s;
            }
        }
    }
}

SIZE_T CAccuracyTail::StorageBytes() const {
    // Only the young vector's capacity and the histograms' storage count; the fixed moments are
    // not included.
    SIZE_T bytes = m_Young.capacity() * sizeof(Young);
    for (const Cell& c : m_Cells)
        bytes += c.horizontal.StorageBytes() + c.up.StorageBytes();
    return bytes;
}
