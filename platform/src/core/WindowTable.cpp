// The window table: handles to window objects, the one piece of window state
// that other threads may look at (under its lock), and the text helpers.
#include "core/HostWidget.h"
#include "core/MessageQueue.h"
#include "core/WindowInternal.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace winapi {

namespace {

// Guards g_windows and g_nextHandle; lookups return raw pointers after the lock is dropped, and
// each Window lives until removeWindow takes it out of the map.
std::mutex g_tableMutex;
std::unordered_map<uintptr_t, std::unique_ptr<Window>> g_windows;
// Handles start here and step by 4 (0x10010, 0x10014, ...), so none is null.
uintptr_t g_nextHandle = 0x10010;

} // namespace

std::u16string toU16(LPCWSTR s) {
    return s ? std::u16string(s) : std::u16string();
}
QString toQString(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
QString toQString(LPCWSTR s) {
    return s ? QString::fromUtf16(s) : QString();
}
// Copies the UTF-16 code units as they are, with no conversion.
std::u16string fromQString(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

Window* findWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == g_windows.end() ? nullptr : it->second.get();
}

Window* windowOrFail(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Copies the owner thread's id out under the lock; false for a null or unknown handle, leaving
// *thread untouched.
bool windowThread(HWND hwnd, std::thread::id* thread) {
    if (!hwnd) return false;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == g_windows.end()) return false;
    *thread = it->second->thread;
    return true;
}

// Walks up to the nearest widget tagged with a handle; releaseWindow clears tags, so a dying
// window's widgets fall through to an ancestor's. A tag naming a handle no longer in the table
// gives null rather than a further ancestor.
Window* findWindowForWidget(const QWidget* widget) {
    for (const QWidget* p = widget; p; p = p->parentWidget()) {
        QVariant v = p->property(kHwndProperty);
        if (v.isValid()) return findWindow(reinterpret_cast<HWND>(v.value<quintptr>()));
    }
    return nullptr;
}

std::vector<HWND> topLevelWindows() {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    std::vector<HWND> out;
    for (auto& [h, w] : g_windows)
        if (w->isTopLevel() && !w->destroying) out.push_back(w->hwnd);
    // Sorted by handle value, so the order does not depend on the hash map.
    std::sort(out.begin(), out.end());
    return out;
}

Window& addWindow(std::unique_ptr<Window> owned) {
    ensureThreadQueue(); // the window's messages need its thread's queue
    std::lock_guard<std::mutex> lock(g_tableMutex);
    Window& w = *owned;
    // The handle and owner thread are set under the lock, so other threads never see the entry
    // without them.
    w.hwnd = reinterpret_cast<HWND>(g_nextHandle);
    w.thread = std::this_thread::get_id();
    g_nextHandle += 4;
    g_windows[reinterpret_cast<uintptr_t>(w.hwnd)] = std::move(owned);
    return w;
}

// Null when the handle is absent, so a second removal of the same handle does nothing.
std::unique_ptr<Window> removeWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == g_windows.end()) return nullptr;
    std::unique_ptr<Window> owned = std::move(it->second);
    g_windows.erase(it);
    return owned;
}

std::vector<HWND> ownedWindows(HWND owner) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    std::vector<HWND> owned;
    for (auto& [h, other] : g_windows)
        if (other->isTopLevel() && other->parent == owner) owned.push_back(other->hwnd);
    return owned;
}

} // namespace winapi

BOOL WINAPI IsWindow(HWND hwnd) {
    return winapi::findWindow(hwnd) != nullptr;
}
