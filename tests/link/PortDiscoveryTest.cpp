// The port list: present COM ports in enumeration order, then "Log File:";
// listed again when the operator opens it; and the hidden rescan, which lists
// the port table again.
#include "LinkFixture.h"

#include "ui/control/BackupDlg.h"

#include <QComboBox>

using namespace linktest;

namespace {

// The friendly names of the devices the list should show, in order.
std::vector<std::u16string> expectedPorts() {
    std::vector<std::u16string> names;
    for (const auto& d : winapi::listSerialDevices())
        names.push_back(d.friendlyName());
    return names;
}

} // namespace

TEST_F(LinkTest, PortListShowsThePortsThenLogFileThenNetwork) {
    Pty& first = addPort("Bench Receiver One");
    Pty& second = addPort("Bench Receiver Two");
    enumerate();

    std::vector<std::u16string> expected = expectedPorts();
    const size_t ports = expected.size();
    expected.push_back(u"Log File:");
    expected.push_back(u"Network:");
    const auto items = portItems();
    EXPECT_EQ(items, expected);
    EXPECT_EQ(g_nPortCount, ports);
    EXPECT_EQ(SendMessageW(item(IDC_PORT), CB_GETCURSEL, 0, 0), 0);
    // The virtual ports come after any hardware port, in the order of their names.
    ASSERT_GE(items.size(), 3u);
    EXPECT_NE(lowBytes(items[ports - 2]).find(first.slave + " (COM"), std::string::npos);
    EXPECT_NE(lowBytes(items[ports - 1]).find(second.slave + " (COM"), std::string::npos);

    // The rescan's table holds the same ports.
    for (size_t i = 0; i < ports && i < PORT_TABLE_SIZE; i++) {
        EXPECT_EQ(std::u16string(g_PortTable[i].szName), items[i].substr(0, 63));
        EXPECT_EQ(std::u16string(g_PortTable[i].szType), u"Serial Port");
        EXPECT_EQ(g_PortListIndex[i], static_cast<int>(i));
    }
}

TEST_F(LinkTest, RescanListsThePortTable) {
    // Enough ports to find the table's limit, whatever the machine has.
    for (int i = 0; i < 21; i++)
        addPort("Bench " + std::string(1, static_cast<char>('A' + i)));
    enumerate();
    const size_t ports = g_nPortCount;
    ASSERT_GT(ports, static_cast<size_t>(PORT_TABLE_SIZE));

    CBackupDlg& panel = wnd_.m_ControlPanel;
    RescanPorts(&panel);
    std::vector<std::u16string> items = portItems();
    ASSERT_EQ(items.size(), static_cast<size_t>(PORT_TABLE_SIZE) + 1); // never past the table
    for (int i = 0; i < PORT_TABLE_SIZE; i++)
        EXPECT_EQ(items[i], std::u16string(g_PortTable[i].szName) + u"  Serial Port");
    EXPECT_EQ(items.back(), u"Log File:");
    EXPECT_EQ(SendMessageW(item(IDC_PORT), CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(item(IDC_START)));

    // A preferred receiver is selected, and then "Log File:" is not added.
    lstrcpynW(g_PortTable[3].szType, u"GPS Receiver", 64);
    RescanPorts(&panel);
    EXPECT_EQ(portItems().size(), static_cast<size_t>(PORT_TABLE_SIZE));
    EXPECT_EQ(SendMessageW(item(IDC_PORT), CB_GETCURSEL, 0, 0), 3);

    // Nothing happens while a link is open.
    panel.m_bLinkOpen = 1;
    SendMessageW(item(IDC_PORT), CB_RESETCONTENT, 0, 0);
    RescanPorts(&panel);
    EXPECT_TRUE(portItems().empty());
    panel.m_bLinkOpen = 0;

    // With no port counted the list is emptied and says so.
    g_nPortCount = 0;
    RescanPorts(&panel);
    EXPECT_TRUE(portItems().empty());
    WCHAR text[64] = {};
    GetWindowTextW(item(IDC_PORT), text, 64);
    EXPECT_EQ(std::u16string(text), u"No Com Port Find!!");
}

namespace {

std::vector<std::u16string> itemsOf(HWND list) {
    std::vector<std::u16string> items;
    for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; i++) {
        WCHAR buf[256] = {};
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
        items.emplace_back(buf);
    }
    return items;
}

std::u16string itemFor(HWND list, const Pty& pty) {
    for (const auto& text : itemsOf(list))
        if (lowBytes(text).find(pty.slave + " (COM") != std::string::npos) return text;
    return {};
}

void choose(HWND list, const std::u16string& text) {
    auto items = itemsOf(list);
    auto at = std::find(items.begin(), items.end(), text);
    ASSERT_NE(at, items.end()) << lowBytes(text);
    SendMessageW(list, CB_SETCURSEL, at - items.begin(), 0);
}

std::u16string chosen(HWND list) {
    WCHAR buf[256] = {};
    LRESULT i = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (i != CB_ERR) SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
    return buf;
}

// The operator opens the drop-down list, then closes it again.
void openList(HWND list) {
    auto* combo = qobject_cast<QComboBox*>(winapi::findWindow(list)->frame.data());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    combo->hidePopup();
}

} // namespace

