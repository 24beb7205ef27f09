// Console services for console programs: the standard handles, whether one is
// a terminal (a console, in Windows terms), and Ctrl+C handlers.
//
// As on Windows, a control handler runs on a thread of its own, never inside
// the thread that was interrupted: the signal only wakes that thread through
// a pipe. Handlers are asked from the last added to the first; when none
// returns TRUE the process ends as Ctrl+C would end it. SIGINT is CTRL_C_EVENT,
// SIGTERM and SIGHUP are CTRL_CLOSE_EVENT.
#include "kernel/ErrnoMap.h"
#include "kernel/HandleTable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

using namespace winapi::kernel;

namespace {

// A standard stream of the process; it is never closed by the layer.
class StdStream : public KernelObject {
  public:
    explicit StdStream(int fd) : fd_(fd) {}
    int fd() const { return fd_; }

    BOOL read(void* buffer, DWORD count, DWORD* done) override {
        ssize_t n;
        do
            n = ::read(fd_, buffer, count);
        while (n < 0 && errno == EINTR);
        if (done) *done = n > 0 ? static_cast<DWORD>(n) : 0;
        if (n >= 0) return TRUE;
        SetLastError(win32ErrorFromErrno(errno));
        return FALSE;
    }

    BOOL write(const void* buffer, DWORD count, DWORD* done) override {
        auto* p = static_cast<const char*>(buffer);
        DWORD written = 0;
        while (written < count) {
            ssize_t n = ::write(fd_, p + written, count - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (done) *done = written;
                SetLastError(win32ErrorFromErrno(n < 0 ? errno : ENOSPC));
                return FALSE;
            }
            written += static_cast<DWORD>(n);
        }
        if (done) *done = written;
        return TRUE;
    }

  private:
    int fd_;
};

std::mutex g_streamsMutex;
HANDLE g_streams[3] = {nullptr, nullptr, nullptr};

std::mutex g_handlersMutex;
std::vector<PHANDLER_ROUTINE> g_handlers;
bool g_ignoreCtrlC = false;
int g_wakePipe[2] = {-1, -1};

void onSignal(int signal) {
    const char event = signal == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
    const int saved = errno;
    if (::write(g_wakePipe[1], &event, 1) < 0) {
        // Nothing can be done inside a signal handler.
    }
    errno = saved;
}

// Asks the handlers about one event; without one that takes it, the
// process ends the way the event ends it.
void dispatch(DWORD event) {
    std::vector<PHANDLER_ROUTINE> handlers;
    bool ignore;
    {
        std::lock_guard<std::mutex> lock(g_handlersMutex);
        handlers = g_handlers;
        ignore = g_ignoreCtrlC;
    }
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if ((*it)(event)) return;
    if (event == CTRL_C_EVENT && ignore) return;
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void handlerThread() {
    for (;;) {
        char event = 0;
        const ssize_t n = ::read(g_wakePipe[0], &event, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        dispatch(static_cast<DWORD>(event));
    }
}

bool startHandlerThread() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (::pipe2(g_wakePipe, O_CLOEXEC) != 0) return;
        std::thread(handlerThread).detach();
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
        started = true;
    });
    return started;
}

std::shared_ptr<StdStream> streamOf(HANDLE handle) {
    return findHandleOf<StdStream>(handle);
}

} // namespace

HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
    int fd;
    switch (nStdHandle) {
    case STD_INPUT_HANDLE: fd = 0; break;
    case STD_OUTPUT_HANDLE: fd = 1; break;
    case STD_ERROR_HANDLE: fd = 2; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(g_streamsMutex);
    if (!g_streams[fd]) g_streams[fd] = addHandle(std::make_shared<StdStream>(fd));
    return g_streams[fd];
}

BOOL WINAPI GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode) {
    auto stream = streamOf(hConsoleHandle);
    if (!stream || !::isatty(stream->fd())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpMode) *lpMode = 0;
    return TRUE;
}

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
    if (!startHandlerThread()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    if (!HandlerRoutine) {
        g_ignoreCtrlC = Add != FALSE;
        return TRUE;
    }
    if (Add) {
        g_handlers.push_back(HandlerRoutine);
        return TRUE;
    }
    auto it = std::find(g_handlers.rbegin(), g_handlers.rend(), HandlerRoutine);
    if (it == g_handlers.rend()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_handlers.erase(std::next(it).base());
    return TRUE;
}
