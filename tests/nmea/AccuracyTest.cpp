// The accuracy observer and its figures on small logs whose results were
// worked out by hand: for offsets of a few metres, north = M(lat) dlat and
// east = N(lat) cos(lat) dlon, with M and N the WGS84 radii of curvature in
// the meridian and the prime vertical, and up = dh (the terms left out stay
// below 5 micrometres). Percentiles interpolate at q(N-1) of the sorted
// distances. At 78 deg N a thousandth of a minute of longitude is a quarter
// of what it is at the equator, which a spread ranked in raw degrees misses.
#include <gtest/gtest.h>

#include "NmeaTestUtil.h"
#include "nmea/AccuracyFigures.h"
#include "nmea/AccuracyObserver.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double UNIT = 1e-5; // degrees

struct Offset {
    int dLat, dLon; // in UNIT
    double dHeight; // metres
};
// Seven points about the centre; their offsets sum to zero, so the mean
// reference is the centre.
const Offset SPREAD[] = {{1, 0, 1.0},   {-2, 1, -1.5}, {0, 3, 2.25},  {2, -2, -0.75},
                         {-1, -1, 0.5}, {3, 1, -2.0},  {-3, -2, 0.25}};

std::string Angle(double degrees, bool longitude) {
    const char hemi = longitude ? (degrees < 0 ? 'W' : 'E') : (degrees < 0 ? 'S' : 'N');
    degrees = std::fabs(degrees);
    const int whole = static_cast<int>(degrees);
    char buf[40];
    std::snprintf(buf, sizeof buf, longitude ? "%03d%010.7f,%c" : "%02d%010.7f,%c", whole,
                  (degrees - whole) * 60, hemi);
    return buf;
}

std::string Time(int second) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "12%02d%02d.00", second / 60, second % 60);
    return buf;
}

// A GGA of fix quality q; the height is split into altitude and a geoid
// separation of `separation` (empty when NAN).
std::string Gga(int second, double lat, double lon, double height, int q = 1,
                double separation = 18.5) {
    char alt[64];
    if (std::isnan(separation))
        std::snprintf(alt, sizeof alt, "%.4f,M,,M", height);
    else
        std::snprintf(alt, sizeof alt, "%.4f,M,%.4f,M", height - separation, separation);
    return Nmea("$GPGGA," + Time(second) + "," + Angle(lat, false) + "," + Angle(lon, true) + "," +
                std::to_string(q) + ",08,0.9," + alt + ",,");
}

std::string Rmc(int second, double lat, double lon, char status = 'A', const char* mode = "A") {
    return Nmea("$GPRMC," + Time(second) + "," + status + "," + Angle(lat, false) + "," +
                Angle(lon, true) + ",0.0,0.0,010125,,," + mode);
}

void Feed(CAccuracyObserver& obs, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::u16string w = signExtended(line);
        obs.Observe(reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()));
    }
}

struct Expected {
    int points;
    double mean[3], sigma[3];
    double cep50, cep95, cep99, drms, v50, v95, maxH;
    bool heights;
};

void ExpectFigures(const AccuracyFigures& f, const Expected& x, const std::string& what) {
    constexpr double TOL = 5e-6;
    SCOPED_TRACE(what);
    EXPECT_EQ(f.nPoints, x.points);
    for (int a = 0; a < (x.heights ? 3 : 2); ++a) {
        EXPECT_NEAR(f.mean[a], x.mean[a], TOL) << "mean axis " << a;
        EXPECT_NEAR(f.sigma[a], x.sigma[a], TOL) << "sigma axis " << a;
    }
    EXPECT_NEAR(f.cep50, x.cep50, TOL);
    EXPECT_NEAR(f.cep95, x.cep95, TOL);
    EXPECT_NEAR(f.cep99, x.cep99, TOL);
    EXPECT_NEAR(f.drms, x.drms, TOL);
    EXPECT_NEAR(f.drms2, 2 * x.drms, 2 * TOL);
    EXPECT_NEAR(f.maxHorizontal, x.maxH, TOL);
    EXPECT_EQ(f.bHeights != 0, x.heights);
    if (x.heights) {
        EXPECT_NEAR(f.v50, x.v50, TOL);
        EXPECT_NEAR(f.v95, x.v95, TOL);
    }
}

