// The whole program's path for received lines, measured in one process on
// Qt's offscreen platform: the main window with both panels is created and
// shown as the process entry does, the link is opened with OpenLink, and the
// message loop runs as the program's does (reader thread, the synchronous
// WMU_SENTENCE hand-over, intake, console, repaints).
//
//   app_bench replay FILE LINES   replays FILE (a .pgl; choose one with at
//                                 least LINES lines) through the open-file
//                                 dialog's answer hook; prints lines/s until
//                                 the reader has delivered LINES lines, and
//                                 the resident memory after 10,000 lines and
//                                 at the end. Sleep returns at once while
//                                 replaying (nothing on the replay's path
//                                 pauses; this keeps it so).
//   app_bench latency COUNT [MS]  a pseudo-terminal registered as a virtual
//                                 port plays the receiver: a line is written
//                                 on the master side every MS ms (20; above
//                                 100 each line follows a read that timed
//                                 out, as after a 1 Hz receiver's pause,
//                                 and the reader waits for it); prints the
//                                 median and 99th percentile of the time from
//                                 the write to the line being handled, and to
//                                 the line being in the console's text
//   app_bench monitor NAME SECONDS opens the virtual port NAME (a running
//                                 simulator) at 115200 baud and runs the loop
//                                 for SECONDS; prints the process's CPU time
//                                 as a share of one core and the lines handled,
//                                 and per line: system calls (all threads;
//                                 -1 where the kernel's syscall tracepoint
//                                 cannot be counted), voluntary and
//                                 involuntary context switches, and passes of
//                                 the UI thread's event loop (wake-ups from
//                                 waiting); with a last argument "signals"
//                                 the Signals window is open as well, with
//                                 "accuracy" the Accuracy window, with
//                                 "compare" the Compare window reading a
//                                 second simulator (the virtual port
//                                 "Second GNSS") on its own link beside it
//   app_bench paced FILE SECONDS  replays FILE at x1, at the log's own pace,
//                                 and runs the loop for SECONDS; prints the
//                                 CPU share as monitor does
//   app_bench startup             time from the process start to the main
//                                 window shown and painted
//   app_bench longrun A B         a long run with every window open: A
//                                 replays on the main link and B on the
//                                 Compare window's, both at Fastest, with
//                                 the Signals, Accuracy and Compare windows
//                                 open, until both have ended; prints the
//                                 resident memory at the end of A's first
//                                 day (its GGA time passing midnight) and at
//                                 the end, the time, and how long a message
//                                 posted to the main window every 100 ms
//                                 waited to be handled (the path of the
//                                 operator's input: keys, clicks, a menu)
//
// Output: one line of key=value pairs.

#include "base/AppMessages.h"
#include "app/BaseWnd.h"
#include "link/Link.h"
#include "nmea/AccuracyObserver.h"
#include "resource.h"
#include "ui/compare/CompareWnd.h"

#include "starvane/Harness.h"
#include "starvane/VirtualPorts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <malloc.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

long vmRssKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// The main window, counting the lines it has handled.
class CountingWnd : public CBaseWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT r = CBaseWnd::HandleMessage(hwnd, message, wParam, lParam);
        if (message == WMU_SENTENCE) {
            ++lines;
            if (onLine) onLine(reinterpret_cast<LPCWSTR>(wParam));
        }
        return r;
    }
    long lines = 0;
    std::function<void(LPCWSTR)> onLine;
};

bool createMain(CountingWnd& wnd) {
    if (!wnd.Create(GetModuleHandleW(nullptr), SW_SHOW)) {
        std::fputs("app_bench: cannot create the main window\n", stderr);
        return false;
    }
    return true;
}

// Runs the program's loop (GetMessageW, accelerators, dispatch) until done()
// answers true, checked after every message, or the time is up. A timer on
// the main window (an id it ignores) wakes the loop to check the time, four
// times a second: often enough for the time limits, rarely enough not to
// add to the wake-ups and system calls counted while monitoring.
void runLoop(HWND main, const std::function<bool()>& done, double maxSeconds) {
    static HACCEL accel = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCEL));
    const UINT_PTR kTick = 0xBE;
    SetTimer(main, kTick, 250, nullptr);
    auto start = Clock::now();
    MSG msg;
    while (!done() && secondsSince(start) < maxSeconds && GetMessageW(&msg, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(msg.hwnd, accel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    KillTimer(main, kTick);
}

// The first item of a port list whose text starts with `prefix` (its text
// in `text`, 256 characters), -1 when none does.
int findPortItem(HWND list, const char* prefix, WCHAR* text) {
    int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= 256) continue;
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        size_t k = 0;
        while (prefix[k] && text[k] == static_cast<WCHAR>(prefix[k]))
            ++k;
        if (!prefix[k]) return i;
    }
    std::fprintf(stderr, "app_bench: no port item starting with '%s'\n", prefix);
    return -1;
}

