// Opening and closing the link, and the lines the reader hands to the main
// window, over pseudo-terminals registered as virtual ports.
#include "AdapterSpeedLimit.h"
#include "LineSpeed.h"
#include "LinkFixture.h"
#include "HeldDevice.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>

#include <fstream>

using namespace linktest;

namespace {

// The receiver simulator on a virtual port of the test's runtime folder.
class Simulator {
  public:
    explicit Simulator(std::vector<std::string> args) {
        args.insert(args.begin(), STARVANE_SIM_TOOL);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (posix_spawn(&pid_, STARVANE_SIM_TOOL, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Simulator() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

} // namespace

TEST_F(LinkTest, OpensAtEachBaudRateAsRawEightNoneOne) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    for (int index = 0; index < 9; index++) {
        // Each open drops the link opened before it.
        ASSERT_EQ(openPort(pty, index), 1) << index;
        ASSERT_NE(g_hPort, INVALID_HANDLE_VALUE);
        EXPECT_EQ(lineSpeed(pty.master), g_BaudRates[index]);
        termios t = {};
        ASSERT_EQ(tcgetattr(pty.master, &t), 0); // the master reads the slave's settings
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << index;
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << index;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK | ICRNL), 0u) << index;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << index;
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(g_hPort, &dcb));
        EXPECT_EQ(dcb.fAbortOnError, 1u);
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
        COMMTIMEOUTS to = {};
        ASSERT_TRUE(GetCommTimeouts(g_hPort, &to));
        EXPECT_EQ(to.ReadIntervalTimeout, MAXDWORD);
        EXPECT_EQ(to.ReadTotalTimeoutMultiplier, MAXDWORD);
        EXPECT_EQ(to.ReadTotalTimeoutConstant, 100u);
        EXPECT_EQ(to.WriteTotalTimeoutMultiplier, MAXDWORD);
        EXPECT_EQ(to.WriteTotalTimeoutConstant, 100u);
    }
}

TEST_F(LinkTest, ToggleOpensTheSelectedPortAndClosesIt) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    selectPort(pty);
    SendMessageW(item(IDC_BAUD), CB_SETCURSEL, 3, 0);
    wnd_.m_Session.m_dwStartTick = 1234;
    wnd_.m_Session.m_bFixTimeShown = 1;
    wnd_.m_Session.m_FixText.szSpeed[0] = 'X';

    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_NE(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 1);
    EXPECT_EQ(title(), u"Trovix");
    EXPECT_EQ(wnd_.m_Session.m_dwStartTick, 0u);
    EXPECT_EQ(wnd_.m_Session.m_bFixTimeShown, 0);
    EXPECT_EQ(wnd_.m_Session.m_FixText.szSpeed[0], 0);
    EXPECT_TRUE(IsWindowEnabled(item(IDC_START)));
    EXPECT_EQ(lineSpeed(pty.master), 9600u);

    pty.send("$GPGGA,1*00\r\n");
    ASSERT_TRUE(waitForLines(1));
    EXPECT_EQ(lines_[0], u"$GPGGA,1*00\r\n");

    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 0);
    EXPECT_TRUE(IsWindowEnabled(item(IDC_START)));
    // Closed means closed: the port can be opened again at once.
    EXPECT_EQ(openPort(pty), 1);
}

TEST_F(LinkTest, ReaderCutsTheStreamIntoLines) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    ASSERT_EQ(openPort(pty), 1);
    const std::string max510(510, 'A');
    const std::string over511(511, 'B');
    pty.send("$GPGGA,1*00\r\n"          // CR LF stays in the line
             "\n"                       // a lone line feed is a line
             + max510 + "\n"            // 510 characters and LF: delivered whole
             + over511 + "X" + "tail\n" // 511 without LF: dropped with the next byte
             + "deg \xB0 \x7F\n");      // bytes widened by sign extension
    ASSERT_TRUE(waitForLines(5));
    testsupport::pumpMessages(50);
    const std::vector<std::u16string> expected = {
        u"$GPGGA,1*00\r\n", u"\n", zeroExtended(max510) + u"\n", u"tail\n", u"deg \uFFB0 \u007F\n"};
    EXPECT_EQ(lines_, expected);

    // 150 ms of silence inside a sentence drops its first part.
    lines_.clear();
    pty.send("$GPRMC,first");
    Sleep(150);
    pty.send("second*00\r\n");
    ASSERT_TRUE(waitForLines(1));
    testsupport::pumpMessages(50);
    EXPECT_EQ(lines_, std::vector<std::u16string>{u"second*00\r\n"});
}

