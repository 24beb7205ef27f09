// The display panel painted as the system paints it: the main window is
// created with its panels, the fix record is filled directly, and the panel's
// widget is grabbed into an image (which runs its WM_PAINT).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/BaseWnd.h"
#include "core/Window.h"
#include "gdi/GdiObjects.h"
#include "res/Resources.h"
#include "resource.h"

#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kCyan = 0xFFFF00;
constexpr COLORREF kMagenta = 0xFF00FF;

// The pixels of one colour in a region, as a comparable picture.
using Mask = std::vector<std::string>;

class DisplayPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        g_hInstance = winapi::mainInstance();
        static int n = 0;
        std::u16string cls = u"StarvaneDisplayTest" + testsupport::u16(std::to_string(++n).c_str());
        m_wnd.RegisterWndClass(g_hInstance, cls.c_str());
        m_main = CreateWindowExW(0, cls.c_str(), u"Starvane",
                                 WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 580, 600, nullptr, nullptr, g_hInstance, &m_wnd);
        ASSERT_NE(m_main, nullptr);
        m_wnd.m_ControlPanel.m_hMainWnd = m_main;
        emptyFix();
    }
    void TearDown() override {
        DestroyWindow(m_main);
        testsupport::runUntilQuit();
    }

    CRestoreDlg& panel() { return m_wnd.m_DisplayPanel; }
    // An empty fix record, as a link opening leaves it.
    void emptyFix() {
        m_wnd.m_Session.Restart();
        panel().ResetFix();
    }

    void setSat(int prn, int snr, bool used, int x = 100, int y = 100) {
        SatSlot& s = m_wnd.m_Session.m_SatTable[prn];
        s.bInView = 1;
        s.bUsed = used;
        s.nSnr = snr;
        s.nX = x;
        s.nY = y;
    }

    // Runs the panel's WM_PAINT into an image of its client area.
    QImage paint() {
        winapi::Window* w = winapi::findWindow(panel().m_hWnd);
        EXPECT_NE(w, nullptr);
        return w->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static COLORREF at(const QImage& img, int x, int y) {
        QRgb c = img.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    static Mask mask(const QImage& img, COLORREF color, int left, int top, int right, int bottom) {
        Mask m;
        for (int y = top; y < bottom; ++y) {
            std::string row;
            for (int x = left; x < right; ++x)
                row += at(img, x, y) == color ? '#' : '.';
            m.push_back(row);
        }
        return m;
    }
    static int count(const QImage& img, COLORREF color, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += at(img, x, y) == color;
        return n;
    }
    // The pixels `text` leaves in `color` when drawn with format 0 at the
    // top left of a box of the given size: what a number in the panel
    // must look like.
    static Mask textMask(LPCWSTR text, COLORREF color, int width, int height) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT rc{0, 0, width, height};
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, color);
        DrawTextW(dc, text, -1, &rc, 0);
        Mask m;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x)
                row += GetPixel(dc, x, y) == color ? '#' : '.';
            m.push_back(row);
        }
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        return m;
    }
    // Rows in column x, from y = 0 down, that are exactly `color`.
    static std::vector<int> rowsOf(const QImage& img, COLORREF color, int x, int top, int bottom) {
        std::vector<int> rows;
        for (int y = top; y < bottom; ++y)
            if (at(img, x, y) == color) rows.push_back(y);
        return rows;
    }
    static std::vector<int> span(int first, int last) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i)
            v.push_back(i);
        return v;
    }

    CBaseWnd m_wnd;
    HWND m_main = nullptr;
};

