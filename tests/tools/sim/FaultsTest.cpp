/*
 * Checks fault injection: parseFault turns a "kind:rate" text into a Fault or refuses it, and a
 * Faults object drawing from a seeded Rng turns one NMEA line into the pieces to send. Each block
 * adds a single fault at rate 1.0, and the test expects it to act on every call. Each block then
 * checks the shape of the result: a broken checksum, garbled bytes of the same length, an overlong
 * piece ahead of the intact line, or a pause inside the line that setEnabled(false) removes.
 */
#include "Faults.h"
#include "NmeaWriter.h"

#include <gtest/gtest.h>

using namespace sim;

TEST(SimFaults, ParseKinds) {
    std::string err;
    auto f = parseFault("checksum:0.25", &err);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, FaultKind::Checksum);
    EXPECT_DOUBLE_EQ(f->rate, 0.25);
    // Without a rate, unplug gets 30, yet garble:2 is refused, so the range a rate may take
    // depends on the kind.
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
        // Only the last four bytes, the two checksum digits and CR LF, may differ from the
        // original.
        EXPECT_EQ(p[0].bytes.substr(0, line.size() - 4), line.substr(0, line.size() - 4));
    }
    {
        Faults f(rng);
        f.add({FaultKind::Garble, 1.0});
        bool high = false;
        // Fifty draws give at least one garbled byte the chance to land at or above 0x80, while
        // length and the single trailing LF must hold on every draw.
        for (int i = 0; i < 50; ++i) {
            std::string g = f.apply(line)[0].bytes;
            EXPECT_EQ(g.size(), line.size());
            EXPECT_EQ(g.substr(g.size() - 2), "\r\n");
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
        EXPECT_EQ(p[0].bytes.size(), Faults::kOverlongBytes);
        // The overlong piece carries no line end, so a reader sees it run straight into the intact
        // line that follows.
        EXPECT_EQ(p[0].bytes.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(p[1].bytes, line);
    }
    {
        Faults f(rng);
        f.add({FaultKind::Pause, 1.0});
        auto p = f.apply(line);
        EXPECT_GT(p[0].pauseAt, 0u);
        // The pause falls strictly inside the sentence, after its first byte and before the CR LF.
        EXPECT_LT(p[0].pauseAt, line.size() - 2);
        EXPECT_DOUBLE_EQ(p[0].pauseSeconds, 0.2);
        f.setEnabled(false);
        EXPECT_DOUBLE_EQ(f.apply(line)[0].pauseSeconds, 0.0);
    }
}