TEST_F(LinkTest, RefusedOpensLeaveTheLinkClosed) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();

    // A port held open elsewhere (share mode 0 is exclusive).
    selectPort(pty);
    std::u16string text = selectedPortText();
    std::u16string com = text.substr(text.find(u"(COM") + 1);
    com.pop_back();
    HANDLE other = CreateFileW((u"\\\\.\\" + com).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    EXPECT_EQ(title(), u"Trovix"); // the display was cleared for the attempt
    CloseHandle(other);
    {
        // A port another program has open, without any lock.
        testsupport::HeldDevice holder(pty.slave);
        selectPort(pty);
        EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
        EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    }
    selectPort(pty);
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1); // free again: it opens
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);

    const std::u16string longName(130, u'x');
    struct Case {
        const char* what;
        std::u16string item;
        int baudIndex;
    } cases[] = {
        {"'(COM' without ')'", u"Broken Port (COM7", 2},
        {"':' before '(COM'", u"Dev: Port (COM7)", 2},
        {"a long name that names no device", longName, 2},
        {"no baud selection", text, -1},
    };
    for (const Case& c : cases) {
        selectItem(c.item.c_str());
        SendMessageW(item(IDC_BAUD), CB_SETCURSEL, static_cast<WPARAM>(c.baudIndex), 0);
        EXPECT_EQ(wnd_.ToggleLink(hMain_), 0) << c.what;
        EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 0) << c.what;
        EXPECT_TRUE(IsWindowEnabled(item(IDC_START))) << c.what;
    }

    // No port selection at all.
    SendMessageW(item(IDC_BAUD), CB_SETCURSEL, 2, 0);
    SendMessageW(item(IDC_PORT), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);

    // A baud index outside the table never opens a port.
    std::u16string copy = text;
    EXPECT_EQ(OpenLink(MainWindowLink(hMain_), copy.data(), 9), 0);
    copy = text;
    EXPECT_EQ(OpenLink(MainWindowLink(hMain_), copy.data(), -1), 0);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    // A device name longer than MAX_PATH - 1 characters with its \\.\ prefix.
    copy = std::u16string(256, u'y');
    EXPECT_EQ(OpenLink(MainWindowLink(hMain_), copy.data(), 2), 0);

    // Without any COM port found, a port item is refused before anything changes.
    SetWindowTextW(hMain_, u"Starvane");
    g_nPortCount = 0;
    selectPort(pty);
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    EXPECT_EQ(title(), u"Starvane");
}

TEST_F(LinkTest, ARateThePortCannotDoFailsTheOpen) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    AdapterSpeedLimit limit(57600);

    // The layer reports the refused rate, though tcsetattr took the rest.
    selectPort(pty);
    std::u16string text = selectedPortText();
    std::u16string com = u"\\\\.\\" + text.substr(text.find(u"(COM") + 1);
    com.pop_back();
    HANDLE port = CreateFileW(com.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = 115200;
    EXPECT_FALSE(SetCommState(port, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    dcb.BaudRate = 57600;
    EXPECT_TRUE(SetCommState(port, &dcb));
    CloseHandle(port);

    // The link does not open, and leaves the port free.
    SendMessageW(item(IDC_BAUD), CB_SETCURSEL, 8, 0);
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 0);
    SendMessageW(item(IDC_BAUD), CB_SETCURSEL, 7, 0);
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_EQ(lineSpeed(pty.master), 57600u);
}

TEST_F(LinkTest, AnUnpluggedPortClosesTheLink) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    selectPort(pty);
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    // The control panel as it is while a link is open.
    SetWindowTextW(item(IDC_START), u"Close GPS");
    EnableWindow(item(IDC_COLD_START), TRUE);
    EnableWindow(item(IDC_COMMAND), TRUE);
    EnableWindow(item(IDC_PORT), FALSE);
    EnableWindow(item(IDC_BAUD), FALSE);
    pty.send("$GPGGA,1*00\r\n$GPGSA,2");
    ASSERT_TRUE(waitForLines(1));
    pty.closeMaster(); // the device is gone: reads fail

    // The reader reports once and waits, without spinning, for the close.
    const int64_t cpuBefore = cpuMs();
    const std::optional<WPARAM> lost = takeLinkLost(hMain_, 3000);
    ASSERT_TRUE(lost.has_value());
    Sleep(300);
    EXPECT_LT(cpuMs() - cpuBefore, 150) << "CPU ms used while the loss waits to be handled";
    EXPECT_FALSE(takeLinkLost(hMain_, 0).has_value());
    EXPECT_NE(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(lines_.size(), 1u); // the half line was dropped

    // The main window closes the link as Close GPS does and says so.
    EXPECT_EQ(wnd_.HandleMessage(hMain_, WMU_LINK_LOST, *lost, 0), 1);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 0);
    EXPECT_EQ(consoleText(), u"ComPort ERROR!!");
    WCHAR label[32] = {};
    GetWindowTextW(item(IDC_START), label, 32);
    EXPECT_EQ(std::u16string(label), u"Start GPS");
    EXPECT_TRUE(IsWindowEnabled(item(IDC_START)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_COLD_START)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_COMMAND)));
    EXPECT_TRUE(IsWindowEnabled(item(IDC_PORT)));
    EXPECT_TRUE(IsWindowEnabled(item(IDC_BAUD)));

    // A report about a link that is closed already changes nothing, also
    // after a new link was opened.
    Pty& next = addPort("Second Receiver");
    enumerate();
    selectPort(next);
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_EQ(wnd_.HandleMessage(hMain_, WMU_LINK_LOST, *lost, 0), 0);
    EXPECT_NE(g_hPort, INVALID_HANDLE_VALUE);
    next.send("$GPGGA,2*00\r\n");
    ASSERT_TRUE(waitForLines(2));
    EXPECT_EQ(lines_.back(), u"$GPGGA,2*00\r\n");
}

