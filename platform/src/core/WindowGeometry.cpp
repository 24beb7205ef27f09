// Where windows are and whether they show: rectangles, the frame around a
// top-level window's client area, visibility, repainting and the paint in
// progress.
#include "core/Accessibility.h"
#include "core/HostWidget.h"
#include "core/Menu.h"
#include "core/Paint.h"
#include "core/Rects.h"
#include "core/WindowInternal.h"

#include <algorithm>

namespace winapi {

namespace {

thread_local PaintRequest* t_paint = nullptr;

// A top-level window's widgets for its rectangle: the frame's size (fixed,
// or resizable with a sizing border), the client and menu bar inside it, and
// its place on the screen unless it was left to the default.
void applyTopLevelGeometry(Window& w) {
    RECT rc = clientRectOf(w);
    int menuH = w.menu ? kMenuHeight : 0;
    if (w.style & WS_THICKFRAME) {
        // A sizing border: the user may resize it; frameResized follows.
        w.frame->setMinimumSize(kMinTrackWidth, kMinTrackHeight + menuH);
        w.frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w.frame->resize(rc.right, rc.bottom + menuH);
    } else {
        w.frame->setFixedSize(rc.right, rc.bottom + menuH);
    }
    if (w.client && w.client != w.frame) w.client->setGeometry(0, menuH, rc.right, rc.bottom);
    if (QWidget* bar = menuBarOf(w)) bar->setGeometry(0, 0, rc.right, menuH);
    if (w.rect.left != CW_USEDEFAULT && w.rect.left > -10000)
        w.frame->move(w.rect.left + kFrameBorder, w.rect.top + kFrameBorder + kCaptionHeight);
}

} // namespace

RECT clientRectOf(const Window& w) {
    LONG width = w.rect.right - w.rect.left;
    LONG height = w.rect.bottom - w.rect.top;
    if (w.isTopLevel() && (w.style & WS_CAPTION) == WS_CAPTION) {
        width -= 2 * kFrameBorder;
        height -= 2 * kFrameBorder + kCaptionHeight + (w.menu ? kMenuHeight : 0);
    }
    RECT rc{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
    return rc;
}

PaintRequest* currentPaint() {
    return t_paint;
}

void paintWindow(Window& w, QWidget* widget, const QRect& area) {
    PaintRequest request{w.hwnd, widget, area};
    PaintRequest* outer = t_paint;
    t_paint = &request;
    SendMessageW(w.hwnd, WM_PAINT, 0, 0);
    t_paint = outer;
}

void frameResized(Window& w, int width, int height) {
    if (!w.isTopLevel() || !(w.style & WS_THICKFRAME)) return;
    const int menuH = w.menu ? kMenuHeight : 0;
    RECT rc = clientRectOf(w);
    const LONG clientHeight = std::max(height - menuH, 0);
    if (rc.right == width && rc.bottom == clientHeight) return;
    w.rect.right = w.rect.left + width + 2 * kFrameBorder;
    w.rect.bottom = w.rect.top + clientHeight + 2 * kFrameBorder + kCaptionHeight + menuH;
    if (w.client && w.client != w.frame) w.client->setGeometry(0, menuH, width, clientHeight);
    if (QWidget* bar = menuBarOf(w)) bar->setGeometry(0, 0, width, menuH);
    SendMessageW(w.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, clientHeight));
}

void applyGeometry(Window& w) {
    if (!w.frame) return;
    if (w.isTopLevel()) {
        applyTopLevelGeometry(w);
        return;
    }
    QRect r(w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
    if (w.control)
        w.control->applyGeometry(w, w.frame, r);
    else
        w.frame->setGeometry(r);
}

QWidget* parentClientWidget(HWND parent) {
    Window* p = findWindow(parent);
    return p ? p->client.data() : nullptr;
}

} // namespace winapi

using namespace winapi;

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = windowOrFail(hwnd);
    if (!w) return FALSE;
    // Edges past the 32-bit range stop at its end.
    w->rect = RECT{x, y, saturatedInt(static_cast<long long>(x) + width),
                   saturatedInt(static_cast<long long>(y) + height)};
    applyGeometry(*w);
    RECT rc = clientRectOf(*w);
    SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    if (repaint && w->frame) w->frame->update();
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    // Without a place for the answer it fails as for no window.
    Window* w = windowOrFail(rect ? hwnd : nullptr);
    if (!w) return FALSE;
    *rect = clientRectOf(*w);
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    // Without a place for the answer it fails as for no window.
    Window* w = windowOrFail(rect ? hwnd : nullptr);
    if (!w) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->visible;
    bool show = cmd != SW_HIDE;
    if (show != w->visible) SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
    w = findWindow(hwnd);
    if (!w) return wasVisible;
    w->visible = show;
    if (w->frame) {
        w->frame->setVisible(show);
        if (show != (wasVisible != FALSE)) accessibleVisibilityChanged(*w, show);
        if (show && w->isTopLevel()) {
            w->frame->raise();
            w->frame->activateWindow();
        }
    }
    return wasVisible;
}

// Raises a top-level window and activates it.
BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w || !w->frame || !w->isTopLevel()) return FALSE;
    w->frame->raise();
    w->frame->activateWindow();
    return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    for (Window* w = findWindow(hwnd); w; w = w->isTopLevel() ? nullptr : findWindow(w->parent)) {
        if (!w->visible) return FALSE;
        if (w->isTopLevel()) return TRUE;
    }
    return findWindow(hwnd) != nullptr;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (w->client && w->client->isVisible()) w->client->repaint();
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (!w->client) return TRUE;
    // Any rectangle is taken, as on Windows: only its part within the client
    // area is invalidated (none of an empty or inverted one).
    const QRect area = rect ? clippedRect(*rect, w->client->rect()) : w->client->rect();
    if (area.isEmpty()) return TRUE;
    if (auto* host = dynamic_cast<HostWidget*>(w->client.data())) host->invalidated(area, erase);
    w->client->update(area);
    return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFrameBorder;
    case SM_CYMENU: return kMenuHeight;
    }
    return 0;
}
