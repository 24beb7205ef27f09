// Message queues as Windows runs them: a message sent to a window of the
// same thread calls its procedure directly; one sent from another thread is
// queued, wakes the owner and blocks the sender until the owner, retrieving
// messages, has handled it. Sent messages go before posted ones; WM_TIMER is
// produced only when nothing else is waiting. The UI thread waits inside Qt's
// event loop, and every Qt loop (including nested ones such as a file dialog)
// serves the sent messages.
//
// A stream of sends from one thread (the reader handing over each received
// line and waiting for it to be handled) would otherwise cost two sleeping
// thread switches and one pass of Qt's event loop per message. When sends
// follow each other closely, the owner, having replied, watches its queue for
// a short moment before going back to Qt, and a sender whose target is
// watching watches for its reply instead of sleeping; each message is still
// handled on its own, in order, while its sender waits. The owner returns to
// Qt at least every few milliseconds so paints, input and timers go on.
//
// The wake-ups cost one system call each and take no lock the woken thread
// then waits for: the UI thread is woken through one eventfd its Qt loop
// watches (written once until it is read, however many messages are queued
// meanwhile), and a sender waits for its reply on a futex word of its queue,
// set and woken after the reply is in place.
#include "core/MessageQueue.h"

#include "core/HostWidget.h"
#include "core/Input.h"
#include "core/Window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <climits>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace winapi {

namespace {

using Clock = std::chrono::steady_clock;

struct ThreadQueue;

struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    std::atomic<bool> done{false}; // set after result
    // Shared, so that the reply's wake-up, made after the lock is released,
    // never reaches a queue whose thread has seen the reply and ended.
    std::shared_ptr<ThreadQueue> sender;
    Clock::time_point queuedAt;
};

// How long an owner watches for the next send after a reply, and a sender
// for its reply; and how long an owner may keep serving before Qt runs.
constexpr auto kWatchNextSend = std::chrono::microseconds(200);
constexpr auto kWatchReply = std::chrono::microseconds(500);
constexpr auto kServeSlice = std::chrono::milliseconds(8);
constexpr int kStreamAfter = 4; // close sends in a row before the owner watches

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<SentMessage*> sent;
    std::deque<MSG> posted;
    std::vector<Timer> timers; // touched by the owner thread only
    bool quit = false;
    int quitCode = 0;
    bool closed = false; // its thread has ended: nothing more is queued (lock)
    bool qt = false;     // the thread runs Qt's event loop
    int handlingSent = 0;
    std::atomic<size_t> sentWaiting{0}; // sent.size(), for watching without the lock
    bool watching = false; // the owner will look at `sent` again before it sleeps (lock)
    // Threads running Qt's loop: an eventfd the loop watches. Another thread
    // writes it when it queues a message; the loop's notifier reads it and
    // serves every sent message. wakePosted: written and not yet read.
    int wakeFd = -1;
    QPointer<QSocketNotifier> wakeNotifier;
    std::atomic<bool> wakePosted{false};
    // A sender waiting for its reply sleeps on this word (a futex) until a
    // reply or a message sent to it changes it; `sleepers` lets the waker
    // skip the system call when nobody sleeps.
    std::atomic<uint32_t> signal{0};
    std::atomic<int> sleepers{0};
    // Owner only: when the last reply went out, and how many sends in a row
    // have come within the watching time after a reply. Watching pays only
    // in a steady stream (a replay); a live receiver's lines come one or two
    // at a time and a watch after them would mostly spin in vain.
    Clock::time_point lastReply{};
    int closeSends = 0;
};

// Every thread's queue, by thread. A thread's entry is made when it first
// uses its queue (creating a window makes it) and removed when the thread
// ends, so threads that come and go (a reader per opened link) leave nothing.
// The table is never destroyed: a detached thread may end after the
// process's static objects are gone.
struct QueueTable {
    std::mutex mutex;
    std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
};
QueueTable& queueTable() {
    static QueueTable* table = new QueueTable;
    return *table;
}

void completeSend(SentMessage* sm, LRESULT result);
void watchWakeFd(ThreadQueue& q);

