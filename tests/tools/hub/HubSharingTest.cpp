// The built starvane-hub sharing the built starvane-sim: two virtual ports
// and TCP clients receive the simulator's bytes (its --tee) byte for byte,
// commands written a byte at a time by each reader at once reach the
// simulator whole, and a TCP client that never reads slows no one down.
// Then gpsd reads the hub's --pty and reports the fix, and a second hub
// takes gpsd's NMEA (gpsd://) as its source. Every process is killed at a
// deadline.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HubTestUtil.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace hubtest;
using testsupport::ChildProcess;

// One reader of the hub: a virtual port or a TCP connection.
struct Reader {
    std::string name;
    int fd = -1;
    std::string got;
    std::string command; // written a byte at a time
    size_t sent = 0;

    ~Reader() {
        if (fd >= 0) close(fd);
    }
    void Pump() {
        char buf[8192];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<size_t>(n));
    }
    void SendNextByte() {
        if (sent < command.size() && write(fd, command.data() + sent, 1) == 1) ++sent;
    }
};

int OpenPort(const fs::path& link) {
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t;
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

class HubSharingTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(testing::TempDir()) /
               ("hubshare_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_ = {"XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
        ports_ = dir_ / "run" / "starvane" / "ports";
    }
    void TearDown() override {
        children_.clear();
        fs::remove_all(dir_);
    }

    ChildProcess& Start(const std::string& tag, std::vector<std::string> argv) {
        children_.push_back(std::make_unique<ChildProcess>(argv, "/dev/null", dir_ / (tag + ".out"),
                                                           dir_ / (tag + ".err"), env_));
        return *children_.back();
    }

    // A multi-GNSS receiver at 10 Hz with a fix from the start.
    ChildProcess& StartSim() {
        auto& sim = Start("sim", {STARVANE_SIM_TOOL, "--style", "gnss", "--rate", "10", "--baud",
                                  "115200", "--stationary", "--start", "hot", "--ttff-hot", "0.5",
                                  "--name", "Sim receiver", "--tee", (dir_ / "tee").string(),
                                  "--log", (dir_ / "sim.log").string()});
        EXPECT_TRUE(sim.WaitFor("registered as", true, 10)) << sim.Err();
        return sim;
    }

    // The hub's TCP port, from what it says on starting.
    static int TcpPortOf(const ChildProcess& hub) {
        std::smatch m;
        const std::string err = hub.Err();
        static const std::regex tcp("output tcp 127\\.0\\.0\\.1:(\\d+)");
        return std::regex_search(err, m, tcp) ? std::stoi(m[1]) : -1;
    }

    fs::path dir_;
    fs::path ports_;
    std::vector<std::string> env_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
};

