// The receiver comparison on small hand-made pairs of streams: which epochs
// pair, which count unpaired, B - A at A's position, and the signal values
// both receivers listed. Each case runs in two orders, one stream wholly
// before the other and both interleaved epoch by epoch: the result must be
// the same.
#include <gtest/gtest.h>

#include "NmeaTestUtil.h"
#include "nmea/ReceiverCompare.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double LAT = 48.0, LON = 11.0;
constexpr double UNIT = 1e-5; // degrees

std::string Time(long ms) {
    ms %= 86400000L;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld%02ld%02ld.%02ld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000 / 10);
    return buf;
}

std::string Angle(double degrees, bool longitude) {
    const int whole = static_cast<int>(degrees);
    char buf[40];
    std::snprintf(buf, sizeof buf, longitude ? "%03d%010.7f,E" : "%02d%010.7f,N", whole,
                  (degrees - whole) * 60);
    return buf;
}

// A GGA with a fix at (LAT + dLat, LON) and a height (none when NAN), or
// without a fix (quality 0).
std::string Gga(long ms, double dLat, double height, int quality = 1) {
    char alt[48] = ",M,,M";
    if (!std::isnan(height)) std::snprintf(alt, sizeof alt, "%.4f,M,0.0,M", height);
    return Nmea("$GPGGA," + Time(ms) + "," + Angle(LAT + dLat, false) + "," + Angle(LON, true) +
                "," + std::to_string(quality) + ",08,0.9," + alt + ",,");
}

std::string Rmc(long ms, double dLat) {
    return Nmea("$GPRMC," + Time(ms) + ",A," + Angle(LAT + dLat, false) + "," + Angle(LON, true) +
                ",0.0,0.0,010125,,,A");
}

// A GSV of GPS 05 and 10 on L1 C/A (signal id 1) with these values.
std::string Gsv(int v5, int v10) {
    return Nmea("$GPGSV,1,1,02,05,40,100," + std::to_string(v5) + ",10,30,200," +
                std::to_string(v10) + ",1");
}

// One second's epoch of a receiver: its GGA and GSV; `height` NAN for none.
std::vector<std::string> Epoch(long ms, double dLat, double height, int v5 = 40, int v10 = 30) {
    return {Gga(ms, dLat, height), Gsv(v5, v10)};
}

using Stream = std::vector<std::vector<std::string>>; // epochs of lines

void Feed(CReceiverCompare& c, CompareSide side, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::u16string w = signExtended(line);
        c.Observe(side, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()));
    }
}

// Both streams, then Finish: one wholly after the other, or epoch by epoch.
void FeedBoth(CReceiverCompare& c, const Stream& a, const Stream& b, bool interleaved) {
    c.Reset();
    c.SetPendingLimit(1000);
    if (interleaved) {
        for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
            if (i < a.size()) Feed(c, CMP_A, a[i]);
            if (i < b.size()) Feed(c, CMP_B, b[i]);
        }
    } else {
        for (const auto& e : b)
            Feed(c, CMP_B, e);
        for (const auto& e : a)
            Feed(c, CMP_A, e);
    }
    c.Finish();
}

// Metres north of a thousandth of a UNIT of latitude at LAT.
double MetresNorth(double dLat) {
    const double e2 = 0.00669437999014, s = std::sin(LAT * M_PI / 180);
    const double m = 6378137.0 * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);
    return m * dLat * M_PI / 180;
}

Stream Seconds(long fromMs, int count, double dLat, double height, int v5 = 40) {
    Stream s;
    for (int i = 0; i < count; ++i)
        s.push_back(Epoch(fromMs + 1000L * i, dLat, height, v5));
    return s;
}

Stream Join(Stream x, const Stream& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}

} // namespace

