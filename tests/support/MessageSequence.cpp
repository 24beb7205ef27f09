/*
 * Records every message that reaches windows of one registered class into the current
 * MessageSequence, then checks that recording against expectations. The shared window procedure
 * finds the recorder through a global pointer set by the newest constructor. It records the
 * message, then lets an optional handler answer before falling back to DefWindowProcW. A message
 * counts as posted if it equals the thread-local MSG that pump() or dispatch() is dispatching at
 * that moment. One mutex guards the recording, the ignored set and the handler.
 */
#include "MessageSequence.h"

#include "core/MessageQueue.h"
#include "res/Resources.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

namespace {

// The recorder the procedure writes to. It is null when none is current.
std::atomic<MessageSequence*> g_current{nullptr};
// The message the calling thread's pump is dispatching: the procedure that
// gets it with these very values got it posted.
thread_local const MSG* t_dispatching = nullptr;

constexpr const char16_t* kClassName = u"MessageSequenceWindow";

std::string nameOf(UINT message) {
    static const std::pair<UINT, const char*> kNames[] = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_CHAR, "WM_CHAR"},
    };
    for (const auto& [id, name] : kNames)
        if (id == message) return name;
    char buf[32];
    // Unnamed messages print as WM_USER+n from WM_USER upward; for example, WM_USER + 3 prints as
    // WM_USER+3. Lower values print in hex.
    if (message >= WM_USER)
        std::snprintf(buf, sizeof buf, "WM_USER+%u", message - WM_USER);
    else
        std::snprintf(buf, sizeof buf, "0x%04X", message);
    return buf;
}

// Shows only the fields the flags make count, so a failure shows what was actually compared.
std::string describe(const ExpectedMessage& e) {
    std::ostringstream os;
    os << "{" << nameOf(e.message);
    if (e.flags & sent) os << ", sent";
    if (e.flags & posted) os << ", posted";
    os << std::hex;
    if (e.flags & wparam) os << ", wParam 0x" << e.wParam;
    if (e.flags & lparam) os << ", lParam 0x" << e.lParam;
    if (e.hwnd) os << ", to " << static_cast<const void*>(e.hwnd);
    if (e.flags & optional) os << ", optional";
    return os.str() + "}";
}

std::string describe(const RecordedMessage& r) {
    std::ostringstream os;
    os << "{" << nameOf(r.message) << (r.posted ? ", posted" : ", sent") << std::hex
       << ", wParam 0x" << r.wParam << ", lParam 0x" << r.lParam << ", to "
       << static_cast<const void*>(r.hwnd) << "}";
    return os.str();
}

// A missing flag leaves that part uncompared. With neither sent nor posted, either kind fits, and
// a null hwnd fits any window.
bool fits(const ExpectedMessage& e, const RecordedMessage& r) {
    if (e.message != r.message) return false;
    if ((e.flags & sent) && r.posted) return false;
    if ((e.flags & posted) && !r.posted) return false;
    if ((e.flags & wparam) && e.wParam != r.wParam) return false;
    if ((e.flags & lparam) && e.lParam != r.lParam) return false;
    return !e.hwnd || e.hwnd == r.hwnd;
}

testing::AssertionResult mismatch(const std::vector<ExpectedMessage>& expected,
                                  const std::vector<RecordedMessage>& recorded, size_t e,
                                  size_t r) {
    std::ostringstream os;
    // Both lists are printed in full, with '>' marking where matching stopped. An index equal to a
    // list's size marks nothing in that list.
    os << "the sequences differ at expected #" << e << ", recorded #" << r << "\n  expected:";
    for (size_t i = 0; i < expected.size(); ++i)
        os << "\n    " << (i == e ? "> " : "  ") << describe(expected[i]);
    os << "\n  recorded:";
    for (size_t i = 0; i < recorded.size(); ++i)
        os << "\n    " << (i == r ? "> " : "  ") << describe(recorded[i]);
    return testing::AssertionFailure() << os.str();
}

} // namespace

// Painting starts out ignored. ignore() only adds to this set and never removes from it.
MessageSequence::MessageSequence() : ignored_{WM_PAINT, WM_ERASEBKGND} {
    // The class is registered once per process. Later recorders reuse it, because the procedure
    // looks up whichever recorder is current.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &MessageSequence::proc;
        wc.hInstance = winapi::mainInstance();
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
        registered = true;
    }
    // The newest recorder takes over, even while an older one is still alive.
    g_current = this;
}

