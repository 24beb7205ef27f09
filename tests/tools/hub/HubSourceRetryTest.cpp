// The built starvane-hub on a receiver over the network that restarts: the
// hub connects again (1 s, then 2, 4 ...) and its readers stay connected and
// get every line the receiver sent while it was up, in order; with --once the
// hub ends as a script expects. The receiver is a loopback listener here.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HubTestUtil.h"
#include "TestSupport.h"

#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace hubtest;
using testsupport::ChildProcess;

// A listener on 127.0.0.1:port (0: one the system picks); -1 on failure.
int listenOn(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(*port));
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

int tcpPortOf(const ChildProcess& hub) {
    std::smatch m;
    const std::string err = hub.Err();
    static const std::regex tcp("output tcp 127\\.0\\.0\\.1:(\\d+)");
    return std::regex_search(err, m, tcp) ? std::stoi(m[1]) : -1;
}

// What a reader got until it holds `n` bytes or `seconds` pass.
std::string readUpTo(int fd, size_t n, double seconds) {
    std::string got;
    const double end = now() + seconds;
    while (got.size() < n && now() < end) {
        if (!readable(fd, 0.1)) continue;
        char buf[4096];
        const ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

class HubSourceRetryTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(testing::TempDir()) /
               ("hubretry_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        hub_.reset();
        fs::remove_all(dir_);
    }
    void StartHub(int receiverPort, std::vector<std::string> more) {
        std::vector<std::string> argv = {STARVANE_HUB_TOOL,
                                         "tcp://127.0.0.1:" + std::to_string(receiverPort),
                                         "--tcp-server",
                                         "0",
                                         "--quiet",
                                         "--status-json",
                                         (dir_ / "status.json").string()};
        argv.insert(argv.end(), more.begin(), more.end());
        hub_ =
            std::make_unique<ChildProcess>(argv, "/dev/null", dir_ / "hub.out", dir_ / "hub.err");
    }
    std::string Status() const { return testsupport::readBytes(dir_ / "status.json"); }

    fs::path dir_;
    std::unique_ptr<ChildProcess> hub_;
};

// The receiver stops twice: once for a while (the hub's first try is
// refused), once only dropping the connection. Every line it sent while up
// reaches the reader in order, and the reader's connection stays open.
TEST_F(HubSourceRetryTest, ANetworkReceiverThatRestartsKeepsItsReaders) {
    int port = 0;
    int listener = listenOn(&port);
    ASSERT_GE(listener, 0);
    StartHub(port, {});
    int receiver = acceptWithin(listener, 10);
    ASSERT_GE(receiver, 0) << hub_->Err();
    ASSERT_TRUE(hub_->WaitFor("output tcp", false, 10));
    const int reader = connectLoopback(tcpPortOf(*hub_));
    ASSERT_GE(reader, 0);
    const double until = now() + 10;
    while (Status().find("\"clients\":1") == std::string::npos && now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Status().find("\"clients\":1"), std::string::npos) << Status();

    std::string expected;
    for (int up = 0; up < 3; ++up) {
        std::string lines;
        for (int i = 0; i < 40; ++i)
            lines +=
                sentence("$GPTXT,01,01,02,up " + std::to_string(up) + " line " + std::to_string(i));
        ASSERT_TRUE(sendAll(receiver, lines));
        expected += lines;
        // The reader has them before the receiver goes away.
        EXPECT_EQ(readUpTo(reader, lines.size(), 5), lines) << "while up " << up;
        close(receiver);
        if (up == 2) break;
        if (up == 0) {
            // Stopped for a while: the try after 1 s is refused, the one 2 s later connects.
            close(listener);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_NE(Status().find("\"connected\":false"), std::string::npos) << Status();
            listener = listenOn(&port);
            ASSERT_GE(listener, 0);
        }
        receiver = acceptWithin(listener, 10);
        ASSERT_GE(receiver, 0) << hub_->Err();
    }
    close(listener);
    // The reader was never closed: nothing more, and no end of stream.
    EXPECT_FALSE(readable(reader, 0.3));
    const std::string err = hub_->Err();
    EXPECT_NE(err.find("was closed; connecting again in 1 s"), std::string::npos) << err;
    EXPECT_NE(err.find("connecting again in 4 s"), std::string::npos) << err;
    EXPECT_NE(err.find("is back"), std::string::npos) << err;
    close(reader);
    // Still running: Ctrl+C ends it as usual.
    hub_->Signal(SIGINT);
    EXPECT_EQ(hub_->Wait(10), 0) << hub_->Err();
}

TEST_F(HubSourceRetryTest, OnceEndsTheHubWhenTheSourceCloses) {
    int port = 0;
    const int listener = listenOn(&port);
    ASSERT_GE(listener, 0);
    StartHub(port, {"--once"});
    const int receiver = acceptWithin(listener, 10);
    ASSERT_GE(receiver, 0);
    close(receiver);
    EXPECT_EQ(hub_->Wait(10), 3) << hub_->Err();
    close(listener);
}

} // namespace
