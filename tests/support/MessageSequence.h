// Message-sequence tests: windows whose procedure records every message it
// gets, and expectations written as data ({message, flags, wParam, lParam})
// compared with the recording in order.
//
//   MessageSequence seq;
//   HWND parent = seq.createWindow(WS_OVERLAPPED | WS_VISIBLE);
//   ... act ...
//   seq.pump();
//   EXPECT_TRUE(seq.matches({{WM_COMMAND, sent | wparam | lparam,
//                             MAKEWPARAM(7, BN_CLICKED), lp(button)}}));
//
// One sequence records at a time (the recording windows' procedure writes to
// the current one). Posted messages are told from sent ones by the loop that
// dispatches them: pump() and dispatch() mark the message they dispatch.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

// How an expected message is compared; combine with |.
enum MessageFlag : unsigned {
    sent = 0x01,     // reached the procedure by a send (or a call from the system)
    posted = 0x02,   // taken from the queue and dispatched
    wparam = 0x04,   // wParam must be the one given
    lparam = 0x08,   // lParam must be the one given
    optional = 0x10, // may be missing from the recording
};

struct ExpectedMessage {
    UINT message;
    unsigned flags = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND hwnd = nullptr; // when set, the window it must reach
};

struct RecordedMessage {
    HWND hwnd;
    UINT message;
    bool posted;
    WPARAM wParam;
    LPARAM lParam;
};

class MessageSequence {
  public:
    // What a recording window's procedure returns for a message; nothing:
    // DefWindowProcW's answer.
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    // Becomes the current recording; painting is not recorded.
    MessageSequence();
    ~MessageSequence();
    MessageSequence(const MessageSequence&) = delete;
    MessageSequence& operator=(const MessageSequence&) = delete;

    // A window whose procedure records (top-level, or a child with `id`).
    HWND createWindow(DWORD style, HWND parent = nullptr, int id = 0, int width = 300,
                      int height = 200);
    // A control of class `cls` (BUTTON, COMBOBOX, ...) inside `parent`.
    static HWND createChild(LPCWSTR cls, HWND parent, int id, DWORD style, int y = 10,
                            int height = 24);

    // Messages that are not recorded (besides painting).
    void ignore(std::initializer_list<UINT> messages);
    void setHandler(Handler handler);

    // Dispatches one message, marking it as posted for the recording.
    LRESULT dispatch(const MSG& msg);
    // Dispatches queued messages until the queue stays empty.
    void pump();

    std::vector<RecordedMessage> recorded() const;
    void clear();

    // The recording against `expected`, in order: each recorded message must
    // be the next expected one, or follow optional ones that are skipped.
    testing::AssertionResult matches(const std::vector<ExpectedMessage>& expected) const;

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    mutable std::mutex mutex_;
    std::vector<RecordedMessage> recorded_;
    std::set<UINT> ignored_;
    Handler handler_;
};

// A handle as an lParam (WM_COMMAND from a control carries the control's).
inline LPARAM lp(HWND hwnd) {
    return reinterpret_cast<LPARAM>(hwnd);
}

// Waits, without handling any message, until `ready` holds (another thread
// has changed the state of a queue); false after `ms`.
bool waitUntil(const std::function<bool()>& ready, int ms = 5000);

// Waits until `n` messages sent from other threads wait in this thread's
// queue, not yet handled.
bool waitForSentMessages(size_t n = 1, int ms = 5000);

// Waits until a message in [min, max] for `hwnd` is in this thread's queue
// (a look at the queue, as PeekMessageW with PM_NOREMOVE, which also handles
// messages sent from other threads).
bool waitForQueued(HWND hwnd, UINT min, UINT max, int ms = 5000);

} // namespace testsupport
