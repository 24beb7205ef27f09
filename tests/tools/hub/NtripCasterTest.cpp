// The built starvane-hub between a caster and a receiver written here, on
// loopback: Ntrip 1.0 and 2.0 (chunks of random sizes), a connection dropped
// in the middle of a frame, the source table, refusals, the GGA schedule and
// the back-off. The receiver is a TCP server the hub takes as its source;
// everything the hub writes to it is kept. Every process and thread stops
// at a deadline.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ChildProcess.h"
#include "HubTestUtil.h"
#include "NtripClient.h"
#include "TestSupport.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace hubtest;

const char* kPassword = "s3cr3t:pw";
const std::string kReceiverGga =
    sentence("$GNGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

std::string SourceTable(bool nearWantsGga) {
    return std::string("STR;NEAR;Near;RTCM 3.2;1005(10),1077(1);2;GPS;NET;DE;48.1;11.5;") +
           (nearWantsGga ? "1" : "0") +
           ";0;gen;none;B;N;9600;\r\nSTR;FAR;Far;RTCM "
           "3.3;1077;2;GPS;NET;DE;50.0;8.0;1;0;gen;none;B;N;"
           "2400;\r\nENDSOURCETABLE\r\n";
}

// Reads a request head (up to its blank line) within `seconds`.
std::string ReadHead(int fd, double seconds) {
    std::string head;
    const double end = now() + seconds;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && now() < end) {
        if (!readable(fd, end - now()) || recv(fd, &c, 1, 0) != 1) break;
        head += c;
    }
    return head;
}

// One connection as the caster saw it.
struct Visit {
    double at = 0;
    std::string request;
    std::vector<std::pair<double, std::string>> lines; // what the hub sent after the head
};

// A caster on loopback. Each connection is answered by `answer`, which is
// given the request and the connection's number among the mount point's
// connections, and writes what it likes; a thread serves the connections
// one after another until the caster is destroyed.
class Caster {
  public:
    using Answer =
        std::function<void(int fd, const std::string& request, int mountVisit, Visit* v)>;
    explicit Caster(Answer answer) : answer_(std::move(answer)) {
        listener_ = listenLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Caster() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    bool stopping() const { return stop_; }
    std::vector<Visit> visits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::vector<Visit>(visits_.begin(), visits_.end());
    }

    // Keeps the connection open, noting the lines the hub sends, until it
    // closes, the caster stops or `seconds` pass.
    void Listen(int fd, Visit* v, double seconds) {
        std::string partial;
        const double end = now() + seconds;
        char buf[512];
        while (!stop_ && now() < end) {
            if (!readable(fd, 0.05)) continue;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i) {
                partial += buf[i];
                if (buf[i] != '\n') continue;
                std::lock_guard<std::mutex> lock(mutex_);
                v->lines.emplace_back(now(), partial);
                partial.clear();
            }
        }
    }

  private:
    void Serve() {
        int mountVisits = 0;
        while (!stop_) {
            const int fd = acceptWithin(listener_, 0.1);
            if (fd < 0) continue;
            Visit* v;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                visits_.push_back({now(), "", {}});
                v = &visits_.back();
            }
            const std::string head = ReadHead(fd, 5);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                v->request = head;
            }
            const bool table = head.rfind("GET / ", 0) == 0;
            answer_(fd, head, table ? -1 : mountVisits++, v);
            close(fd);
        }
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::deque<Visit> visits_; // the connections keep pointers into it
    std::thread thread_;
};

// The receiver: a TCP server the hub connects to as its source. It sends a
// GGA with a fix ten times a second and keeps what the hub writes.
class Receiver {
  public:
    Receiver() {
        listener_ = listenLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Receiver() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }

  private:
    void Serve() {
        int fd = -1;
        while (!stop_ && fd < 0)
            fd = acceptWithin(listener_, 0.1);
        double nextGga = 0;
        char buf[65536];
        while (!stop_ && fd >= 0) {
            if (now() >= nextGga) {
                send(fd, kReceiverGga.data(), kReceiverGga.size(), MSG_NOSIGNAL);
                nextGga = now() + 0.1;
            }
            if (!readable(fd, 0.02)) continue;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buf, static_cast<size_t>(n));
        }
        if (fd >= 0) close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

void SendTable(int fd, bool v2, bool nearWantsGga) {
    const std::string body = SourceTable(nearWantsGga);
    sendAll(fd, v2 ? "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: "
                     "gnss/sourcetable\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body
                   : "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
}

// Sends `bytes` in pieces of random sizes; with `chunked`, each piece as an
// HTTP chunk. False when the hub went away.
bool SendPieces(int fd, const std::string& bytes, bool chunked, std::mt19937& rng) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 1500, bytes.size() - at);
        std::string piece = bytes.substr(at, n);
        if (chunked) {
            char size[16];
            snprintf(size, sizeof size, "%zx\r\n", n);
            piece = size + piece + "\r\n";
        }
        if (!sendAll(fd, piece)) return false;
        at += n;
    }
    return true;
}

class NtripCasterTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(testing::TempDir()) /
               ("hubntrip_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        hub_.reset();
        fs::remove_all(dir_);
    }

    // The hub is the Linux build's, or starvane-hub.exe under Wine when
    // STARVANE_HUB_WINE (the wine64 loader) and STARVANE_HUB_EXE are set (the
    // Windows stage runs the caster's runs so); Wine sees / as drive Z:.
    void StartHub(int casterPort, int receiverPort, const std::string& mount,
                  std::vector<std::string> more) {
        const char* wine = std::getenv("STARVANE_HUB_WINE");
        const char* exe = std::getenv("STARVANE_HUB_EXE");
        const bool underWine = wine && *wine && exe && *exe;
        std::vector<std::string> argv = {"tcp://127.0.0.1:" + std::to_string(receiverPort),
                                         "--tcp-server",
                                         "0",
                                         "--quiet",
                                         "--status-json",
                                         (underWine ? "Z:" : "") + (dir_ / "status.json").string(),
                                         "--ntrip",
                                         std::string("ann:") + kPassword + "@127.0.0.1:" +
                                             std::to_string(casterPort) + "/" + mount};
        argv.insert(argv.end(), more.begin(), more.end());
        if (underWine)
            argv.insert(argv.begin(), {wine, exe});
        else
            argv.insert(argv.begin(), STARVANE_HUB_TOOL);
        hub_ = std::make_unique<testsupport::ChildProcess>(argv, "/dev/null", dir_ / "hub.out",
                                                           dir_ / "hub.err");
    }

    // Stops the hub with Ctrl+C; its exit status.
    int StopHub() {
        hub_->Signal(SIGINT);
        return hub_->Wait(10);
    }

    void ExpectNoPassword() {
        for (const auto& text :
             {hub_->Out(), hub_->Err(), testsupport::readBytes(dir_ / "status.json")})
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    }

    fs::path dir_;
    std::unique_ptr<testsupport::ChildProcess> hub_;
};

// 10,000 frames of random sizes, in pieces of random sizes, the first mount
// connection dropped in the middle of frame 4,000: the receiver gets every
// frame exactly once, whole and in order, and no byte of the cut one, over
// Ntrip 1.0 and over 2.0 in chunks of random sizes. The mount point does not
// ask for a position, so no GGA goes to the caster.
TEST_F(NtripCasterTest, TenThousandFramesReachTheReceiverWholeAcrossADrop) {
    std::mt19937 rng(42);
    std::vector<std::string> frames;
    std::string all;
    for (int i = 0; i < 10000; ++i) {
        frames.push_back(rtcmFrame(i % 10 == 0 ? 1005 : 1074 + static_cast<int>(rng() % 4),
                                   2 + rng() % 400, rng));
        all += frames.back();
    }
    const int kCut = 4000;
    for (const bool v2 : {false, true}) {
        SCOPED_TRACE(v2 ? "Ntrip 2.0" : "Ntrip 1.0");
        Receiver receiver;
        Caster caster([&](int fd, const std::string& request, int mountVisit, Visit* v) {
            std::mt19937 pieces(static_cast<unsigned>(mountVisit + 1));
            if (mountVisit < 0) return SendTable(fd, v2, false);
            sendAll(fd, v2 ? "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: "
                             "gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n"
                           : "ICY 200 OK\r\n");
            if (mountVisit == 0) {
                std::string upToCut;
                for (int i = 0; i < kCut; ++i)
                    upToCut += frames[i];
                upToCut += frames[kCut].substr(0, frames[kCut].size() / 2);
                SendPieces(fd, upToCut, v2, pieces);
                return; // closed in the middle of frame kCut
            }
            std::string rest;
            for (size_t i = kCut; mountVisit == 1 && i < frames.size(); ++i)
                rest += frames[i];
            SendPieces(fd, rest, v2, pieces);
            caster.Listen(fd, v, 30);
        });
        StartHub(caster.port(), receiver.port(), "NEAR",
                 v2 ? std::vector<std::string>{"--ntrip-backoff", "0.2,1"}
                    : std::vector<std::string>{"--ntrip-v1", "--ntrip-backoff", "0.2,1"});
        const double end = now() + 40;
        while (receiver.size() < all.size() && now() < end)
            usleep(50000);
        EXPECT_EQ(StopHub(), 0) << hub_->Err();
        const std::string got = receiver.received();
        ASSERT_EQ(got.size(), all.size()) << hub_->Err();
        EXPECT_TRUE(got == all) << "the bytes written to the receiver differ from the frames";
        const std::string status = testsupport::readBytes(dir_ / "status.json");
        EXPECT_NE(status.find("\"frames\":10000,"), std::string::npos) << status;
        EXPECT_NE(status.find("\"cut_frames\":1,"), std::string::npos) << status;
        EXPECT_NE(status.find("\"1005\":1000"), std::string::npos) << status;
        const auto visits = caster.visits();
        ASSERT_EQ(visits.size(), 3u); // the table, the connection cut, the rest
        EXPECT_EQ(visits[1].request.find(v2 ? "GET /NEAR HTTP/1.1\r\n" : "GET /NEAR HTTP/1.0\r\n"),
                  0u)
            << visits[1].request;
        EXPECT_NE(visits[1].request.find("Authorization: Basic "), std::string::npos);
        for (const auto& v : visits)
            EXPECT_TRUE(v.lines.empty()) << v.lines.front().second;
        ExpectNoPassword();
    }
}