// Set when the calling thread's queue has gone with its thread-local objects;
// plain data, so it can still be read by whatever runs after them.
thread_local bool t_queueGone = false;

// Owns the calling thread's queue: made on first use, and on thread exit taken
// out of the table, with any sends still waiting in it answered 0 (no one is
// left to handle them).
class QueueHolder {
  public:
    QueueHolder() {
        auto q = std::make_shared<ThreadQueue>();
        QCoreApplication* app = QCoreApplication::instance();
        q->qt = app && app->thread() == QThread::currentThread();
        if (q->qt) watchWakeFd(*q);
        QueueTable& table = queueTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        table.queues[std::this_thread::get_id()] = q;
        queue_ = std::move(q);
    }
    ~QueueHolder() {
        t_queueGone = true;
        {
            QueueTable& table = queueTable();
            std::lock_guard<std::mutex> lock(table.mutex);
            table.queues.erase(std::this_thread::get_id());
        }
        std::deque<SentMessage*> orphans;
        {
            std::lock_guard<std::mutex> lock(queue_->mutex);
            queue_->closed = true;
            orphans.swap(queue_->sent);
            queue_->sentWaiting.store(0, std::memory_order_release);
        }
        for (SentMessage* sm : orphans)
            completeSend(sm, 0);
        // The notifier goes with the application it belongs to; while it is
        // there (a process ending without deleting it) the descriptor stays.
        if (queue_->wakeFd >= 0 && !queue_->wakeNotifier) close(queue_->wakeFd);
    }
    const std::shared_ptr<ThreadQueue>& queue() { return queue_; }

  private:
    std::shared_ptr<ThreadQueue> queue_;
};

// The queue for calls made after the thread's own has gone (destructors that
// run at the very end of the thread or the process): closed, so nothing is
// queued to it from other threads.
const std::shared_ptr<ThreadQueue>& lateQueue() {
    static auto* late = [] {
        auto* q = new std::shared_ptr<ThreadQueue>(std::make_shared<ThreadQueue>());
        (*q)->closed = true;
        return q;
    }();
    return *late;
}

const std::shared_ptr<ThreadQueue>& currentQueueShared() {
    if (t_queueGone) return lateQueue();
    thread_local QueueHolder holder;
    return holder.queue();
}

ThreadQueue& currentQueue() {
    return *currentQueueShared();
}

// The queue of another thread, or null when that thread never had one or
// has ended. Shared, so it outlives its thread for as long as it is used.
std::shared_ptr<ThreadQueue> queueOf(std::thread::id id) {
    QueueTable& table = queueTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.queues.find(id);
    return it == table.queues.end() ? nullptr : it->second;
}

// Wakes a sender of `q` waiting for its reply (signalSender), and the wait
// itself (waitForSignal: returns when the signal is no longer `seen`).
void signalSender(ThreadQueue& q) {
    q.signal.fetch_add(1, std::memory_order_seq_cst);
    if (q.sleepers.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&q.signal), FUTEX_WAKE_PRIVATE, INT_MAX,
                nullptr, nullptr, 0);
}

void waitForSignal(ThreadQueue& q, uint32_t seen) {
    q.sleepers.fetch_add(1, std::memory_order_seq_cst);
    // The kernel sleeps only while the word still holds `seen`.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&q.signal), FUTEX_WAIT_PRIVATE, seen, nullptr,
            nullptr, 0);
    q.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

// Hands a sender its result and wakes it: no lock is taken, so the sender
// never wakes into a held mutex. `sm` lives on the sender's stack and may be
// gone as soon as `done` is set; the sender's queue is held here until the
// wake-up is made, even if the sender's thread ends at once.
void completeSend(SentMessage* sm, LRESULT result) {
    std::shared_ptr<ThreadQueue> sender = sm->sender;
    sm->result = result;
    sm->done.store(true, std::memory_order_release);
    signalSender(*sender);
}

void serveSentFromQt();

