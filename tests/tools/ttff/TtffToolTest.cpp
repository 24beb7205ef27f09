// The built starvane-ttff against the built starvane-sim on a virtual port:
// each start it measures is within 0.5 s of the fix time the simulator logs
// for it, failed starts are counted, the files are written and the exit
// status tells how the campaign went. Every process is killed at a deadline.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::ChildProcess;

// The fix time the simulator logged for each restart it was commanded, in
// order; -1 for a restart that did not fix before the next one (or the end).
std::vector<double> LoggedFixTimes(const std::string& log) {
    std::vector<double> times;
    static const std::regex restart("restart: \\w+ start, first fix due");
    static const std::regex fix("first fix ([0-9.]+) s after the");
    std::istringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, restart))
            times.push_back(-1);
        else if (std::regex_search(line, m, fix) && !times.empty() && times.back() < 0)
            times.back() = std::stod(m[1]);
    }
    return times;
}

// The starts of starvane-ttff's JSON: their "ttff_s" (-1 for null) and "failure".
struct Start {
    double ttff;
    std::string failure;
};
std::vector<Start> JsonStarts(const std::string& json) {
    std::vector<Start> starts;
    static const std::regex start("\\{\"run\":\\d+,\"fixed\":\\w+,\"ttff_s\":([0-9.]+|null)[^}]*"
                                  "\"failure\":(null|\"[^\"]*\")\\}");
    for (std::sregex_iterator it(json.begin(), json.end(), start), end; it != end; ++it) {
        const std::string t = (*it)[1], f = (*it)[2];
        starts.push_back(
            {t == "null" ? -1 : std::stod(t), f == "null" ? "" : f.substr(1, f.size() - 2)});
    }
    return starts;
}

// A simulator on a virtual port of a folder of the test's own, and
// starvane-ttff run against it.
class TtffToolTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(testing::TempDir()) /
               ("ttff_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "config");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_ = {"XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    }
    void TearDown() override {
        sim_.reset();
        fs::remove_all(dir_);
    }

    // Starts the simulator (115200 baud, standing still) and waits until its port is registered.
    void StartSim(std::vector<std::string> args) {
        std::vector<std::string> all = {STARVANE_SIM_TOOL, "--baud",
                                        "115200",          "--stationary",
                                        "--seed",          "11",
                                        "--name",          port_,
                                        "--log",           (dir_ / "sim.log").string()};
        all.insert(all.end(), args.begin(), args.end());
        sim_ = std::make_unique<ChildProcess>(all, "/dev/null", dir_ / "sim.out", dir_ / "sim.err",
                                              env_);
        ASSERT_TRUE(sim_->WaitFor("registered as", true, 10)) << sim_->Err();
    }

    std::unique_ptr<ChildProcess> StartTtff(std::vector<std::string> args) {
        std::vector<std::string> all = {STARVANE_TTFF_TOOL,
                                        "--port",
                                        port_,
                                        "--baud",
                                        "115200",
                                        "--settle",
                                        "0.5",
                                        "--json",
                                        "--csv",
                                        (dir_ / "runs.csv").string(),
                                        "--svg",
                                        (dir_ / "runs.svg").string()};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(all, "/dev/null", dir_ / "ttff.out",
                                              dir_ / "ttff.err", env_);
    }

    // Runs a campaign to its end; the status and the starts it reports.
    int RunTtff(std::vector<std::string> args, std::vector<Start>* starts) {
        auto ttff = StartTtff(std::move(args));
        const int status = ttff->Wait(90);
        *starts = JsonStarts(ttff->Out());
        return status;
    }

    // Each start that fixed is within 0.5 s of the fix the simulator logged
    // for its restart; the others logged none in time.
    void ExpectMatchesSimulator(const std::vector<Start>& starts) {
        const std::vector<double> logged = LoggedFixTimes(testsupport::readBytes(dir_ / "sim.log"));
        ASSERT_EQ(logged.size(), starts.size()) << testsupport::readBytes(dir_ / "sim.log");
        for (size_t i = 0; i < starts.size(); i++) {
            if (starts[i].ttff < 0) continue;
            EXPECT_GE(logged[i], 0) << "start " << i + 1 << " fixed, the simulator did not";
            EXPECT_LE(std::fabs(starts[i].ttff - logged[i]), 0.5)
                << "start " << i + 1 << ": measured " << starts[i].ttff << " s, simulator "
                << logged[i] << " s";
        }
    }

    std::string Csv() const { return testsupport::readBytes(dir_ / "runs.csv"); }
    std::string Svg() const { return testsupport::readBytes(dir_ / "runs.svg"); }

    fs::path dir_;
    std::string port_ = "Bench receiver"; // the simulator's port, as --port names it
    std::vector<std::string> env_;
    std::unique_ptr<ChildProcess> sim_;
};

