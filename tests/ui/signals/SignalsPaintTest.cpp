// The Signals window's areas painted into a memory DC from an observer fed
// with sentences: table rows, bars and used marks; chart lines, axes and the
// fix band; the line load bar. And the window itself: one at a time,
// resizable, its areas named by their key figures.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "res/Resources.h"
#include "ui/signals/SignalsPaint.h"
#include "ui/signals/SignalsWnd.h"

#include <string>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGps = 0xC04020;
constexpr COLORREF kGalileo = 0x0090E0;

struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    RECT rc;
    Surface(int w, int h) : rc{0, 0, w, h} {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        previous = SelectObject(dc, bitmap);
    }
    ~Surface() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    // The columns of row y from x0 on that have `color`, up to the first that has not.
    int run(int x0, int y, COLORREF color) const {
        int x = x0;
        while (x < rc.right && at(x, y) == color)
            ++x;
        return x - x0;
    }
    int count(COLORREF color, int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += at(x, y) == color;
        return n;
    }
};

std::u16string nmea(const std::string& b) {
    int x = 0;
    for (char c : b)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return testsupport::u16(("$" + b + tail).c_str());
}

void feed(CSignalObserver& obs, const std::u16string& line, DWORD tick) {
    obs.Observe(reinterpret_cast<LPCWSTR>(line.c_str()), static_cast<int>(line.size()), tick);
}

// GPS 05 used at 30, GPS 12 not used at 65, Galileo E11 used at 45 on E1.
void feedSky(CSignalObserver& obs, DWORD tick) {
    feed(obs, nmea("GNGSA,A,3,05,,,,,,,,,,,,1.8,0.9,1.5,1"), tick);
    feed(obs, nmea("GNGSA,A,3,11,,,,,,,,,,,,1.8,0.9,1.5,3"), tick + 1);
    feed(obs, nmea("GPGSV,1,1,02,05,40,100,30,12,20,200,65,1"), tick + 2);
    feed(obs, nmea("GAGSV,1,1,01,11,60,300,45,7"), tick + 3);
    feed(obs, nmea("GNRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A"), tick + 4);
}

// One row per satellite under its system's row; bars as long as the value
// (40 pixels for 60 and more), in the system's colour when used, grey when
// not; a filled square marks a used satellite.
TEST(SignalsPaint, SatelliteRowsBarsAndUsedMarks) {
    CSignalObserver obs;
    feedSky(obs, 1000);
    Surface s(500, 200);
    PaintSatellitesArea(s.dc, s.rc, obs);

    const int gpsRow = SIGTAB_ROW, g05 = 2 * SIGTAB_ROW, g12 = 3 * SIGTAB_ROW;
    const int galileoRow = 4 * SIGTAB_ROW, e11 = 5 * SIGTAB_ROW;
    auto mid = [](int row) { return row + SIGTAB_ROW / 2; };
    // System rows: a band with the system's colour at its left.
    EXPECT_EQ(s.at(1, mid(gpsRow)), kGps);
    EXPECT_EQ(s.at(1, mid(galileoRow)), kGalileo);
    EXPECT_EQ(s.at(300, mid(gpsRow)), SIGCOLOR_GRID);
    // Each satellite row starts with its system's mark.
    EXPECT_EQ(s.at(5, mid(g05)), kGps);
    EXPECT_EQ(s.at(5, mid(e11)), kGalileo);
    // Bars: L1 C/A is the first signal column, E1 the second.
    const int l1 = SIGTAB_SIGNAL_X, e1 = SIGTAB_SIGNAL_X + SIGTAB_SIGNAL_W;
    EXPECT_EQ(s.run(l1, mid(g05), kGps), 30 * SIGTAB_BAR_W / 60);
    EXPECT_EQ(s.run(l1, mid(g12), SIGCOLOR_UNUSED_BAR), SIGTAB_BAR_W);
    EXPECT_EQ(s.run(e1, mid(e11), kGalileo), 45 * SIGTAB_BAR_W / 60);
    EXPECT_EQ(s.at(e1, mid(g05)), kWhite); // GPS has no E1 value
    // Bars leave three pixels above and below.
    EXPECT_EQ(s.at(l1, g05 + 2), kWhite);
    EXPECT_EQ(s.at(l1, g05 + 3), kGps);
    EXPECT_EQ(s.at(l1, g05 + SIGTAB_ROW - 3), kWhite);
    // The number beside each bar.
    EXPECT_GT(s.count(SIGCOLOR_TEXT, l1 + SIGTAB_BAR_W, g05, e1, g05 + SIGTAB_ROW), 0);
    // Used: a filled square; not used: its outline.
    const int used = SIGTAB_USED_X + 12;
    EXPECT_EQ(s.at(used, mid(g05)), kGps);
    EXPECT_EQ(s.at(used, mid(g12)), kWhite);
    EXPECT_EQ(s.at(SIGTAB_USED_X + 8, mid(g12)), SIGCOLOR_AXIS);
    // Nothing below the last row.
    EXPECT_EQ(s.count(kWhite, 0, e11 + SIGTAB_ROW, 500, 200), 500 * (200 - e11 - SIGTAB_ROW));
}

