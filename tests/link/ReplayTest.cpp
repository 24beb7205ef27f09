// Replay files: chosen through the open-file dialog (answered by the test
// hook), played back as fast as the main window takes the lines.
#include "LinkFixture.h"

#include <sys/stat.h>

#include <fstream>

using namespace linktest;

namespace {

// "$GPGGA,..." with its checksum and line end.
std::string nmea(const std::string& body) {
    unsigned x = 0;
    for (size_t i = 1; i < body.size(); i++)
        x ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return body + tail;
}

// These replays run at Fastest, as fast as the main window takes the lines;
// pacing has its own tests (ReplayGateTest, and ReplayTest.Paced*).
class ReplayTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        g_nReplaySpeed = SPEED_FASTEST;
    }
    void TearDown() override {
        LinkTest::TearDown();
        g_nReplaySpeed = SPEED_X1;
    }
    std::string writeReplay(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void chooseReplay(const std::string& path) {
        winapi::setFileDialogAnswer(path);
        selectItem(u"Log File:");
    }
    // A name in a folder under dir_ such that the file's path has `length`
    // characters (its Windows form two more, for "Z:").
    std::string deepName(size_t length) {
        const size_t folder = (length - dir_.size()) / 2;
        std::string name = std::string(folder, 'd') + "/";
        name += std::string(length - dir_.size() - 1 - name.size() - 4, 'f') + ".pgl";
        std::filesystem::create_directories(dir_ + "/" + name.substr(0, folder));
        EXPECT_EQ(dir_.size() + 1 + name.size(), length);
        return name;
    }
};

} // namespace

TEST_F(ReplayTest, PlaysTheFileAndStaysOpenAtItsEnd) {
    // No COM port at all: a replay opens all the same.
    enumerate();
    g_nPortCount = 0;
    const std::string bytes = "$GPGGA,1*00\r\n\n$GPRMC,\xB0*00\r\n$GPGSV,no line feed";
    const std::string path = writeReplay("drive.pgl", bytes);
    chmod(path.c_str(), 0444); // a read-only file opens
    chooseReplay(path);
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 1);
    EXPECT_EQ(title(), u"Trovix");

    const winapi::FileDialogRequest asked = winapi::lastFileDialogRequest();
    EXPECT_EQ(asked.title, "WAVE Files");
    EXPECT_EQ(asked.filters, "Log Files(*.pgl) (*.pgl)");
    EXPECT_TRUE(asked.mustExist);

    ASSERT_TRUE(waitForLines(3));
    // At the end of the file the reader polls with pauses, and the link stays
    // open: the end of a file is no lost link.
    const int64_t cpuBefore = cpuMs();
    testsupport::pumpMessages(300);
    EXPECT_LT(cpuMs() - cpuBefore, 150) << "CPU ms used in 300 ms at the end of a replay";
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, hMain_, WMU_LINK_LOST, WMU_LINK_LOST, PM_REMOVE));
    const std::vector<std::u16string> expected = {u"$GPGGA,1*00\r\n", u"\n",
                                                  u"$GPRMC,\uFFB0*00\r\n"};
    EXPECT_EQ(lines_, expected); // the last line has no line feed and never comes
    EXPECT_NE(g_hPort, INVALID_HANDLE_VALUE);

    // A replay file is read-only: a command writes nothing into it, and fails.
    EXPECT_EQ(WriteSentence(u"$PMTK605*31"), 0);
    EXPECT_EQ(testsupport::readBytes(path), bytes);

    EXPECT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
}

TEST_F(ReplayTest, OpensPathsUpToMaxPathMinusOne) {
    enumerate();
    for (size_t windowsLength : {130, 259}) {
        const std::string path = writeReplay(deepName(windowsLength - 2), "$GPGGA,1*00\r\n");
        chooseReplay(path);
        ASSERT_EQ(wnd_.ToggleLink(hMain_), 1) << windowsLength;
        ASSERT_TRUE(waitForLines(1)) << windowsLength;
        EXPECT_EQ(lines_.back(), u"$GPGGA,1*00\r\n");
        ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
        lines_.clear();
    }
}

