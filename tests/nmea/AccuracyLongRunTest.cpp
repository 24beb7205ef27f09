// A long run's accuracy figures with bounded memory: a simulated day at 1 Hz
// (86,400 fixes: slow wander, 2 m / 4 m noise, DGPS stretches, fix losses,
// GST) through an observer that keeps only its first 20,000 points one by
// one, against the figures of every point (the observer as starvane-decode
// --accuracy runs it, which keeps them all). Up to the limit the figures are
// the same; beyond it they stay within a millimetre, and the memory stops
// growing.
#include <gtest/gtest.h>

#include "NmeaTestUtil.h"
#include "nmea/AccuracyFigures.h"
#include "nmea/AccuracyObserver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int DAY_S = 86400;
constexpr int LIMIT = 20000;

std::string Angle(double degrees, bool longitude) {
    const char hemi = longitude ? (degrees < 0 ? 'W' : 'E') : (degrees < 0 ? 'S' : 'N');
    degrees = std::fabs(degrees);
    const int whole = static_cast<int>(degrees);
    char buf[40];
    std::snprintf(buf, sizeof buf, longitude ? "%03d%011.8f,%c" : "%02d%011.8f,%c", whole,
                  (degrees - whole) * 60, hemi);
    return buf;
}

std::string Time(int second) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d.00", second / 3600, second / 60 % 60, second % 60);
    return buf;
}

// Seeded Gaussian noise (Box-Muller on a 64-bit LCG).
struct Noise {
    unsigned long long state = 20240501;
    double Uniform() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return ((state >> 11) + 0.5) / 9007199254740992.0;
    }
    double Gauss() {
        return std::sqrt(-2 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform());
    }
};

// The day's lines: a GGA each second (no fix for 40 s every 3 hours, DGPS
// for 20 minutes of every two hours), a GST after most of them.
std::vector<std::u16string> Day() {
    std::vector<std::u16string> lines;
    lines.reserve(2 * DAY_S);
    Noise noise;
    const double lat0 = 48.1173, lon0 = 11.5167, h0 = 545.4;
    const double mPerLat = 111200.0, mPerLon = 111200.0 * std::cos(lat0 * 3.14159265358979 / 180);
    for (int s = 0; s < DAY_S; ++s) {
        const int q = s % 10800 < 40 ? 0 : s % 7200 < 1200 ? 2 : 1;
        // A wander of half a metre over the day beside the noise.
        const double e = 0.5 * std::sin(s / 13751.0) + 2 * noise.Gauss();
        const double n = 0.5 * std::cos(s / 9000.0) + 2 * noise.Gauss();
        const double u = 4 * noise.Gauss();
        char tail[64];
        std::snprintf(tail, sizeof tail, ",08,0.9,%.3f,M,47.0,M,,", h0 + u - 47.0);
        lines.push_back(
            signExtended(Nmea("$GPGGA," + Time(s) + "," + Angle(lat0 + n / mPerLat, false) + "," +
                              Angle(lon0 + e / mPerLon, true) + "," + std::to_string(q) + tail)));
        if (s % 5 != 0)
            lines.push_back(
                signExtended(Nmea("$GPGST," + Time(s) + ",1.0,2.0,1.0,30.0,2.0,2.0,4.0")));
    }
    return lines;
}

void Feed(CAccuracyObserver& obs, const std::vector<std::u16string>& lines, size_t from,
          size_t to) {
    for (size_t i = from; i < to; ++i)
        obs.Observe(reinterpret_cast<LPCWSTR>(lines[i].c_str()), static_cast<int>(lines[i].size()));
}

void ExpectWithin(const AccuracyFigures& a, const AccuracyFigures& b, double tolerance,
                  const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.nPoints, b.nPoints);
    EXPECT_EQ(a.nHeights, b.nHeights);
    EXPECT_EQ(a.nGst, b.nGst);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.mean[i], b.mean[i], tolerance);
        EXPECT_NEAR(a.sigma[i], b.sigma[i], tolerance);
        EXPECT_NEAR(a.gstSigma[i], b.gstSigma[i], tolerance);
    }
    EXPECT_NEAR(a.cep50, b.cep50, tolerance);
    EXPECT_NEAR(a.cep95, b.cep95, tolerance);
    EXPECT_NEAR(a.cep99, b.cep99, tolerance);
    EXPECT_NEAR(a.drms, b.drms, tolerance);
    EXPECT_NEAR(a.v50, b.v50, tolerance);
    EXPECT_NEAR(a.v95, b.v95, tolerance);
    EXPECT_NEAR(a.maxHorizontal, b.maxHorizontal, tolerance);
}

} // namespace

