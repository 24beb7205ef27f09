// A replay's pacing on a fake clock: when each line of a log is handed over
// at each speed, and what pause, step, seek and "pause at" do. A small
// player stands in for the reader: it cuts the log into lines, asks the
// gate before each, and goes to the offset a seek names.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WideText.h"
#include "link/ReplayGate.h"
#include "nmea/LineAssembler.h"

namespace {

std::string Nmea(const std::string& body) {
    unsigned x = 0;
    for (size_t i = 1; i < body.size(); i++)
        x ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return body + tail;
}
std::string Rmc(const std::string& time) {
    return Nmea("$GPRMC," + time + ",A,4807.038,N,01131.000,E,0.0,0.0,010524,,,A");
}
std::string Gga(const std::string& time) {
    return Nmea("$GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
}
const std::string GSV = Nmea("$GPGSV,1,1,01,07,40,083,46");
const std::string TXT = Nmea("$GPTXT,01,01,02,booting");

// A clock that moves only when the gate waits; at given times it runs the
// test's actions (the operator), and past its limit it closes the link.
class FakeClock : public IReplayClock {
  public:
    ULONGLONG NowMs() override { return m_now; }
    void Wait(DWORD ms) override {
        m_now += ms ? ms : 1;
        m_waits++;
        while (!m_actions.empty() && m_actions.begin()->first <= m_now) {
            auto action = m_actions.begin()->second;
            m_actions.erase(m_actions.begin());
            action();
        }
        if (m_now > m_limit) InterlockedExchange(m_pRun, 0);
    }
    void At(ULONGLONG ms, std::function<void()> action) {
        m_actions.emplace(ms, std::move(action));
    }

    ULONGLONG m_now = 0;
    ULONGLONG m_limit = 10000000;
    volatile LONG* m_pRun = nullptr;
    int m_waits = 0;

  private:
    std::multimap<ULONGLONG, std::function<void()>> m_actions;
};

struct Released {
    std::string line; // without its line end
    ULONGLONG atMs;   // the fake clock when it was handed over
};

// Plays `log` through a gate on the fake clock as the reader would.
class Player {
  public:
    Player(int speed, const std::string& log, DWORD baud = 4800)
        : m_Gate(m_Clock, speed), m_Log(log) {
        m_Clock.m_pRun = &m_bRun;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(log.data());
        const DWORD size = static_cast<DWORD>(log.size());
        m_Gate.Start(BytesHoldTimes(bytes, size), baud);
        m_Gate.SetIndex(CReplayIndex::Build(bytes, size, baud));
    }

    std::vector<Released> Play() {
        std::vector<Released> out;
        CLineAssembler assembler;
        for (size_t i = 0; i < m_Log.size() && m_bRun; ++i) {
            if (assembler.Add(static_cast<BYTE>(m_Log[i])) != CLineAssembler::LINE_DONE) continue;
            LONGLONG seekTo = 0;
            switch (m_Gate.Pass(assembler.Line(), assembler.Length(), &m_bRun, &seekTo)) {
            case CReplayGate::PASS_RELEASE: {
                std::u16string w(assembler.Line(), assembler.Length());
                std::string line = testsupport::lowBytes(w);
                out.push_back({line.substr(0, line.find('*')), m_Clock.m_now});
                break;
            }
            case CReplayGate::PASS_SEEK:
                i = static_cast<size_t>(seekTo) - 1;
                assembler.Drop();
                break;
            case CReplayGate::PASS_STOP: return out;
            }
        }
        return out;
    }

    FakeClock m_Clock;
    CReplayGate m_Gate;
    volatile LONG m_bRun = 1;

  private:
    std::string m_Log;
};

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l;
    return s;
}

// Release times of every line, in ms of the fake clock.
std::vector<ULONGLONG> Times(const std::vector<Released>& released) {
    std::vector<ULONGLONG> t;
    for (const Released& r : released)
        t.push_back(r.atMs);
    return t;
}

} // namespace