// The source table asks for the position: the receiver's latest GGA goes
// to the caster on connecting and then every second, each within 0.5 s of
// its schedule.
TEST_F(NtripCasterTest, GgaFollowsItsSchedule) {
    Receiver receiver;
    std::mt19937 rng(1);
    Caster caster([&](int fd, const std::string&, int mountVisit, Visit* v) {
        if (mountVisit < 0) return SendTable(fd, true, true);
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n");
        v->at = now(); // the schedule starts with the answer
        const double end = now() + 5.2;
        while (!caster.stopping() && now() < end) {
            sendAll(fd, rtcmFrame(1077, 100, rng));
            caster.Listen(fd, v, 0.25);
        }
    });
    StartHub(caster.port(), receiver.port(), "NEAR", {"--ntrip-gga-every", "1"});
    const double end = now() + 15;
    while (caster.visits().size() < 2 && now() < end)
        usleep(50000);
    usleep(5600000);
    EXPECT_EQ(StopHub(), 0) << hub_->Err();
    const auto visits = caster.visits();
    ASSERT_GE(visits.size(), 2u) << hub_->Err();
    const Visit& v = visits[1];
    ASSERT_GE(v.lines.size(), 5u) << hub_->Err();
    for (size_t k = 0; k < v.lines.size(); ++k) {
        EXPECT_EQ(v.lines[k].second, kReceiverGga);
        EXPECT_NEAR(v.lines[k].first - v.at, static_cast<double>(k), 0.5) << "GGA " << k;
    }
    ExpectNoPassword();
}

// Refusals for good end the hub with status 4 and a message that says why,
// after one try: a wrong password, a missing mount point (Ntrip 2.0), and
// an Ntrip 1.0 caster answering an unknown mount point with its table.
TEST_F(NtripCasterTest, RefusalsEndTheHubWithAClearMessage) {
    struct Case {
        const char* name;
        bool v2;
        std::string answer;
        std::string message;
    } cases[] = {
        {"401", true, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n",
         "refused the user name or password"},
        {"404", true, "HTTP/1.1 404 Not Found\r\n\r\n", "has no mount point 'NEAR'"},
        {"table instead", false, "SOURCETABLE 200 OK\r\n\r\n" + SourceTable(false),
         "has no mount point 'NEAR'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        Caster caster([&](int fd, const std::string&, int mountVisit, Visit*) {
            if (mountVisit < 0) return SendTable(fd, c.v2, false);
            sendAll(fd, c.answer);
        });
        StartHub(caster.port(), receiver.port(), "NEAR",
                 c.v2 ? std::vector<std::string>{} : std::vector<std::string>{"--ntrip-v1"});
        EXPECT_EQ(hub_->Wait(15), 4) << hub_->Err();
        EXPECT_NE(hub_->Err().find(c.message), std::string::npos) << hub_->Err();
        usleep(300000);
        EXPECT_EQ(caster.visits().size(), 2u);
        ExpectNoPassword();
    }
}

