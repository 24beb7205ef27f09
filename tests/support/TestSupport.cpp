/*
 * Small helpers the tests share for driving the message loop, creating windows of ad hoc classes,
 * converting text with Qt's UTF-8 and UTF-16 conversions, and reading process state such as CPU
 * time and file contents.
 */
#include "TestSupport.h"

#include "core/Window.h"
#include "res/Resources.h"

#include <sys/resource.h>

#include <fstream>
#include <iterator>

#include <QString>

namespace testsupport {

HWND makeWindowOfClass(LPCWSTR className, WNDPROC proc, DWORD style, int width, int height) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = winapi::mainInstance();
    wc.lpszClassName = className;
    RegisterClassExW(&wc); // fails harmlessly when already registered
    // The class name is also used as the window title, so findTopLevelWindow can find the window
    // by that name.
    return CreateWindowExW(0, className, className, style, 0, 0, width, height, nullptr, nullptr,
                           winapi::mainInstance(), nullptr);
}

void pumpMessages(int ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        // If ms is 0 or less, the queue is emptied once. Otherwise it is emptied and then 5 ms
        // slept, repeatedly, until ms have passed; for example, ms 20 gives about four rounds. The
        // DWORD subtraction keeps the elapsed time right when the tick count wraps.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is posted again so an outer loop still sees it, and pumping stops.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ms > 0) Sleep(5);
    } while (ms > 0 && GetTickCount() - start < static_cast<DWORD>(ms));
}

int runUntilQuit() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // GetMessageW returns 0 for WM_QUIT, and that message's wParam is returned as the exit code.
    return static_cast<int>(msg.wParam);
}

std::u16string u16(const char* utf8) {
    return QString::fromUtf8(utf8).toStdU16String();
}

std::string utf8(LPCWSTR text) {
    return text ? QString::fromUtf16(text).toStdString() : std::string();
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t cpuMs() {
    rusage r = {};
    getrusage(RUSAGE_SELF, &r);
    // User and system time are summed in milliseconds. For example, 1 s 600000 µs of user time and
    // 0 s 500000 µs of system time gives 1000 + 1100 = 2100.
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
}

HWND findTopLevelWindow(const std::u16string& title) {
    for (HWND h : winapi::topLevelWindows()) {
        WCHAR text[256] = {};
        // Titles are read up to 255 units, so a longer title never matches. The first window in
        // topLevelWindows order whose title matches wins.
        GetWindowTextW(h, text, 256);
        if (title == text) return h;
    }
    return nullptr;
}

} // namespace testsupport
