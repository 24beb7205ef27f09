// The Compare window over two pseudo-terminals: receiver A on the main
// window's link (its lines through the main window's sentence path), B on the
// window's own link; the figures in its fields and area names; and the bad
// choices: A's own port, a port that does not open, B's device gone, Stop and
// closing the window.

#include "HeldDevice.h"
#include "LoopbackPeer.h"
#include "link/LinkFixture.h"
#include "link/NetworkRecent.h"
#include "nmea/NmeaText.h"
#include "ui/compare/CompareText.h"
#include "ui/compare/CompareWnd.h"

#include <cmath>
#include <cstdio>

using namespace linktest;

namespace {

std::string Sentence(const std::string& body) {
    int x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

// Seconds `s` after 12:00:00 of a receiver at `lonMinutes` east of 11 deg,
// with two GPS satellites at `cn0` and `cn0 - 2` dB-Hz.
std::string Epoch(int s, double lonMinutes, int cn0) {
    char gga[160], gsv[96];
    std::snprintf(gga, sizeof gga,
                  "GPGGA,1200%02d.00,4807.038000,N,011%09.6f,E,1,08,0.9,545.4,M,46.9,M,,", s,
                  lonMinutes);
    std::snprintf(gsv, sizeof gsv, "GPGSV,1,1,02,05,45,120,%02d,12,30,200,%02d", cn0, cn0 - 2);
    return Sentence(gga) + Sentence(gsv);
}

// Minutes of longitude that make `metres` east at 48.1173 deg N, 592.3 m
// up on WGS84 (to the 1.2 mm a millionth of a minute is there).
double MinutesEast(double metres) {
    const double phi = 48.1173 * M_PI / 180, e2 = 6.69437999014e-3, h = 545.4 + 46.9;
    const double n = 6378137.0 / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    return metres / ((n + h) * std::cos(phi)) * 180 / M_PI * 60;
}

class CompareWndTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        intake_ = true; // A's lines go through the main window's sentence path
        g_CompareWnd.Open();
        ASSERT_NE(g_CompareWnd.m_Panel.m_hWnd, nullptr);
    }
    void TearDown() override {
        g_CompareWnd.Close();
        LinkTest::TearDown();
    }
    HWND field(int id) const { return GetDlgItem(g_CompareWnd.m_Panel.m_hWnd, id); }
    std::u16string text(HWND hwnd) const {
        WCHAR buf[4096] = {};
        GetWindowTextW(hwnd, buf, 4096);
        return buf;
    }
    std::string shown(int id) const { return lowBytes(text(field(id))); }
    // A field's "1.234 m" as metres; NaN for anything else.
    double metres(int id) const {
        double v = NAN;
        char unit[4] = {};
        return std::sscanf(shown(id).c_str(), "%lf %3s", &v, unit) == 2 && unit == std::string("m")
                   ? v
                   : NAN;
    }
    // Chooses the Compare window's port item of `pty` and presses Start.
    void startOn(const Pty& pty) {
        const HWND list = field(IDC_CMP_PORT);
        g_CompareWnd.OnPanelCommand(IDC_CMP_PORT, CBN_DROPDOWN); // lists the ports present now
        const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; i++) {
            WCHAR buf[256] = {};
            SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
            if (lowBytes(buf).find(pty.slave + " (COM") != std::string::npos)
                SendMessageW(list, CB_SETCURSEL, i, 0);
        }
        SendMessageW(field(IDC_CMP_BAUD), CB_SETCURSEL, 8, 0);
        g_CompareWnd.OnPanelCommand(IDC_CMP_START, BN_CLICKED);
    }
};

} // namespace