TEST_F(HubSharingTest, EveryReaderGetsTheReceiversBytesAndIsHeard) {
    StartSim();
    auto& hub =
        Start("hub", {STARVANE_HUB_TOOL, (ports_ / "Sim receiver").string() + ":115200", "--port",
                      "Hub A", "--port", "Hub B", "--tcp-server", "0", "--client-buffer", "4096",
                      "--quiet", "--status-json", (dir_ / "status.json").string()});
    ASSERT_TRUE(hub.WaitFor("starvane-hub: source", false, 10)) << hub.Err();
    const int tcpPort = TcpPortOf(hub);
    ASSERT_GT(tcpPort, 0) << hub.Err();

    // A client that never reads, with as small a window as the system allows.
    const int stalled = connectLoopback(tcpPort, 1024);
    ASSERT_GE(stalled, 0);
    std::vector<std::unique_ptr<Reader>> readers;
    const char* commands[] = {"$PSRF103,05,00,01,01", "$PSRF103,02,00,00,01",
                              "$PSRF103,03,00,00,01"};
    for (const char* name : {"Hub A", "Hub B", "tcp"}) {
        auto r = std::make_unique<Reader>();
        r->name = name;
        r->fd = r->name == "tcp" ? connectLoopback(tcpPort) : OpenPort(ports_ / name);
        ASSERT_GE(r->fd, 0) << name;
        fcntl(r->fd, F_SETFL, fcntl(r->fd, F_GETFL) | O_NONBLOCK);
        r->command = sentence(commands[readers.size()]);
        readers.push_back(std::move(r));
    }
    // Eight seconds: the commands go out a byte every 20 ms from all three at once.
    const double end = now() + 8;
    while (now() < end) {
        for (auto& r : readers) {
            r->SendNextByte();
            r->Pump();
        }
        usleep(20000);
    }
    for (auto& r : readers)
        r->Pump();
    const std::string tee = testsupport::readBytes(dir_ / "tee");

    for (auto& r : readers) {
        SCOPED_TRACE(r->name);
        // At least five seconds of the receiver, exactly as it sent them...
        EXPECT_GT(r->got.size(), 5 * 2500u);
        const size_t at = tee.find(r->got);
        ASSERT_NE(at, std::string::npos) << "not byte for byte what the receiver sent";
        // ... and up to date: the stalled client held no one back.
        EXPECT_LT(tee.size() - (at + r->got.size()), 4000u);
    }
    const std::string log = testsupport::readBytes(dir_ / "sim.log");
    for (auto& r : readers) {
        std::string line = r->command.substr(0, r->command.size() - 2);
        EXPECT_NE(log.find("received: " + line), std::string::npos) << r->name << "\n" << log;
    }
    EXPECT_EQ(log.find("ignored"), std::string::npos) << log;

    // The stalled client was counted, not waited for; Ctrl+C then ends the
    // hub cleanly and its ports are gone.
    usleep(1200000);
    const std::string status = testsupport::readBytes(dir_ / "status.json");
    EXPECT_NE(status.find("\"clients\":2,"), std::string::npos) << status;
    EXPECT_NE(status.find("\"lines_to_receiver\":3,"), std::string::npos) << status;
    hub.Signal(SIGINT);
    EXPECT_EQ(hub.Wait(10), 0) << hub.Err();
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ / "Hub A")));
    EXPECT_FALSE(fs::exists(ports_ / "Hub B.lock"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(ports_ / "Sim receiver")));
    close(stalled);
}