// A caster that closes every connection at once is tried again after 0.2,
// 0.4, 0.8, 1.6, 1.6 ... s (--ntrip-backoff 0.2,1.6; by default 1, 2, 4 ... 60).
TEST_F(NtripCasterTest, ReconnectsWithDoublingWaits) {
    Receiver receiver;
    Caster caster([](int, const std::string&, int, Visit*) {});
    StartHub(caster.port(), receiver.port(), "NEAR", {"--ntrip-backoff", "0.2,1.6"});
    const double end = now() + 20;
    while (caster.visits().size() < 7 && now() < end)
        usleep(50000);
    EXPECT_EQ(StopHub(), 0) << hub_->Err();
    const auto visits = caster.visits();
    ASSERT_GE(visits.size(), 7u) << hub_->Err();
    const double expected[] = {0.2, 0.4, 0.8, 1.6, 1.6, 1.6};
    for (size_t k = 0; k < 6; ++k) {
        const double gap = visits[k + 1].at - visits[k].at;
        EXPECT_GE(gap, expected[k] - 0.02) << "wait " << k + 1;
        EXPECT_LE(gap, expected[k] + 0.3) << "wait " << k + 1;
    }
    EXPECT_NE(hub_->Err().find("trying again in 1.6 s"), std::string::npos) << hub_->Err();
    ExpectNoPassword();
}

// --ntrip-list prints the table as the caster sent it and exits 0; a caster
// that refuses the credentials makes it exit 4.
TEST_F(NtripCasterTest, ListsTheSourceTable) {
    for (const bool refuse : {false, true}) {
        Caster caster([&](int fd, const std::string&, int, Visit*) {
            if (refuse)
                sendAll(fd, "HTTP/1.1 401 Unauthorized\r\n\r\n");
            else
                SendTable(fd, true, true);
        });
        auto r = testsupport::RunChild(
            {STARVANE_HUB_TOOL, "--ntrip",
             std::string("ann:") + kPassword + "@127.0.0.1:" + std::to_string(caster.port()) + "/",
             "--ntrip-list"},
            "/dev/null", {}, 20, "hublist");
        EXPECT_EQ(r.exitCode, refuse ? 4 : 0) << r.err;
        EXPECT_EQ(r.out, refuse ? "" : SourceTable(true));
        EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
        const auto visits = caster.visits();
        ASSERT_EQ(visits.size(), 1u);
        EXPECT_EQ(visits[0].request.find("GET / HTTP/1.1\r\n"), 0u) << visits[0].request;
    }
}

// A caster that goes quiet: after the silence (10 s in the hub, 0.3 s here)
// the client drops the connection and connects again after its wait. The
// client runs in-process, on the hub's wait loop in miniature.
TEST(NtripClientTest, AQuietCasterIsLeftAndTriedAgain) {
    std::mt19937 rng(2);
    const std::string frame = rtcmFrame(1005, 19, rng);
    Caster caster([&](int fd, const std::string&, int mountVisit, Visit* v) {
        if (mountVisit < 0) return SendTable(fd, false, false);
        sendAll(fd, "ICY 200 OK\r\n" + frame);
        caster.Listen(fd, v, 5); // and nothing more
    });
    hub::NtripSettings settings;
    std::string error;
    ASSERT_TRUE(hub::parseNtripTarget("127.0.0.1:" + std::to_string(caster.port()) + "/NEAR",
                                      &settings.target, &error));
    settings.version = hub::NtripVersion::V1;
    settings.silence = 0.3;
    settings.firstWait = 0.1;
    std::vector<std::string> frames, log;
    hub::NtripClient client(
        settings, [&](std::string f) { frames.push_back(std::move(f)); },
        [&](const std::string& text) { log.push_back(text); });
    for (const double end = now() + 10; caster.visits().size() < 4 && now() < end;) {
        std::vector<hub::sys::Watch> watches;
        client.addWatches(&watches);
        hub::sys::waitFor(watches, 20);
        client.service(watches, hub::sys::monotonicNow());
    }
    const auto visits = caster.visits();
    ASSERT_EQ(visits.size(), 4u); // the table, then three mount connections
    EXPECT_NEAR(visits[3].at - visits[2].at, 0.3 + 0.2, 0.15); // silence, then the second wait
    EXPECT_GE(frames.size(), 2u);                              // one from each connection
    for (const auto& f : frames)
        EXPECT_EQ(f, frame);
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[1].find("no data for 0.3 s; trying again in 0.1 s"), std::string::npos) << log[1];
}

} // namespace
