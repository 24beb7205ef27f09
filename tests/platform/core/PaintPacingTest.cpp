// Repaints of a top-level window are paced: a stream of invalidations is
// painted about ten times a second, the last state is always painted, what
// follows the user's input is painted at once, and a frame that comes due
// while lines stream in from another thread is painted after a line.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/HostWidget.h"
#include "core/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using testsupport::pumpMessages;

namespace {

int g_generation = 0; // what the window shows, changed by the "data"
int g_painted = -1;   // the generation the last paint drew
int g_paints = 0;

LRESULT CALLBACK CountingPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        g_painted = g_generation;
        ++g_paints;
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

TEST(PaintPacing, StreamOfInvalidationsIsPaintedAtAFrameRateAndEndsPainted) {
    HWND hwnd = testsupport::makeWindowOfClass(u"PacedWindow", CountingPaintProc,
                                               WS_OVERLAPPED | WS_CAPTION, 200, 150);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    pumpMessages(100);
    g_paints = 0;

    // 600 ms of a new state every millisecond, as a fast stream of lines.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600) {
        ++g_generation;
        InvalidateRect(hwnd, nullptr, FALSE);
        pumpMessages(1);
    }
    const int duringStream = g_paints;
    pumpMessages(250);

    // About 6 frames of 100 ms (a slow machine may paint fewer), never one
    // per change; and the final state is on screen.
    EXPECT_GE(duringStream, 3);
    EXPECT_LE(duringStream, 10);
    EXPECT_EQ(g_painted, g_generation);

    // A single change after a quiet spell is painted without waiting.
    pumpMessages(250);
    int before = g_paints;
    ++g_generation;
    InvalidateRect(hwnd, nullptr, FALSE);
    pumpMessages(5);
    EXPECT_EQ(g_paints, before + 1);
    EXPECT_EQ(g_painted, g_generation);

    // Right after that paint a change waits for the frame; after a keystroke
    // it is painted without waiting, as typing must echo at once.
    clock.restart();
    before = g_paints;
    ++g_generation;
    InvalidateRect(hwnd, nullptr, FALSE);
    pumpMessages(5);
    const int held = g_paints;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(winapi::findWindow(hwnd)->client, &key);
    InvalidateRect(hwnd, nullptr, FALSE);
    pumpMessages(5);
    const int afterKey = g_paints;
    if (clock.elapsed() < 50) { // a stalled machine would have reached the frame's end
        EXPECT_EQ(held, before);
        EXPECT_EQ(afterKey, before + 1);
    }
    EXPECT_EQ(g_painted, g_generation);
    DestroyWindow(hwnd);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT kLine = WM_APP + 1;
Clock::time_point g_lineAt;                  // when the last line was handled
std::vector<Clock::duration> g_afterLine;    // from that to each paint
std::vector<Clock::time_point> g_paintTimes; // each paint

LRESULT CALLBACK LineProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kLine) {
        ++g_generation;
        InvalidateRect(hwnd, nullptr, FALSE);
        g_lineAt = Clock::now();
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        g_painted = g_generation;
        g_afterLine.push_back(Clock::now() - g_lineAt);
        g_paintTimes.push_back(Clock::now());
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

// Lines handed over by another thread, as a receiver's reader does: a frame
// that comes due is painted right after the line that found it due, while
// the UI thread is awake anyway, not by a wake-up of its own; frames stay a
// frame interval apart, and the last line is painted once the stream stops.
TEST(PaintPacing, FramesOfAStreamOfSentLinesArePaintedRightAfterALine) {
    HWND hwnd = testsupport::makeWindowOfClass(u"LineWindow", LineProc, WS_OVERLAPPED | WS_CAPTION,
                                               200, 150);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    pumpMessages(250);
    g_afterLine.clear();
    g_paintTimes.clear();

    // 40 lines 30 ms apart: a frame found due by the frame timer would come
    // 15 ms after the last line on average, one found by a line at once.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < 40; ++i) {
            SendMessageW(hwnd, kLine, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        done = true;
    });
    while (!done)
        pumpMessages(5);
    reader.join();
    pumpMessages(250);

    ASSERT_GE(g_paintTimes.size(), 4u);
    EXPECT_EQ(g_painted, g_generation);
    for (size_t i = 1; i < g_paintTimes.size(); ++i)
        EXPECT_GE(g_paintTimes[i] - g_paintTimes[i - 1], winapi::HostWidget::kFrameInterval)
            << "paint " << i;
    // The first paint (after a quiet spell) and the last (the stream ended)
    // need no line to come; the median of the rest follows a line closely.
    std::vector<Clock::duration> during(g_afterLine.begin() + 1, g_afterLine.end() - 1);
    std::sort(during.begin(), during.end());
    EXPECT_LT(during[during.size() / 2], std::chrono::milliseconds(5));
    DestroyWindow(hwnd);
}
