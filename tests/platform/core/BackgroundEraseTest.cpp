// The background of a window is erased before it paints only when asked:
// InvalidateRect with bErase TRUE, or an area the window system exposed. A
// window that invalidates without erasing keeps on screen whatever it does
// not paint again, as on Windows (a panel that composes its picture off
// screen and copies it relies on that to paint without flicker and without
// a needless fill).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Window.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <vector>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using testsupport::pumpMessages;

namespace {

bool g_drawMark = true; // the paint draws a red square at the top left

LRESULT CALLBACK MarkPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (g_drawMark) {
            RECT mark{0, 0, 20, 20};
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &mark, red);
            DeleteObject(red);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// What the screen shows of the window's client area (the backing store, read
// without painting).
QImage onScreen(HWND hwnd) {
    QWidget* client = winapi::findWindow(hwnd)->client;
    QImage screen = client->screen()->grabWindow(client->window()->winId()).toImage();
    QPoint origin = client->mapTo(client->window(), QPoint(0, 0));
    return screen.copy(QRect(origin, client->size())).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(BackgroundErase, OnlyAnInvalidationThatAsksForItErases) {
    HWND hwnd = testsupport::makeWindowOfClass(u"EraseWindow", MarkPaintProc,
                                               WS_OVERLAPPED | WS_CAPTION, 200, 150);
    ASSERT_NE(hwnd, nullptr);
    g_drawMark = true;
    ShowWindow(hwnd, SW_SHOW);
    pumpMessages(150);
    const QImage shown = onScreen(hwnd);
    ASSERT_EQ(shown.pixel(5, 5), qRgb(255, 0, 0));
    const QRgb background = shown.pixel(100, 80);
    ASSERT_NE(background, qRgb(255, 0, 0));

    // The window now paints nothing: without erasing, the mark stays.
    g_drawMark = false;
    InvalidateRect(hwnd, nullptr, FALSE);
    pumpMessages(150);
    EXPECT_EQ(onScreen(hwnd).pixel(5, 5), qRgb(255, 0, 0));

    // Erasing one part erases the whole area painted with it.
    RECT corner{150, 100, 160, 110};
    InvalidateRect(hwnd, nullptr, FALSE);
    InvalidateRect(hwnd, &corner, TRUE);
    pumpMessages(150);
    EXPECT_EQ(onScreen(hwnd).pixel(5, 5), background);
    DestroyWindow(hwnd);
}

namespace {

std::vector<RECT> g_painted; // rcPaint of each WM_PAINT

LRESULT CALLBACK RecordPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        g_painted.push_back(ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

// Small areas invalidated far apart are painted one WM_PAINT each, so that a
// window composing its area off screen composes only them; areas that fill
// most of the rectangle around them are painted together.
TEST(BackgroundErase, SeparateSmallAreasArePaintedApart) {
    HWND hwnd = testsupport::makeWindowOfClass(u"RecordPaintWindow", RecordPaintProc,
                                               WS_OVERLAPPED | WS_CAPTION, 300, 200);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    pumpMessages(150);
    auto paintsOf = [&](std::vector<RECT> areas) {
        g_painted.clear();
        for (const RECT& r : areas)
            InvalidateRect(hwnd, &r, FALSE);
        pumpMessages(150);
        std::vector<std::array<LONG, 4>> out;
        for (const RECT& r : g_painted)
            out.push_back({r.left, r.top, r.right, r.bottom});
        std::sort(out.begin(), out.end());
        return out;
    };
    using Rects = std::vector<std::array<LONG, 4>>;
    EXPECT_EQ(paintsOf({{10, 10, 60, 30}, {200, 150, 260, 170}}),
              (Rects{{10, 10, 60, 30}, {200, 150, 260, 170}}));
    EXPECT_EQ(paintsOf({{10, 10, 60, 30}, {10, 30, 60, 50}}), (Rects{{10, 10, 60, 50}}));
    EXPECT_EQ(paintsOf({{10, 10, 100, 100}, {90, 90, 120, 120}}), (Rects{{10, 10, 120, 120}}));
    DestroyWindow(hwnd);
}

// Windows takes any rectangle, edges anywhere in the 32-bit range, and
// invalidates its part within the client area; the layer does the same
// without computing a width or a height that leaves the range (an area from
// one end of it to the other was undefined behaviour once).
TEST(BackgroundErase, AnyRectangleInvalidatesItsPartOfTheClientArea) {
    HWND hwnd = testsupport::makeWindowOfClass(u"RecordPaintWindow", RecordPaintProc,
                                               WS_OVERLAPPED | WS_CAPTION, 300, 200);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    pumpMessages(150);
    RECT client;
    GetClientRect(hwnd, &client);
    const LONG w = client.right, h = client.bottom;
    constexpr LONG kMin = -2147483647 - 1, kMax = 2147483647;
    struct Case {
        RECT invalidated;
        std::vector<std::array<LONG, 4>> painted;
    } cases[] = {
        {{kMin, kMin, kMax, kMax}, {{0, 0, w, h}}},
        {{-1063078498, 10, 1393541237, 20}, {{0, 10, w, 20}}},
        {{kMin, 5, 7, kMax}, {{0, 5, 7, h}}},
        {{kMax - 10, 0, kMax, 10}, {}}, // beyond the client area
        {{kMin, kMin, -5, -5}, {}},
        {{kMax, kMax, kMin, kMin}, {}}, // inverted
    };
    for (const Case& c : cases) {
        g_painted.clear();
        EXPECT_TRUE(InvalidateRect(hwnd, &c.invalidated, FALSE));
        pumpMessages(150);
        std::vector<std::array<LONG, 4>> painted;
        for (const RECT& r : g_painted)
            painted.push_back({r.left, r.top, r.right, r.bottom});
        EXPECT_EQ(painted, c.painted) << c.invalidated.left << "," << c.invalidated.top;
    }
    DestroyWindow(hwnd);
}