TEST(AccuracyLongRun, BoundedMemoryAndFiguresWithinAMillimetreOfEveryPoints) {
    static const std::vector<std::u16string> lines = Day();
    CAccuracyObserver all, bounded;
    bounded.SetExactLimit(LIMIT);

    // Up to the limit both hold the same points and give the same figures.
    size_t at = 0;
    for (; bounded.Count() < LIMIT; ++at)
        Feed(bounded, lines, at, at + 1);
    Feed(all, lines, 0, at);
    AccuracySettings settings;
    AccuracyFigures a = {}, b = {};
    ASSERT_TRUE(ComputeAccuracy(all, settings, &a));
    ASSERT_TRUE(ComputeAccuracy(bounded, settings, &b));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    // Half the day, then the rest: past the limit the memory holds still.
    const size_t half = lines.size() / 2;
    Feed(bounded, lines, at, half);
    Feed(all, lines, at, half);
    const SIZE_T atHalf = bounded.StorageBytes();
    Feed(bounded, lines, half, lines.size());
    Feed(all, lines, half, lines.size());
    EXPECT_EQ(bounded.Count(), LIMIT);
    EXPECT_EQ(bounded.TotalCount(), all.Count());
    EXPECT_LE(bounded.StorageBytes(), atHalf + 256 * 1024);
    EXPECT_LT(bounded.StorageBytes(), all.StorageBytes());

    // The mean reference is frozen at the mean of the points kept; the
    // figures of every point about that point, under each setting, are
    // those of the bounded observer within a millimetre.
    AccuracyFigures frozen = {};
    ASSERT_TRUE(ComputeAccuracy(bounded, settings, &frozen));
    EXPECT_TRUE(frozen.bReferenceFrozen);
    struct Case {
        int minQuality;
        DWORD skipMs;
        double northM; // a given reference this far north of the frozen mean
        double tolerance;
    } cases[] = {
        {1, 0, 0, 0.001},    {2, 0, 0, 0.001},      {1, 30000, 0, 0.001},
        {2, 5000, 0, 0.001}, {1, 0, 0.0004, 0.001}, {1, 0, 0.5, 0.5 + 0.001},
    };
    for (const Case& c : cases) {
        AccuracySettings s;
        s.nMinQuality = c.minQuality;
        s.dwSkipAfterFixMs = c.skipMs;
        s.reference = ACCREF_GIVEN;
        s.dLat = frozen.dRefLat + c.northM / 111200.0;
        s.dLon = frozen.dRefLon;
        s.dHeight = frozen.dRefHeight;
        ASSERT_TRUE(ComputeAccuracy(all, s, &a));
        ASSERT_TRUE(ComputeAccuracy(bounded, s, &b));
        EXPECT_FALSE(b.bSkipApproximate);
        EXPECT_GT(b.nTailPoints, 0);
        EXPECT_NEAR(b.dTailShiftM, c.northM, 0.001);
        ExpectWithin(a, b, c.tolerance,
                     "min quality " + std::to_string(c.minQuality) + ", skip " +
                         std::to_string(c.skipMs) + " ms, " + std::to_string(c.northM) +
                         " m north");
    }
    // A settling time beyond what the summary tells apart is said to be rough.
    settings.dwSkipAfterFixMs = ACC_TAIL_YOUNG_MS + 1000;
    ASSERT_TRUE(ComputeAccuracy(bounded, settings, &b));
    EXPECT_TRUE(b.bSkipApproximate);

    // Clear forgets the summary too.
    bounded.Reset();
    EXPECT_EQ(bounded.TotalCount(), 0);
    EXPECT_FALSE(ComputeAccuracy(bounded, AccuracySettings(), &b));
}