TEST_F(DisplayPanel, WithNothingInViewShowsTextAndSkyPlotOnly) {
    lstrcpynW(m_wnd.m_Session.m_FixText.szDate, u"2024/05/17", 15);
    lstrcpynW(m_wnd.m_Session.m_FixText.szNS, u"NORTHNORT", 10);
    lstrcpynW(m_wnd.m_Session.m_FixText.szLatitude, u"24`09.1234567'", 15);
    QImage img = paint();
    RECT rc;
    GetClientRect(panel().m_hWnd, &rc);
    ASSERT_EQ(img.width(), rc.right);
    ASSERT_EQ(img.height(), rc.bottom);
    // The sky bitmap at the top left, pixel for pixel.
    QImage sky(STARVANE_SOURCE_DIR "/res/skyplot.bmp");
    sky = sky.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.copy(0, 0, 155, 155), sky);
    // The bar area is empty.
    EXPECT_EQ(count(img, kWhite, 310, 0, rc.right, rc.bottom), (rc.right - 310) * rc.bottom);
    // Labels and strings are black, at the top left of their rectangles and
    // clipped to them: the date; N/S cut off at x 55; a latitude with seven
    // fraction digits shown whole, its apostrophe included.
    EXPECT_EQ(mask(img, kBlack, 225, 5, 300, 25), textMask(u"2024/05/17", kBlack, 75, 20));
    EXPECT_GT(count(img, kBlack, 165, 45, 240, 65), 20); // "Direction:"
    EXPECT_EQ(count(img, kBlack, 55, 157, 60, 170), 0);
    EXPECT_EQ(mask(img, kBlack, 60, 157, 150, 170), textMask(u"24`09.1234567'", kBlack, 90, 13));
    for (const std::string& row : textMask(u"24`09.1234567'", kBlack, 120, 13))
        EXPECT_EQ(row.find('#', 90), std::string::npos) << "the latitude is wider than its place";
}

TEST_F(DisplayPanel, BarsClampTheValueAndShowIt) {
    struct Case {
        bool used;
        int snr;
        const char16_t* shown;
        COLORREF bar;
        int rows; // bar height
    } cases[] = {
        {true, 60, u"50", kBlue, 26},
        {false, 60, u"49", kGreen, 25},
        {true, 31, u"31", kBlue, 16},
        {false, 1, u"1", kGreen, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::utf8(c.shown));
        emptyFix();
        setSat(12, c.snr, c.used);
        QImage img = paint();
        // Column 0 of the first group: X 320, base line Y 40. The right edge
        // of the bar (x 337) is clear of the number.
        EXPECT_EQ(rowsOf(img, c.bar, 337, 0, 60), span(40 - c.rows, 39));
        EXPECT_EQ(rowsOf(img, c.bar, 338, 0, 60), std::vector<int>{});
        EXPECT_EQ(mask(img, kMagenta, 320, 20, 343, 40), textMask(c.shown, kMagenta, 23, 20));
        EXPECT_EQ(mask(img, kBlack, 320, 40, 343, 60), textMask(u"12", kBlack, 23, 20));
        if (c.used) {
            EXPECT_EQ(rowsOf(img, kBlue, 320, 0, 60), span(40 - c.rows, 39));
        } else if (c.rows > 2) {
            // Hollow: a one-pixel green outline around white.
            EXPECT_EQ(rowsOf(img, kGreen, 320, 0, 60), span(40 - c.rows, 39));
            EXPECT_EQ(at(img, 336, 39 - c.rows / 2), kWhite);
            EXPECT_EQ(count(img, kGreen, 320, 40 - c.rows, 338, 41 - c.rows), 18);
            EXPECT_EQ(count(img, kGreen, 320, 39, 338, 40), 18);
        }
    }
}