// Opens the port list item whose text starts with `prefix` at baud index 8.
bool openPortItem(CountingWnd& wnd, const char* prefix) {
    WCHAR text[256] = {};
    if (findPortItem(GetDlgItem(wnd.m_ControlPanel.m_hWnd, IDC_PORT), prefix, text) < 0)
        return false;
    wnd.RestartFixMeasurement();
    if (!OpenLink(MainWindowLink(wnd.m_hWnd), text, 8)) return false;
    wnd.m_ControlPanel.m_bLinkOpen = 1;
    return true;
}

int replay(const char* file, long want) {
    CountingWnd wnd;
    if (!createMain(wnd)) return 1;
    runLoop(
        wnd.m_hWnd, [] { return false; }, 0.2); // the first paint
    winapi::setFileDialogAnswer(std::string(file));
    winapi::setSleepDisabled(true); // no pause on the replay's path
    g_nReplaySpeed = SPEED_FASTEST; // as fast as the window takes the lines
    long rss10k = -1;
    wnd.onLine = [&](LPCWSTR) {
        if (wnd.lines == 10000) rss10k = vmRssKb();
        if (std::getenv("APP_BENCH_RSS_TRACE") && wnd.lines % 50000 == 0)
            std::fprintf(stderr, "lines=%ld rss_kb=%ld heap_in_use_kb=%zu\n", wnd.lines, vmRssKb(),
                         mallinfo2().uordblks / 1024);
    };
    WCHAR text[] = TEXT("Log File");
    auto start = Clock::now();
    if (!OpenLink(MainWindowLink(wnd.m_hWnd), text, 2)) {
        std::fputs("app_bench: the replay file did not open\n", stderr);
        return 1;
    }
    runLoop(
        wnd.m_hWnd, [&] { return wnd.lines >= want; }, 600);
    double seconds = secondsSince(start);
    long rssEnd = vmRssKb();
    winapi::setSleepDisabled(false);
    CloseLink();
    std::printf(
        "mode=replay lines=%ld seconds=%.3f lines_per_s=%.0f rss_10k_kb=%ld rss_end_kb=%ld\n",
        wnd.lines, seconds, wnd.lines / seconds, rss10k, rssEnd);
    DestroyWindow(wnd.m_hWnd);
    return wnd.lines >= want ? 0 : 1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// "NO=<n>,": how the numbered line n shows in the console.
std::u16string numberTag(int n) {
    std::u16string tag = u"NO=";
    for (char c : std::to_string(n))
        tag += static_cast<char16_t>(c);
    return tag + u",";
}

std::string checksummed(const std::string& body) {
    unsigned char x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

int latency(int count, int intervalMs) {
    // Our own virtual port folder, with a pseudo-terminal in it.
    char dir[] = "/tmp/app-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("XDG_RUNTIME_DIR", dir, 1);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) || unlockpt(master)) return 1;
    std::string slave = ptsname(master);
    // Registered as every program registers a port: link and lock, held
    // until the benchmark ends.
    virtualports::Registration port;
    std::string error;
    if (!port.add(virtualports::folder(), "Bench receiver", slave, &error)) return 1;

    CountingWnd wnd;
    if (!createMain(wnd)) return 1;
    runLoop(
        wnd.m_hWnd, [] { return false; }, 0.2);
    if (!openPortItem(wnd, "Bench receiver")) return 1;

    std::vector<Clock::time_point> sent(count), handled(count), shown(count);
    std::vector<char> gotHandled(count, 0), gotShown(count, 0);
    std::atomic<int> written{0};
    // A line counts as in the console once the console's text holds it
    // (looked at after each handled line: the console takes a line while it
    // is handled).
    const HWND console = wnd.m_ControlPanel.m_hConsole;
    int seenUpTo = 0;
    auto lookInConsole = [&] {
        const std::u16string recent = winapi::consoleTail(console, 400);
        if (recent.empty()) return;
        auto now = Clock::now();
        for (int i = seenUpTo; i < written.load(); ++i) {
            if (recent.find(numberTag(i)) == std::u16string::npos) {
                if (i > seenUpTo + 3) break;
                continue;
            }
            shown[i] = now;
            gotShown[i] = 1;
            seenUpTo = i + 1;
        }
    };
    // Each line carries its number.
    wnd.onLine = [&](LPCWSTR line) {
        int n = -1;
        for (LPCWSTR p = line; *p; ++p)
            if (p[0] == 'N' && p[1] == 'O' && p[2] == '=') {
                n = 0;
                for (p += 3; *p >= '0' && *p <= '9'; ++p)
                    n = n * 10 + (*p - '0');
                break;
            }
        if (n >= 0 && n < count) {
            handled[n] = Clock::now();
            gotHandled[n] = 1;
        }
        lookInConsole();
    };
    std::thread writer([&] {
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            std::string line = checksummed("GPTXT,01,01,02,NO=" + std::to_string(i) + ",BENCH");
            sent[i] = Clock::now();
            written = i + 1;
            if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        }
    });
    runLoop(
        wnd.m_hWnd,
        [&] { return written.load() >= count && wnd.lines >= count + 0 && seenUpTo >= count; },
        count * intervalMs / 1000.0 + 10);
    writer.join();
    runLoop(
        wnd.m_hWnd, [] { return false; }, 0.2);
    std::vector<double> toHandled, toShown;
    for (int i = 0; i < count; ++i) {
        if (gotHandled[i])
            toHandled.push_back(
                std::chrono::duration<double, std::milli>(handled[i] - sent[i]).count());
        if (gotShown[i])
            toShown.push_back(
                std::chrono::duration<double, std::milli>(shown[i] - sent[i]).count());
    }
    std::printf("mode=latency interval_ms=%d lines=%d handled=%zu handled_median_ms=%.3f "
                "handled_p99_ms=%.3f "
                "in_console=%zu "
                "console_median_ms=%.3f console_p99_ms=%.3f\n",
                intervalMs, count, toHandled.size(), percentile(toHandled, 0.5),
                percentile(toHandled, 0.99), toShown.size(), percentile(toShown, 0.5),
                percentile(toShown, 0.99));
    CloseLink();
    DestroyWindow(wnd.m_hWnd);
    close(master);
    port.remove();
    return 0;
}

// Counts the system calls of this process and of the threads it starts
// after the counter is opened (the kernel's raw_syscalls:sys_enter
// tracepoint, inherited by new threads). Opened at the start of main, so the
// UI thread and every thread of the program are counted.
int g_syscallCounter = -1;

void openSyscallCounter() {
    long id = -1;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        if (FILE* f = std::fopen(path, "r")) {
            if (std::fscanf(f, "%ld", &id) != 1) id = -1;
            std::fclose(f);
        }
        if (id >= 0) break;
    }
    if (id < 0) return;
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.config = static_cast<__u64>(id);
    attr.inherit = 1;
    attr.exclude_hv = 1;
    g_syscallCounter = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

long long syscallCount() {
    if (g_syscallCounter < 0) return -1;
    unsigned long long n = 0;
    if (read(g_syscallCounter, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return -1;
    return static_cast<long long>(n);
}

struct Counts {
    double cpu;
    long long syscalls;
    long voluntary, involuntary;
    long long passes;
};

Counts countsNow() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return Counts{ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
                      (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6,
                  syscallCount(), ru.ru_nvcsw, ru.ru_nivcsw, winapi::eventLoopWakeups()};
}

// Opens the Compare window and its link on the first port item whose text
// starts with `prefix`, at 115200 baud.
bool openComparePort(HWND main, const char* prefix) {
    SendMessageW(main, WM_COMMAND, IDM_COMPARE, 0);
    HWND list = GetDlgItem(g_CompareWnd.m_Panel.m_hWnd, IDC_CMP_PORT);
    WCHAR text[256] = {};
    const int i = findPortItem(list, prefix, text);
    if (i < 0) return false;
    SendMessageW(list, CB_SETCURSEL, i, 0);
    SendMessageW(GetDlgItem(g_CompareWnd.m_Panel.m_hWnd, IDC_CMP_BAUD), CB_SETCURSEL, 8, 0);
    return g_CompareWnd.ToggleLink() == 1;
}

int monitor(const char* name, double seconds, const char* window) {
    CountingWnd wnd;
    if (!createMain(wnd)) return 1;
    // A pass of the loop: each time the UI thread wakes from waiting for
    // events, counted from here.
    winapi::eventLoopWakeups();
    runLoop(
        wnd.m_hWnd, [] { return false; }, 0.2);
    if (!openPortItem(wnd, name)) return 1;
    if (!std::strcmp(window, "signals")) SendMessageW(wnd.m_hWnd, WM_COMMAND, IDM_SIGNALS, 0);
    if (!std::strcmp(window, "accuracy")) SendMessageW(wnd.m_hWnd, WM_COMMAND, IDM_ACCURACY, 0);
    if (!std::strcmp(window, "compare") && !openComparePort(wnd.m_hWnd, "Second GNSS")) return 1;
    runLoop(
        wnd.m_hWnd, [] { return false; }, 3); // settle: the first lines, the fix
    long lines0 = wnd.lines;
    const long linesB0 = static_cast<long>(g_CompareWnd.m_SignalsB.Lines());
    const Counts c0 = countsNow();
    auto start = Clock::now();
    runLoop(
        wnd.m_hWnd, [] { return false; }, seconds);
    double wall = secondsSince(start);
    const Counts c1 = countsNow();
    const long lines = wnd.lines - lines0;
    const double perLine = lines > 0 ? 1.0 / static_cast<double>(lines) : 0;
    const double cpu = c1.cpu - c0.cpu;
    const long linesB = static_cast<long>(g_CompareWnd.m_SignalsB.Lines()) - linesB0;
    std::printf("mode=monitor seconds=%.1f lines=%ld lines_b=%ld lines_per_s=%.1f cpu_s=%.3f "
                "cpu_share_pct=%.2f rss_kb=%ld syscalls_per_line=%.2f "
                "voluntary_cs_per_line=%.2f involuntary_cs_per_line=%.2f "
                "loop_passes_per_line=%.2f\n",
                wall, lines, linesB, lines / wall, cpu, 100.0 * cpu / wall, vmRssKb(),
                c0.syscalls < 0 ? -1.0 : static_cast<double>(c1.syscalls - c0.syscalls) * perLine,
                static_cast<double>(c1.voluntary - c0.voluntary) * perLine,
                static_cast<double>(c1.involuntary - c0.involuntary) * perLine,
                static_cast<double>(c1.passes - c0.passes) * perLine);
    g_CompareWnd.Close();
    CloseLink();
    DestroyWindow(wnd.m_hWnd);
    return 0;
}

int paced(const char* file, double seconds) {
    CountingWnd wnd;
    if (!createMain(wnd)) return 1;
    runLoop(
        wnd.m_hWnd, [] { return false; }, 0.2);
    winapi::setFileDialogAnswer(std::string(file));
    g_nReplaySpeed = SPEED_X1;
    WCHAR text[] = TEXT("Log File");
    if (!OpenLink(MainWindowLink(wnd.m_hWnd), text, 8)) {
        std::fputs("app_bench: the replay file did not open\n", stderr);
        return 1;
    }
    runLoop(
        wnd.m_hWnd, [] { return false; }, 3); // settle, as monitor does
    long lines0 = wnd.lines;
    double cpu0 = countsNow().cpu;
    auto start = Clock::now();
    runLoop(
        wnd.m_hWnd, [] { return false; }, seconds);
    double wall = secondsSince(start);
    double cpu = countsNow().cpu - cpu0;
    std::printf("mode=paced seconds=%.1f lines=%ld lines_per_s=%.1f cpu_s=%.3f "
                "cpu_share_pct=%.2f rss_kb=%ld\n",
                wall, wnd.lines - lines0, (wnd.lines - lines0) / wall, cpu, 100.0 * cpu / wall,
                vmRssKb());
    CloseLink();
    DestroyWindow(wnd.m_hWnd);
    return 0;
}

// The UI thread's answer to the operator while a long replay runs: a
// message posted every 100 ms carries its time of posting; the main window
// notes how long it waited.
constexpr UINT WMU_BENCH_PROBE = WM_APP + 0x3B;

class LongRunWnd : public CountingWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WMU_BENCH_PROBE) {
            const auto posted = Clock::time_point(Clock::duration(lParam));
            waits.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
            return 0;
        }
        return CountingWnd::HandleMessage(hwnd, message, wParam, lParam);
    }
    std::vector<double> waits;
};