TEST(ReceiverCompare, PairsEpochsByReceiverTime) {
    const long NOON = 12 * 3600000L, LATE = 86400000L - 2000; // 23:59:58
    const double NAN_H = NAN;
    struct Case {
        const char* name;
        Stream a, b;
        DWORD pairs, unpairedA, unpairedB;
        int nDiff, nHeights;
    };
    // clang-format off
    const Case cases[] = {
        {"across midnight", Seconds(LATE, 5, 0, 500), Seconds(LATE, 5, UNIT, 502), 5, 0, 0, 5, 5},
        {"B starts after midnight", Seconds(LATE, 5, 0, 500), Seconds(0, 3, UNIT, 502),
         3, 2, 0, 3, 3},
        {"B is missing a run of seconds",
         Seconds(NOON, 10, 0, 500), Join(Seconds(NOON, 3, UNIT, 502), Seconds(NOON + 6000, 4, UNIT, 502)),
         7, 3, 0, 7, 7},
        {"B stops, A goes on", Seconds(NOON, 10, 0, 500), Seconds(NOON, 4, UNIT, 502), 4, 6, 0, 4, 4},
        {"B has no height", Seconds(NOON, 4, 0, 500), Seconds(NOON, 4, UNIT, NAN_H), 4, 0, 0, 4, 0},
        {"B at 10 Hz, A at 1 Hz", Seconds(NOON, 2, 0, 500),
         [] { Stream s; for (int i = 0; i < 20; ++i) s.push_back(Epoch(12 * 3600000L + 100L * i, UNIT, 502)); return s; }(),
         2, 0, 18, 2, 2},
        {"no common second", Seconds(NOON, 3, 0, 500), Seconds(NOON + 500, 3, UNIT, 502), 0, 3, 3, 0, 0},
    };
    // clang-format on
    CReceiverCompare c;
    for (const Case& k : cases) {
        for (bool interleaved : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (interleaved ? ", interleaved" : ", B first"));
            FeedBoth(c, k.a, k.b, interleaved);
            CompareFigures f;
            c.Compute(&f);
            EXPECT_EQ(f.pairs, k.pairs);
            EXPECT_EQ(f.unpairedA, k.unpairedA);
            EXPECT_EQ(f.unpairedB, k.unpairedB);
            EXPECT_EQ(f.epochs[CMP_A], k.a.size());
            EXPECT_EQ(f.epochs[CMP_B], k.b.size());
            ASSERT_EQ(f.nDiff, k.nDiff);
            ASSERT_EQ(c.DiffCount(), k.nDiff);
            EXPECT_EQ(f.nHeights, k.nHeights);
            if (!k.nDiff) continue;
            EXPECT_NEAR(f.mean[0], 0, 1e-6);
            EXPECT_NEAR(f.mean[1], MetresNorth(UNIT), 1e-4);
            EXPECT_NEAR(f.sigma[1], 0, 1e-6);
            EXPECT_NEAR(f.cep50, MetresNorth(UNIT), 1e-4);
            if (k.nHeights) {
                EXPECT_NEAR(f.mean[2], 2.0, 1e-3);
            }
            EXPECT_EQ(std::isnan(c.Diff(0).u), k.nHeights == 0);
            EXPECT_EQ(c.Diff(0).timeMs, 0u);
            if (k.nDiff > 1) {
                EXPECT_EQ(c.Diff(1).timeMs, 1000u);
            }
        }
    }
}

