// A window's long values, text, parent and dialog items.
#include "core/WindowInternal.h"

#include <algorithm>

namespace winapi {

namespace {

// Whether `index` names a slot this window has, and its value.
bool readLong(const Window& w, int index, LONG_PTR* value) {
    switch (index) {
    case GWL_USERDATA: *value = w.userData; return true;
    case GWL_ID: *value = w.id; return true;
    // Visibility and enablement live in their own fields, so the reported style is rebuilt from
    // them: a visible, disabled window reports WS_VISIBLE | WS_DISABLED on top of its stored bits.
    case GWL_STYLE:
        *value = static_cast<LONG>(w.style | (w.visible ? WS_VISIBLE : 0) |
                                   (w.enabled ? 0 : WS_DISABLED));
        return true;
    case GWL_EXSTYLE: *value = w.exStyle; return true;
    case GWL_HINSTANCE: *value = reinterpret_cast<LONG_PTR>(w.instance); return true;
    case GWL_WNDPROC: *value = reinterpret_cast<LONG_PTR>(w.proc); return true;
    }
    // DWLP_MSGRESULT is a slot only on windows of a dialog class.
    if (w.cls && w.cls->isDialog && index == DWLP_MSGRESULT) {
        *value = w.msgResult;
        return true;
    }
    return false;
}

} // namespace

} // namespace winapi

using namespace winapi;

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
    Window* w = windowOrFail(hwnd);
    if (!w) return 0;
    LONG_PTR value = 0;
    // An unknown index returns 0 with ERROR_INVALID_INDEX; a real slot holding 0 also returns 0
    // but leaves the last error alone.
    if (!readLong(*w, index, &value)) SetLastError(ERROR_INVALID_INDEX);
    return value;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Window* w = windowOrFail(hwnd);
    if (!w) return 0;
    // The old value is read first, so an unknown index still sets ERROR_INVALID_INDEX and nothing
    // is stored.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    switch (index) {
    case GWL_USERDATA: w->userData = value; break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    // The two bits are dropped, so GWL_STYLE cannot show, hide, enable or disable a window;
    // ShowWindow and EnableWindow keep those fields.
    case GWL_STYLE: w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    default:
        if (w->cls && w->cls->isDialog && index == DWLP_MSGRESULT) w->msgResult = value;
    }
    return old;
}

LONG WINAPI GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Searches only the dialog's direct children, in the order they were added; the first with a
// matching id wins.
HWND WINAPI GetDlgItem(HWND dlg, int id) {
    Window* w = windowOrFail(dlg);
    if (!w) return nullptr;
    for (HWND c : w->children) {
        Window* cw = findWindow(c);
        if (cw && cw->id == id) return c;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    Window* w = findWindow(hwnd);
    // Gives 0 both for an unknown handle and for a window whose id is 0.
    return w ? w->id : 0;
}

HWND WINAPI GetParent(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->parent : nullptr;
}

// The child moves from its old parent's list to the end of the new one's; with a null new parent
// it only leaves the old list.
HWND WINAPI SetParent(HWND child, HWND newParent) {
    Window* w = windowOrFail(child);
    Window* p = newParent ? windowOrFail(newParent) : nullptr;
    if (!w || (newParent && !p)) return nullptr;
    HWND old = w->parent;
    if (Window* op = findWindow(old)) {
        auto& v = op->children;
        v.erase(std::remove(v.begin(), v.end(), child), v.end());
    }
    w->parent = newParent;
    if (p) {
        if (w->isTopLevel()) {
            // SetParent makes a child in effect; mirror it in the widget tree.
            w->style |= WS_CHILD;
        }
        p->children.push_back(child);
        if (w->frame) {
            // Qt hides a widget when it is reparented, so its stored visibility is applied again
            // after the new geometry.
            w->frame->setParent(p->client);
            applyGeometry(*w);
            w->frame->setVisible(w->visible);
        }
    }
    return old ? old : reinterpret_cast<HWND>(0);
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!windowOrFail(hwnd)) return FALSE;
    // A null text is sent as an empty string, so the window procedure always gets a valid pointer.
    return static_cast<BOOL>(
        SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    // The buffer is emptied before the handle check, so a bad handle still leaves a terminated
    // empty string.
    buffer[0] = 0;
    if (!windowOrFail(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, max, reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
    // An unknown handle gives 0 without setting the last error.
    if (!findWindow(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
