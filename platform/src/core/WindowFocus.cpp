// The keyboard focus and the enabled state: the layer's focus follows
// SetFocus and the user's clicks, and a disabled window loses it.
#include "core/Input.h"
#include "core/WindowInternal.h"

#include <QApplication>

namespace winapi {

namespace {

HWND g_focus = nullptr; // the UI thread's focus window

} // namespace

// Keeps the layer's focus in step with Qt's when the user clicks a control.
void noteFocus(HWND hwnd) {
    g_focus = hwnd;
}

void forgetFocus(HWND hwnd) {
    if (g_focus == hwnd) g_focus = nullptr;
}

} // namespace winapi

using namespace winapi;

HWND WINAPI GetFocus(void) {
    if (g_focus && !findWindow(g_focus)) g_focus = nullptr;
    return g_focus;
}

HWND WINAPI SetFocus(HWND hwnd) {
    HWND old = GetFocus();
    if (hwnd && !windowOrFail(hwnd)) return nullptr;
    if (hwnd == old) return old;
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    g_focus = hwnd;
    Window* w = findWindow(hwnd);
    if (w) {
        QWidget* target = w->client ? w->client.data() : w->frame.data();
        if (target) {
            if (target->focusPolicy() == Qt::NoFocus) target->setFocusPolicy(Qt::ClickFocus);
            target->setFocus(Qt::OtherFocusReason);
        }
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetActiveWindow(void) {
    QWidget* active = QApplication::activeWindow();
    Window* w = findWindowForWidget(active);
    return w ? w->hwnd : nullptr;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->enabled;
    bool en = enable != FALSE;
    if (en != w->enabled) {
        w->enabled = en;
        if (!en && w->frame) {
            // Disabling the focused control leaves the focus nowhere, as on
            // Windows; Qt would hand it on to the next control.
            QWidget* f = QApplication::focusWidget();
            if (f && (f == w->frame || w->frame->isAncestorOf(f))) f->clearFocus();
        }
        if (w->frame) w->frame->setEnabled(en);
        if (!en) forgetFocus(hwnd);
        SendMessageW(hwnd, WM_ENABLE, en, 0);
    }
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w && w->enabled;
}
