// The record file and auto-send, driven through the panel of a real main
// window: the operator names the file, checks Log File, lines arrive.
//
// The record file lies in the program's folder, and the name the operator
// types is a plain file name: the tests' files carry a prefix of their own
// there and are removed afterwards.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ControlsTestSupport.h"
#include "TestSupport.h"
#include "base/AppMessages.h"
#include "app/BaseWnd.h"
#include "res/Resources.h"
#include "resource.h"
#include "ui/control/RecordFile.h"

#include <starvane/Harness.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

using namespace controlstest;
using testsupport::pumpMessages;
namespace fs = std::filesystem;

namespace {

// The UTF-16LE bytes of ASCII text.
std::string utf16le(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string kBom = "\xFF\xFE";

class RecordFileTest : public testing::Test {
  protected:
    CBaseWnd wnd;
    HWND main = nullptr;
    fs::path programFolder;
    std::string prefix; // of this test's record names

    void SetUp() override {
        prefix = "ctlrec" + std::to_string(getpid()) + "_";
        programFolder = fs::read_symlink("/proc/self/exe").parent_path();
        g_hInstance = winapi::mainInstance();
        static int n = 0;
        std::u16string cls = u"RecordTestMain" + testsupport::u16(std::to_string(++n).c_str());
        wnd.RegisterWndClass(g_hInstance, cls.c_str());
        main = CreateWindowExW(0, cls.c_str(), u"Starvane", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                               CW_USEDEFAULT, CW_USEDEFAULT, 580, 600, nullptr, nullptr,
                               g_hInstance, &wnd);
        ASSERT_NE(main, nullptr);
        wnd.m_ControlPanel.m_hMainWnd = main;
        ShowWindow(main, SW_SHOW);
        pumpMessages();
    }
    void TearDown() override {
        DestroyWindow(main); // closes an open record file
        testsupport::runUntilQuit();
        for (const auto& e : fs::directory_iterator(programFolder))
            if (e.path().filename().string().rfind(prefix, 0) == 0) fs::remove_all(e.path());
    }

    HWND item(int id) { return GetDlgItem(wnd.m_ControlPanel.m_hWnd, id); }
    bool checked(int id) { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    std::u16string console() { return text(wnd.m_ControlPanel.m_hConsole); }

    // The record name of a test file, and the file it names.
    std::string nameOf(const std::string& stem) { return prefix + stem; }
    fs::path fileOf(const std::string& stem) {
        return programFolder / (prefix + stem + "_log.txt");
    }
    void setName(const std::string& name) {
        SetWindowTextW(item(IDC_LOG_NAME), testsupport::u16(name.c_str()).c_str());
    }
    void clickLogFile() {
        click(item(IDC_LOG_FILE));
        pumpMessages();
    }
    void sendLine(const std::string& line) {
        std::u16string w(line.begin(), line.end());
        SendMessageW(main, WMU_SENTENCE, reinterpret_cast<WPARAM>(w.c_str()), 0);
    }
    void expectNotRecording() {
        EXPECT_EQ(g_bRecording, 0);
        EXPECT_EQ(g_hRecordFile, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(checked(IDC_LOG_FILE));
        EXPECT_TRUE(IsWindowEnabled(item(IDC_LOG_NAME)));
        EXPECT_TRUE(IsWindowEnabled(item(IDC_LOG_FILE)));
    }
};

} // namespace

TEST_F(RecordFileTest, RecordsEveryLineAsReceivedAndIsReadableWhileItGrows) {
    type(item(IDC_LOG_NAME), nameOf("bench"));
    const fs::path file = fileOf("bench");
    clickLogFile();
    ASSERT_EQ(g_bRecording, 1);
    ASSERT_NE(g_hRecordFile, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(checked(IDC_LOG_FILE));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_LOG_NAME)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_SNR_OFFSET)));
    EXPECT_EQ(testsupport::readBytes(file), kBom);

    const std::string lines[] = {
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n", // bad checksum
        "not nmea at all\n",
    };
    std::string expected = kBom;
    for (const std::string& line : lines) {
        sendLine(line);
        expected += utf16le(line);
        EXPECT_EQ(testsupport::readBytes(file), expected); // a reader sees each line at once
    }