// clang-format off
const Expected SIXTY_NORTH = {7, {0, 0, 0}, {0.943207, 2.228281, 1.372098},
                              2.297087, 3.483275, 3.515707, 2.419685, 1.035714, 2.189286, 3.523815,
                              true};
// clang-format on

TEST(AccuracyTest, FiguresOfSmallLogsEqualTheHandComputedOnes) {
    struct Case {
        const char* name;
        double lat, lon, height;
        AccuracySettings settings;
        bool rmc;         // the log holds RMC only
        bool qualityMix;  // points 2, 4, 6 have quality 1, the others 4
        double refHeight; // the reference's height
        AccuracyReference kind;
        Expected x;
    };
    // Expected: points, mean e n u, sigma e n u, CEP50, CEP95, CEP99, DRMS,
    // V50, V95, largest horizontal distance, heights.
    // clang-format off
    const Case cases[] = {
        {"equator, across the prime meridian, empty separation", 0.0, 0.0, 20.0, {}, false, false,
         19.964286, ACCREF_MEAN,
         {7, {0, 0, 0}, {1.881649, 2.211492, 1.372098},
          3.138079, 3.84629, 3.965347, 2.90367, 1.035714, 2.189286, 3.995111, true}},
        {"60 N", 60.0, 10.0, 100.0, {}, false, false, 99.964286, ACCREF_MEAN, SIXTY_NORTH},
        {"78 N", 78.0, 15.5, 40.0, {}, false, false, 39.964286, ACCREF_MEAN,
         {7, {0, 0, 0}, {0.392477, 2.232918, 1.372098},
          2.244958, 3.374216, 3.379976, 2.267148, 1.035714, 2.189286, 3.381416, true}},
        {"60 N about a given reference", 60.0, 10.0, 100.0,
         {1, 0, ACCREF_GIVEN, 60.00002, 10.00001, 98.0}, false, false, 98.0, ACCREF_GIVEN,
         {7, {-0.558008, -2.22828, 1.964286}, {0.943206, 2.22828, 1.372098},
          2.492132, 5.408722, 5.735177, 3.336386, 2.25, 3.875, 5.816791, true}},
        {"60 N, quality 4 and better", 60.0, 10.0, 100.0, {4, 0, ACCREF_MEAN, 0, 0, 0}, false,
         true, 101.0, ACCREF_MEAN,
         {4, {0, 0, 0}, {1.043939, 1.647836, 0.770552},
          1.910368, 2.624875, 2.720188, 1.950685, 0.625, 1.175, 2.744016, true}},
        {"60 N, RMC only: no heights, the reference at height 0", 60.0, 10.0, 100.0, {}, true,
         false, 0, ACCREF_MEAN,
         {7, {0, 0, 0}, {0.943192, 2.228246, 0},
          2.297051, 3.48322, 3.515652, 2.419647, 0, 0, 3.52376, false}},
    };
    // clang-format on
    for (const Case& c : cases) {
        CAccuracyObserver obs;
        std::vector<std::string> lines;
        int second = 0;
        for (const Offset& o : SPREAD) {
            const double lat = c.lat + o.dLat * UNIT, lon = c.lon + o.dLon * UNIT;
            const bool low = c.qualityMix && second % 2 == 1;
            if (c.rmc)
                lines.push_back(Rmc(second, lat, lon));
            else
                lines.push_back(Gga(second, lat, lon, c.height + o.dHeight, low ? 1 : 4,
                                    c.lat == 0 ? NAN : 18.5));
            ++second;
        }
        Feed(obs, lines);
        AccuracyFigures f;
        ASSERT_TRUE(ComputeAccuracy(obs, c.settings, &f)) << c.name;
        ExpectFigures(f, c.x, c.name);
        EXPECT_EQ(f.source, c.rmc ? ACCSRC_RMC : ACCSRC_GGA) << c.name;
        EXPECT_EQ(f.reference, c.kind) << c.name;
        EXPECT_EQ(f.bRefHeight != 0, !c.rmc) << c.name;
        if (!c.rmc) {
            EXPECT_NEAR(f.dRefHeight, c.refHeight, 1e-6) << c.name;
        }
        if (c.kind == ACCREF_MEAN && !c.qualityMix) {
            EXPECT_NEAR(f.dRefLat, c.lat, 1e-12) << c.name;
            EXPECT_NEAR(f.dRefLon, c.lon, 1e-12) << c.name;
        }
    }
}