// Receivers are plugged in and out while the program runs: opening the port
// list lists the ports present now, as at start, and keeps the chosen one.
TEST_F(LinkTest, OpeningThePortListListsThePortsPresentNow) {
    Pty& kept = addPort("Bench Kept");
    Pty& leaving = addPort("Bench Leaving");
    CBackupDlg panel;
    ASSERT_EQ(panel.Create(hMain_), 1);
    panel.m_hMainWnd = hMain_;
    const HWND list = GetDlgItem(panel.m_hWnd, IDC_PORT);
    const std::u16string keptItem = itemFor(list, kept);
    ASSERT_FALSE(keptItem.empty());
    ASSERT_FALSE(itemFor(list, leaving).empty());
    choose(list, keptItem);

    Pty& later = addPort("Bench Added"); // listed before the chosen port
    leaving.registration.remove();
    openList(list);
    std::vector<std::u16string> expected = expectedPorts();
    const size_t ports = expected.size();
    expected.push_back(u"Log File:");
    expected.push_back(u"Network:");
    EXPECT_EQ(itemsOf(list), expected);
    EXPECT_EQ(g_nPortCount, ports);
    EXPECT_FALSE(itemFor(list, later).empty());
    EXPECT_TRUE(itemFor(list, leaving).empty());
    EXPECT_EQ(chosen(list), keptItem);
    WCHAR text[256] = {};
    GetWindowTextW(list, text, 256);
    EXPECT_EQ(std::u16string(text), keptItem);

    // The chosen port is gone: the first entry is chosen, as at start.
    kept.registration.remove();
    openList(list);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(itemsOf(list).size(), static_cast<size_t>(g_nPortCount) + 2);

    // "Log File:" stays chosen.
    choose(list, u"Log File:");
    openList(list);
    EXPECT_EQ(chosen(list), u"Log File:");

    // While a link is open the list stays as it is.
    panel.m_bLinkOpen = 1;
    const auto before = itemsOf(list);
    later.registration.remove();
    openList(list);
    EXPECT_EQ(itemsOf(list), before);
    panel.m_bLinkOpen = 0;
    DestroyWindow(panel.m_hWnd);
}

// The COM name a port text names, read in one place for the link, the port
// rows and starvane-ttff.
TEST(ComNameTest, ReadsTheNameBetweenTheParentheses) {
    struct Case {
        const char16_t* text;
        int capacity;
        bool found;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"USB Serial Port (COM3)", 16, true, u"COM3"},
        {u"Virtual receiver /dev/pts/4 (COM12)  Serial Port", 16, true, u"COM12"},
        {u"Bluetooth (COM7", 16, false, u""}, // no ')'
        {u"Log File", 16, false, u""},        // no "(COM"
        {u"Long (COM123456)", 8, false, u""}, // does not fit
        {u"Fits (COM12345)", 9, true, u"COM12345"},
    };
    for (const Case& c : cases) {
        WCHAR out[32] = {};
        EXPECT_EQ(ComNameOf(c.text, out, c.capacity) != FALSE, c.found)
            << testsupport::printable(c.text);
        EXPECT_EQ(std::u16string(out), std::u16string(c.name)) << testsupport::printable(c.text);
    }
}

// The serial device map's ports join the Ports class's rows: after them, once,
// only when the Ports class did not give them, and only COM names.
TEST(SerialCommTest, AddsOnlyThePortsTheDeviceClassDidNotGive) {
    auto row = [](const char16_t* name, const char16_t* com) {
        PortRow r = {};
        lstrcpynW(r.szName, name, FRIENDLY_NAME_CHARS);
        lstrcpynW(r.szComName, com, FRIENDLY_NAME_CHARS);
        return r;
    };
    auto entry = [](const char16_t* device, const char16_t* port) {
        SerialCommEntry e = {};
        lstrcpynW(e.szDevice, device, FRIENDLY_NAME_CHARS);
        lstrcpynW(e.szPort, port, FRIENDLY_NAME_CHARS);
        return e;
    };
    struct Case {
        const char* name;
        std::vector<PortRow> ports;
        std::vector<SerialCommEntry> map;
        std::vector<std::u16string> listed;
    };
    const Case cases[] = {
        {"both agree",
         {row(u"USB Serial Port (COM3)", u"COM3")},
         {entry(u"\\Device\\VCP0", u"COM3")},
         {u"USB Serial Port (COM3)"}},
        {"registry only", {}, {entry(u"\\Device\\com0com10", u"COM10")}, {u"Serial port (COM10)"}},
        {"Ports class only", {row(u"Bluetooth (COM7)", u"COM7")}, {}, {u"Bluetooth (COM7)"}},
        {"after the Ports class, in the map's order",
         {row(u"USB Serial Port (COM3)", u"COM3")},
         {entry(u"\\Device\\Serial1", u"COM2"), entry(u"\\Device\\Serial0", u"COM1")},
         {u"USB Serial Port (COM3)", u"Serial port (COM2)", u"Serial port (COM1)"}},
        {"duplicates once, letter case ignored",
         {row(u"USB Serial Port (COM3)", u"COM3")},
         {entry(u"\\Device\\A", u"COM4"), entry(u"\\Device\\B", u"COM4"),
          entry(u"\\Device\\C", u"com3")},
         {u"USB Serial Port (COM3)", u"Serial port (COM4)"}},
        {"names that are not COMn",
         {},
         {entry(u"\\Device\\X", u"LPT1"), entry(u"\\Device\\Y", u"COM"),
          entry(u"\\Device\\Z", u"COM5x"), entry(u"\\Device\\W", u""),
          entry(u"\\Device\\V", u"CNCA0")},
         {}},
    };
    for (const Case& c : cases) {
        std::vector<PortRow> rows = c.ports;
        AddSerialCommPorts(rows, c.map);
        std::vector<std::u16string> listed;
        for (const PortRow& r : rows)
            listed.push_back(r.szName);
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}