TEST_F(CompareWndTest, ShowsBMinusAOfTwoReceiversAndStopsAtEachEnd) {
    Pty& a = addPort("Receiver A");
    Pty& b = addPort("Receiver B");
    enumerate();
    ASSERT_EQ(openPort(a), 1);

    // A's own port is refused before anything opens.
    startOn(a);
    EXPECT_FALSE(g_CompareWnd.m_Link.IsOpen());
    EXPECT_NE(shown(IDC_CMP_STATUS).find("receiver A's"), std::string::npos)
        << shown(IDC_CMP_STATUS);

    startOn(b);
    ASSERT_TRUE(g_CompareWnd.m_Link.IsOpen()) << shown(IDC_CMP_STATUS);
    EXPECT_EQ(text(field(IDC_CMP_START)), u"Stop");
    EXPECT_FALSE(IsWindowEnabled(field(IDC_CMP_PORT)));

    // B sits 2 m east of A and hears every satellite 3 dB louder.
    const double east = MinutesEast(2.0);
    for (int s = 0; s < 6; ++s) {
        a.send(Epoch(s, 31.0, 40));
        b.send(Epoch(s, 31.0 + east, 43));
    }
    // Every line of both has come (the last epoch of each stays open).
    ASSERT_TRUE(
        pumpUntil([&] { return lines_.size() >= 12 && g_CompareWnd.m_SignalsB.Lines() >= 12; }));
    g_CompareWnd.Refresh();
    EXPECT_EQ(shown(IDC_CMP_PAIRS), "5");
    EXPECT_NEAR(metres(IDC_CMP_MEAN_E), 2.0, 0.002);
    EXPECT_NEAR(metres(IDC_CMP_MEAN_N), 0.0, 0.002);
    EXPECT_NEAR(metres(IDC_CMP_MEAN_U), 0.0, 0.002);
    EXPECT_EQ(shown(IDC_CMP_CEP50), shown(IDC_CMP_MEAN_E)); // every pair alike
    // Each about A's mean: A at it, B 2 m east of it.
    EXPECT_NEAR(metres(IDC_CMP_A_MEAN_E), 0.0, 0.002);
    EXPECT_NEAR(metres(IDC_CMP_B_MEAN_E), 2.0, 0.002);
    EXPECT_EQ(shown(IDC_CMP_B_FIX), "100.0 %");
    EXPECT_EQ(shown(IDC_CMP_B_TTFF), "0.0 s");
    EXPECT_EQ(shown(IDC_CMP_B_LINES), "12");
    EXPECT_EQ(shown(IDC_CMP_B_BAD), "0 (0.0%)");
    EXPECT_NE(shown(IDC_CMP_B_TTFF_CLOCK), "-"); // B's link opened after Start
    const std::string table = lowBytes(text(g_CompareWnd.m_Areas[COMPARE_SIGNALS].m_hWnd));
    EXPECT_NE(table.find("GPS L1 C/A +3.0 dB (10)"), std::string::npos) << table;
    EXPECT_NE(table.find("rows 2, A only 0, B only 0"), std::string::npos) << table;

    // Closing the main link leaves B reading.
    ASSERT_EQ(CloseLink(), 1);
    b.send(Epoch(6, 31.0 + east, 43));
    ASSERT_TRUE(pumpUntil([] { return g_CompareWnd.m_SignalsB.Lines() >= 14; }));
    EXPECT_TRUE(g_CompareWnd.m_Link.IsOpen());

    // Stop closes B's port (it opens again elsewhere) and keeps the figures.
    g_CompareWnd.OnPanelCommand(IDC_CMP_START, BN_CLICKED);
    EXPECT_FALSE(g_CompareWnd.m_Link.IsOpen());
    EXPECT_EQ(text(field(IDC_CMP_START)), u"Start");
    EXPECT_TRUE(IsWindowEnabled(field(IDC_CMP_PORT)));
    EXPECT_NEAR(metres(IDC_CMP_MEAN_E), 2.0, 0.002);
    ASSERT_EQ(openPort(b), 1);
    ASSERT_EQ(CloseLink(), 1);

    // Closing the window closes its link too.
    startOn(b);
    ASSERT_TRUE(g_CompareWnd.m_Link.IsOpen());
    g_CompareWnd.Close();
    EXPECT_FALSE(g_CompareWnd.m_Link.IsOpen());
    EXPECT_EQ(openPort(b), 1);
}