TEST_F(DisplayPanel, SilentSatelliteGetsRedMarkerNoBarAndKeepsItsColumn) {
    setSat(3, 0, true, 60, 50);
    setSat(9, 40, true, 110, 100);
    QImage img = paint();
    // Column 0 (satellite 03): number only.
    EXPECT_EQ(count(img, kBlue, 320, 0, 345, 40), 0);
    EXPECT_EQ(count(img, kMagenta, 320, 0, 345, 40), 0);
    EXPECT_EQ(mask(img, kBlack, 320, 40, 343, 60), textMask(u"03", kBlack, 23, 20));
    // Column 1 (satellite 09) at X 345.
    EXPECT_EQ(rowsOf(img, kBlue, 345, 0, 60), span(40 - 21, 39));
    EXPECT_EQ(mask(img, kBlack, 345, 40, 368, 60), textMask(u"09", kBlack, 23, 20));
    // Markers: red and blue outlines around their positions.
    EXPECT_EQ(at(img, 60 - 11, 50), kRed);
    EXPECT_EQ(at(img, 60 + 10, 50), kRed);
    EXPECT_EQ(at(img, 60, 50 - 9), kRed);
    EXPECT_EQ(at(img, 110 - 11, 100), kBlue);
    EXPECT_EQ(at(img, 110, 100 + 8), kBlue);
}

TEST_F(DisplayPanel, MarkerIsWhiteEllipseWithTheNumberInside) {
    struct Case {
        int prn, snr;
        bool used;
        COLORREF pen, text;
    } cases[] = {
        {7, 0, false, kRed, kBlack},
        {8, 30, true, kBlue, kBlack},
        {10, 30, false, kGreen, kBlack},
        {120, 30, false, kGreen, kCyan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prn);
        emptyFix();
        setSat(c.prn, c.snr, c.used, 80, 60);
        QImage img = paint();
        // Ellipse(69, 51, 91, 69): the two-pixel pen is centred on the
        // figure's border, one pixel out of the box on the left and top.
        EXPECT_NE(at(img, 67, 60), c.pen);
        EXPECT_EQ(at(img, 68, 60), c.pen);
        EXPECT_EQ(at(img, 69, 60), c.pen);
        EXPECT_NE(at(img, 69, 51), c.pen); // the corner of the box is outside
        EXPECT_NE(at(img, 80, 49), c.pen);
        EXPECT_EQ(at(img, 80, 50), c.pen);
        EXPECT_EQ(at(img, 80, 51), c.pen);
        EXPECT_EQ(at(img, 80, 68), c.pen);
        EXPECT_NE(at(img, 80, 69), c.pen);
        EXPECT_EQ(at(img, 80, 65), kWhite); // inside, below the number
        EXPECT_EQ(at(img, 90, 60), c.pen);
        EXPECT_NE(at(img, 91, 60), c.pen);
        // The number, centred horizontally, from the top of the box.
        int left = 200, right = -1, top = 200;
        for (int y = 51; y < 69; ++y)
            for (int x = 60; x < 100; ++x)
                if (at(img, x, y) == c.text) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                }
        EXPECT_NEAR((left + right) / 2.0, 80, 1.5);
        EXPECT_LT(top, 57);
    }
}

TEST_F(DisplayPanel, EleventhSatelliteStartsANewRow) {
    for (int prn = 1; prn <= 11; ++prn)
        setSat(prn, 40, true);
    QImage img = paint();
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(rowsOf(img, kBlue, 320 + 25 * n + 17, 0, 45), span(19, 39)) << n;
    EXPECT_EQ(rowsOf(img, kBlue, 337, 45, 85), span(59, 79));
    EXPECT_EQ(mask(img, kBlack, 320, 80, 343, 100), textMask(u"11", kBlack, 23, 20));
    EXPECT_EQ(rowsOf(img, kBlue, 362, 45, 85), std::vector<int>{});
}

TEST_F(DisplayPanel, SecondGroupIsDrawnInCyanBelowTheFirst) {
    setSat(32, 40, true);
    setSat(33, 40, false);
    setSat(120, 20, true);
    QImage img = paint();
    EXPECT_EQ(mask(img, kBlack, 320, 40, 343, 60), textMask(u"32", kBlack, 23, 20));
    EXPECT_EQ(mask(img, kCyan, 320, 160, 343, 180), textMask(u"33", kCyan, 23, 20));
    EXPECT_EQ(mask(img, kCyan, 345, 160, 368, 180), textMask(u"120", kCyan, 23, 20));
    EXPECT_EQ(rowsOf(img, kGreen, 337, 100, 200), span(160 - 21, 159));
    EXPECT_EQ(rowsOf(img, kBlue, 362, 100, 200), span(160 - 11, 159));
    EXPECT_EQ(mask(img, kMagenta, 345, 140, 368, 160), textMask(u"20", kMagenta, 23, 20));
}