size_t CountLines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Cold starts whose times spread: every start measured as the simulator
// logged it, the times differ, and the CSV, JSON and SVG hold every start.
TEST_F(TtffToolTest, ColdStartsWithASpread) {
    StartSim({"--start", "hot", "--ttff", "3", "--ttff-spread", "1"});
    std::vector<Start> starts;
    EXPECT_EQ(RunTtff({"--start", "cold", "--runs", "3", "--timeout", "10"}, &starts), 0);
    ASSERT_EQ(starts.size(), 3u);
    ExpectMatchesSimulator(starts);
    EXPECT_FALSE(starts[0].ttff == starts[1].ttff && starts[1].ttff == starts[2].ttff);
    EXPECT_EQ(CountLines(Csv()), 4u) << Csv();
    EXPECT_EQ(Csv().rfind("run,fixed,ttff_s,first_line_s,first_rmc_a_s,first_3d_s", 0), 0u);
    const std::string svg = Svg();
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("median"), std::string::npos);
    EXPECT_NE(svg.find("95%"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// Warm and hot starts by both protocols, and a chipset's own command given
// with --command (its checksum added): the simulator restarts as asked and
// the times match.
TEST_F(TtffToolTest, WarmHotAndGivenCommand) {
    StartSim({"--start", "hot", "--ttff-warm", "3", "--ttff-hot", "1.5"});
    struct Case {
        std::vector<std::string> args;
        const char* logged; // what the simulator calls the restart
    } cases[] = {
        {{"--start", "warm"}, "warm restart: warm start"},
        {{"--start", "hot", "--protocol", "sirf"}, "hot restart: hot start"},
        {{"--command", "$PMTK102"}, "warm restart: warm start"},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--runs", "2", "--timeout", "8"});
        std::vector<Start> starts;
        EXPECT_EQ(RunTtff(args, &starts), 0) << c.args[1];
        ASSERT_EQ(starts.size(), 2u) << c.args[1];
        const std::string log = testsupport::readBytes(dir_ / "sim.log");
        size_t seen = 0;
        for (size_t at = log.find(c.logged, before); at != std::string::npos;
             at = log.find(c.logged, at + 1))
            seen++;
        EXPECT_EQ(seen, 2u) << c.args[1] << "\n" << log.substr(before);
        std::vector<double> logged = LoggedFixTimes(log);
        ASSERT_GE(logged.size(), 2u);
        for (size_t i = 0; i < 2; i++)
            EXPECT_LE(std::fabs(starts[i].ttff - logged[logged.size() - 2 + i]), 0.5)
                << c.args[1] << " start " << i + 1;
        before = log.size();
    }
}

// A receiver on the network: the simulator behind starvane-hub's TCP
// output, named tcp://HOST:PORT; the starts are measured as on the port.
TEST_F(TtffToolTest, ReceiverOnTheNetwork) {
    StartSim({"--start", "hot", "--ttff-hot", "1.5"});
    const fs::path simPort = dir_ / "run" / "starvane" / "ports" / port_;
    ChildProcess hub(
        {STARVANE_HUB_TOOL, simPort.string() + ":115200", "--tcp-server", "0", "--quiet"},
        "/dev/null", dir_ / "hub.out", dir_ / "hub.err", env_);
    ASSERT_TRUE(hub.WaitFor("output tcp 127.0.0.1:", false, 10)) << hub.Err();
    std::smatch m;
    const std::string err = hub.Err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("output tcp 127\\.0\\.0\\.1:(\\d+)")));
    port_ = "tcp://127.0.0.1:" + m[1].str();
    std::vector<Start> starts;
    EXPECT_EQ(RunTtff({"--start", "hot", "--runs", "2", "--timeout", "8"}, &starts), 0)
        << testsupport::readBytes(dir_ / "ttff.err");
    ASSERT_EQ(starts.size(), 2u);
    ExpectMatchesSimulator(starts);

    // Nothing listens there any more: the campaign cannot start, and says why.
    hub.Signal(SIGINT);
    EXPECT_EQ(hub.Wait(10), 0);
    EXPECT_EQ(RunTtff({"--runs", "1"}, &starts), 2);
    EXPECT_NE(testsupport::readBytes(dir_ / "ttff.err").find("refused the connection"),
              std::string::npos)
        << testsupport::readBytes(dir_ / "ttff.err");
}