MessageSequence::~MessageSequence() {
    MessageSequence* self = this;
    // The global is cleared only if it still points here, so destroying an older recorder does not
    // cut off a newer one.
    g_current.compare_exchange_strong(self, nullptr);
}

HWND MessageSequence::createWindow(DWORD style, HWND parent, int id, int width, int height) {
    return CreateWindowExW(0, kClassName, u"", style, 10, 10, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           winapi::mainInstance(), nullptr);
}

HWND MessageSequence::createChild(LPCWSTR cls, HWND parent, int id, DWORD style, int y,
                                  int height) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y, 120,
                           height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           nullptr, nullptr);
}

void MessageSequence::ignore(std::initializer_list<UINT> messages) {
    std::lock_guard<std::mutex> lock(mutex_);
    ignored_.insert(messages.begin(), messages.end());
}

void MessageSequence::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

LRESULT MessageSequence::dispatch(const MSG& msg) {
    // The marker is saved and restored, so a loop run inside a procedure marks its own messages
    // and then hands back the outer one.
    const MSG* outer = t_dispatching;
    t_dispatching = &msg;
    TranslateMessage(&msg);
    LRESULT result = DispatchMessageW(&msg);
    t_dispatching = outer;
    return result;
}

// Qt's queued work may post more messages: the queue is looked at until it
// has stayed empty for a few looks.
void MessageSequence::pump() {
    // idle counts empty looks in a row. Any message resets it to 0, so pumping ends only after
    // three consecutive empty looks.
    for (int idle = 0; idle < 3;) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ++idle;
            continue;
        }
        idle = 0;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

std::vector<RecordedMessage> MessageSequence::recorded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so the caller reads a stable list while procedures keep
    // recording.
    return recorded_;
}

void MessageSequence::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    recorded_.clear();
}

testing::AssertionResult
MessageSequence::matches(const std::vector<ExpectedMessage>& expected) const {
    const std::vector<RecordedMessage> got = recorded();
    // The walk is greedy. For example, expected {A, optional B, C} against recorded {A, C}: A fits
    // A, B does not fit C and is skipped, then C fits C. A skipped optional is never tried again.
    size_t e = 0, r = 0;
    while (e < expected.size() && r < got.size()) {
        if (fits(expected[e], got[r])) {
            ++e, ++r;
        } else if (expected[e].flags & optional) {
            ++e;
        } else {
            return mismatch(expected, got, e, r);
        }
    }
    // Optional expectations left over after the recording ends are dropped. Any other leftover, on
    // either side, is a mismatch.
    while (e < expected.size() && (expected[e].flags & optional))
        ++e;
    if (e < expected.size() || r < got.size()) return mismatch(expected, got, e, r);
    return testing::AssertionSuccess();
}

void MessageSequence::record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted: the message this thread's pump is dispatching, seen once (a
    // procedure that sends itself the same message gets that one sent).
    const MSG* d = t_dispatching;
    // A message counts as posted only if all four values equal the one being dispatched. Clearing
    // the marker makes a second identical message during the same dispatch count as sent.
    const bool isPosted =
        d && d->hwnd == hwnd && d->message == message && d->wParam == wParam && d->lParam == lParam;
    if (isPosted) t_dispatching = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // The posted marker is consumed before this check, even when the message itself is ignored.
    if (ignored_.count(message)) return;
    recorded_.push_back({hwnd, message, isPosted, wParam, lParam});
}

LRESULT CALLBACK MessageSequence::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageSequence* self = g_current;
    // With no current recorder, the window acts as a plain DefWindowProcW window.
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    self->record(hwnd, message, wParam, lParam);
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // The handler is copied under the lock and called outside it, so a handler that re-enters
        // this procedure does not block on mutex_.
        handler = self->handler_;
    }
    if (handler)
        if (std::optional<LRESULT> result = handler(hwnd, message, wParam, lParam)) return *result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool waitUntil(const std::function<bool()>& ready, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        // Yields without pumping, so queued messages stay queued. ready() is always tried at least
        // once before the deadline is checked.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

bool waitForSentMessages(size_t n, int ms) {
    // Succeeds once at least n are waiting, not exactly n.
    return waitUntil([n] { return winapi::sentMessagesWaiting() >= n; }, ms);
}

bool waitForQueued(HWND hwnd, UINT min, UINT max, int ms) {
    return waitUntil(
        [=] {
            MSG msg;
            // PM_NOREMOVE leaves a matching message in the queue for the test to dispatch later.
            return PeekMessageW(&msg, hwnd, min, max, PM_NOREMOVE) != FALSE;
        },
        ms);
}

} // namespace testsupport