TEST_F(DisplayPanel, RecordOffsetAppliesOnlyWhileARecordFileIsOpen) {
    struct Case {
        bool recording;
        int snr;
        const char16_t* shown;
        int rows;
    } cases[] = {
        {true, 30, u"20", 11},
        {true, 5, u"5", 3},
        {true, 10, u"0", 1},
        {false, 30, u"30", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::utf8(c.shown));
        emptyFix();
        setSat(4, c.snr, true);
        panel().SetRecording(c.recording, -10);
        QImage img = paint();
        EXPECT_EQ(mask(img, kMagenta, 320, 20, 343, 40), textMask(c.shown, kMagenta, 23, 20));
        EXPECT_EQ(rowsOf(img, kBlue, 337, 0, 60), span(40 - c.rows, 39));
    }
}

TEST_F(DisplayPanel, SatelliteWithoutSkyPositionHasNoMarker) {
    QImage empty = paint();
    setSat(14, 35, true, SKY_NO_POSITION, SKY_NO_POSITION);
    panel().RefreshIfChanged();
    QImage img = paint();
    EXPECT_EQ(img.copy(0, 0, 155, 155), empty.copy(0, 0, 155, 155));
    EXPECT_EQ(rowsOf(img, kBlue, 337, 0, 60), span(40 - 18, 39));
}

// A receiver's next sentence group empties the in-view marks with its first
// message and lists the satellites again over the following ones; a paint
// in between (the window uncovered, or the next frame) still draws the
// last complete group, not a sky with satellites missing.
TEST_F(DisplayPanel, PaintBetweenTheSentencesOfAGroupDrawsTheLastCompleteGroup) {
    setSat(7, 30, true, 40, 40);
    setSat(12, 0, false, 90, 60);
    setSat(20, 41, false, 120, 110);
    lstrcpynW(m_wnd.m_Session.m_FixText.szTime, u"12:34:56", 10);
    panel().RefreshIfChanged(); // the group is complete
    QImage complete = paint();
    for (SatSlot& slot : m_wnd.m_Session.m_SatTable)
        slot.bInView = 0;
    m_wnd.m_Session.m_SatTable[7].bInView = 1;
    lstrcpynW(m_wnd.m_Session.m_FixText.szTime, u"12:34:57", 10);
    EXPECT_EQ(paint(), complete);
    // Once that group is complete too, the panel shows it.
    m_wnd.m_Session.m_SatTable[12].bInView = 1;
    panel().RefreshIfChanged();
    EXPECT_NE(paint(), complete);
}

// Each paint makes one off-screen bitmap and gives back everything it made.
TEST_F(DisplayPanel, RepaintsUseOneOffscreenBitmapAndLeakNothing) {
    for (int prn = 1; prn < 40; prn += 3)
        setSat(prn, prn, prn % 2, 77, 77);
    paint();
    size_t live = winapi::liveGdiObjectCount();
    uint64_t made = winapi::compatibleBitmapsCreated();
    for (int i = 0; i < 3; ++i)
        paint();
    EXPECT_EQ(winapi::compatibleBitmapsCreated() - made, 3u);
    EXPECT_EQ(winapi::liveGdiObjectCount(), live);
    // WM_PAINT sent by hand outside a paint event draws nowhere and harms nothing.
    SendMessageW(panel().m_hWnd, WM_PAINT, 0, 0);
    EXPECT_EQ(winapi::liveGdiObjectCount(), live);
}

} // namespace

