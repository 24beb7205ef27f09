/*
 * Checks that Sky::visible gives plausible GPS views over a day at three sites and that computeDop
 * ranks satellite geometries. Each test builds its own Sky, samples it at times offset from
 * kStart, and checks counts, angle ranges, motion between samples and how long a PRN stays in
 * view.
 */
#include "Dop.h"
#include "Sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace sim;

namespace {
constexpr double kStart = 1714564800.0;
// Passed in the same place as gnssBit(Gnss::Gps) below, so it is a set of system bits; only the
// GPS views drawn from it are counted.
const unsigned kAll = 0xF;
} // namespace

TEST(SimSky, ViewsAreInRangeAndPlausible) {
    Sky sky;
    // Northern, southern and high-latitude sites, each sampled hourly over 24 hours, which gives
    // 72 skies in all.
    for (Geo where : {Geo{48.1, 11.5, 500}, Geo{-33.9, 151.2, 20}, Geo{64.1, -21.9, 10}})
        for (double t = kStart; t < kStart + 86400; t += 3600) {
            auto v = sky.visible(t, where, kAll);
            int gps = 0;
            for (const SatView& s : v) {
                EXPECT_GT(s.elevationDeg, 0.0);
                EXPECT_LE(s.elevationDeg, 90.0);
                EXPECT_GE(s.azimuthDeg, 0.0);
                EXPECT_LT(s.azimuthDeg, 360.0);
                // The comparison adds 1 for each GPS view and 0 for any other system.
                gps += s.system == Gnss::Gps;
            }
            // A real sky holds roughly 6 to 14 GPS satellites.
            EXPECT_GE(gps, 5) << t;
            EXPECT_LE(gps, 16) << t;
        }
}

// Satellites move slowly: a GPS pass lasts hours, a minute moves a satellite
// by well under a few degrees.
TEST(SimSky, SatellitesMoveAcrossTheSky) {
    Sky sky;
    Geo where{48.1, 11.5, 500};
    auto at = [&](double t) {
        std::map<int, SatView> m;
        for (const SatView& s : sky.visible(t, where, gnssBit(Gnss::Gps)))
            m[s.prn] = s;
        return m;
    };
    // Two views one minute apart, keyed by PRN, so the same satellite can be matched in both.
    auto a = at(kStart), b = at(kStart + 60);
    int moved = 0;
    for (auto& [prn, s] : a) {
        // A satellite that sets within the minute has no second sample and is skipped.
        if (!b.count(prn)) continue;
        double del = std::fabs(b[prn].elevationDeg - s.elevationDeg);
        EXPECT_LT(del, 1.0) << prn;
        // Only a change above 0.01° counts, so satellites that barely move cannot pass the check
        // on their own.
        moved += del > 0.01;
    }
    EXPECT_GE(moved, 4);
    // The longest pass of the day is a few hours.
    std::map<int, int> minutesVisible;
    // Each 5-minute sample credits 5 minutes to every PRN in view, so a PRN seen in two passes
    // gets the minutes of both added together.
    for (int m = 0; m < 24 * 60; m += 5)
        for (auto& [prn, s] : at(kStart + m * 60.0))
            minutesVisible[prn] += 5;
    int longest = 0;
    for (auto& [prn, mins] : minutesVisible)
        longest = std::max(longest, mins);
    EXPECT_GT(longest, 4 * 60);
    EXPECT_LT(longest, 20 * 60);
}

TEST(SimSky, DopFollowsGeometry) {
    // The spread set has one satellite near the zenith and the rest around the horizon; the
    // bunched set lies within 20° of azimuth and 15° of elevation.
    std::vector<AzEl> spread = {{0, 80}, {0, 20}, {120, 20}, {240, 20}, {60, 45}, {300, 45}};
    std::vector<AzEl> bunched = {{10, 60}, {20, 65}, {30, 55}, {15, 70}, {25, 62}};
    Dop good = computeDop(spread), poor = computeDop(bunched);
    ASSERT_TRUE(good.valid);
    ASSERT_TRUE(poor.valid);
    EXPECT_LT(good.hdop, 2.0);
    EXPECT_GT(poor.hdop, 5 * good.hdop);
    // Three directions, even spread ones, must be refused.
    EXPECT_FALSE(computeDop({{0, 80}, {0, 20}, {120, 20}}).valid);
}