TEST_F(LinkTest, TheSimulatorUnpluggedEndsTheLink) {
    Simulator sim({"--name", "Unplugged Receiver", "--baud", "115200", "--start", "hot", "--seed",
                   "3", "--fault", "unplug:2"});
    ASSERT_TRUE(sim.started());
    // Bounded wait for its virtual port.
    size_t index = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            enumerate();
            const auto items = portItems();
            for (index = 0; index < items.size(); index++)
                if (lowBytes(items[index]).find("Unplugged Receiver") == 0) return true;
            return false;
        },
        5000));
    SendMessageW(item(IDC_PORT), CB_SETCURSEL, index, 0);
    SendMessageW(item(IDC_BAUD), CB_SETCURSEL, 8, 0);
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    ASSERT_TRUE(waitForLines(1));

    const std::optional<WPARAM> lost = takeLinkLost(hMain_, 5000);
    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(wnd_.HandleMessage(hMain_, WMU_LINK_LOST, *lost, 0), 1);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(consoleText(), u"ComPort ERROR!!");
}

namespace {

// A second window with a link of its own: every line its reader delivers.
struct SecondOwner {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WMU_COMPARE_LINE) {
            lines.emplace_back(reinterpret_cast<LPCWSTR>(wParam));
            return 1;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    SecondOwner() {
        lines.clear();
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"LinkTestSecond";
        RegisterClassExW(&wc); // a second registration fails harmlessly
        hwnd = CreateWindowExW(0, u"LinkTestSecond", u"Compare", WS_OVERLAPPED, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
    }
    ~SecondOwner() { DestroyWindow(hwnd); }
    LinkTarget target() const { return LinkTarget{hwnd, WMU_COMPARE_LINE, WMU_COMPARE_LINK_LOST}; }
    HWND hwnd = nullptr;
    static inline std::vector<std::u16string> lines;
};

} // namespace

TEST_F(LinkTest, ASecondLinkReadsBesideTheMainOneAndOutlivesIt) {
    Pty& a = addPort("Receiver A");
    Pty& b = addPort("Receiver B");
    enumerate();
    SecondOwner owner;
    ASSERT_EQ(openPort(a), 1);
    const std::u16string textA = selectedPortText();
    selectPort(b);
    std::u16string textB = selectedPortText();
    CLink second(TRUE);
    ASSERT_EQ(second.Open(owner.target(), textB.data(), 8), 1);
    EXPECT_NE(second.Id(), OpenLinkId());
    EXPECT_TRUE(g_MainLink.IsOpenOn(textA.c_str()));
    EXPECT_FALSE(g_MainLink.IsOpenOn(textB.c_str()));
    EXPECT_TRUE(second.IsOpenOn(textB.c_str()));
    EXPECT_FALSE(second.IsOpenOn(u"Log File"));

    // Each reader delivers its own receiver's lines to its own target.
    a.send("$GPGGA,A1*00\r\n");
    b.send("$GPGGA,B1*00\r\n");
    ASSERT_TRUE(waitForLines(1));
    ASSERT_TRUE(pumpUntil([] { return SecondOwner::lines.size() >= 1; }));
    testsupport::pumpMessages(50);
    EXPECT_EQ(lines_, std::vector<std::u16string>{u"$GPGGA,A1*00\r\n"});
    EXPECT_EQ(SecondOwner::lines, std::vector<std::u16string>{u"$GPGGA,B1*00\r\n"});

    // The second link is read-only: nothing can be written to its receiver.
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(second.m_hPort, "$PX*00\r\n", 8, &written, nullptr));

    // A port open on one link does not open on another.
    CLink third(TRUE);
    std::u16string copyA = textA;
    EXPECT_EQ(third.Open(owner.target(), copyA.data(), 8), 0);
    EXPECT_FALSE(third.IsOpen());

    // Closing the main link leaves the second one reading, and its port
    // stays its own.
    ASSERT_EQ(CloseLink(), 1);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openPort(b), 0);
    b.send("$GPGGA,B2*00\r\n");
    ASSERT_TRUE(pumpUntil([] { return SecondOwner::lines.size() >= 2; }));
    EXPECT_EQ(SecondOwner::lines.back(), u"$GPGGA,B2*00\r\n");

    // Its loss goes to its own owner, with its own number.
    const DWORD id = second.Id();
    b.closeMaster();
    const std::optional<WPARAM> lost = takeLinkLost(owner.hwnd, 3000, WMU_COMPARE_LINK_LOST);
    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(*lost, id);
    EXPECT_FALSE(takeLinkLost(hMain_, 0).has_value());
    ASSERT_EQ(second.Close(), 1);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Id(), 0u);
    // Closed means closed: the main link opens A again.
    EXPECT_EQ(openPort(a), 1);
}