// Two minutes of a steady sky: the in-view line of GPS at 2 of 5, the used
// lines at 1 (two pixels thick), a green band for the 3D fix, minute ticks on the time axis.
TEST(SignalsPaint, HistoryChartsAxesAndFixBand) {
    CSignalObserver obs;
    for (DWORD t = 0; t <= 120; ++t)
        feedSky(obs, 1000 * t);
    ASSERT_EQ(obs.SampleCount(), 120);
    Surface s(400, 400);
    PaintHistoryArea(s.dc, s.rc, obs);

    // Geometry of the first chart and the band, as laid out for 400 x 400.
    const int axisTop = 400 - SIGHIST_AXIS, bandTop = axisTop - SIGHIST_BAND - 2;
    const int chartHeight = (bandTop - SIGHIST_TITLE - 2) / 3;
    const int top = SIGHIST_TITLE + 2, bottom = chartHeight - 4;
    const int left = SIGHIST_LEFT, right = 400 - SIGHIST_RIGHT - 1;
    const int inView = bottom - 2 * (bottom - top) / 5, used = bottom - 1 * (bottom - top) / 5;
    const int twoMinutes = right - 120 * (right - left) / 900;
    // Lines over the last two minutes, none before.
    EXPECT_EQ(s.at(right - 20, inView), kGps);
    EXPECT_EQ(s.at(twoMinutes + 10, inView), kGps);
    EXPECT_NE(s.at(twoMinutes - 10, inView), kGps);
    // Galileo: one in view and used, so its thick used line, drawn last,
    // lies on GPS's used line.
    EXPECT_GE(s.count(kGalileo, right - 20, used - 1, right - 19, used + 2), 2);
    // Axes: left and bottom of the chart.
    EXPECT_EQ(s.at(left - 1, (top + bottom) / 2), SIGCOLOR_AXIS);
    EXPECT_EQ(s.at((left + right) / 2, bottom + 1), SIGCOLOR_AXIS);
    // Fix band: green where there are samples, white before.
    EXPECT_EQ(s.at(right - 5, bandTop + 5), FixKindColor(FIXKIND_3D));
    EXPECT_EQ(s.at(left + 5, bandTop + 5), kWhite);
    // Time axis: a tick for every minute, longer every five.
    for (int minute : {0, 1, 5, 10, 15}) {
        const int x = right - minute * 60 * (right - left) / 900;
        EXPECT_EQ(s.at(x, axisTop + 2), SIGCOLOR_AXIS) << minute;
        EXPECT_EQ(s.at(x, axisTop + 5), minute % 5 ? kWhite : SIGCOLOR_AXIS) << minute;
    }
}

