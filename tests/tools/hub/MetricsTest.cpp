// --metrics: the exposition text (families typed once, counters apart from
// gauges, label values escaped), the receiver as the hub's watch sees it
// (counters that run on across a restart, the time to first fix measured
// again, a silent receiver without a fix), the HTTP answers, and the built
// hub on the built simulator: a scrape while another scraper never finishes
// its request, and the counters across the source unplugged and back.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HubTestUtil.h"
#include "Metrics.h"
#include "MetricsServer.h"
#include "ReceiverWatch.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace hub;
using hubtest::sentence;

// The samples of an exposition by their whole series text ("name{labels}"),
// after checking what the format asks of every line: a sample belongs to
// the family whose HELP and TYPE came right before it, each family comes
// once, counters end in _total and gauges do not.
std::map<std::string, std::string> ParseExposition(const std::string& text) {
    static const std::regex help(R"(# HELP (starvane_[a-z0-9_]+) \S.*)");
    static const std::regex type(R"(# TYPE (starvane_[a-z0-9_]+) (counter|gauge))");
    static const std::regex sample(
        R"re(((starvane_[a-z0-9_]+)\{receiver="(?:[^"\\\n]|\\[\\"n])*"(?:,[a-z_]+="(?:[^"\\\n]|\\[\\"n])*")*\}) (\S+))re");
    std::map<std::string, std::string> samples;
    std::set<std::string> families;
    std::string family, helped;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, help)) {
            helped = m[1];
        } else if (std::regex_match(line, m, type)) {
            EXPECT_EQ(m[1], helped) << "TYPE without its HELP: " << line;
            family = m[1];
            EXPECT_TRUE(families.insert(family).second) << "family twice: " << family;
            const bool total = family.size() > 6 && family.ends_with("_total");
            EXPECT_EQ(m[2] == "counter", total) << line;
        } else if (std::regex_match(line, m, sample)) {
            EXPECT_EQ(m[2], family) << "sample outside its family: " << line;
            EXPECT_TRUE(samples.emplace(m[1], m[3]).second) << "series twice: " << line;
        } else {
            ADD_FAILURE() << "not a line of the format: " << line;
        }
    }
    return samples;
}

MetricsSnapshot TrickySnapshot() {
    MetricsSnapshot s;
    s.receiver = "bench \"7\" C:\\gps\nsecond line";
    s.rx.lines = 12;
    s.rx.sentences = {{"GGA", 3}, {"GSV", 9}};
    s.rx.fix = "3d";
    s.rx.hasFix = true;
    s.rx.hdop = 0.9;
    s.rx.systems = {{"GPS", 9, 7}, {"GLONASS", 5, 0}};
    s.rx.signals = {{"GPS", "L1 C/A", 41.5, 8}};
    s.outputs = {{"port Hub \"A\"", 100, 2, 1, 0, {}}, {"tcp 127.0.0.1:5000", 90, 0, 0, 0, 3}};
    NtripFigures n;
    n.state = "streaming";
    n.framesByType = {{1005, 2}, {1077, 40}};
    n.correctionAge = 0.25;
    s.ntrip = n;
    return s;
}