TEST_F(CompareWndTest, APortThatDoesNotOpenOrIsLostLeavesNothingOpen) {
    Pty& b = addPort("Receiver B");
    enumerate();
    {
        // Held by another program: refused, said so, nothing half-open.
        testsupport::HeldDevice holder(b.slave);
        startOn(b);
        EXPECT_FALSE(g_CompareWnd.m_Link.IsOpen());
        EXPECT_NE(shown(IDC_CMP_STATUS).find("did not open"), std::string::npos)
            << shown(IDC_CMP_STATUS);
        EXPECT_EQ(text(field(IDC_CMP_START)), u"Start");
        EXPECT_TRUE(IsWindowEnabled(field(IDC_CMP_BAUD)));
    }
    startOn(b);
    ASSERT_TRUE(g_CompareWnd.m_Link.IsOpen());
    b.closeMaster(); // the device is gone
    ASSERT_TRUE(pumpUntil([] { return !g_CompareWnd.m_Link.IsOpen(); }));
    EXPECT_NE(shown(IDC_CMP_STATUS).find("lost"), std::string::npos) << shown(IDC_CMP_STATUS);
    EXPECT_EQ(text(field(IDC_CMP_START)), u"Start");
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE); // the main link was never touched
}

// Receiver B on the network: a recent address is listed after "Network:",
// B reads it beside A, and the far end closing it ends B's link with the
// reason in the status line.
TEST_F(CompareWndTest, ReceiverBOnTheNetwork) {
    testsupport::LoopbackPeer hub;
    const std::u16string address = u"tcp://127.0.0.1:" + zeroExtended(std::to_string(hub.port()));
    RememberNetworkLink(address.c_str());
    const HWND list = field(IDC_CMP_PORT);
    g_CompareWnd.OnPanelCommand(IDC_CMP_PORT, CBN_DROPDOWN);
    const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    ASSERT_GE(n, 3);
    WCHAR buf[256] = {};
    SendMessageW(list, CB_GETLBTEXT, n - 2, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), u"Network:");
    SendMessageW(list, CB_GETLBTEXT, n - 1, reinterpret_cast<LPARAM>(buf));
    ASSERT_EQ(std::u16string(buf), address);
    SendMessageW(list, CB_SETCURSEL, n - 1, 0);
    g_CompareWnd.OnPanelCommand(IDC_CMP_START, BN_CLICKED);
    ASSERT_TRUE(g_CompareWnd.m_Link.IsOpen()) << shown(IDC_CMP_STATUS);
    EXPECT_EQ(shown(IDC_CMP_STATUS), "Receiver B: " + lowBytes(address) + ".");
    ASSERT_TRUE(hub.accept());
    // A read-only link: nothing is written to B's receiver.
    DWORD written = 0;
    const BYTE command[] = "$PMTK103*30\r\n";
    EXPECT_FALSE(g_CompareWnd.m_Link.Write(command, sizeof command - 1, &written));

    hub.closeClient();
    ASSERT_TRUE(pumpUntil([] { return !g_CompareWnd.m_Link.IsOpen(); }));
    EXPECT_NE(shown(IDC_CMP_STATUS).find("closed the connection"), std::string::npos)
        << shown(IDC_CMP_STATUS);
    EXPECT_EQ(text(field(IDC_CMP_START)), u"Start");
    ForgetNetworkLinks();
}

TEST(CompareTextTest, FormatsDecimals) {
    struct Case {
        double value;
        int decimals;
        BOOL plus;
        const char* want;
    } cases[] = {
        {2.0, 3, FALSE, "2.000"},
        {-0.0004, 3, FALSE, "0.000"},
        {-1.2345, 3, FALSE, "-1.235"},
        {3.04, 1, TRUE, "+3.0"},
        {-2.96, 1, TRUE, "-3.0"},
        {0.04, 1, TRUE, "0.0"},
        {12345678901.5, 0, FALSE, "12345678902"},
        {NAN, 2, FALSE, "-"},
    };
    for (const Case& c : cases) {
        WCHAR out[48];
        FormatDecimal(c.value, c.decimals, c.plus, out, 48);
        EXPECT_EQ(lowBytes(out), c.want) << c.value;
    }
}