// The load bar: bytes per second against the line speed, green up to 90%,
// red above, 200 pixels for 100%.
TEST(SignalsPaint, LineLoadBarAndHealthFigures) {
    struct {
        DWORD baud;
        int width;
        COLORREF color;
    } cases[] = {{4800, 100, SIGCOLOR_LOAD_OK}, {2500, 192, SIGCOLOR_LOAD_HIGH}};
    const std::u16string line = nmea("GPTXT,01,01,02,012345678901234567890123456"); // 48 bytes
    ASSERT_EQ(line.size(), 48u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        CSignalObserver obs;
        obs.Reset(c.baud);
        for (DWORD t = 0; t < 3000; t += 200) // five lines a second: 240 bytes
            feed(obs, line, t);
        feed(obs, testsupport::u16("junk\r\n"), 3000);
        feed(obs, testsupport::u16("$GPTXT,bad*00\r\n"), 3001);
        Surface s(420, 230);
        PaintHealthArea(s.dc, s.rc, obs, 3100);
        const int y = 4 + 5 * 16 + 8;
        EXPECT_EQ(s.run(171, y, c.color), c.width);
        EXPECT_EQ(s.at(170, y), SIGCOLOR_AXIS); // the frame
        WCHAR text[1024];
        HealthSummary(obs, 3100, text, 1024);
        const std::string summary = testsupport::utf8(text);
        EXPECT_NE(summary.find("lines 17;"), std::string::npos) << summary;
        EXPECT_NE(summary.find("bad checksums 1 (6.2%)"), std::string::npos) << summary;
        EXPECT_NE(summary.find("non-NMEA lines 1;"), std::string::npos) << summary;
        EXPECT_NE(summary.find("bytes per second 240;"), std::string::npos) << summary;
    }
}

// One window at a time: a second Open brings the same one forward; the
// areas follow the window's size and carry their figures as their names;
// Close destroys it.
TEST(SignalsWindow, OneWindowResizableAreasNamedByTheirFigures) {
    g_hInstance = winapi::mainInstance();
    g_SignalObserver.Reset(0);
    feedSky(g_SignalObserver, GetTickCount());
    g_SignalsWnd.Open();
    HWND hwnd = g_SignalsWnd.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    g_SignalsWnd.Open();
    EXPECT_EQ(g_SignalsWnd.m_hWnd, hwnd);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_THICKFRAME);

    MoveWindow(hwnd, 10, 10, 1000, 700, TRUE);
    RECT client, sats, health;
    GetClientRect(hwnd, &client);
    GetWindowRect(g_SignalsWnd.m_Areas[SIGNALS_SATELLITES].m_hWnd, &sats);
    GetWindowRect(g_SignalsWnd.m_Areas[SIGNALS_HEALTH].m_hWnd, &health);
    EXPECT_EQ(sats.right - sats.left, client.right * 60 / 100);
    EXPECT_EQ(sats.bottom - sats.top, client.bottom);
    EXPECT_EQ(health.bottom, client.bottom);

    g_SignalsWnd.Refresh();
    WCHAR text[1024];
    GetWindowTextW(g_SignalsWnd.m_Areas[SIGNALS_SATELLITES].m_hWnd, text, 1024);
    EXPECT_EQ(testsupport::utf8(text), "Satellites: GPS 2 in view 1 used; Galileo 1 in view 1 "
                                       "used; total 3 in view; signals L1 C/A, E1");
    GetWindowTextW(g_SignalsWnd.m_Areas[SIGNALS_HEALTH].m_hWnd, text, 1024);
    EXPECT_EQ(testsupport::utf8(text).rfind("Stream health: lines 5;", 0), 0u);

    g_SignalsWnd.Close();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(g_SignalsWnd.m_hWnd, nullptr);
    testsupport::pumpMessages();
}

} // namespace