    clickLogFile(); // stop
    EXPECT_EQ(g_bRecording, 0);
    EXPECT_EQ(g_hRecordFile, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(IsWindowEnabled(item(IDC_LOG_NAME)));
    EXPECT_TRUE(IsWindowEnabled(item(IDC_SNR_OFFSET)));
    sendLine("$GPGSA,after stop*00\r\n");
    EXPECT_EQ(testsupport::readBytes(file), expected);

    // Starting again replaces the content.
    clickLogFile();
    EXPECT_EQ(testsupport::readBytes(file), kBom);
    clickLogFile();
}

TEST_F(RecordFileTest, EmptyNameGivesLogTxtInTheProgramFolder) {
    const fs::path file = programFolder / "_log.txt";
    fs::remove(file);
    clickLogFile();
    EXPECT_EQ(g_bRecording, 1);
    EXPECT_TRUE(fs::exists(file));
    clickLogFile();
    EXPECT_EQ(testsupport::readBytes(file), kBom);
    fs::remove(file);
}

TEST_F(RecordFileTest, StopWithNoFileOpenChangesNothing) {
    EnableWindow(item(IDC_SNR_OFFSET), FALSE);
    PostMessageW(main, WMU_RECORD_STOP, 0, 0);
    pumpMessages();
    EXPECT_FALSE(IsWindowEnabled(item(IDC_SNR_OFFSET))); // as the template has it
    EXPECT_EQ(g_hRecordFile, INVALID_HANDLE_VALUE);
}

TEST_F(RecordFileTest, FailingStartReportsAndLeavesTheControlsReadyForAnotherTry) {
    fs::create_directory(fileOf("dir"));
    fs::create_symlink("/dev/full", fileOf("full")); // opens, but nothing can be written
    const std::string cases[] = {
        nameOf("dir"), nameOf("full"),
        nameOf(std::string(250, 'n')), // the path would not fit 260 characters
    };
    for (const std::string& name : cases) {
        setName(name);
        SetWindowTextW(wnd.m_ControlPanel.m_hConsole, u"");
        clickLogFile();
        EXPECT_EQ(console(), u"Log File ERROR!!") << name;
        expectNotRecording();
        sendLine("$GPGGA,x*00\r\n"); // handled as ever, recorded nowhere
    }
    // A name is a file name in the program's folder, never a path: these are
    // refused before anything is made.
    fs::create_directory(programFolder / (prefix + "sub"));
    const std::string paths[] = {"../" + prefix + "escaped",
                                 "..\\" + prefix + "escaped",
                                 prefix + "sub/x",
                                 prefix + "sub\\x",
                                 "C:" + prefix + "x",
                                 prefix + "a..b",
                                 ".."};
    for (const std::string& name : paths) {
        setName(name);
        SetWindowTextW(wnd.m_ControlPanel.m_hConsole, u"");
        clickLogFile();
        EXPECT_EQ(console(), u"Log File ERROR!!") << name;
        expectNotRecording();
    }
    EXPECT_FALSE(fs::exists(programFolder.parent_path() / (prefix + "escaped_log.txt")));
    EXPECT_TRUE(fs::is_empty(programFolder / (prefix + "sub")));
    // The operator picks another name and tries again.
    setName(nameOf("good"));
    clickLogFile();
    EXPECT_EQ(g_bRecording, 1);
    EXPECT_TRUE(checked(IDC_LOG_FILE));
    sendLine("$GPGGA,y*00\r\n");
    EXPECT_EQ(testsupport::readBytes(fileOf("good")), kBom + utf16le("$GPGGA,y*00\r\n"));
    clickLogFile();
}

TEST_F(RecordFileTest, FailedWriteStopsRecordingAndKeepsWhatWasWritten) {
    setName(nameOf("disk"));
    SendMessageW(item(IDC_SNR_OFFSET), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"-3"));
    clickLogFile();
    ASSERT_EQ(g_bRecording, 1);
    EXPECT_EQ(g_nSnrOffset, -3);

    // A full disk, as a file size limit just past the first line: the second
    // line is cut short, the third cannot be written at all.
    const std::string first = "$GPGGA,first*00\r\n";
    const std::string second = "$GPGGA,second*00\r\n";
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = kBom.size() + utf16le(first).size() + 6;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::u16string w1(first.begin(), first.end()), w2(second.begin(), second.end());
    wnd.RecordLine(w1.c_str(), static_cast<int>(w1.size()));
    EXPECT_EQ(g_bRecording, 1);
    wnd.RecordLine(w2.c_str(), static_cast<int>(w2.size()));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    expectNotRecording();
    EXPECT_TRUE(IsWindowEnabled(item(IDC_SNR_OFFSET)));
    EXPECT_EQ(console(), u"Log File ERROR!!");
    std::string content = testsupport::readBytes(fileOf("disk"));
    EXPECT_EQ(content.substr(0, kBom.size() + utf16le(first).size()), kBom + utf16le(first));
    // Nothing more is attempted, and a new start works.
    wnd.RecordLine(w1.c_str(), static_cast<int>(w1.size()));
    EXPECT_EQ(testsupport::readBytes(fileOf("disk")), content);
    clickLogFile();
    EXPECT_EQ(g_bRecording, 1);
    clickLogFile();
}