// A paint of part of the panel (a line changed a text, or a window uncovered
// a corner) draws that part exactly as a paint of the whole panel does:
// texts, sky plot, markers cut by its edge, bars and labels.
TEST_F(DisplayPanel, PaintOfAPartEqualsThatPartOfAWholePaint) {
    lstrcpynW(m_wnd.m_Session.m_FixText.szTime, u"12:34:56", 10);
    lstrcpynW(m_wnd.m_Session.m_FixText.szLatitude, u"4807.03784", 15);
    lstrcpynW(m_wnd.m_Session.m_FixText.szLongitude, u"01131.00181", 15);
    setSat(3, 45, true, 70, 150); // a marker reaching below the sky plot
    setSat(7, 0, false, 150, 40);
    setSat(12, 33, false, SKY_NO_POSITION, SKY_NO_POSITION);
    QImage whole = paint();
    QWidget* client = winapi::findWindow(panel().m_hWnd)->client;
    const QRect parts[] = {
        {240, 25, 60, 20},  // the time
        {40, 150, 270, 20}, // the position row, through the marker's bottom
        {60, 130, 40, 30},  // part of a marker
        {78, 140, 10, 10},  // the right edge of that marker
        {320, 0, 60, 100},  // two bar columns and their labels
        {330, 10, 7, 25},   // inside a bar and its value
    };
    for (const QRect& part : parts) {
        QImage img(whole.size(), QImage::Format_RGB32);
        img.fill(Qt::darkYellow);
        client->render(&img, part.topLeft(), QRegion(part));
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                ASSERT_EQ(at(img, x, y), at(whole, x, y))
                    << "at " << x << "," << y << " of part " << part.x() << "," << part.y();
    }
}

namespace {

// Records the areas a widget is asked to paint.
class PaintRecorder : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion region;
};

} // namespace

// After a paint, a sentence that changed nothing on the panel asks for no
// paint, a changed text for its own place only, a changed signal value for
// the bar and value above the column's base line, a changed sky position or
// marker pen (silent, used, tracked) for that satellite's marker as well,
// and a satellite coming into view or a changed recording offset for the
// whole panel.
TEST_F(DisplayPanel, RefreshAfterASentencePaintsOnlyWhatChanged) {
    struct Case {
        const char* name;
        void (*change)(CBaseWnd&);
        QRect expected; // empty: no paint
    };
    const QRect whole(0, 0, 10000, 10000);
    const Case cases[] = {
        {"nothing", [](CBaseWnd&) {}, QRect()},
        {"same text rewritten",
         [](CBaseWnd& p) { lstrcpynW(p.m_Session.m_FixText.szTime, u"12:34:56", 10); }, QRect()},
        {"time", [](CBaseWnd& p) { lstrcpynW(p.m_Session.m_FixText.szTime, u"12:34:57", 10); },
         QRect(QPoint(240, 25), QPoint(299, 44))},
        // Slot 7's column is the first: bar and value above the base line
        // at y 40. Its marker is at 40, 40 (with the pen's margin).
        {"signal", [](CBaseWnd& p) { p.m_Session.m_SatTable[7].nSnr = 31; },
         QRect(QPoint(320, 13), QPoint(342, 39))},
        {"no longer used", [](CBaseWnd& p) { p.m_Session.m_SatTable[7].bUsed = 0; },
         QRect(QPoint(26, 13), QPoint(342, 51))},
        {"moved", [](CBaseWnd& p) { p.m_Session.m_SatTable[7].nX = 60; },
         QRect(QPoint(26, 28), QPoint(73, 51))},
        {"signal and time",
         [](CBaseWnd& p) {
             p.m_Session.m_SatTable[7].nSnr = 0;
             lstrcpynW(p.m_Session.m_FixText.szTime, u"12:34:57", 10);
         },
         QRect(QPoint(26, 13), QPoint(342, 51))},
        {"new satellite", [](CBaseWnd& p) { p.m_Session.m_SatTable[402].bInView = 1; }, whole},
        {"record offset", [](CBaseWnd& p) { p.m_DisplayPanel.SetRecording(TRUE, 3); }, whole},
    };
    ShowWindow(m_main, SW_SHOW);
    testsupport::pumpMessages(150);
    QWidget* client = winapi::findWindow(panel().m_hWnd)->client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel().SetRecording(FALSE, 0);
        emptyFix();
        lstrcpynW(m_wnd.m_Session.m_FixText.szTime, u"12:34:56", 10);
        setSat(7, 30, true, 40, 40);
        paint();
        PaintRecorder recorder;
        client->installEventFilter(&recorder);
        c.change(m_wnd);
        panel().RefreshIfChanged();
        testsupport::pumpMessages(150);
        client->removeEventFilter(&recorder);
        if (c.expected.isEmpty())
            EXPECT_TRUE(recorder.region.isEmpty());
        else
            EXPECT_EQ(recorder.region.boundingRect(), c.expected & client->rect());
    }
}

