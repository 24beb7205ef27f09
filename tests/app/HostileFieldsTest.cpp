// Sentences whose checksums are right but whose numbers are hostile (an
// elevation of billions of degrees, signal values past any range, a receiver
// clock stepping half a day per line) through the program with every window
// that draws satellites or positions open: the display panel, the Signals,
// Accuracy and Compare windows. Each is painted after the lines. The test
// asserts what the program keeps; the sanitizer build (AddressSanitizer and
// UndefinedBehaviorSanitizer, float-to-int conversions included) asserts that
// none of it computes out of range on the way.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/BaseWnd.h"
#include "base/AppMessages.h"
#include "core/Window.h"
#include "nmea/AccuracyObserver.h"
#include "nmea/FieldStore.h"
#include "nmea/SignalObserver.h"
#include "res/Resources.h"
#include "resource.h"
#include "ui/accuracy/AccuracyWnd.h"
#include "ui/compare/CompareWnd.h"
#include "ui/signals/SignalsWnd.h"

#include <QWidget>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// "$body*hh\r\n" with the checksum of body.
std::string Sentence(const std::string& body) {
    int x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

// GGA lines whose receiver time steps 43199 s (just under half a day) per
// line: the running clock passes 2^32 ms, 49.7 days, at the hundredth line.
std::vector<std::string> HalfDaySteps(int count) {
    std::vector<std::string> lines;
    for (int k = 0; k < count; ++k) {
        const long seconds = static_cast<long>(k) * 43199 % 86400;
        char body[128];
        std::snprintf(body, sizeof body,
                      "GPGGA,%02ld%02ld%02ld.00,4807.0380,N,01131.%04d,E,1,08,0.9,545.4,M,46.9,M,,",
                      seconds / 3600, seconds / 60 % 60, seconds % 60, 5000 + k % 7);
        lines.push_back(Sentence(body));
    }
    return lines;
}

// The hostile satellite lines: the three that made the display panel's
// invalidation overflow, and their like for every talker, signal id and
// field the other windows read (elevation, azimuth, signal value at and past
// the ends of the 32-bit range).
std::vector<std::string> HostileSatellites() {
    std::vector<std::string> lines = {
        "$GPGSV,1,1,01,16,7777777711,248,40*45\r\n",
        "$GPGSV,1,1,01,16,7777777707,045,40*4D\r\n",
        "$GPGSV,1,1,01,16,7777777711,248,40*45\r\n",
    };
    for (const char* talker : {"GP", "GL", "GA", "GB", "GQ"}) {
        for (const char* block :
             {"16,-7777777711,-2147483648,99999999999", "16,2147483647,2147483647,-2147483648",
              "16,-2147483648,7777777777,2147483647"}) {
            lines.push_back(Sentence(std::string(talker) + "GSV,1,1,01," + block));
            lines.push_back(Sentence(std::string(talker) + "GSV,1,1,01," + block + ",1"));
        }
        lines.push_back(Sentence(std::string(talker) + "GSA,A,3,16,99999999999,-7,,,,,,,,,,1.0," +
                                 "99999999999.9,1.0"));
    }
    // Fix figures with numbers past their ranges.
    lines.push_back(Sentence("GPGGA,120000.00,4807.0380,N,01131.5000,E,7777777711,99999999999,"
                             "99999999999.9,99999999999.9,M,-99999999999.9,M,,"));
    lines.push_back(Sentence("GPRMC,120001.00,A,4807.0380,N,01131.5000,E,99999999999.9,"
                             "7777777711.5,150623,,,A"));
    return lines;
}

// Paints the whole of a window, its children included, as the screen would.
void PaintWhole(HWND hwnd) {
    winapi::Window* w = winapi::findWindow(hwnd);
    ASSERT_NE(w, nullptr);
    w->frame->grab();
}

} // namespace

TEST(HostileFields, EveryWindowDrawsThemWithoutLeavingItsRange) {
    CBaseWnd wnd;
    ASSERT_EQ(wnd.Create(winapi::mainInstance(), SW_SHOW), 1);
    const HWND main = wnd.m_hWnd;
    g_FieldStore = FieldStore{};
    g_SignalObserver.Reset(0);
    g_AccuracyObserver.Reset();
    wnd.m_DisplayPanel.ResetFix();
    wnd.m_Session.m_dwStartTick = GetTickCount() | 1; // past the link's first line
    for (UINT command : {IDM_SIGNALS, IDM_ACCURACY, IDM_COMPARE})
        SendMessageW(main, WM_COMMAND, command, 0);
    ASSERT_NE(g_SignalsWnd.m_hWnd, nullptr);
    ASSERT_NE(g_AccuracyWnd.m_hWnd, nullptr);
    ASSERT_NE(g_CompareWnd.m_hWnd, nullptr);
    g_CompareWnd.m_Compare.Reset();
    testsupport::pumpMessages(150);

    // A satellite shown on the sky plot first, so that the hostile lines move
    // a marker off the panel, from one end of the range to the other, and back.
    std::vector<std::string> lines = {Sentence("GPGSV,1,1,01,16,40,248,40")};
    for (const std::string& line : HostileSatellites())
        lines.push_back(line);
    lines.push_back(Sentence("GPGSV,1,1,01,16,40,248,40"));
    lines.push_back("$GPGSV,1,1,01,16,7777777707,045,40*4D\r\n");
    for (const std::string& line : HalfDaySteps(110))
        lines.push_back(line);
    for (const std::string& line : lines) {
        const std::u16string text = testsupport::u16(line.c_str());
        SendMessageW(main, WMU_SENTENCE, reinterpret_cast<WPARAM>(text.c_str()),
                     static_cast<LPARAM>(text.size()));
        // Receiver B of the comparison: the same lines, so that every epoch
        // pairs and every signal has both sides.
        g_CompareWnd.m_Compare.Observe(CMP_B, text.c_str(), static_cast<int>(text.size()));
        g_CompareWnd.m_Compare.Observe(CMP_A, text.c_str(), static_cast<int>(text.size()));
        testsupport::pumpMessages(0);
    }
    g_CompareWnd.m_Compare.Finish();
    g_SignalsWnd.Refresh();
    g_AccuracyWnd.Refresh();
    g_CompareWnd.Refresh();
    testsupport::pumpMessages(250);
    for (HWND hwnd : {main, g_SignalsWnd.m_hWnd, g_AccuracyWnd.m_hWnd, g_CompareWnd.m_hWnd})
        PaintWhole(hwnd);

    // The marker's position is the one computed from the elevation as read
    // (the nearer end of the 32-bit range), however far off the panel it lies.
    const double angle = (45 - 90) * 3.14159 / 180, r = (90 - 2147483647.0) * 0.7;
    const SatSlot& slot = wnd.m_Session.m_SatTable[16];
    EXPECT_TRUE(slot.bInView);
    EXPECT_EQ(slot.nX, static_cast<LONG>(std::cos(angle) * r + 77));
    EXPECT_EQ(slot.nY, static_cast<LONG>(std::sin(angle) * r + 77));
    // The points past the clock's 49.7 days are all taken.
    EXPECT_GE(g_AccuracyObserver.Count(), 110);
    EXPECT_GE(g_CompareWnd.m_Compare.DiffCount(), 100);

    g_CompareWnd.m_Compare.Reset();
    DestroyWindow(main);
    testsupport::runUntilQuit();
}
