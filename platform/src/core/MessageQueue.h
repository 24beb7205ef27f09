// Per-thread message queues: posted messages, sent messages from other
// threads, timers and the quit flag.
//
// Threads: PostMessageW and SendMessageW may be called from any thread (a
// reader thread hands over lines with them); they look up the window's owner
// under the window table's lock, so the window may be destroyed on its own
// thread meanwhile (a send then answers 0, a post fails or is dropped).
// Everything else here works on the calling thread's own queue: retrieval,
// dispatch, timers, PostQuitMessage and processSentMessages. A thread's queue
// is removed when the thread ends; sends still waiting in it are answered 0.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace winapi {

// Makes the calling thread's queue if it has none yet: a thread that creates
// a window has one from then on, so other threads can send and post to it.
void ensureThreadQueue();

// Handles every message sent to this thread's windows from other threads.
// Runs whenever the thread retrieves messages (GetMessageW, PeekMessageW,
// modal loops) and from Qt's event loop, so nested Qt loops serve them too.
void processSentMessages();

// Completes every pending send addressed to `hwnd` with result 0 and drops
// its posted messages and timers. Called once the window is out of the
// window table, so that nothing more can be queued for it.
void forgetWindowMessages(HWND hwnd);

// Retrieves the next message for the current thread, waiting in Qt's event
// loop when `wait` is set. Returns false when there is none (no wait).
bool nextMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait);

// How many threads have a queue now (for tests: threads that ended have none).
size_t messageQueueCount();

// How many messages sent from other threads wait in the calling thread's
// queue (for tests that synchronise with a sender through the queue).
size_t sentMessagesWaiting();

// Posts an input message (already converted from a Qt event) to the UI queue.
void postInput(const MSG& msg);

} // namespace winapi