// Lines that are no new point: a GGA at the time of the previous point (even
// elsewhere), one with a wrong checksum, one without a fix or without a
// position, proprietary and other sentences. The figures stay those of 60 N.
TEST(AccuracyTest, RepeatedTimesDamagedLinesAndNoFixAddNoPoint) {
    CAccuracyObserver obs;
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) {
        const Offset& o = SPREAD[i];
        const double lat = 60.0 + o.dLat * UNIT, lon = 10.0 + o.dLon * UNIT;
        lines.push_back(Gga(i, lat, lon, 100.0 + o.dHeight));
        lines.push_back(Gga(i, lat + 0.01, lon, 100.0 + o.dHeight)); // the same time again
        std::string bad = Gga(i + 100, 61.0, 10.0, 0);
        bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
        lines.push_back(bad);
        lines.push_back(Gga(i + 200, 62.0, 10.0, 0, 0));                          // no fix
        lines.push_back(Nmea("$GPGGA," + Time(i + 300) + ",,,,,1,08,0.9,,,,,,")); // no position
        lines.push_back(Rmc(i + 400, 63.0, 10.0));         // RMC beside GGA: not taken
        lines.push_back(Nmea("$PGRME,1.0,M,2.0,M,3.0,M")); // proprietary
    }
    Feed(obs, lines);
    EXPECT_EQ(obs.Count(), 14); // the repeated times are kept; the figures leave them out
    AccuracyFigures f;
    ASSERT_TRUE(ComputeAccuracy(obs, {}, &f));
    ExpectFigures(f, SIXTY_NORTH, "60 N with lines that add nothing");
}

// A repeated time counts against the previous point taken: with a minimum
// of 4 a quality-1 fix is none, so a quality-4 fix of the same time is new.
TEST(AccuracyTest, RepeatedTimeComparesWithThePreviousPointTaken) {
    CAccuracyObserver obs;
    Feed(obs, {Gga(0, 60.0, 10.0, 100, 4), Gga(1, 60.0, 10.0, 100, 1),
               Gga(1, 60.0 + UNIT, 10.0, 100, 4), Gga(2, 60.0, 10.0, 100, 4)});
    AccuracyFigures f;
    ASSERT_TRUE(ComputeAccuracy(obs, {}, &f));
    EXPECT_EQ(f.nPoints, 3);
    AccuracySettings rtk;
    rtk.nMinQuality = 4;
    ASSERT_TRUE(ComputeAccuracy(obs, rtk, &f));
    EXPECT_EQ(f.nPoints, 3);
    rtk.nMinQuality = 5;
    EXPECT_FALSE(ComputeAccuracy(obs, rtk, &f));
    EXPECT_EQ(f.nPoints, 0);
}

// RMC stands in only while no GGA came: the first GGA point drops them.
// RMC with status V, or mode N, is no fix; the mode gives the quality.
TEST(AccuracyTest, RmcPointsOnlyUntilTheFirstGgaPoint) {
    CAccuracyObserver obs;
    Feed(obs, {Rmc(0, 60.0, 10.0), Rmc(1, 60.0, 10.0, 'V'), Rmc(2, 60.0, 10.0, 'A', "N"),
               Rmc(3, 60.0, 10.0, 'A', "R"), Rmc(4, 60.0, 10.0, 'A', "")});
    ASSERT_EQ(obs.Count(), 3);
    EXPECT_EQ(obs.Source(), ACCSRC_RMC);
    EXPECT_EQ(obs.Point(1).nQuality, 4);
    EXPECT_EQ(obs.Point(2).nQuality, 1);
    EXPECT_FALSE(obs.Point(0).bHeight);
    Feed(obs, {Gga(5, 60.0, 10.0, 100.0), Rmc(6, 60.0, 10.0)});
    ASSERT_EQ(obs.Count(), 1);
    EXPECT_EQ(obs.Source(), ACCSRC_GGA);
    EXPECT_NEAR(obs.Point(0).dHeight, 100.0, 1e-4);
    obs.Reset();
    EXPECT_EQ(obs.Count(), 0);
    EXPECT_EQ(obs.Source(), ACCSRC_NONE);
}

