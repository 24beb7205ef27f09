// The messaging rules the system relies on, pinned by recording message
// sequences: creation order, sent before posted, cross-thread sends served
// on the owner's thread while it waits, posts in the order they were made,
// timers behind everything else, accelerators translated for the window the
// keystroke is addressed to. Threads meet through the state of the queue,
// never through a sleep.
#include <gtest/gtest.h>

#include "MessageSequence.h"
#include "TestSupport.h"
#include "core/Window.h"
#include "res/Resources.h"
#include "resource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Answered with 42 by the recording windows.
constexpr UINT kAnswered = WM_USER + 1;

// A recording of the messages a case is about: activation, focus, showing
// and sizing, which a top-level window gets around them, are left out.
struct Recording : MessageSequence {
    Recording() {
        ignore({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_SHOWWINDOW, WM_SIZE, WM_ENABLE,
                WM_NCDESTROY});
        setHandler([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == kAnswered) return 42;
            return std::nullopt;
        });
    }
    HWND window(HWND parent = nullptr) {
        return parent ? createWindow(WS_CHILD | WS_VISIBLE, parent, 7, 50, 20)
                      : createWindow(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
    }
};

} // namespace

TEST(Messaging, CreationSendsMinMaxNcCreateCalcSizeThenCreate) {
    Recording seq;
    HWND hwnd = seq.window();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(seq.matches(
        {{WM_GETMINMAXINFO, sent}, {WM_NCCREATE, sent}, {WM_NCCALCSIZE, sent}, {WM_CREATE, sent}}));
    seq.clear();
    DestroyWindow(hwnd);
    EXPECT_TRUE(seq.matches({{WM_DESTROY, sent, 0, 0, hwnd}}));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Messaging, DestructionReachesParentThenChildren) {
    Recording seq;
    HWND parent = seq.window();
    HWND child = seq.window(parent);
    seq.clear();
    SendMessageW(parent, WM_CLOSE, 0, 0); // default processing destroys it
    EXPECT_TRUE(seq.matches({{WM_CLOSE, sent, 0, 0, parent},
                             {WM_DESTROY, sent, 0, 0, parent},
                             {WM_DESTROY, sent, 0, 0, child}}));
    EXPECT_FALSE(IsWindow(child));
}

TEST(Messaging, SentMessagesGoBeforePostedOnes) {
    Recording seq;
    HWND hwnd = seq.window();
    seq.clear();
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    std::atomic<LRESULT> result{0};
    std::thread sender([&] { result = SendMessageW(hwnd, kAnswered, 0, 0); });
    // The owner looks at its queue only once the send waits in it.
    ASSERT_TRUE(waitForSentMessages(1));
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    // The sent message was handled inside GetMessageW, before it returned
    // the posted one.
    EXPECT_TRUE(seq.matches({{kAnswered, sent}}));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    seq.dispatch(msg);
    sender.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_TRUE(seq.matches({{kAnswered, sent}, {WM_USER + 2, posted}}));
    DestroyWindow(hwnd);
}

// The window's procedure runs on the thread that owns the window, never on
// the sender's, and the sender gets its result. The sender then runs as a
// batch thread, so that a reply never makes it preempt the owner; the
// owner's scheduling stays as it was.
TEST(Messaging, CrossThreadSendIsHandledOnTheOwnersThreadWhileItWaitsInGetMessage) {
    Recording seq;
    HWND hwnd = seq.window();
    seq.clear();
    const DWORD owner = GetCurrentThreadId();
    std::atomic<DWORD> handledOn{0};
    seq.setHandler([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != kAnswered) return std::nullopt;
        handledOn = GetCurrentThreadId();
        return 42;
    });
    std::atomic<LRESULT> result{0};
    std::atomic<int> senderPolicy{-1};
    std::thread sender([&] {
        result = SendMessageW(hwnd, kAnswered, 0, 0);
        senderPolicy = sched_getscheduler(0);
        PostMessageW(hwnd, WM_USER + 3, 0, 0);
    });
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0)); // blocks until the post
    sender.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(handledOn.load(), owner);
    EXPECT_EQ(senderPolicy.load(), SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_TRUE(seq.matches({{kAnswered, sent}}));
    DestroyWindow(hwnd);
}

// Posted messages come out in the order they were posted, each thread's in
// its own order, and a send made between the posts is handled before any.
TEST(Messaging, PostsAreDispatchedInTheOrderTheyWereMade) {
    Recording seq;
    HWND hwnd = seq.window();
    seq.clear();
    for (WPARAM i = 0; i < 3; ++i)
        PostMessageW(hwnd, WM_USER + 2, i, 0);
    std::thread other([&] {
        PostMessageW(hwnd, WM_USER + 3, 3, 0);
        SendMessageW(hwnd, kAnswered, 0, 0);
    });
    ASSERT_TRUE(waitForSentMessages(1));
    PostMessageW(hwnd, WM_USER + 2, 4, 0);
    seq.pump();
    other.join();
    EXPECT_TRUE(seq.matches({{kAnswered, sent},
                             {WM_USER + 2, posted | wparam, 0},
                             {WM_USER + 2, posted | wparam, 1},
                             {WM_USER + 2, posted | wparam, 2},
                             {WM_USER + 3, posted | wparam, 3},
                             {WM_USER + 2, posted | wparam, 4}}));
    DestroyWindow(hwnd);
}