TEST(ReplayGateTest, LinesGoAtTheirReceiverTimeOverTheSpeed) {
    // 100-byte lines for the logs without times: 1000 bits each.
    const std::string plain = Nmea("$GPTXT," + std::string(88, 'x'));
    ASSERT_EQ(plain.size(), 100u);
    struct Case {
        const char* name;
        std::string log;
        DWORD baud;
        std::vector<ULONGLONG> logMs; // each line's log time
        DWORD jumps;
    };
    const Case cases[] = {
        {"1 Hz, untimed lines in the epoch of the time before them",
         Join({Gga("120000.000"), GSV, Rmc("120000.000"), Gga("120001.000"), GSV, Rmc("120001.000"),
               Gga("120002.000")}),
         4800,
         {0, 0, 0, 1000, 1000, 1000, 2000},
         0},
        {"5 Hz",
         Join({Rmc("120000.0"), Rmc("120000.2"), GSV, Rmc("120000.4"), Rmc("120000.6")}),
         4800,
         {0, 200, 200, 400, 600},
         0},
        {"10 Hz with odd fractions",
         Join({Rmc("120000.05"), Rmc("120000.15"), Rmc("120000.25"), Rmc("120000.350")}),
         4800,
         {0, 100, 200, 300},
         0},
        {"lines before the first time go at once",
         Join({TXT, TXT, Gga("083000.5"), GSV, Gga("083001.5")}),
         4800,
         {0, 0, 0, 0, 1000},
         0},
        {"midnight",
         Join({Rmc("235959.5"), Rmc("000000.5"), Rmc("000001")}),
         4800,
         {0, 1000, 1500},
         0},
        {"a restart back in time plays as 1 s",
         Join({Rmc("120010"), Rmc("120011"), Rmc("120002"), Rmc("120003")}),
         4800,
         {0, 1000, 2000, 3000},
         1},
        {"a two-hour gap plays as 1 s",
         Join({Rmc("120000"), Rmc("120001"), Rmc("140001"), Rmc("140002")}),
         4800,
         {0, 1000, 2000, 3000},
         1},
        {"no times at 4800 baud", Join({plain, plain, plain}), 4800, {208, 416, 625}, 0},
        {"no times at 115200 baud", Join({plain, plain, plain}), 115200, {8, 17, 26}, 0},
    };
    const struct {
        int speed;
        ULONGLONG quarters;
    } speeds[] = {{SPEED_X1, 4}, {SPEED_X4, 16}, {SPEED_QUARTER, 1}, {SPEED_X16, 64}};
    for (const Case& c : cases) {
        for (const auto& s : speeds) {
            Player player(s.speed, c.log, c.baud);
            const std::vector<ULONGLONG> got = Times(player.Play());
            ASSERT_EQ(got.size(), c.logMs.size()) << c.name;
            // The first line is handed over at once and sets the start.
            for (size_t i = 0; i < got.size(); ++i) {
                const double due = static_cast<double>((c.logMs[i] - c.logMs[0]) * 4) / s.quarters;
                EXPECT_NEAR(static_cast<double>(got[i]), due, 1.0)
                    << c.name << ", speed " << s.quarters << "/4, line " << i;
            }
            EXPECT_EQ(player.m_Gate.Status().dwJumps, c.jumps) << c.name;
        }
    }
}

TEST(ReplayGateTest, FastestHandsEverythingOverAtOnce) {
    Player player(SPEED_FASTEST, Join({Rmc("120000"), Rmc("120005"), Rmc("120009")}));
    EXPECT_EQ(Times(player.Play()), (std::vector<ULONGLONG>{0, 0, 0}));
    EXPECT_EQ(player.m_Clock.m_waits, 0);
    EXPECT_FALSE(player.m_Gate.Paced());
}

namespace {

// Ten 1 s epochs, each GGA, GSV, RMC: 12:00:00 to 12:00:09.
std::string TenEpochs() {
    std::vector<std::string> lines;
    for (int s = 0; s < 10; ++s) {
        const std::string t = "12000" + std::to_string(s) + ".000";
        lines.push_back(Gga(t));
        lines.push_back(GSV);
        lines.push_back(Rmc(t));
    }
    return Join(lines);
}

} // namespace

TEST(ReplayGateTest, PauseHoldsAndPlayGoesOnFromWhereItStopped) {
    Player player(SPEED_X1, TenEpochs());
    player.m_Clock.At(2500, [&] { player.m_Gate.SetPaused(TRUE); });
    player.m_Clock.At(60000, [&] {
        EXPECT_TRUE(player.m_Gate.Status().bPaused);
        EXPECT_EQ(player.m_Gate.Status().ullAtMs, 2000u); // nothing went out while paused
        player.m_Gate.SetPaused(FALSE);
    });
    const std::vector<Released> got = player.Play();
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got[8].atMs, 2000u);  // 12:00:02 RMC, before the pause
    EXPECT_EQ(got[9].atMs, 61000u); // 12:00:03 one second after Play
    EXPECT_EQ(got[29].atMs, 67000u);
}

