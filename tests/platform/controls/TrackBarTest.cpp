// The layer's track bar: code sets its range and position silently; the
// user's keys and an accessibility tool's value move it and tell the parent
// with WM_HSCROLL; a tool reads the position as its value.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QSlider>
#include <functional>

#include "ControlsTestSupport.h"

using namespace controlstest;

TEST(TrackBarControl, CodeIsSilentTheUserNotifiesAndAToolReadsTheValue) {
    NotifyRecorder parent;
    // The bar is created as a child of the recorder, so its WM_HSCROLL notifications land in
    // parent.scrolls and any WM_COMMAND would land in parent.seen.
    HWND bar = parent.child(TRACKBAR_CLASS, 9, TBS_NOTICKS, 10, 10, 300, 30);
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(widgetOf(bar));
    ASSERT_NE(a11y, nullptr);
    ASSERT_NE(a11y->valueInterface(), nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Slider);

    using Scroll = Notification; // {position, code, from}
    // Each step gives an action, the position it must leave (read both by TBM_GETPOS and as the
    // accessible value) and the scroll notifications the parent must hear; an empty list means the
    // step must be silent.
    const struct {
        const char* step;
        std::function<void()> act;
        int pos;
        std::vector<Scroll> heard;
    } steps[] = {
        {"range and position by code",
         [&] {
             // The maximum is raised to 60 first so that 30 lies inside the range; the next step's
             // 99 is then clamped to 60.
             SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 60);
             SendMessageW(bar, TBM_SETPOS, TRUE, 30);
         },
         30,
         {}},
        {"a position past the range is held at its end",
         [&] { SendMessageW(bar, TBM_SETPOS, TRUE, 99); },
         60,
         {}},
        {"a range by TBM_SETRANGE",
         [&] { SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELONG(0, 40)); },
         40,
         {}},
        {"the user's Left key",
         [&] {
             // Focus is set only here and is kept for the Home step that follows.
             widgetOf(bar)->setFocus();
             key(bar, Qt::Key_Left);
         },
         39,
         {{39, TB_THUMBPOSITION, bar}, {39, TB_ENDTRACK, bar}}},
        {"the user's Home key",
         [&] { key(bar, Qt::Key_Home); },
         0,
         {{0, TB_THUMBPOSITION, bar}, {0, TB_ENDTRACK, bar}}},
        {"a tool sets the value",
         [&] { a11y->valueInterface()->setCurrentValue(12); },
         12,
         {{12, TB_THUMBPOSITION, bar}, {12, TB_ENDTRACK, bar}}},
    };
    for (const auto& s : steps) {
        // Cleared so each step is compared only with its own notifications.
        parent.scrolls.clear();
        s.act();
        testsupport::pumpMessages();
        EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), s.pos) << s.step;
        EXPECT_EQ(a11y->valueInterface()->currentValue().toInt(), s.pos) << s.step;
        EXPECT_EQ(parent.scrolls, s.heard) << s.step;
    }
    // TBM_SETRANGE's MAKELONG(0, 40) is still the range; later moves left it unchanged.
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 40);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_TRUE(parent.seen.empty()); // a track bar sends no WM_COMMAND
}