TEST(ReceiverCompare, SignalDifferencesOverPairedEpochsOnly) {
    const long T = 10 * 3600000L;
    // A lists 05 at 40 and 10 at 30 every second; B 3 dB more on 05 and 10.
    // B's third epoch has no partner (A lacks that second) and lists 05 at
    // 90: it must not count. B's damaged GSV (checksum wrong) says 99 for
    // both and must be ignored. GPS 12 only A lists, on another signal.
    Stream a = {Epoch(T, 0, 500), Epoch(T + 1000, 0, 500), Epoch(T + 3000, 0, 500)};
    a[0].push_back(Nmea("$GPGSV,1,1,01,12,10,10,25,8"));
    Stream b = {Epoch(T, 0, 500, 43, 33), Epoch(T + 1000, 0, 500, 43, 33),
                Epoch(T + 2000, 0, 500, 90, 33), Epoch(T + 3000, 0, 500, 43, 33)};
    std::string damaged = Gsv(99, 99);
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == '0' ? '1' : '0';
    b[3].push_back(damaged);
    CReceiverCompare c;
    for (bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved" : "B first");
        FeedBoth(c, a, b, interleaved);
        ASSERT_EQ(c.SignalRowCount(), 3);
        struct Row {
            int number, id, a, b, nPairs;
            double meanDiff;
        };
        const Row rows[] = {{5, 1, 40, 43, 3, 3.0}, {10, 1, 30, 33, 3, 3.0}, {12, 8, 25, -1, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            const CompareSignalRow& r = c.SignalRow(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(r.system, SIGSYS_GPS);
            EXPECT_EQ(r.number, rows[i].number);
            EXPECT_EQ(r.id, rows[i].id);
            EXPECT_EQ(r.a, rows[i].a);
            EXPECT_EQ(r.b, rows[i].b);
            EXPECT_EQ(r.nPairs, rows[i].nPairs);
            EXPECT_DOUBLE_EQ(r.meanDiff, rows[i].meanDiff);
        }
        double mean = 0;
        int count = 0;
        EXPECT_TRUE(c.SignalMeanDiff(SIGSYS_GPS, 1, &mean, &count));
        EXPECT_DOUBLE_EQ(mean, 3.0);
        EXPECT_EQ(count, 6);
        EXPECT_FALSE(c.SignalMeanDiff(SIGSYS_GPS, 8, &mean, &count));
    }
}

TEST(ReceiverCompare, AvailabilityTimeToFirstFixAndTheBoundOnWaitingEpochs) {
    const long T = 8 * 3600000L;
    // A: three seconds without a fix, then fixes; an RMC before the GGA of
    // each fix epoch (the GGA's point replaces it); B says nothing.
    CReceiverCompare c;
    c.SetPendingLimit(4);
    for (int i = 0; i < 10; ++i) {
        const long ms = T + 1000L * i;
        if (i < 3)
            Feed(c, CMP_A, {Gga(ms, 0, NAN, 0)});
        else
            Feed(c, CMP_A, {Rmc(ms, 0), Gga(ms, 0, 500)});
        EXPECT_LE(c.Pending(CMP_A), 4);
    }
    CompareFigures f;
    c.Compute(&f);
    EXPECT_EQ(f.epochs[CMP_A], 9u); // the tenth is still open
    EXPECT_EQ(f.unpairedA, 5u);     // dropped while B was silent
    EXPECT_EQ(f.ttffMs[CMP_A], 3000);
    EXPECT_EQ(f.ttffMs[CMP_B], -1);
    c.Finish();
    c.Compute(&f);
    EXPECT_EQ(f.epochs[CMP_A], 10u);
    EXPECT_EQ(f.fixEpochs[CMP_A], 7u);
    EXPECT_EQ(f.unpairedA, 10u);
    EXPECT_EQ(f.pairs, 0u);
    EXPECT_EQ(c.Accuracy(CMP_A).Count(), 7);
    EXPECT_EQ(c.Accuracy(CMP_A).Source(), ACCSRC_GGA);
}

// A long comparison keeps a bounded list of differences for the plot (one
// in 2, 4, 8 ...) while the figures take every pair: the same counts, means
// and sigmas, and, past the lengths kept one by one, CEP50/CEP95 within a
// millimetre.
TEST(ReceiverCompare, LongRunKeepsABoundedShareOfTheDifferences) {
    Stream a, b;
    for (int i = 0; i < 3000; ++i) {
        const double north = UNIT * ((i * 37) % 101) / 10.0; // up to a metre, scattered
        a.push_back(Epoch(1000L * i, 0, 100.0));
        b.push_back(Epoch(1000L * i, north, 100.0 + (i % 7) * 0.1));
    }
    CReceiverCompare all, bounded;
    bounded.SetDiffLimits(256, 1000);
    FeedBoth(all, a, b, true);
    FeedBoth(bounded, a, b, true);
    CompareFigures fa, fb;
    all.Compute(&fa);
    bounded.Compute(&fb);
    EXPECT_EQ(all.DiffCount(), 3000);
    EXPECT_LE(bounded.DiffCount(), 256);
    EXPECT_EQ(bounded.DiffStride(), 16);
    for (int i = 1; i < bounded.DiffCount(); ++i)
        EXPECT_EQ(bounded.Diff(i).timeMs - bounded.Diff(i - 1).timeMs, 16000u);
    EXPECT_EQ(fb.nDiff, 3000);
    EXPECT_EQ(fb.nHeights, fa.nHeights);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(fb.mean[k], fa.mean[k]);
        EXPECT_DOUBLE_EQ(fb.sigma[k], fa.sigma[k]);
    }
    EXPECT_NEAR(fb.cep50, fa.cep50, 0.001);
    EXPECT_NEAR(fb.cep95, fa.cep95, 0.001);
}