TEST(ReplayGateTest, StepHandsOverOneEpochWhilePaused) {
    Player player(SPEED_X1, TenEpochs());
    player.m_Gate.SetPaused(TRUE);
    player.m_Clock.At(5000, [&] { player.m_Gate.Step(); });
    player.m_Clock.At(9000, [&] { player.m_Gate.Step(); });
    player.m_Clock.m_limit = 20000;
    const std::vector<Released> got = player.Play();
    ASSERT_EQ(got.size(), 6u); // two epochs of three lines, then it holds
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(got[i].atMs, 5000u) << i;
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(got[i].atMs, 9000u) << i;
    EXPECT_EQ(got[5].line, "$GPRMC,120001.000,A,4807.038,N,01131.000,E,0.0,0.0,010524,,,A");
    EXPECT_TRUE(player.m_Gate.Status().bPaused);
}

TEST(ReplayGateTest, SeekLandsOnTheFirstEpochAtOrAfterTheTime) {
    const struct {
        ULONGLONG to;
        const char* first; // the first line handed over after the seek
    } cases[] = {
        {6000, "$GPGGA,120006.000"},
        {6001, "$GPGGA,120007.000"},
        {0, "$GPGGA,120000.000"},
        {99000, "$GPGGA,120009.000"}, // past the end: the last epoch
    };
    for (const auto& c : cases) {
        Player player(SPEED_X1, TenEpochs());
        player.m_Clock.At(1500, [&] { player.m_Gate.SeekTo(c.to); });
        const std::vector<Released> got = player.Play();
        ASSERT_GE(got.size(), 7u) << c.to;
        EXPECT_EQ(got[5].line, "$GPRMC,120001.000,A,4807.038,N,01131.000,E,0.0,0.0,010524,,,A");
        // Nothing between is handed over; the new epoch goes at once.
        EXPECT_EQ(got[6].line.substr(0, 17), c.first) << c.to;
        EXPECT_EQ(got[6].atMs, 1500u) << c.to;
        EXPECT_EQ(player.m_Gate.Seeks(), 1u);
        // and the replay goes on at its pace from there.
        if (got.size() > 9) {
            EXPECT_EQ(got[9].atMs, 2500u) << c.to;
        }
    }
}

// A log longer than the index holds: one epoch in 2, 4, 8 ... is held, the
// last always (the log's length), and each held epoch still names the
// right line and time.
TEST(ReplayGateTest, IndexOfALongLogHoldsABoundedShareOfItsEpochs) {
    std::string log;
    std::vector<size_t> starts;
    for (int s = 0; s < 1000; ++s) {
        char time[16];
        snprintf(time, sizeof time, "%02d%02d%02d.000", 12 + s / 3600, s / 60 % 60, s % 60);
        starts.push_back(log.size());
        log += Gga(time) + GSV;
    }
    CReplayIndex* index = CReplayIndex::Build(reinterpret_cast<const BYTE*>(log.data()),
                                              static_cast<DWORD>(log.size()), 4800, 64);
    EXPECT_EQ(index->Stride(), 16u);
    EXPECT_LE(index->Epochs(), 65u);
    EXPECT_EQ(index->TotalMs(), 999000u);
    for (ULONGLONG at : {0ull, 1000ull, 500000ull, 998500ull}) {
        const ReplayEpoch* e = index->Find(at);
        ASSERT_NE(e, nullptr);
        EXPECT_GE(e->atMs, at);
        EXPECT_LT(e->atMs, at + 16 * 1000);
        EXPECT_EQ(static_cast<size_t>(e->llOffset), starts[e->atMs / 1000]) << at;
    }
    index->Release();
}

TEST(ReplayGateTest, PauseAtStopsBeforeTheMatchingLine) {
    Player player(SPEED_X4, TenEpochs());
    player.m_Gate.SetPauseAt(TEXT("RMC,120003"));
    player.m_Clock.At(5000, [&] {
        const ReplayStatus s = player.m_Gate.Status();
        EXPECT_TRUE(s.bPaused);
        EXPECT_EQ(s.ullAtMs, 3000u); // the GGA and GSV of 12:00:03 went out
        player.m_Gate.SetPaused(FALSE);
    });
    const std::vector<Released> got = player.Play();
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got[10].atMs, 750u); // 12:00:03's GSV at x4
    EXPECT_EQ(got[11].line.substr(0, 17), "$GPRMC,120003.000");
    EXPECT_EQ(got[11].atMs, 5000u); // held until Play
    EXPECT_EQ(got[12].atMs, 5250u); // then on at x4
}

TEST(ReplayGateTest, ASpeedChangeGoesOnFromTheLogTimeReached) {
    Player player(SPEED_X1, TenEpochs());
    player.m_Clock.At(2500, [&] { player.m_Gate.SetSpeed(SPEED_X2); });
    const std::vector<ULONGLONG> got = Times(player.Play());
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got[6], 2000u);
    EXPECT_EQ(got[9], 2750u); // 12:00:03 was half a second away: a quarter at x2
    EXPECT_EQ(got[27], 5750u);
}