// A line every 50 ms for 1.6 s, then silence: the record reaches the disk at
// least once a second while lines come, once more after the last of them
// without a further line, and on Stop.
TEST_F(RecordFileTest, ReachesTheDiskAtLeastOnceASecondAndOnStop) {
    setName(nameOf("flush"));
    clickLogFile();
    ASSERT_EQ(g_bRecording, 1);
    const long long atStart = winapi::fileFlushes();
    DWORD lastFlush = GetTickCount(), longestGap = 0;
    long long seen = atStart;
    auto watch = [&] {
        const DWORD now = GetTickCount();
        if (winapi::fileFlushes() != seen) {
            seen = winapi::fileFlushes();
            lastFlush = now;
        }
        if (now - lastFlush > longestGap) longestGap = now - lastFlush;
    };
    const DWORD begin = GetTickCount();
    for (int i = 0; GetTickCount() - begin < 1600; ++i) {
        sendLine("$GPGGA,line " + std::to_string(i) + "*00\r\n");
        pumpMessages(50);
        watch();
    }
    EXPECT_GE(seen - atStart, 2);
    EXPECT_LE(longestGap, 1000u);

    // One line, then nothing: the timer flushes it within the second.
    for (const DWORD quiet = GetTickCount(); GetTickCount() - quiet < 700;)
        pumpMessages(20);
    const long long beforeLast = winapi::fileFlushes();
    sendLine("$GPGGA,last*00\r\n");
    const DWORD sent = GetTickCount();
    while (winapi::fileFlushes() == beforeLast && GetTickCount() - sent < 3000)
        pumpMessages(20);
    EXPECT_GT(winapi::fileFlushes(), beforeLast);
    EXPECT_LE(GetTickCount() - sent, 1000u);

    sendLine("$GPGGA,at stop*00\r\n");
    const long long beforeStop = winapi::fileFlushes();
    clickLogFile();
    EXPECT_EQ(g_bRecording, 0);
    EXPECT_EQ(winapi::fileFlushes(), beforeStop + 1);
}

// The recording side of the next test, run as a child process of this
// binary: records numbered lines and says after each one that it was handed
// over, until it is killed. Skipped when run on its own.
TEST_F(RecordFileTest, ChildRecordsUntilKilled) {
    const char* name = getenv("STARVANE_RECORD_CHILD");
    if (!name) GTEST_SKIP() << "the recording child of RecordOfAKilledProcessHoldsEveryLine";
    setName(name);
    clickLogFile();
    ASSERT_EQ(g_bRecording, 1);
    for (int i = 0;; ++i) {
        sendLine("$GPGGA,killed " + std::to_string(i) + "*00\r\n");
        printf("handed over %d\n", i);
        fflush(stdout);
        pumpMessages(5);
    }
}

// A process killed (SIGKILL) while recording leaves a record of every line it
// was handed, whole: nothing waits in the program to be written.
TEST_F(RecordFileTest, RecordOfAKilledProcessHoldsEveryLine) {
    const fs::path out = programFolder / (prefix + "child.out");
    const fs::path err = programFolder / (prefix + "child.err");
    testsupport::ChildProcess child({fs::read_symlink("/proc/self/exe").string(),
                                     "--gtest_filter=RecordFileTest.ChildRecordsUntilKilled"},
                                    "/dev/null", out, err,
                                    {"STARVANE_RECORD_CHILD=" + nameOf("killed")});
    ASSERT_TRUE(child.WaitFor("handed over 300\n", true, 60)) << child.Err();
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(10), -1);

    int last = -1;
    std::string text = child.Out();
    for (size_t at = text.find("handed over "); at != std::string::npos;
         at = text.find("handed over ", at + 1))
        last = atoi(text.c_str() + at + 12);
    ASSERT_GE(last, 300);
    // Every line handed over is there, and at most the one being written
    // when the signal came beyond it, whole.
    const std::string record = testsupport::readBytes(fileOf("killed"));
    std::string expected = kBom;
    for (int i = 0; i <= last; ++i)
        expected += utf16le("$GPGGA,killed " + std::to_string(i) + "*00\r\n");
    const std::string next = utf16le("$GPGGA,killed " + std::to_string(last + 1) + "*00\r\n");
    EXPECT_TRUE(record == expected || record == expected + next)
        << record.size() << " bytes, " << expected.size() << " expected";
}

TEST_F(RecordFileTest, AutoSendRunsOnlyWithAUsableInterval) {
    struct Case {
        const char16_t* interval;
        bool starts;
    } cases[] = {
        {u"5", true},        {u" 12abc", true},       {u"0", false},
        {u"", false},        {u"abc", false},         {u"-5", false},
        {u"2147483", true},  {u"2147484", false}, // past the longest period
        {u"4294968", false}, {u"99999999999", false},
    };
    for (const Case& c : cases) {
        SetWindowTextW(item(IDC_AUTO_INTERVAL), c.interval);
        SendMessageW(item(IDC_AUTO), BM_CLICK, 0, 0);
        pumpMessages();
        EXPECT_EQ(checked(IDC_AUTO), c.starts) << testsupport::utf8(c.interval);
        // KillTimer succeeds only for a running timer.
        EXPECT_EQ(KillTimer(main, TIMER_AUTO_SEND) != FALSE, c.starts)
            << testsupport::utf8(c.interval);
        if (c.starts) {
            SetTimer(main, TIMER_AUTO_SEND, 100000, nullptr);
            SendMessageW(item(IDC_AUTO), BM_CLICK, 0, 0); // unchecking stops it
            pumpMessages();
            EXPECT_FALSE(KillTimer(main, TIMER_AUTO_SEND));
        }
    }
}