TEST_F(ReplayTest, ClosingDuringAReplayHandlesAtMostOneMoreLine) {
    std::string many;
    for (int i = 0; i < 50000; i++)
        many += "$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n";
    chooseReplay(writeReplay("long.pgl", many));
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    ASSERT_TRUE(waitForLines(200));

    const int64_t start = nowMs();
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    const int64_t took = nowMs() - start;
    const size_t handledAtClose = lines_.size();
    testsupport::pumpMessages(300);
    EXPECT_LE(lines_.size(), handledAtClose + 1);
    EXPECT_GE(took, 200); // the two pauses of 100 ms
    EXPECT_LT(took, 5000);
    std::printf("[ measure  ] close during a replay took %lld ms\n", static_cast<long long>(took));
}

TEST_F(ReplayTest, RefusedReplays) {
    enumerate();
    // Cancelled dialog: nothing opens, but the display was cleared for it.
    chooseReplay("");
    SetWindowTextW(hMain_, u"Starvane");
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    EXPECT_EQ(title(), u"Trovix");
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 0);

    // A path longer than the dialog answers (MAX_PATH - 1 characters with
    // its "Z:").
    chooseReplay(writeReplay(deepName(258), "$GPGGA,1*00\r\n"));
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);

    // A missing file, and one held open by another program (exclusive open).
    chooseReplay(dir_ + "/missing.pgl");
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    std::string held = writeReplay("held.pgl", "$GPGGA,1*00\r\n");
    std::u16string heldZ = u"Z:" + zeroExtended(held);
    std::replace(heldZ.begin(), heldZ.end(), u'/', u'\\');
    HANDLE other = CreateFileW(heldZ.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    chooseReplay(held);
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    CloseHandle(other);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
}

TEST_F(ReplayTest, PacedReplayEndsAndSeeksBackAfterItsEnd) {
    // Twelve epochs of one second (GGA and RMC) at x16: about 0.7 s.
    std::string log;
    for (int s = 0; s < 12; ++s) {
        char body[96];
        snprintf(body, sizeof body, "$GPGGA,1200%02d.000,4807.038,N,01131.000,E,1,08,0.9,,M,,M,,",
                 s);
        log += nmea(body);
        snprintf(body, sizeof body,
                 "$GPRMC,1200%02d.000,A,4807.038,N,01131.000,E,0.0,0.0,010524,,,A", s);
        log += nmea(body);
    }
    g_nReplaySpeed = SPEED_X16;
    chooseReplay(writeReplay("paced.pgl", log));
    const int64_t start = nowMs();
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    CReplayGate* gate = OpenReplayGate();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return gate->Status().bEnded; }, 10000));
    EXPECT_GE(nowMs() - start, 11000 / 16); // the last epoch is 11 s into the log
    EXPECT_EQ(lines_.size(), 24u);
    ReplayStatus status = gate->Status();
    EXPECT_EQ(status.ullAtMs, 11000u);
    EXPECT_EQ(status.nTimeOfDayMs, 12 * 3600000 + 11000);
    EXPECT_EQ(std::u16string(status.szName), u"paced.pgl");

    // After the end a seek plays the log again from the epoch it names.
    ASSERT_TRUE(pumpUntil([&] { return gate->Status().bIndexReady; }));
    EXPECT_EQ(gate->Status().ullTotalMs, 11000u);
    lines_.clear();
    gate->SeekTo(5000);
    ASSERT_TRUE(pumpUntil([&] { return lines_.size() >= 14 && gate->Status().bEnded; }, 10000));
    EXPECT_EQ(lines_.size(), 14u);
    EXPECT_EQ(lines_[0].substr(0, 17), u"$GPGGA,120005.000");
}