TEST(MetricsTest, ExpositionIsTypedAndEscapesLabelValues) {
    const std::string text = renderMetrics(TrickySnapshot());
    const auto samples = ParseExposition(text);
    const std::string rx = R"(receiver="bench \"7\" C:\\gps\nsecond line")";
    const std::map<std::string, std::string> expected = {
        {"starvane_receiver_lines_total{" + rx + "}", "12"},
        {"starvane_receiver_sentences_total{" + rx + ",type=\"GSV\"}", "9"},
        {"starvane_receiver_fix{" + rx + ",kind=\"3d\"}", "1"},
        {"starvane_receiver_fix{" + rx + ",kind=\"none\"}", "0"},
        {"starvane_receiver_has_fix{" + rx + "}", "1"},
        {"starvane_receiver_hdop{" + rx + "}", "0.9"},
        {"starvane_receiver_satellites_used{" + rx + ",system=\"GLONASS\"}", "0"},
        {"starvane_receiver_cn0_mean_dbhz{" + rx + ",system=\"GPS\",signal=\"L1 C/A\"}", "41.5"},
        {"starvane_hub_output_dropped_bytes_total{" + rx + R"(,output="port Hub \"A\""})", "2"},
        {"starvane_hub_output_clients{" + rx + ",output=\"tcp 127.0.0.1:5000\"}", "3"},
        {"starvane_ntrip_state{" + rx + ",state=\"streaming\"}", "1"},
        {"starvane_ntrip_messages_total{" + rx + ",message_type=\"1077\"}", "40"},
        {"starvane_ntrip_correction_age_seconds{" + rx + "}", "0.25"},
    };
    for (const auto& [series, value] : expected) {
        const auto it = samples.find(series);
        ASSERT_NE(it, samples.end()) << series << "\n" << text;
        EXPECT_EQ(it->second, value) << series;
    }
    // Only a TCP output has clients; what is not known is left out.
    EXPECT_EQ(text.find("output_clients{" + rx + ",output=\"port"), std::string::npos);
    for (const char* absent : {"starvane_receiver_pdop{", "time_to_first_fix_seconds{"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    MetricsSnapshot plain;
    EXPECT_EQ(renderMetrics(plain).find("starvane_ntrip"), std::string::npos);
    ParseExposition(renderMetrics(plain));
}

// One epoch of a GPS receiver: four satellites in view (one without a
// value), three of them used, with or without a fix.
std::string Rmc(const std::string& time, bool fix) {
    return sentence("$GPRMC," + time + (fix ? ",A" : ",V") +
                    ",4807.038,N,01131.000,E,0.0,0.0,010524,,," + (fix ? "A" : "N"));
}

std::string Epoch(const std::string& time, bool fix) {
    return Rmc(time, fix) +
           sentence("$GPGGA," + time + ",4807.038,N,01131.000,E," + (fix ? "1" : "0") +
                    ",03,0.9,545.4,M,46.9,M,,") +
           sentence(std::string("$GPGSA,A,") + (fix ? "3" : "1") +
                    ",04,05,12,,,,,,,,,,1.8,0.9,1.5") +
           sentence("$GPGSV,1,1,04,04,40,083,46,05,30,100,40,09,20,200,,12,10,300,38");
}

// Counters never go back: the watch is restarted (a restart command, the
// source back) between epochs and its totals run on. The time to first fix
// counts from the hub's start, then from the restart; the line in flight
// when the command went out is not taken as the new fix.
TEST(MetricsTest, ReceiverCountersRunOnAcrossRestarts) {
    const double t0 = 1000;
    ReceiverWatch w(t0);
    w.feed(Epoch("120000.00", false), t0 + 1);
    w.feed(Epoch("120001.00", true).substr(0, 30), t0 + 2.4); // a line cut by the next read
    w.feed(Epoch("120001.00", true).substr(30) + Epoch("120002.00", true), t0 + 2.5);
    ReceiverFigures a = w.figures(t0 + 3);
    EXPECT_EQ(a.lines, 12u);
    ASSERT_TRUE(a.timeToFirstFix);
    EXPECT_DOUBLE_EQ(*a.timeToFirstFix, 2.5);
    EXPECT_TRUE(a.hasFix);
    EXPECT_EQ(a.fix, "3d");
    ASSERT_TRUE(a.hdop && a.pdop);
    EXPECT_DOUBLE_EQ(*a.pdop, 1.8);
    ASSERT_GE(a.systems.size(), 2u);
    EXPECT_EQ(a.systems[0].system, "GPS");
    EXPECT_EQ(a.systems[0].inView, 4);
    EXPECT_EQ(a.systems[0].used, 3);
    ASSERT_EQ(a.signals.size(), 1u);
    EXPECT_EQ(a.signals[0].signal, "L1 C/A");
    EXPECT_EQ(a.signals[0].satellites, 3);
    EXPECT_NEAR(a.signals[0].meanDbHz, (46 + 40 + 38) / 3.0, 1e-9);

    w.toReceiver("$PMTK605*31\r\n", t0 + 4); // a version query restarts nothing
    EXPECT_EQ(w.figures(t0 + 4).restarts, 0u);
    w.toReceiver("$PMTK103*30\r\n", t0 + 10);
    w.feed(Rmc("120003.00", true), t0 + 10.1); // sent before the command arrived
    ReceiverFigures b = w.figures(t0 + 10.2);
    EXPECT_EQ(b.restarts, 1u);
    EXPECT_FALSE(b.timeToFirstFix);
    w.feed(Epoch("000000.00", false) + Epoch("000001.00", true), t0 + 14);
    w.restart(t0 + 20); // the source came back
    w.feed(Epoch("000002.00", true), t0 + 21);
    ReceiverFigures c = w.figures(t0 + 21);
    EXPECT_EQ(c.lines, 12u + 1 + 8 + 4);
    EXPECT_GE(c.lines, b.lines);
    std::map<std::string, uint64_t> types(c.sentences.begin(), c.sentences.end());
    EXPECT_EQ(types["GSV"], 3u + 2 + 1);
    EXPECT_EQ(types["RMC"], 3u + 1 + 2 + 1);
    ASSERT_TRUE(c.timeToFirstFix);
    EXPECT_DOUBLE_EQ(*c.timeToFirstFix, 1.0);

    // Silent for longer than three receiver intervals: no fix, no satellites.
    ReceiverFigures d = w.figures(t0 + 30);
    EXPECT_DOUBLE_EQ(d.lastLineAge, 9);
    EXPECT_DOUBLE_EQ(d.lastFixAge, 9);
    EXPECT_FALSE(d.hasFix);
    EXPECT_EQ(d.fix, "unknown");
    EXPECT_EQ(d.systems[0].inView, 0);
    EXPECT_TRUE(d.signals.empty());
    EXPECT_FALSE(d.hdop);
    EXPECT_EQ(d.lines, c.lines);
}

TEST(MetricsTest, RestartCommands) {
    const std::pair<const char*, bool> cases[] = {
        {"$PMTK101*32\r\n", true},
        {"$PMTK104*37\r\n", true},
        {"$PMTK102", true},
        {"$PMTK105*36\r\n", false},
        {"$PMTK1030*00", false},
        {"$PMTK605*31\r\n", false},
        {"$PSRF101,0,0,0,96000,0,0,12,4*1F\r\n", true},
        {"$PSRF103,00,00,01,01", false},
    };
    for (const auto& [line, restarts] : cases)
        EXPECT_EQ(isRestartCommand(line), restarts) << line;
}

TEST(MetricsTest, HttpAnswers) {
    int made = 0;
    auto body = [&made] { return ++made, std::string("x 1\n"); };
    const std::pair<const char*, const char*> cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
        {"GET /metrics?name[]=x HTTP/1.0\n\n", "HTTP/1.1 200 OK\r\n"},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
        {"POST /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
        {"GET /metrics\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"\x16\x03\x01 TLS\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
    };
    for (const auto& [request, status] : cases)
        EXPECT_EQ(metricsResponse(request, body).rfind(status, 0), 0u) << request;
    EXPECT_EQ(made, 2);
    const std::string get = metricsResponse("GET /metrics HTTP/1.1\r\n\r\n", body);
    EXPECT_NE(get.find(std::string("Content-Type: ") + kMetricsContentType + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(get.ends_with("Content-Length: 4\r\nConnection: close\r\n\r\nx 1\n")) << get;
    const std::string head = metricsResponse("HEAD /metrics HTTP/1.1\r\n\r\n", body);
    EXPECT_TRUE(head.ends_with("Content-Length: 4\r\nConnection: close\r\n\r\n")) << head;
}

// The built hub on the built simulator.
class HubMetricsTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("hubmetrics_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_ = {"XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
    }
    void TearDown() override {
        children_.clear();
        fs::remove_all(dir_);
    }
    testsupport::ChildProcess& Start(const std::string& tag, std::vector<std::string> argv) {
        children_.push_back(std::make_unique<testsupport::ChildProcess>(
            argv, "/dev/null", dir_ / (tag + ".out"), dir_ / (tag + ".err"), env_));
        return *children_.back();
    }
    testsupport::ChildProcess& StartSim(const std::string& tag) {
        auto& sim = Start(tag, {STARVANE_SIM_TOOL, "--rate", "10", "--baud", "115200",
                                "--stationary", "--start", "hot", "--name", "Sim receiver"});
        EXPECT_TRUE(sim.WaitFor("registered as", true, 10)) << sim.Err();
        return sim;
    }
    // One scrape: the series and their values, empty when it failed.
    std::map<std::string, std::string> Scrape() {
        const int fd = hubtest::connectLoopback(port_);
        if (fd < 0 || !hubtest::sendAll(fd, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")) return {};
        std::string got;
        char buf[16384];
        while (hubtest::readable(fd, 5)) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        const size_t body = got.find("\r\n\r\n");
        if (got.rfind("HTTP/1.1 200 OK\r\n", 0) != 0 || body == std::string::npos) return {};
        return ParseExposition(got.substr(body + 4));
    }
    double Value(const std::map<std::string, std::string>& s, const std::string& name) {
        const auto it = s.find(name + "{receiver=\"sim\"}");
        return it == s.end() ? -1 : std::stod(it->second);
    }
    // Scrapes until `done` holds, for up to `seconds`.
    template <typename Done>
    std::map<std::string, std::string> ScrapeUntil(Done done, int seconds) {
        const double end = hubtest::now() + seconds;
        std::map<std::string, std::string> s;
        for (s = Scrape(); !done(s) && hubtest::now() < end; s = Scrape())
            usleep(100000);
        return s;
    }

    fs::path dir_;
    std::vector<std::string> env_;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children_;
    int port_ = -1;
};

TEST_F(HubMetricsTest, CountersRunOnWhileTheSourceIsUnpluggedAndBack) {
    auto* sim = &StartSim("sim1");
    const std::string source = (dir_ / "run/starvane/ports/Sim receiver").string() + ":115200";
    auto& hub = Start("hub", {STARVANE_HUB_TOOL, source, "--metrics", "0", "--label", "sim"});
    ASSERT_TRUE(hub.WaitFor("starvane-hub: source", false, 10)) << hub.Err();
    std::smatch m;
    const std::string err = hub.Err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("metrics http://127\\.0\\.0\\.1:(\\d+)/")));
    port_ = std::stoi(m[1]);

    // A scraper that never finishes its request holds no one up.
    const int lingering = hubtest::connectLoopback(port_);
    ASSERT_TRUE(hubtest::sendAll(lingering, "GET /metrics HTTP/1.1\r\n"));
    auto s =
        ScrapeUntil([&](const auto& s) { return Value(s, "starvane_receiver_has_fix") == 1; }, 10);
    ASSERT_EQ(Value(s, "starvane_receiver_has_fix"), 1) << hub.Err();
    EXPECT_EQ(Value(s, "starvane_source_connected"), 1);
    const double before = Value(s, "starvane_receiver_lines_total");
    EXPECT_GT(before, 0);

    sim->Signal(SIGUSR2); // unplugged: the device is gone and the simulator ends
    s = ScrapeUntil([&](const auto& s) { return Value(s, "starvane_source_connected") == 0; }, 10);
    ASSERT_EQ(Value(s, "starvane_source_connected"), 0) << hub.Err();
    const double unplugged = Value(s, "starvane_receiver_lines_total");
    EXPECT_GE(unplugged, before);
    s = ScrapeUntil(
        [&](const auto& s) { return Value(s, "starvane_receiver_last_line_age_seconds") > 3.5; },
        10);
    EXPECT_EQ(Value(s, "starvane_receiver_has_fix"), 0);
    EXPECT_EQ(Value(s, "starvane_receiver_lines_total"), unplugged);

    sim = &StartSim("sim2");
    s = ScrapeUntil([&](const auto& s) { return Value(s, "starvane_receiver_has_fix") == 1; }, 10);
    EXPECT_EQ(Value(s, "starvane_source_connected"), 1) << hub.Err();
    EXPECT_EQ(Value(s, "starvane_source_reconnects_total"), 1);
    EXPECT_GT(Value(s, "starvane_receiver_lines_total"), unplugged);
    EXPECT_LT(Value(s, "starvane_receiver_last_line_age_seconds"), 1);
    close(lingering);
    hub.Signal(SIGINT);
    EXPECT_EQ(hub.Wait(10), 0) << hub.Err();
}

} // namespace
