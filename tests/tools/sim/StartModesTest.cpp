// Warm and hot starts of the simulator: the commands that ask for them, the
// time each start takes (spread by the seed), the first fix it reports once,
// and the sentences a restart loses.
#include "CommandHandler.h"
#include "Pacer.h"
#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace simtest;

namespace {

struct Fixture : CommandRig {
    explicit Fixture(ReceiverConfig c = config()) : CommandRig(c) {}
    static ReceiverConfig config() {
        ReceiverConfig c;
        c.start = StartMode::Hot;
        c.coldTtff = 30;
        c.warmTtff = 20;
        c.hotTtff = 2;
        return c;
    }
};

} // namespace

// MediaTek and SiRF restart commands give the start mode they name, with its
// time to first fix, and are logged with it; only MediaTek announces itself.
TEST(SimStartModes, CommandsRestartInTheirMode) {
    struct Case {
        const char* command;
        StartMode mode;
        double ttff;
        bool mtkReplies;
    } cases[] = {
        {"$PMTK101*32\r\n", StartMode::Hot, 2, true},
        {"$PMTK102*31\r\n", StartMode::Warm, 20, true},
        {"$PMTK103*30\r\n", StartMode::Cold, 30, true},
        {"$PSRF101,0,0,0,96000,0,0,12,1*1A\r\n", StartMode::Hot, 2, false},
        {"$PSRF101,0,0,0,96000,0,0,12,2*19\r\n", StartMode::Warm, 20, false},
        {"$PSRF101,0,0,0,96000,0,0,12,3*18\r\n", StartMode::Warm, 20, false},
        {"$PSRF101,0,0,0,96000,0,0,12,4*1F\r\n", StartMode::Cold, 30, false},
        {"$PSRF101,0,0,0,96000,0,0,12,8*13\r\n", StartMode::Cold, 30, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto replies = f.handler.feed(c.command, kStart + 5);
        EXPECT_EQ(f.rig.rx->restartTime(), kStart + 5) << c.command;
        EXPECT_EQ(f.rig.rx->startMode(), c.mode) << c.command;
        EXPECT_DOUBLE_EQ(f.rig.rx->currentTtff(), c.ttff) << c.command;
        EXPECT_EQ(replies.size(), c.mtkReplies ? 2u : 0u) << c.command;
        const std::string due = std::string(startModeName(c.mode)) + " start, first fix due";
        bool logged = false;
        for (const std::string& line : f.log.kept())
            logged = logged || line.find(due) != std::string::npos;
        EXPECT_TRUE(logged) << c.command;
    }
    Fixture f;
    f.handler.feed("$PSRF101,0,0,0,96000,0,0,12,5*1E\r\n", kStart + 5);
    EXPECT_EQ(f.rig.rx->restartTime(), kStart) << "an unknown reset configuration restarts nothing";
}

// A warm start fixes at its time and no sooner, and says when once; its
// satellites are placed on the sky before their orbits are decoded.
TEST(SimStartModes, WarmStartFixesAtItsTimeAndReportsItOnce) {
    Fixture f;
    f.rig.cycle(0);
    f.rig.rx->takeFirstFix();
    f.rig.rx->restart(StartMode::Warm, kStart + 10);
    bool placedBeforeFix = false;
    double reported = -1;
    for (int s = 11; s <= 40 && reported < 0; s++) {
        const CycleReport r = f.rig.rx->measure(kStart + s);
        for (const SatReport& sat : r.sats)
            placedBeforeFix = placedBeforeFix || (!r.fix && sat.positionKnown);
        reported = f.rig.rx->takeFirstFix();
        EXPECT_EQ(r.fix, reported >= 0) << "at " << s;
    }
    EXPECT_GE(reported, 20);
    EXPECT_LT(reported, 22);
    EXPECT_TRUE(placedBeforeFix);
    f.rig.rx->measure(kStart + 31);
    EXPECT_LT(f.rig.rx->takeFirstFix(), 0) << "reported twice";
}

// With a spread each start draws its own time within it, the same for the
// same seed; without one the time is exactly the configured one.
TEST(SimStartModes, SpreadVariesStartsRepeatablyBySeed) {
    auto draws = [](uint64_t seed, double spread) {
        ReceiverConfig c = Fixture::config();
        c.ttffSpread = spread;
        Rig rig(c, seed);
        std::vector<double> t;
        for (int i = 0; i < 20; i++) {
            rig.rx->restart(StartMode::Warm, kStart + i);
            t.push_back(rig.rx->currentTtff());
        }
        return t;
    };
    const std::vector<double> a = draws(7, 3);
    EXPECT_EQ(a, draws(7, 3));
    EXPECT_NE(a, draws(8, 3));
    double lo = 1e9, hi = -1e9;
    for (double t : a) {
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    EXPECT_GE(lo, 17);
    EXPECT_LE(hi, 23);
    EXPECT_GT(hi - lo, 1) << "the starts do not vary";
    for (double t : draws(7, 0))
        EXPECT_DOUBLE_EQ(t, 20);
}

// A restart drops the sentences queued but not started; the one on the line
// is finished, so no sentence is cut.
TEST(SimStartModes, RestartDropsWhatWasNotSent) {
    std::string out;
    Pacer p(9600, true, [&](const char* d, size_t n) {
        out.append(d, n);
        return n;
    });
    p.enqueue({"$GPGGA,first*00\r\n"});
    p.enqueue({"$GPRMC,second*00\r\n"});
    p.pump(100.0); // a few bytes of the first go out
    ASSERT_FALSE(out.empty());
    ASSERT_LT(out.size(), 18u);
    p.dropUnstarted();
    p.enqueueNext({"$PMTK010,001*2E\r\n"});
    for (double t = 100.0; !p.idle(); t += 0.01)
        p.pump(t);
    EXPECT_EQ(out, "$GPGGA,first*00\r\n$PMTK010,001*2E\r\n");
}
