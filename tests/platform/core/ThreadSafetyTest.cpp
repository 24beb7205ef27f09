// Messages from other threads while a window is destroyed on its own thread,
// and the queues of threads that end. Threads are synchronised through the
// queue's state (a send waiting in it), never through sleeps; run under
// ThreadSanitizer these tests also show that no thread reads a window that
// its owner frees.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/MessageQueue.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

constexpr UINT kAsk = WM_USER + 1;  // answered 1 while the window lives
constexpr UINT kNote = WM_USER + 2; // posted, answered by nobody

std::atomic<int> g_answered{0};

LRESULT CALLBACK AnsweringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAsk) {
        ++g_answered;
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND makeAnsweringWindow() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = AnsweringProc;
        wc.lpszClassName = u"AnsweringWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, u"AnsweringWindow", u"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
}

// What a thread saw when its window went away: the last result and error.
struct Outcome {
    LRESULT lastResult = -1;
    DWORD lastError = 0;
    LRESULT sendAfter = -1;
    DWORD sendAfterError = 0;
    BOOL postAfter = TRUE;
};

// Sends until a send answers 0 (the window went away while it waited, or
// before), then tries once more of each kind.
void sendUntilGone(HWND hwnd, Outcome* out) {
    LRESULT r;
    while ((r = SendMessageW(hwnd, kAsk, 0, 0)) == 1) {
    }
    out->lastResult = r;
    out->sendAfter = SendMessageW(hwnd, kAsk, 0, 0);
    out->sendAfterError = GetLastError();
    out->postAfter = PostMessageW(hwnd, kNote, 0, 0);
}

// Posts until a post fails, sending now and then so it does not run far
// ahead of the owner.
void postUntilGone(HWND hwnd, Outcome* out) {
    for (unsigned i = 1;; ++i) {
        if (!PostMessageW(hwnd, kNote, 0, 0)) break;
        if (i % 16 == 0) SendMessageW(hwnd, kAsk, 0, 0);
    }
    out->lastError = GetLastError();
}

// Dispatches the posted messages, at most `limit` of them: a thread that
// keeps posting could otherwise refill the queue as fast as it is emptied.
void drainPosted(int limit = INT_MAX) {
    MSG msg;
    for (int i = 0; i < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
}

} // namespace

// Two threads send and post to a window while its owner serves them and then
// destroys it with a send still waiting: the waiting send answers 0, and every
// later send and post fails with ERROR_INVALID_WINDOW_HANDLE. Repeated, so
// the destruction meets the other threads at many points.
TEST(ThreadSafety, SendsAndPostsFromOtherThreadsWhileTheWindowIsDestroyed) {
    for (int round = 0; round < 20; ++round) {
        HWND hwnd = makeAnsweringWindow();
        ASSERT_NE(hwnd, nullptr);
        g_answered = 0;
        Outcome sent, posted;
        std::thread sender(sendUntilGone, hwnd, &sent);
        std::thread poster(postUntilGone, hwnd, &posted);
        // Serve a while, then stop serving until a send waits in the queue.
        while (g_answered < 50) {
            winapi::processSentMessages();
            drainPosted(64);
        }
        while (winapi::sentMessagesWaiting() == 0)
            std::this_thread::yield();
        ASSERT_TRUE(DestroyWindow(hwnd));
        sender.join();
        poster.join();
        drainPosted();
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(sent.lastResult, 0) << "round " << round;
        EXPECT_EQ(sent.sendAfter, 0);
        EXPECT_EQ(sent.sendAfterError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_FALSE(sent.postAfter);
        EXPECT_EQ(posted.lastError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
}

// Every thread that sends gets a queue for the replies it waits for; the
// queue goes when the thread ends, whether the threads come one after another
// or many at once.
TEST(ThreadSafety, AThreadsQueueGoesWhenTheThreadEnds) {
    HWND hwnd = makeAnsweringWindow();
    ASSERT_NE(hwnd, nullptr);
    winapi::sentMessagesWaiting(); // this thread's queue exists
    const size_t before = winapi::messageQueueCount();
    for (int batch : {1, 8}) {
        for (int round = 0; round < 25; ++round) {
            std::vector<std::thread> threads;
            std::atomic<int> done{0};
            for (int i = 0; i < batch; ++i)
                threads.emplace_back([&] {
                    if (SendMessageW(hwnd, kAsk, 0, 0) == 1) ++done;
                });
            while (done < batch) {
                winapi::processSentMessages();
                std::this_thread::yield();
            }
            for (auto& t : threads)
                t.join();
            ASSERT_EQ(winapi::messageQueueCount(), before) << batch << " at once";
        }
    }
    DestroyWindow(hwnd);
}

// A sender whose thread ends as soon as its last reply is in: the owner
// serves from Qt's loop (woken through its queue's descriptor) and, in a
// stream, watches for the next send while the sender watches for its reply
// instead of sleeping, so the sender may see its reply and end before the
// owner has finished waking it. That wake-up must not reach the ended
// thread's queue (ThreadSanitizer reports it as a use after free).
TEST(ThreadSafety, ASenderThatEndsRightAfterItsReplyIsWokenSafely) {
    HWND hwnd = makeAnsweringWindow();
    ASSERT_NE(hwnd, nullptr);
    winapi::sentMessagesWaiting(); // this thread's queue exists
    const size_t before = winapi::messageQueueCount();
    QTimer tick; // the loop looks at the flag below at least this often
    tick.start(1);
    constexpr int kThreads = 150, kSends = 8;
    g_answered = 0;
    for (int t = 0; t < kThreads; ++t) {
        std::atomic<bool> ended{false};
        std::thread sender([&] {
            for (int i = 0; i < kSends; ++i)
                SendMessageW(hwnd, kAsk, 0, 0);
            ended = true;
        });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sender.join();
    }
    EXPECT_EQ(g_answered.load(), kThreads * kSends);
    EXPECT_EQ(winapi::messageQueueCount(), before);
    DestroyWindow(hwnd);
}