// Wakes the owner of `q` wherever it waits: its condition variable, or Qt's
// event loop through the eventfd that loop watches (from any nested loop
// too; one write not yet read serves every message queued before it is).
void wake(ThreadQueue& q) {
    q.cv.notify_all();
    signalSender(q); // a thread waiting for a reply serves what is sent to it
    if (q.wakeFd < 0 || q.wakePosted.exchange(true)) return;
    const uint64_t one = 1;
    (void)!::write(q.wakeFd, &one, sizeof one);
}

// Spins until `ready` holds or `limit` has passed, yielding now and then so
// that on a busy machine the thread being waited for gets to run.
template <typename Ready> bool watchFor(Ready ready, Clock::duration limit) {
    const auto until = Clock::now() + limit;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        if ((i & 63) == 0) {
            if (Clock::now() >= until) return false;
            std::this_thread::yield();
        } else {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }
}

bool matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter && m.hwnd != filter) {
        // A window filter takes the window's children too.
        Window* w = findWindow(m.hwnd);
        bool child = false;
        while (w && !w->isTopLevel()) {
            if (w->parent == filter) {
                child = true;
                break;
            }
            w = findWindow(w->parent);
        }
        if (!child) return false;
    }
    if (min == 0 && max == 0) return true;
    return m.message >= min && m.message <= max;
}

LRESULT callProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = findWindow(hwnd);
    if (!w || !w->proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->proc(hwnd, message, wParam, lParam);
}

// The thread that owns `hwnd`, read under the window table's lock: the
// window may be destroyed on its own thread at any moment after.
bool ownerOf(HWND hwnd, std::thread::id* id) {
    return windowThread(hwnd, id);
}

} // namespace

namespace {

// Serves the sent messages waiting for this thread. With `watch`, after a
// reply it keeps watching for the next send while sends have been following
// replies closely, for at most one serving slice.
void serveSent(bool watch) {
    ThreadQueue& q = currentQueue();
    const auto sliceEnd = Clock::now() + kServeSlice;
    while (true) {
        SentMessage* sm = nullptr;
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            if (q.sent.empty() && watch && q.closeSends >= kStreamAfter &&
                Clock::now() < sliceEnd) {
                q.watching = true;
                lock.unlock();
                bool seen =
                    watchFor([&] { return q.sentWaiting.load(std::memory_order_acquire) > 0; },
                             kWatchNextSend);
                lock.lock();
                q.watching = false;
                if (!seen && q.sent.empty()) q.closeSends = 0;
            }
            if (q.sent.empty()) return;
            sm = q.sent.front();
            q.sent.pop_front();
            q.sentWaiting.store(q.sent.size(), std::memory_order_release);
        }
        bool close =
            q.lastReply != Clock::time_point{} && sm->queuedAt - q.lastReply < kWatchNextSend;
        q.closeSends = close ? q.closeSends + 1 : 0;
        ++q.handlingSent;
        LRESULT result = callProc(sm->hwnd, sm->message, sm->wParam, sm->lParam);
        --q.handlingSent;
        completeSend(sm, result);
        q.lastReply = Clock::now();
    }
}

// Runs from Qt's event loop when the wake-up descriptor is readable: reads
// it first (a nested loop run by a handler must not find it readable still).
void serveSentFromQt() {
    ThreadQueue& q = currentQueue();
    uint64_t count = 0;
    (void)!::read(q.wakeFd, &count, sizeof count);
    q.wakePosted.store(false);
    serveSent(true);
    HostWidget::paintDueFrames();
}

void watchWakeFd(ThreadQueue& q) {
    q.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (q.wakeFd < 0) return;
    auto* notifier =
        new QSocketNotifier(q.wakeFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { serveSentFromQt(); });
    q.wakeNotifier = notifier;
}

} // namespace

void ensureThreadQueue() {
    currentQueue();
}

void processSentMessages() {
    serveSent(false);
}