// With XDG_RUNTIME_DIR unset (root, cron, CI) a clean campaign writes only
// its own progress on standard error: Qt's note about the missing runtime
// folder is not the tool's to print. The ports are then in the folder under /tmp that
// other runs share, so the port's name is this run's own.
TEST_F(TtffToolTest, CleanRunWithoutRuntimeFolderPrintsOnlyItsOwnMessages) {
    env_ = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    port_ = "Quiet receiver " + std::to_string(getpid());
    StartSim({"--start", "hot", "--ttff-hot", "1"});
    std::vector<Start> starts;
    EXPECT_EQ(RunTtff({"--start", "hot", "--runs", "1", "--timeout", "10"}, &starts), 0);
    EXPECT_EQ(starts.size(), 1u);
    const std::string err = testsupport::readBytes(dir_ / "ttff.err");
    EXPECT_TRUE(std::regex_match(err, std::regex("(run 1 of 1 [^\n]*\n)*"))) << err;
    sim_->Signal(SIGTERM); // unregisters its port from the shared folder
    sim_->Wait(10);
}

// A receiver that never fixes within the time-out: every start fails, the
// campaign goes on to the end, and the exit status is 1.
TEST_F(TtffToolTest, ReceiverThatNeverFixes) {
    StartSim({"--start", "hot", "--ttff", "3600"});
    std::vector<Start> starts;
    EXPECT_EQ(RunTtff({"--runs", "2", "--timeout", "2"}, &starts), 1);
    ASSERT_EQ(starts.size(), 2u);
    for (const Start& s : starts) {
        EXPECT_LT(s.ttff, 0);
        EXPECT_EQ(s.failure, "timeout");
    }
    EXPECT_NE(Csv().find(",0,"), std::string::npos);
    EXPECT_NE(Svg().find("2 failed"), std::string::npos);
}

// A fix that comes after the time-out, while the receiver settles, leaves
// the start failed; the time of that RMC is still recorded.
TEST_F(TtffToolTest, FixAfterTheTimeoutStillFails) {
    StartSim({"--start", "hot", "--ttff", "3"});
    std::vector<Start> starts;
    EXPECT_EQ(RunTtff({"--runs", "1", "--timeout", "2", "--settle", "3"}, &starts), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].failure, "timeout");
    const std::string json = testsupport::readBytes(dir_ / "ttff.out");
    EXPECT_TRUE(std::regex_search(json, std::regex("\"first_rmc_a_s\":[3-5]\\.\\d+"))) << json;
}