// A multi-system receiver sends one GSV group per system; the first empties
// the in-view marks and each group's end asks for a repaint. A group then
// repaints only what changed in its own system: the other systems'
// satellites, not listed again yet, stay as shown. A satellite that left
// view goes when the run of groups ends (the next RMC).
TEST_F(DisplayPanel, EachSystemsGroupRepaintsOnlyWhatChangedInIt) {
    const char16_t* rmc = u"$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,0.0,0.0,150623,,,A*6C\r\n";
    const char16_t* gl = u"$GLGSV,1,1,01,65,30,120,35*51\r\n";
    enum Expect { kNone, kPart, kWhole };
    const struct Step {
        const char16_t* line;
        Expect paint;
    } steps[] = {
        {rmc, kNone},
        {u"$GPGSV,1,1,02,05,40,083,47,12,60,200,30*76\r\n", kPart}, // 5's signal
        {gl, kNone},
        {rmc, kNone},
        {u"$GPGSV,1,1,01,05,40,083,47*41\r\n", kNone}, // 12 missing
        {gl, kNone},
        {rmc, kWhole}, // 12 gone: the columns after it move
    };
    ShowWindow(m_main, SW_SHOW);
    m_wnd.m_Session.m_dwStartTick = GetTickCount() | 1; // past the link's first line
    for (const char16_t* line : {rmc, u"$GPGSV,1,1,02,05,40,083,46,12,60,200,30*77\r\n", gl})
        m_wnd.HandleSentence(m_main, line);
    testsupport::pumpMessages(250);
    QWidget* client = winapi::findWindow(panel().m_hWnd)->client;
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        PaintRecorder recorder;
        client->installEventFilter(&recorder);
        m_wnd.HandleSentence(m_main, step.line);
        testsupport::pumpMessages(150);
        client->removeEventFilter(&recorder);
        const QRect painted = recorder.region.boundingRect();
        EXPECT_EQ(painted.isEmpty()           ? kNone
                  : painted == client->rect() ? kWhole
                                              : kPart,
                  step.paint);
    }
}