// A log played fast (an RMC every 5 ms, 140 kB/s): a TCP client that reads
// gets the whole file byte for byte while one that never reads loses its
// own oldest bytes, counted; the end of the log ends the hub with status 0.
TEST_F(HubSharingTest, AStalledClientLosesOnlyItsOwnOldestBytes) {
    // Four seconds of nothing first, for the clients to connect.
    const std::string lead =
        sentence("$GNRMC,115956.000,A,4807.038,N,01131.000,E,0.0,0.0,010524,,,A");
    std::string log = lead;
    for (int i = 0; i < 600; ++i) {
        char time[16];
        snprintf(time, sizeof time, "1200%02d.%03d", i / 200, (i % 200) * 5);
        log += sentence(std::string("$GNRMC,") + time +
                        ",A,4807.038,N,01131.000,E,0.0,0.0,010524,,,A");
        for (int k = 0; k < 9; ++k)
            log += sentence("$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45," +
                            std::to_string(i * 10 + k));
    }
    const fs::path file = dir_ / "fast.nmea";
    {
        FILE* f = fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(log.data(), 1, log.size(), f);
        fclose(f);
    }
    auto& hub =
        Start("hub", {STARVANE_HUB_TOOL, file.string(), "--tcp-server", "0", "--client-buffer",
                      "8192", "--quiet", "--status-json", (dir_ / "status.json").string()});
    ASSERT_TRUE(hub.WaitFor("output tcp", false, 10)) << hub.Err();
    const int port = TcpPortOf(hub);
    const int stalled = connectLoopback(port, 1024);
    const int reader = connectLoopback(port);
    ASSERT_GE(stalled, 0);
    ASSERT_GE(reader, 0);
    std::string got;
    char buf[65536];
    for (const double end = now() + 20; now() < end;) {
        if (!readable(reader, 0.1)) continue;
        const ssize_t n = read(reader, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(hub.Wait(10), 0) << hub.Err();
    EXPECT_TRUE(got == log || got == log.substr(lead.size()))
        << got.size() << " of " << log.size() << " bytes";
    std::string stalledGot;
    while (readable(stalled, 0.5)) {
        const ssize_t n = read(stalled, buf, sizeof buf);
        if (n <= 0) break;
        stalledGot.append(buf, static_cast<size_t>(n));
    }
    close(stalled);
    close(reader);
    std::smatch m;
    const std::string status = testsupport::readBytes(dir_ / "status.json");
    ASSERT_TRUE(std::regex_search(status, m, std::regex("\"lost\":(\\d+)"))) << status;
    const size_t lost = std::stoul(m[1]);
    EXPECT_GT(lost, 0u) << status;
    EXPECT_LE(stalledGot.size() + lost, log.size());
    EXPECT_LE(log.find(stalledGot.substr(0, 4096)), lead.size())
        << "the stalled client's first bytes";
}

// gpsd on the hub's --pty reports the simulator's fix (gpspipe -w); a second
// hub on gpsd://, with gpsd's own reports left out, passes the sentences on.
TEST_F(HubSharingTest, GpsdReadsThePtyAndFeedsAHub) {
    if (system("command -v gpsd >/dev/null && command -v gpspipe >/dev/null") != 0)
        GTEST_SKIP() << "gpsd and gpspipe are not installed (apt-get install gpsd gpsd-clients)";
    StartSim();
    const fs::path pty = dir_ / "gps";
    auto& hub = Start("hub", {STARVANE_HUB_TOOL, (ports_ / "Sim receiver").string() + ":115200",
                              "--pty", pty.string(), "--quiet"});
    ASSERT_TRUE(hub.WaitFor("starvane-hub: source", false, 10)) << hub.Err();
    int gpsdPort = 0;
    close(listenLoopback(&gpsdPort));
    Start("gpsd", {"/usr/sbin/gpsd", "-N", "-n", "-S", std::to_string(gpsdPort), "-F",
                   (dir_ / "gpsd.sock").string(), pty.string()});
    usleep(500000);
    const auto pipe = testsupport::RunChild(
        {"/usr/bin/gpspipe", "-w", "-n", "40", "-x", "10", "127.0.0.1:" + std::to_string(gpsdPort)},
        "/dev/null", env_, 15, "gpspipe");
    static const std::regex fix("\"class\":\"TPV\"[^}]*\"mode\":3[^}]*\"lat\":48\\.117");
    EXPECT_TRUE(std::regex_search(pipe.out, fix)) << pipe.out;

    auto& second = Start("hub2", {STARVANE_HUB_TOOL, "gpsd://127.0.0.1:" + std::to_string(gpsdPort),
                                  "--tcp-server", "0", "--quiet"});
    ASSERT_TRUE(second.WaitFor("starvane-hub: source", false, 10)) << second.Err();
    const int client = connectLoopback(TcpPortOf(second));
    ASSERT_GE(client, 0) << second.Err();
    std::string got;
    char buf[4096];
    for (const double end = now() + 3; now() < end;)
        if (readable(client, 0.1)) {
            const ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    close(client);
    EXPECT_EQ(got.find('{'), std::string::npos) << got;
    static const std::regex rmc("\\$GNRMC,[0-9.]+,A,4807\\.0");
    EXPECT_TRUE(std::regex_search(got, rmc)) << got;
    // Every whole line came from the receiver.
    const std::string tee = testsupport::readBytes(dir_ / "tee");
    size_t start = got.find('\n') + 1, checked = 0;
    for (size_t lf; (lf = got.find('\n', start)) != std::string::npos; start = lf + 1, ++checked)
        EXPECT_NE(tee.find(got.substr(start, lf + 1 - start)), std::string::npos)
            << got.substr(start, lf + 1 - start);
    EXPECT_GT(checked, 10u);
}

} // namespace