// The receiver is unplugged during the campaign: the starts before it are
// measured, the one it cuts short and those after it fail as "port lost".
TEST_F(TtffToolTest, UnplugMidCampaign) {
    StartSim({"--start", "hot", "--ttff-hot", "1.5", "--unplug-after", "4"});
    std::vector<Start> starts;
    EXPECT_EQ(RunTtff({"--start", "hot", "--runs", "4", "--timeout", "2"}, &starts), 1);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_GE(starts[0].ttff, 0) << "the first start ends before the unplug";
    EXPECT_EQ(starts.back().failure, "port lost");
    std::vector<Start> fixed;
    for (const Start& s : starts)
        if (s.ttff >= 0) fixed.push_back(s);
    std::vector<double> logged = LoggedFixTimes(testsupport::readBytes(dir_ / "sim.log"));
    ASSERT_GE(logged.size(), fixed.size());
    for (size_t i = 0; i < fixed.size(); i++)
        EXPECT_LE(std::fabs(fixed[i].ttff - logged[i]), 0.5) << "start " << i + 1;
}

// Ctrl+C ends the campaign after the start in progress, and what was measured
// is still written: the summary, the CSV and the SVG.
TEST_F(TtffToolTest, CtrlCWritesWhatItHas) {
    StartSim({"--start", "hot", "--ttff-hot", "1"});
    auto ttff = StartTtff({"--start", "hot", "--runs", "50", "--timeout", "5"});
    ASSERT_TRUE(ttff->WaitFor("run 1 of 50", false, 15)) << ttff->Err();
    ttff->Signal(SIGINT);
    EXPECT_EQ(ttff->Wait(15), 0) << ttff->Err();
    const std::string json = ttff->Out();
    EXPECT_NE(json.find("\"interrupted\":true"), std::string::npos) << json;
    const std::vector<Start> starts = JsonStarts(json);
    ASSERT_GE(starts.size(), 1u);
    EXPECT_LT(starts.size(), 50u);
    EXPECT_EQ(CountLines(Csv()), starts.size() + 1);
    EXPECT_EQ(Svg().rfind("<svg", 0), 0u);
}

// A port that is not there, a wrong option, an unwritable output file: status
// 2 and a message that names the port or the problem; nothing is measured.
TEST_F(TtffToolTest, UsageAndPortErrors) {
    StartSim({"--start", "hot"});
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{STARVANE_TTFF_TOOL, "--port", "Nowhere receiver"},
         "no port is named or described 'Nowhere receiver'"},
        {{STARVANE_TTFF_TOOL, "--port", "COM99"}, "cannot open COM99: no such port is present"},
        {{STARVANE_TTFF_TOOL, "--port", "Bench", "--criterion", "fast"}, "--criterion is fix, 3d"},
        {{STARVANE_TTFF_TOOL, "--runs", "3"}, "--port is required"},
        {{STARVANE_TTFF_TOOL, "--port", "Bench", "--csv", "/nonexistent/dir/x.csv"},
         "cannot create /nonexistent/dir/x.csv"},
    };
    for (const Case& c : cases) {
        ChildProcess p(c.args, "/dev/null", dir_ / "e.out", dir_ / "e.err", env_);
        EXPECT_EQ(p.Wait(30), 2) << c.message;
        EXPECT_NE(p.Err().find(c.message), std::string::npos) << p.Err();
    }
    // --list shows the simulator's port as the program lists it.
    ChildProcess list({STARVANE_TTFF_TOOL, "--list"}, "/dev/null", dir_ / "l.out", dir_ / "l.err",
                      env_);
    EXPECT_EQ(list.Wait(30), 0);
    EXPECT_TRUE(std::regex_search(list.Out(),
                                  std::regex("(^|\n)Bench receiver /dev/pts/\\d+ \\(COM\\d+\\)\n")))
        << list.Out();
}

} // namespace