// The hour of a GGA line's time field, -1 for another line or one whose
// checksum is wrong (a garbled line's time is no time).
int ggaHour(LPCWSTR line) {
    if (line[0] != '$' || line[3] != 'G' || line[4] != 'G' || line[5] != 'A' || line[6] != ',')
        return -1;
    unsigned sum = 0;
    int i = 1;
    for (; line[i] && line[i] != '*'; ++i)
        sum ^= line[i] & 0xFF;
    auto hex = [](WCHAR c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (line[i] != '*' || hex(line[i + 1]) < 0 || hex(line[i + 2]) < 0 ||
        static_cast<unsigned>(hex(line[i + 1]) * 16 + hex(line[i + 2])) != sum)
        return -1;
    if (line[7] < '0' || line[7] > '9' || line[8] < '0' || line[8] > '9') return -1;
    return (line[7] - '0') * 10 + (line[8] - '0');
}

int longrun(const char* fileA, const char* fileB) {
    LongRunWnd wnd;
    if (!createMain(wnd)) return 1;
    runLoop(
        wnd.m_hWnd, [] { return false; }, 0.2);
    // Sleep stays on, as in the program: a replay that has ended waits
    // between its reads of the file's end instead of spinning.
    g_nReplaySpeed = SPEED_FASTEST;
    SendMessageW(wnd.m_hWnd, WM_COMMAND, IDM_SIGNALS, 0);
    SendMessageW(wnd.m_hWnd, WM_COMMAND, IDM_ACCURACY, 0);
    std::atomic<bool> probing{true};
    std::thread prober([&] {
        while (probing) {
            PostMessageW(wnd.m_hWnd, WMU_BENCH_PROBE, 0,
                         static_cast<LPARAM>(Clock::now().time_since_epoch().count()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto longest = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    // The peer: the same windows and probes for 20 s with no replay, on the
    // machine as loaded as it is now.
    runLoop(
        wnd.m_hWnd, [] { return false; }, 20);
    const std::vector<double> idle = wnd.waits;
    wnd.waits.clear();

    winapi::setFileDialogAnswer(std::string(fileB));
    if (!openComparePort(wnd.m_hWnd, "Log File")) {
        std::fputs("app_bench: B's replay did not open\n", stderr);
        probing = false;
        prober.join();
        return 1;
    }
    winapi::setFileDialogAnswer(std::string(fileA));
    auto start = Clock::now();
    auto lastLine = start;
    int days = 0, lastHour = -1;
    long rssDay1 = -1;
    double day1Seconds = 0;
    wnd.onLine = [&](LPCWSTR line) {
        lastLine = Clock::now();
        const int hour = ggaHour(line);
        if (hour < 0) return;
        if (lastHour == 23 && hour == 0) { // midnight: a day of the log has passed
            ++days;
            if (days == 1) {
                rssDay1 = vmRssKb();
                day1Seconds = secondsSince(start);
            }
            std::fprintf(stderr,
                         "day=%d lines=%ld seconds=%.0f rss_kb=%ld fixes=%lld wait_p99_ms=%.1f "
                         "wait_max_ms=%.1f\n",
                         days, wnd.lines, secondsSince(start), vmRssKb(),
                         static_cast<long long>(g_AccuracyObserver.TotalCount()),
                         percentile(wnd.waits, 0.99), longest(wnd.waits));
        }
        lastHour = hour;
    };
    WCHAR text[] = TEXT("Log File");
    if (!OpenLink(MainWindowLink(wnd.m_hWnd), text, 8)) {
        std::fputs("app_bench: A's replay did not open\n", stderr);
        probing = false;
        prober.join();
        return 1;
    }
    // Until both replays have ended: no line on either link for 3 s.
    long linesB = 0;
    auto lastB = start;
    runLoop(
        wnd.m_hWnd,
        [&] {
            const long b = static_cast<long>(g_CompareWnd.m_SignalsB.Lines());
            if (b != linesB) {
                linesB = b;
                lastB = Clock::now();
            }
            return wnd.lines > 0 && secondsSince(lastLine) > 3 && secondsSince(lastB) > 3;
        },
        7 * 86400.0);
    const double seconds = secondsSince(start) - 3;
    probing = false;
    prober.join();
    const long rssEnd = vmRssKb();
    CompareFigures cmp;
    g_CompareWnd.m_Compare.Compute(&cmp);
    std::printf("mode=longrun lines=%ld lines_b=%ld days=%d seconds=%.0f day1_seconds=%.0f "
                "rss_day1_kb=%ld rss_end_kb=%ld growth_after_day1_kb=%ld fixes=%lld "
                "fixes_kept=%d pairs=%lu probes=%zu wait_p50_ms=%.1f wait_p99_ms=%.1f "
                "wait_max_ms=%.1f idle_wait_p50_ms=%.1f idle_wait_p99_ms=%.1f "
                "idle_wait_max_ms=%.1f\n",
                wnd.lines, linesB, days, seconds, day1Seconds, rssDay1, rssEnd,
                rssDay1 >= 0 ? rssEnd - rssDay1 : -1,
                static_cast<long long>(g_AccuracyObserver.TotalCount()), g_AccuracyObserver.Count(),
                static_cast<unsigned long>(cmp.pairs), wnd.waits.size(),
                percentile(wnd.waits, 0.50), percentile(wnd.waits, 0.99), longest(wnd.waits),
                percentile(idle, 0.50), percentile(idle, 0.99), longest(idle));
    g_CompareWnd.Close();
    CloseLink();
    DestroyWindow(wnd.m_hWnd);
    return 0;
}

// Seconds since boot at which this process started (clock ticks resolution).
double processStartSinceBoot() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return 0;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    unsigned long long start = 0;
    int field = 2;
    for (; p && *p; ++p)
        if (*p == ' ' && ++field == 22) {
            start = std::strtoull(p + 1, nullptr, 10);
            break;
        }
    return static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double bootSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int startup(int argc, char** argv, double atMain) {
    int qtArgc = 1;
    winapi::initialize(qtArgc, argv);
    (void)argc;
    CountingWnd wnd;
    if (!createMain(wnd)) return 1;
    // Shown and painted: the paint events that ShowWindow/UpdateWindow queued.
    winapi::paintNow(wnd.m_hWnd);
    double shown = bootSeconds();
    double begin = processStartSinceBoot();
    std::printf(
        "mode=startup process_to_main_ms=%.1f process_to_shown_ms=%.1f main_to_shown_ms=%.1f\n",
        (atMain - begin) * 1000, (shown - begin) * 1000, (shown - atMain) * 1000);
    DestroyWindow(wnd.m_hWnd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double atMain = bootSeconds();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 2 && !std::strcmp(argv[1], "startup")) return startup(argc, argv, atMain);
    int qtArgc = 1;
    if (argc >= 4 && !std::strcmp(argv[1], "replay")) {
        winapi::initialize(qtArgc, argv);
        return replay(argv[2], std::atol(argv[3]));
    }
    if (argc >= 3 && !std::strcmp(argv[1], "latency")) {
        winapi::initialize(qtArgc, argv);
        return latency(std::atoi(argv[2]), argc >= 4 ? std::max(1, std::atoi(argv[3])) : 20);
    }
    if (argc >= 4 && !std::strcmp(argv[1], "longrun")) {
        winapi::initialize(qtArgc, argv);
        return longrun(argv[2], argv[3]);
    }
    if (argc >= 4 && !std::strcmp(argv[1], "paced")) {
        winapi::initialize(qtArgc, argv);
        return paced(argv[2], std::atof(argv[3]));
    }
    if (argc >= 4 && !std::strcmp(argv[1], "monitor")) {
        openSyscallCounter();
        winapi::initialize(qtArgc, argv);
        return monitor(argv[2], std::atof(argv[3]), argc >= 5 ? argv[4] : "");
    }
    std::fputs("usage: app_bench replay FILE LINES | paced FILE SECONDS | latency COUNT [MS] | "
               "monitor NAME SECONDS [signals | accuracy | compare] | "
               "longrun A B | startup\n",
               stderr);
    return 2;
}