void forgetWindowMessages(HWND hwnd) {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        QueueTable& table = queueTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        for (auto& [id, q] : table.queues)
            queues.push_back(q);
    }
    for (auto& q : queues) {
        std::vector<SentMessage*> orphans;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            auto& s = q->sent;
            for (auto it = s.begin(); it != s.end();) {
                if ((*it)->hwnd == hwnd) {
                    orphans.push_back(*it);
                    it = s.erase(it);
                    q->sentWaiting.store(s.size(), std::memory_order_release);
                } else {
                    ++it;
                }
            }
            auto& p = q->posted;
            p.erase(
                std::remove_if(p.begin(), p.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                p.end());
        }
        for (SentMessage* sm : orphans)
            completeSend(sm, 0);
    }
    ThreadQueue& own = currentQueue();
    auto& t = own.timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }),
            t.end());
}

bool nextMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait) {
    ThreadQueue& q = currentQueue();
    bool pumped = false;
    while (true) {
        processSentMessages();
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            auto it = std::find_if(q.posted.begin(), q.posted.end(),
                                   [&](const MSG& m) { return matches(m, filter, min, max); });
            if (it != q.posted.end()) {
                *msg = *it;
                if (remove) q.posted.erase(it);
                lock.unlock();
                noteRetrieved(*msg);
                return true;
            }
            if (q.quit && (min == 0 && max == 0)) {
                *msg = MSG{};
                msg->message = WM_QUIT;
                msg->wParam = static_cast<WPARAM>(q.quitCode);
                if (remove) q.quit = false;
                return true;
            }
        }
        // Timers, only when nothing else waits.
        auto now = Clock::now();
        Clock::time_point nextDue = Clock::time_point::max();
        for (Timer& t : q.timers) {
            if (filter && t.hwnd != filter) continue;
            if (t.due <= now && (min == 0 || (WM_TIMER >= min && WM_TIMER <= max))) {
                *msg = MSG{};
                msg->hwnd = t.hwnd;
                msg->message = WM_TIMER;
                msg->wParam = t.id;
                msg->lParam = reinterpret_cast<LPARAM>(t.proc);
                msg->time = static_cast<DWORD>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                        .count());
                if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
                return true;
            }
            nextDue = std::min(nextDue, t.due);
        }
        if (!wait) {
            if (pumped || !q.qt) return false;
            // Let Qt deliver pending input and paints once, then look again.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pumped = true;
            continue;
        }
        if (q.qt) {
            static QTimer* waker = nullptr;
            if (nextDue != Clock::time_point::max()) {
                if (!waker) {
                    waker = new QTimer(QCoreApplication::instance());
                    waker->setSingleShot(true);
                    QObject::connect(waker, &QTimer::timeout, [] {});
                }
                auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(nextDue - now).count();
                waker->start(static_cast<int>(std::max<long long>(ms, 0) + 1));
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            std::unique_lock<std::mutex> lock(q.mutex);
            auto ready = [&] { return !q.sent.empty() || !q.posted.empty() || q.quit; };
            if (nextDue == Clock::time_point::max())
                q.cv.wait(lock, ready);
            else
                q.cv.wait_until(lock, nextDue, ready);
        }
    }
}

size_t messageQueueCount() {
    QueueTable& table = queueTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.queues.size();
}

size_t sentMessagesWaiting() {
    return currentQueue().sentWaiting.load(std::memory_order_acquire);
}

void postInput(const MSG& msg) {
    ThreadQueue& q = currentQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.push_back(msg);
}

} // namespace winapi

using namespace winapi;

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max) {
    if (!msg) return -1;
    nextMessage(msg, hwnd, min, max, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT removeFlags) {
    if (!msg) return FALSE;
    return nextMessage(msg, hwnd, min, max, (removeFlags & PM_REMOVE) != 0, false);
}

namespace {

// Whether a message for `hwnd` may go into `q` (its lock held): the thread
// has not ended and the window is still in the table. A window is taken out
// of the table before its messages are dropped from the queues (under each
// queue's lock), so none queued after this check can outlive the window.
bool mayQueueFor(const ThreadQueue& q, HWND hwnd) {
    std::thread::id owner;
    return !q.closed && (!hwnd || windowThread(hwnd, &owner));
}

} // namespace

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::thread::id owner = std::this_thread::get_id();
    if (hwnd && !ownerOf(hwnd, &owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool own = owner == std::this_thread::get_id();
    std::shared_ptr<ThreadQueue> other = own ? nullptr : queueOf(owner);
    if (!own && !other) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE); // its thread has ended
        return FALSE;
    }
    ThreadQueue& q = own ? currentQueue() : *other;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!mayQueueFor(q, hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q.posted.push_back(m);
    }
    if (!own) wake(q);
    return TRUE;
}

