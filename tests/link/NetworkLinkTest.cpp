// A network link: the port list's network items, a TCP connection opened,
// read and written as a port is, and its refusal or loss told to the operator.
#include "LinkFixture.h"
#include "LoopbackPeer.h"

#include "link/NetworkLink.h"
#include "link/NetworkRecent.h"

using namespace linktest;
using testsupport::LoopbackPeer;

namespace {

std::u16string portTextOf(int port) {
    return u"tcp://127.0.0.1:" + zeroExtended(std::to_string(port));
}

class NetworkLinkTest : public LinkTest {
  protected:
    void TearDown() override {
        ForgetNetworkLinks();
        LinkTest::TearDown();
    }
};

TEST(NetworkAddress, TypedAddressesBecomePortTexts) {
    struct Case {
        const char16_t* typed;
        const char16_t* text; // nullptr: refused
    };
    const Case cases[] = {
        {u"127.0.0.1:10110", u"tcp://127.0.0.1:10110"},
        {u"  gnss-box.local:2000 ", u"tcp://gnss-box.local:2000"},
        {u"tcp://hub:4001", u"tcp://hub:4001"},
        {u"[::1]:4001", u"tcp://[::1]:4001"},
        {u"host:65535", u"tcp://host:65535"},
        {u"host", nullptr},
        {u"host:", nullptr},
        {u":4001", nullptr},
        {u"host:0", nullptr},
        {u"host:65536", nullptr},
        {u"host:40a1", nullptr},
        {u"::1:4001", nullptr}, // a bare IPv6 address leaves the port unclear
        {u"my host:4001", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        WCHAR text[NETWORK_TEXT_CHARS] = {};
        const BOOL ok = NetworkPortText(c.typed, text, NETWORK_TEXT_CHARS);
        EXPECT_EQ(ok, c.text != nullptr) << lowBytes(c.typed);
        if (ok && c.text) {
            EXPECT_EQ(std::u16string(text), c.text) << lowBytes(c.typed);
        }
    }
}

TEST_F(NetworkLinkTest, ThePortListOffersTheNetworkAndItsLatestAddresses) {
    enumerate();
    std::vector<std::u16string> items = portItems();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2], u"Log File:");
    EXPECT_EQ(items.back(), u"Network:");

    for (const char16_t* text :
         {u"tcp://a:1", u"tcp://b:2", u"tcp://a:1", u"tcp://c:3", u"tcp://d:4", u"tcp://e:5"})
        RememberNetworkLink(text);
    enumerate();
    items = portItems();
    const std::vector<std::u16string> tail(items.end() - 5, items.end());
    EXPECT_EQ(tail, (std::vector<std::u16string>{u"Network:", u"tcp://e:5", u"tcp://d:4",
                                                 u"tcp://c:3", u"tcp://a:1"}));

    // A network item is read whole; "Network:" like "Log File:".
    WCHAR text[256] = {};
    int baud = -1;
    selectItem(u"tcp://d:4");
    ASSERT_TRUE(ReadLinkChoice(hPanel_, text, 256, &baud));
    EXPECT_EQ(std::u16string(text), u"tcp://d:4");
    selectItem(u"Network:");
    ASSERT_TRUE(ReadLinkChoice(hPanel_, text, 256, &baud));
    EXPECT_EQ(std::u16string(text), u"Network");
}