namespace {

std::atomic<long> g_streamExpected{0};
std::atomic<long> g_streamOutOfOrder{0};
std::atomic<bool> g_streamHandling{false};
std::atomic<long> g_streamOverlaps{0};

LRESULT CALLBACK StreamProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_USER + 4) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (g_streamHandling.exchange(true)) ++g_streamOverlaps;
    if (static_cast<long>(wParam) != g_streamExpected) ++g_streamOutOfOrder;
    g_streamExpected = static_cast<long>(wParam) + 1;
    g_streamHandling = false;
    return static_cast<LRESULT>(wParam) + 1;
}

} // namespace

// A thread sending back to back (as the reader hands over lines) has each
// message handled once, in order, with its own result, while Qt's events,
// posted messages and timers still get their turn during the stream.
TEST(Messaging, SendStreamIsServedInOrderWithoutStarvingTheLoop) {
    HWND hwnd =
        testsupport::makeWindowOfClass(u"StreamWindow", StreamProc, WS_OVERLAPPED, 100, 100);
    ASSERT_NE(hwnd, nullptr);
    g_streamExpected = 0;
    g_streamOutOfOrder = 0;
    g_streamOverlaps = 0;

    std::atomic<bool> streaming{true};
    std::atomic<long> wrongResults{0};
    std::atomic<long> sent{0};
    std::thread sender([&] {
        const DWORD start = GetTickCount();
        for (long i = 0; GetTickCount() - start < 400; ++i) {
            if (SendMessageW(hwnd, WM_USER + 4, static_cast<WPARAM>(i), 0) != i + 1) ++wrongResults;
            sent = i + 1;
            if (i == 100) PostMessageW(hwnd, WM_USER + 5, 0, 0);
        }
        streaming = false;
        PostMessageW(hwnd, WM_USER + 6, 0, 0);
    });
    int qtTicksDuringStream = 0;
    QTimer qtTimer;
    QObject::connect(&qtTimer, &QTimer::timeout, [&] { qtTicksDuringStream += streaming ? 1 : 0; });
    qtTimer.start(20);
    SetTimer(hwnd, 9, 20, nullptr);
    int timerTicksDuringStream = 0;
    bool postedDuringStream = false;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && streaming) ++timerTicksDuringStream;
        if (msg.message == WM_USER + 5) postedDuringStream = streaming;
        if (msg.message == WM_USER + 6) break;
        DispatchMessageW(&msg);
    }
    sender.join();
    KillTimer(hwnd, 9);
    DestroyWindow(hwnd);
    EXPECT_GT(sent.load(), 200);
    EXPECT_EQ(g_streamExpected.load(), sent.load());
    EXPECT_EQ(g_streamOutOfOrder.load(), 0);
    EXPECT_EQ(g_streamOverlaps.load(), 0);
    EXPECT_EQ(wrongResults.load(), 0);
    EXPECT_TRUE(postedDuringStream);
    EXPECT_GE(qtTicksDuringStream, 3);
    EXPECT_GE(timerTicksDuringStream, 3);
}

TEST(Messaging, SendToDestroyedWindowFailsAndPendingSendsComplete) {
    Recording seq;
    HWND hwnd = seq.window();
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] { result = SendMessageW(hwnd, kAnswered, 0, 0); });
    ASSERT_TRUE(waitForSentMessages(1));
    DestroyWindow(hwnd); // the waiting sender is released with 0
    sender.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(SendMessageW(hwnd, kAnswered, 0, 0), 0);
}

TEST(Messaging, QuitEndsGetMessageWithItsCode) {
    PostQuitMessage(7);
    MSG msg;
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 7u);
}

// A due timer waits behind a message posted after it fell due.
TEST(Messaging, TimersFireOnlyWhenNothingElseWaits) {
    Recording seq;
    HWND hwnd = seq.window();
    SetTimer(hwnd, 5, 10, nullptr);
    ASSERT_TRUE(waitForQueued(hwnd, WM_TIMER, WM_TIMER));
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    seq.clear();
    MSG msg;
    for (int i = 0; i < 2 && GetMessageW(&msg, nullptr, 0, 0); ++i)
        seq.dispatch(msg);
    EXPECT_TRUE(seq.matches({{WM_USER + 2, posted}, {WM_TIMER, posted | wparam, 5}}));
    EXPECT_TRUE(KillTimer(hwnd, 5));
    EXPECT_FALSE(KillTimer(hwnd, 5));
    DestroyWindow(hwnd);
}

namespace {

void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(widget, &press);
}

QWidget* widgetOf(HWND hwnd) {
    return winapi::findWindow(hwnd)->client;
}

} // namespace

// An accelerator's command is sent to the window the keystroke was addressed
// to, with 1 in the high word of wParam; the keystroke itself is then not
// dispatched.
TEST(Messaging, AcceleratorIsTranslatedForTheAddressedWindowOnly) {
    Recording seq;
    HWND main = seq.window();
    HWND child = seq.window(main);
    seq.ignore({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR});
    HACCEL accel = LoadAcceleratorsW(winapi::mainInstance(), MAKEINTRESOURCEW(IDR_ACCEL));
    ASSERT_NE(accel, nullptr);
    auto press = [&](HWND to, int key, Qt::KeyboardModifiers mods) {
        seq.clear();
        sendKey(widgetOf(to), key, mods);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAcceleratorW(msg.hwnd, accel, &msg)) seq.dispatch(msg);
    };
    press(main, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(
        seq.matches({{WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(IDM_ABOUT, 1), 0, main}}));
    // The command goes to the child, which ignores it; the main window gets none.
    press(child, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(
        seq.matches({{WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(IDM_EXIT, 1), 0, child}}));
    press(main, Qt::Key_A, Qt::NoModifier); // no Ctrl: no command
    EXPECT_TRUE(seq.matches({}));
    DestroyWindow(main);
}
