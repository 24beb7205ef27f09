/*
 * Checks replay scheduling and fault injection. scheduleReplay gives each log line a send time
 * taken from the log's RMC times, from a fixed line rate, or at ten lines a second when the log
 * carries no times. splitLogLines cuts a log after each line end. The SimFaults tests parse fault
 * texts and apply each fault kind to one GGA sentence through a Faults object drawing from a
 * seeded Rng.
 */
#include "Faults.h"
#include "LogReplay.h"
#include "NmeaWriter.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {
// An RMC sentence in which only the time changes, so the schedule depends on that field alone.
std::string rmcAt(const char* time) {
    return nmeaSentence(std::string("GPRMC,") + time +
                        ",A,4807.0380,N,01131.5678,E,0.0,0.0,150623,,,A");
}
} // namespace

// Lines between two RMC times are spread over the interval; lines before
// the first RMC lead up to it at the same spacing; a midnight wrap counts as
// the next second.
TEST(SimReplay, OriginalPaceFromRmcTimes) {
    std::vector<std::string> lines = {"$A\r\n",
                                      rmcAt("235958.000"),
                                      "$B\r\n",
                                      "$C\r\n",
                                      "$D\r\n",
                                      rmcAt("235959.000"),
                                      rmcAt("000001.000"),
                                      "$E\r\n"};
    auto s = scheduleReplay(lines, 0);
    // From 235958 to 235959 is one second over four steps (RMC, B, C, D), so 0.25 each, and A
    // leads by the same 0.25 from 0; the wrap from 235959 to 000001 spans 2 s (1.25 to 3.25), and
    // E after the last RMC keeps that 2 s spacing.
    std::vector<double> expect = {0, 0.25, 0.5, 0.75, 1.0, 1.25, 3.25, 5.25};
    ASSERT_EQ(s.size(), expect.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(s[i].at, expect[i], 1e-9) << i;
    EXPECT_EQ(s[2].bytes, "$B\r\n");
}

TEST(SimReplay, FixedLineRateAndLogsWithoutTimes) {
    std::vector<std::string> lines = {rmcAt("120000.000"), "$X\r\n", rmcAt("120005.000")};
    // At 4 lines a second each line is 0.25 s after the one before, so the third line sits at 0.5
    // whatever its RMC time says.
    auto fixed = scheduleReplay(lines, 4);
    EXPECT_DOUBLE_EQ(fixed[2].at, 0.5);
    auto untimed = scheduleReplay({"a\n", "b\n", "c"}, 0);
    EXPECT_DOUBLE_EQ(untimed[2].at, 0.2); // ten lines a second
    auto split = splitLogLines("a\r\nb\nc");
    // Each piece keeps its own line end, LF or CR LF, and a last piece without one is kept as it
    // is.
    EXPECT_EQ(split, (std::vector<std::string>{"a\r\n", "b\n", "c"}));
}

TEST(SimFaults, ParseKinds) {
    std::string err;
    auto f = parseFault("checksum:0.25", &err);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, FaultKind::Checksum);
    EXPECT_DOUBLE_EQ(f->rate, 0.25);
    // A text without a rate takes the kind's default, 30 for unplug.
    EXPECT_DOUBLE_EQ(parseFault("unplug", &err)->rate, 30.0);
    for (const char* bad : {"nonsense", "garble:2", "pause:", "checksum:x", "unplug:-1"})
        EXPECT_FALSE(parseFault(bad, &err)) << bad;
}

TEST(SimFaults, EachKindDoesWhatItSays) {
    Rng rng(9);
    const std::string line =
        nmeaSentence("GPGGA,120000.000,4807.0380,N,01131.5678,E,1,08,0.9,5,M,,M,,");
    {
        Faults f(rng);
        f.add({FaultKind::Checksum, 1.0});
        auto p = f.apply(line);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_FALSE(nmeaChecksumOk(p[0].bytes));
        // Everything before the checksum digits is left untouched.
        EXPECT_EQ(p[0].bytes.substr(0, line.size() - 4), line.substr(0, line.size() - 4));
    }
    {
        Faults f(rng);
        f.add({FaultKind::Garble, 1.0});
        bool high = false;
        for (int i = 0; i < 50; ++i) {
            std::string g = f.apply(line)[0].bytes;
            EXPECT_EQ(g.size(), line.size());
            EXPECT_EQ(g.substr(g.size() - 2), "\r\n");
            // The only LF is the last byte, so garbling never adds a line end that a reader would
            // split on.
            EXPECT_EQ(g.find('\n'), g.size() - 1);
            for (char c : g)
                high |= static_cast<unsigned char>(c) >= 0x80;
        }
        EXPECT_TRUE(high);
    }
    {
        Faults f(rng);
        f.add({FaultKind::Overlong, 1.0});
        auto p = f.apply(line);
        ASSERT_EQ(p.size(), 2u);
        // The junk piece is exactly kOverlongBytes long and goes out before the untouched line.
        EXPECT_EQ(p[0].bytes.size(), Faults::kOverlongBytes);
        EXPECT_EQ(p[0].bytes.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(p[1].bytes, line);
    }
    {
        Faults f(rng);
        f.add({FaultKind::Pause, 1.0});
        auto p = f.apply(line);
        EXPECT_GT(p[0].pauseAt, 0u);
        EXPECT_LT(p[0].pauseAt, line.size() - 2);
        EXPECT_DOUBLE_EQ(p[0].pauseSeconds, 0.2);
        // Once disabled, apply returns the line with no pause although the fault is still added.
        f.setEnabled(false);
        EXPECT_DOUBLE_EQ(f.apply(line)[0].pauseSeconds, 0.0);
    }
}