TEST_F(NetworkLinkTest, ANetworkLinkReadsLinesAndTakesCommandsWithoutAnyComPort) {
    LoopbackPeer hub;
    ASSERT_NE(hub.port(), 0);
    enumerate();
    g_nPortCount = 0; // as on a machine without a serial port: the network still opens
    selectItem(portTextOf(hub.port()).c_str());
    wnd_.m_Session.m_dwStartTick = 1234;
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_TRUE(g_MainLink.IsOpen());
    EXPECT_TRUE(g_MainLink.IsNetwork());
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 1);
    EXPECT_EQ(wnd_.m_Session.m_dwStartTick, 0u);
    ASSERT_TRUE(hub.accept());

    // Lines as from a port; a pause inside a line keeps it whole (nothing is
    // lost on a connection), and a line may come in many pieces.
    hub.send("$GPGGA,1*00\r\n\n$GPRMC,fir");
    Sleep(250);
    hub.send("st*00\r\n" + std::string(511, 'B') + "X" + "tail\ndeg \xB0\n");
    ASSERT_TRUE(waitForLines(5));
    testsupport::pumpMessages(50);
    EXPECT_EQ(lines_,
              (std::vector<std::u16string>{u"$GPGGA,1*00\r\n", u"\n", u"$GPRMC,first*00\r\n",
                                           u"tail\n", u"deg \uFFB0\n"}));

    // Commands go to the far end, CR LF ended.
    EXPECT_EQ(WriteSentence(ReceiverCommandSentence(COMMAND_COLD_START)), 1);
    EXPECT_EQ(hub.receive(13), "$PMTK103*30\r\n");

    // Close GPS ends the connection at once.
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_FALSE(g_MainLink.IsOpen());
    EXPECT_TRUE(hub.clientClosed(1000));
    EXPECT_EQ(WriteSentence(TEXT("$PMTK605*31")), 0);
}

TEST_F(NetworkLinkTest, ARefusedConnectionSaysSoAndLeavesTheLinkClosed) {
    const int port = testsupport::UnusedLoopbackPort();
    selectItem(portTextOf(port).c_str());
    EXPECT_EQ(wnd_.ToggleLink(hMain_), 0);
    EXPECT_FALSE(g_MainLink.IsOpen());
    EXPECT_EQ(wnd_.m_ControlPanel.m_bLinkOpen, 0);
    EXPECT_EQ(std::u16string(g_MainLink.Message()),
              u"Network ERROR: 127.0.0.1:" + zeroExtended(std::to_string(port)) +
                  u" refused the connection (nothing listens there).");

    // A link that opens afterwards has no message.
    LoopbackPeer hub;
    selectItem(portTextOf(hub.port()).c_str());
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    EXPECT_EQ(std::u16string(g_MainLink.Message()), u"");
}

TEST_F(NetworkLinkTest, TheFarEndClosingClosesTheLinkWithAMessage) {
    LoopbackPeer hub;
    selectItem(portTextOf(hub.port()).c_str());
    ASSERT_EQ(wnd_.ToggleLink(hMain_), 1);
    ASSERT_TRUE(hub.accept());
    SetWindowTextW(item(IDC_START), u"Close GPS");
    EnableWindow(item(IDC_PORT), FALSE);
    hub.send("$GPGGA,1*00\r\n$GPGSA,2");
    ASSERT_TRUE(waitForLines(1));
    hub.closeClient(); // the hub stopped

    const std::optional<WPARAM> lost = takeLinkLost(hMain_, 3000);
    ASSERT_TRUE(lost.has_value());
    EXPECT_TRUE(g_MainLink.IsOpen()); // nothing closes behind the operator's back...
    EXPECT_EQ(wnd_.HandleMessage(hMain_, WMU_LINK_LOST, *lost, 0), 1);
    EXPECT_FALSE(g_MainLink.IsOpen()); // ...but the main window closes it as an unplugged port
    EXPECT_EQ(lines_.size(), 1u);
    EXPECT_EQ(consoleText(), u"Network ERROR: 127.0.0.1:" +
                                 zeroExtended(std::to_string(hub.port())) +
                                 u" closed the connection.");
    WCHAR label[32] = {};
    GetWindowTextW(item(IDC_START), label, 32);
    EXPECT_EQ(std::u16string(label), u"Start GPS");
    EXPECT_TRUE(IsWindowEnabled(item(IDC_PORT)));
    // No connection is made again by itself.
    EXPECT_FALSE(hub.accept(300));
}

} // namespace