// What is on screen after a run of partial repaints (signals rising and
// falling, a satellite moving, one no longer used, the time ticking) equals a
// paint of the whole panel from the same record: no stale pixel is left.
TEST_F(DisplayPanel, PartialRepaintsLeaveTheScreenAsAWholePaint) {
    ShowWindow(m_main, SW_SHOW);
    // Markers along the top of the sky plot, and one low down that drifts
    // right, away from the areas the other changes repaint.
    for (int prn = 1; prn <= 24; prn += 2)
        setSat(prn, 20 + prn, prn % 3 != 0, 20 + 5 * prn, 35 + prn % 4);
    setSat(13, 30, true, 30, 140);
    lstrcpynW(m_wnd.m_Session.m_FixText.szTime, u"12:00:00", 10);
    panel().RefreshDisplay();
    testsupport::pumpMessages(250);
    QWidget* client = winapi::findWindow(panel().m_hWnd)->client;
    // One change at a time, so that each repaint covers only its own area.
    for (int step = 0; step < 4; ++step) {
        m_wnd.m_Session.m_SatTable[13].nX += 7; // drifts over its neighbours
        panel().RefreshIfChanged();
        testsupport::pumpMessages(150);
        m_wnd.m_Session.m_SatTable[1 + 2 * step].nSnr = step % 2 ? 0 : 50 - step;
        panel().RefreshIfChanged();
        testsupport::pumpMessages(150);
        m_wnd.m_Session.m_SatTable[5].bUsed = step % 2;
        panel().RefreshIfChanged();
        testsupport::pumpMessages(150);
        wsprintfW(m_wnd.m_Session.m_FixText.szTime, u"12:00:%02d", step);
        panel().RefreshIfChanged();
        testsupport::pumpMessages(150);
    }
    QImage screen = client->screen()
                        ->grabWindow(client->window()->winId())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
    QPoint origin = client->mapTo(client->window(), QPoint(0, 0));
    screen = screen.copy(QRect(origin, client->size()));
    QImage whole = paint();
    ASSERT_EQ(screen.size(), whole.size());
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            ASSERT_EQ(at(screen, x, y), at(whole, x, y)) << "at " << x << "," << y;
}

// An elevation of billions of degrees (read as the nearer end of the 32-bit
// range) puts a marker about a billion pixels away, then as far the other
// way. The positions stay as computed; the panel repaints only what is on it
// (the marker's old place as it leaves, nothing while it is away) and leaves
// nothing of the marker behind.
TEST_F(DisplayPanel, MarkerSentFarOffThePanelKeepsItsPositionAndLeavesNothing) {
    auto place = [](double elevation, double azimuth) {
        const double angle = (azimuth - 90) * 3.14159 / 180, r = (90 - elevation) * 0.7;
        return QPoint(static_cast<int>(std::cos(angle) * r + 77),
                      static_cast<int>(std::sin(angle) * r + 77));
    };
    const QPoint near = place(40, 248);
    const QRect nearArea(near - QPoint(14, 12), near + QPoint(13, 11)); // with the pen's margin
    const struct Step {
        const char16_t* line;
        QPoint at;
        QRect painted;
    } steps[] = {
        {u"$GPGSV,1,1,01,16,7777777711,248,40*45\r\n", place(2147483647, 248), nearArea},
        {u"$GPGSV,1,1,01,16,7777777707,045,40*4D\r\n", place(2147483647, 45), QRect()},
        {u"$GPGSV,1,1,01,16,7777777711,248,40*45\r\n", place(2147483647, 248), QRect()},
    };
    ShowWindow(m_main, SW_SHOW);
    m_wnd.m_Session.m_dwStartTick = GetTickCount() | 1; // past the link's first line
    m_wnd.HandleSentence(m_main, u"$GPGSV,1,1,01,16,40,248,40*41\r\n");
    testsupport::pumpMessages(250);
    ASSERT_EQ(m_wnd.m_Session.m_SatTable[16].nX, near.x());
    QWidget* client = winapi::findWindow(panel().m_hWnd)->client;
    for (const Step& step : steps) {
        PaintRecorder recorder;
        client->installEventFilter(&recorder);
        m_wnd.HandleSentence(m_main, step.line);
        testsupport::pumpMessages(150);
        client->removeEventFilter(&recorder);
        EXPECT_EQ(recorder.region.boundingRect(), step.painted);
        EXPECT_EQ(m_wnd.m_Session.m_SatTable[16].nX, step.at.x());
        EXPECT_EQ(m_wnd.m_Session.m_SatTable[16].nY, step.at.y());
    }
    // On screen: what a whole paint gives, and no marker of it.
    QImage screen = client->screen()
                        ->grabWindow(client->window()->winId())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
    screen = screen.copy(QRect(client->mapTo(client->window(), QPoint(0, 0)), client->size()));
    EXPECT_EQ(screen, paint());
}