// GST's sigmas (latitude north, longitude east, altitude up) join the point
// of their epoch, before or after it; the figures give their root mean
// square over the points taken.
TEST(AccuracyTest, GstSigmasJoinThePointOfTheirEpoch) {
    CAccuracyObserver obs;
    Feed(obs, {Gga(0, 60.0, 10.0, 100.0), Nmea("$GPGST,120000.00,1.0,2.0,1.0,30.0,3.0,4.0,5.0"),
               Nmea("$GPGST,120001.00,1.0,2.0,1.0,30.0,1.0,2.0,3.0"), Gga(1, 60.0, 10.0, 100.0),
               Gga(2, 60.0, 10.0, 100.0)});
    ASSERT_EQ(obs.Count(), 3);
    EXPECT_EQ(obs.Point(0).wSigmaMm[0], 4000);
    EXPECT_EQ(obs.Point(0).wSigmaMm[1], 3000);
    EXPECT_EQ(obs.Point(0).wSigmaMm[2], 5000);
    EXPECT_EQ(obs.Point(1).wSigmaMm[0], 2000);
    EXPECT_EQ(obs.Point(2).wSigmaMm[0], ACC_NO_SIGMA);
    AccuracyFigures f;
    ASSERT_TRUE(ComputeAccuracy(obs, {}, &f));
    EXPECT_EQ(f.nGst, 2);
    EXPECT_NEAR(f.gstSigma[0], std::sqrt((16.0 + 4.0) / 2), 1e-9);
    EXPECT_NEAR(f.gstSigma[1], std::sqrt((9.0 + 1.0) / 2), 1e-9);
    EXPECT_NEAR(f.gstSigma[2], std::sqrt((25.0 + 9.0) / 2), 1e-9);
}

// "Skip after fix": the points of the first seconds after a fix began are
// left out, again after the fix was lost, and across midnight.
TEST(AccuracyTest, SkipAfterFixLeavesOutTheSettlingSeconds) {
    CAccuracyObserver obs;
    std::vector<std::string> lines;
    auto gga = [](const char* time, int q) {
        return Nmea(std::string("$GPGGA,") + time + ",6000.0000000,N,01000.0000000,E," +
                    std::to_string(q) + ",08,0.9,80.0,M,20.0,M,,");
    };
    for (const char* t : {"235957.00", "235958.00", "235959.00", "000000.00", "000001.00"})
        lines.push_back(gga(t, 1));
    lines.push_back(gga("000002.00", 0)); // the fix is lost
    for (const char* t : {"000003.00", "000004.00", "000005.00", "000006.00"})
        lines.push_back(gga(t, 1));
    Feed(obs, lines);
    AccuracySettings s;
    AccuracyFigures f;
    ASSERT_TRUE(ComputeAccuracy(obs, s, &f));
    EXPECT_EQ(f.nPoints, 9);
    s.dwSkipAfterFixMs = 2000;
    AccuracyOffsets offsets;
    ASSERT_TRUE(ComputeAccuracy(obs, s, &f, &offsets));
    EXPECT_EQ(f.nPoints, 5); // 23:59:59, 00:00:00, 00:00:01; 00:00:05, 00:00:06
    ASSERT_EQ(offsets.timeMs.size(), 5u);
    EXPECT_EQ(offsets.timeMs[0], 2000u);
    EXPECT_EQ(offsets.timeMs[4], 9000u);
}

TEST(AccuracyTest, FieldReaders) {
    double v = 0;
    EXPECT_TRUE(ReadDecimalField(TEXT("-12.250,"), &v));
    EXPECT_EQ(v, -12.25);
    EXPECT_FALSE(ReadDecimalField(TEXT(","), &v));
    EXPECT_FALSE(ReadDecimalField(TEXT("1.2.3,"), &v));
    EXPECT_FALSE(ReadDecimalField(TEXT("12a,"), &v));
}

TEST(AccuracyTest, PercentilesInterpolateAtQTimesNMinusOne) {
    double one[] = {5};
    EXPECT_EQ(PercentileOf(one, 1, 0.95), 5);
    double v[] = {4, 1, 3, 2, 5};
    EXPECT_DOUBLE_EQ(PercentileOf(v, 5, 0.5), 3);
    EXPECT_DOUBLE_EQ(PercentileOf(v, 5, 0.95), 4.8);
    EXPECT_DOUBLE_EQ(PercentileOf(v, 5, 0.99), 4.96);
    EXPECT_DOUBLE_EQ(PercentileOf(v, 5, 0.0), 1);
    EXPECT_DOUBLE_EQ(PercentileOf(v, 5, 1.0), 5);
}

} // namespace