namespace {

// A thread other than the UI thread that sends across threads (a reader
// handing over each received line and waiting for it to be handled) runs as
// a batch thread from its first send: woken by the reply, it then waits for
// the replying thread, which goes back to its loop and sleeps a moment
// later, instead of preempting it. Preempted, that thread would pay two more
// switches for nearly every message. The share of the processor each thread
// gets is unchanged; only this wake-up preemption goes. Once per thread.
void yieldOnReply() {
    thread_local bool settled = false;
    if (settled) return;
    settled = true;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return;
    const sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
}

// Queues `sm` for the thread `owner` and wakes it unless it is watching its
// queue. Returns false when that thread has ended; `watching` tells whether
// its reply is worth watching for.
bool queueSend(std::thread::id owner, SentMessage& sm, bool* watching) {
    std::shared_ptr<ThreadQueue> target = queueOf(owner);
    if (!target) return false;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (!mayQueueFor(*target, sm.hwnd)) return false;
        target->sent.push_back(&sm);
        target->sentWaiting.store(target->sent.size(), std::memory_order_release);
        *watching = target->watching;
    }
    // A watching owner looks at its queue again before it sleeps: no wake.
    if (!*watching) wake(*target);
    return true;
}

} // namespace

LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::thread::id owner;
    if (!ownerOf(hwnd, &owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (owner == std::this_thread::get_id()) return callProc(hwnd, message, wParam, lParam);

    yieldOnReply();
    const std::shared_ptr<ThreadQueue>& selfShared = currentQueueShared();
    ThreadQueue& self = *selfShared;
    SentMessage sm{hwnd, message, wParam, lParam, 0, false, selfShared, Clock::now()};
    bool targetWatching = false;
    if (!queueSend(owner, sm, &targetWatching)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE); // its thread has ended
        return 0;
    }
    // A watching owner's reply usually comes within microseconds: watch for it.
    if (targetWatching)
        watchFor([&] { return sm.done.load(std::memory_order_acquire); }, kWatchReply);
    // Wait for the reply; meanwhile serve messages sent to this thread.
    while (true) {
        const uint32_t seen = self.signal.load(std::memory_order_seq_cst);
        if (sm.done.load(std::memory_order_acquire)) return sm.result;
        if (self.sentWaiting.load(std::memory_order_acquire) > 0) {
            processSentMessages();
            continue;
        }
        waitForSignal(self, seen);
    }
}

BOOL WINAPI InSendMessage(void) {
    return currentQueue().handlingSent > 0;
}

void WINAPI PostQuitMessage(int code) {
    ThreadQueue& q = currentQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.quit = true;
    q.quitCode = code;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    DispatchScope scope(*msg);
    return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd) {
        std::thread::id owner;
        if (!ownerOf(hwnd, &owner) || owner != std::this_thread::get_id()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    elapse = std::clamp<UINT>(elapse, 10u, 0x7FFFFFFFu);
    ThreadQueue& q = currentQueue();
    auto due = Clock::now() + std::chrono::milliseconds(elapse);
    for (Timer& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            return hwnd ? 1 : id;
        }
    }
    if (!hwnd) {
        static UINT_PTR nextId = 0x7F00;
        id = nextId++;
    }
    q.timers.push_back(Timer{hwnd, id, elapse, proc, due});
    return hwnd ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue& q = currentQueue();
    auto& t = q.timers;
    auto it = std::find_if(t.begin(), t.end(),
                           [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.end()) {
        SetLastError(ERROR_INVALID_TIMER_HANDLE);
        return FALSE;
    }
    t.erase(it);
    // A WM_TIMER already queued is not separate here: timers are produced on
    // retrieval, so none arrives after KillTimer.
    return TRUE;
}
