// Window objects: classes, creation and destruction, long values, text,
// geometry, visibility, enabled state, parents and focus.
#include "core/Window.h"

#include "core/Accessibility.h"
#include "core/HostWidget.h"
#include "core/Menu.h"
#include "core/MessageQueue.h"
#include "core/Paint.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

namespace winapi {

namespace {

// Guards g_windows and g_nextHandle. findWindow takes it for each lookup, so code that already
// holds it must not call findWindow or any API that does.
std::mutex g_tableMutex;
// Owns every live Window, keyed by its handle value. Erasing an entry frees the object, so a
// pointer from findWindow is only good until that window is destroyed.
std::unordered_map<uintptr_t, std::unique_ptr<Window>> g_windows;
// The first window gets 0x10010 and each later one 4 more (0x10014, 0x10018), so handle order is
// creation order.
uintptr_t g_nextHandle = 0x10010;
// Keyed by the class name in upper case, which makes class lookups ignore ASCII case.
std::map<std::u16string, std::unique_ptr<WindowClass>> g_classes;
HWND g_focus = nullptr;
// The paint request of the WM_PAINT being sent on this thread, or null outside paintWindow.
thread_local PaintRequest* t_paint = nullptr;

// Folds only a to z. Other characters, accented letters included, stay as they are, so "Edit" and
// "EDIT" meet but non-ASCII names must match exactly.
std::u16string upper(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return s;
}

// COLOR_WINDOW + 1 gives white. Any other value, a null brush or a real brush handle included,
// gives the grey used for dialogs.
QColor sysColor(HBRUSH brush) {
    // COLOR_WINDOW + 1 paints white, dialogs the button face.
    if (reinterpret_cast<uintptr_t>(brush) == COLOR_WINDOW + 1) return QColor(255, 255, 255);
    return QColor(240, 240, 240);
}

} // namespace

// A null pointer gives an empty string rather than a failure.
std::u16string toU16(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
QString toQString(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
QString toQString(LPCWSTR s) { return s ? QString::fromUtf16(s) : QString(); }
// Copies the UTF-16 code units one for one, surrogates included, with no conversion.
std::u16string fromQString(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

// A null handle returns null without taking the lock.
Window* findWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Walks from the widget up its Qt parents. The first widget that carries the handle property
// decides the answer. Destroyed windows have that property cleared, so the walk passes over their
// widgets.
Window* findWindowForWidget(const QWidget* widget) {
    for (const QWidget* p = widget; p; p = p->parentWidget()) {
        QVariant v = p->property(kHwndProperty);
        if (v.isValid()) return findWindow(reinterpret_cast<HWND>(v.value<quintptr>()));
    }
    return nullptr;
}

// A second registration under the same name, ignoring case, replaces the first.
void registerBuiltinClass(const std::u16string& name, WNDPROC proc,
                          QWidget* (*createWidget)(Window&, QWidget*), bool isDialog) {
    auto cls = std::make_unique<WindowClass>();
    cls->name = name;
    cls->proc = proc;
    cls->createWidget = createWidget;
    cls->isDialog = isDialog;
    g_classes[upper(name)] = std::move(cls);
}

// An integer name is accepted only as one of the four predefined atoms below. Any other atom,
// including those returned by RegisterClassExW, finds nothing.
WindowClass* findClass(LPCWSTR name) {
    if (!name) return nullptr;
    std::u16string key;
    if (IS_INTRESOURCE(name)) {
        // Atoms of the predefined dialog control classes.
        switch (reinterpret_cast<uintptr_t>(name)) {
        case 0x80: key = u"BUTTON"; break;
        case 0x81: key = u"EDIT"; break;
        case 0x82: key = u"STATIC"; break;
        case 0x85: key = u"COMBOBOX"; break;
        default: return nullptr;
        }
    } else {
        key = upper(name);
    }
    auto it = g_classes.find(key);
    return it == g_classes.end() ? nullptr : it->second.get();
}

// Subtracts the frame only for top-level windows with a full caption. A 400 x 300 window without a
// menu has a 394 x 272 client (300 - 6 - 22). Negative results are clamped to 0.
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

PaintRequest* currentPaint() { return t_paint; }

// `height` includes the menu bar, so the client height is height minus 20 when there is a menu.
// For 574 x 572 with a menu, the client is 574 x 552 and the outer rectangle becomes 580 x 600.
void frameResized(Window& w, int width, int height) {
    if (!w.isTopLevel() || !(w.style & WS_THICKFRAME)) return;
    const int menuH = w.menu ? kMenuHeight : 0;
    RECT rc = clientRectOf(w);
    const LONG clientHeight = std::max(height - menuH, 0);
    // A resize that leaves the client size as it was sends no WM_SIZE.
    if (rc.right == width && rc.bottom == clientHeight) return;
    w.rect.right = w.rect.left + width + 2 * kFrameBorder;
    w.rect.bottom = w.rect.top + clientHeight + 2 * kFrameBorder + kCaptionHeight + menuH;
    if (w.client && w.client != w.frame) w.client->setGeometry(0, menuH, width, clientHeight);
    if (QWidget* bar = menuBarOf(w)) bar->setGeometry(0, 0, width, menuH);
    SendMessageW(w.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, clientHeight));
}

// The lock is held while the table is read. Sorting by handle gives creation order, because
// handles grow by 4 with each window.
std::vector<HWND> topLevelWindows() {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    std::vector<HWND> out;
    for (auto& [h, w] : g_windows)
        if (w->isTopLevel() && !w->destroying) out.push_back(w->hwnd);
    std::sort(out.begin(), out.end());
    return out;
}

// The outer request is saved and restored, so a nested paint on the same thread leaves the
// enclosing one intact once its WM_PAINT returns.
void paintWindow(Window& w, QWidget* widget, const QRect& area) {
    PaintRequest request{w.hwnd, widget, area};
    PaintRequest* outer = t_paint;
    t_paint = &request;
    SendMessageW(w.hwnd, WM_PAINT, 0, 0);
    t_paint = outer;
}

// Applies the outer rectangle and visibility to the widgets.
static void applyGeometry(Window& w) {
    // A window with no widget yet, or one already freed by Qt, has nothing to place.
    if (!w.frame) return;
    if (w.isTopLevel()) {
        RECT rc = clientRectOf(w);
        int menuH = w.menu ? kMenuHeight : 0;
        // The Qt frame holds only the menu bar and the client area, so its size is the client size
        // plus the menu height. Qt draws the caption and border itself.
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
        // CW_USEDEFAULT and positions at -10000 or further left leave the frame where Qt puts it.
        // Otherwise the client area moves inside the Windows frame: a rectangle at 26,26 places
        // the widget at 29,51.
        if (w.rect.left != CW_USEDEFAULT && w.rect.left > -10000)
            w.frame->move(w.rect.left + kFrameBorder, w.rect.top + kFrameBorder + kCaptionHeight);
    } else {
        // Child rectangles are in parent client coordinates, as are Qt child geometries, so they
        // map directly.
        QRect r(w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
        if (w.control)
            w.control->applyGeometry(w, w.frame, r);
        else
            w.frame->setGeometry(r);
    }
}

// A missing parent gives null, which makes the new widget a Qt top-level widget.
static QWidget* parentClientWidget(HWND parent) {
    Window* p = findWindow(parent);
    return p ? p->client.data() : nullptr;
}

} // namespace winapi

using namespace winapi;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    // Integer class names cannot be registered; only string names are stored.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Duplicates are found through findClass, so names differing only in ASCII case collide, as do
    // the built-in names.
    if (findClass(wc->lpszClassName)) {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto cls = std::make_unique<WindowClass>();
    cls->name = toU16(wc->lpszClassName);
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->background = wc->hbrBackground;
    // An integer menu resource is kept as "#" plus its number: MAKEINTRESOURCEW(101) becomes
    // "#101". CreateWindowExW parses it back to 101.
    if (wc->lpszMenuName) {
        cls->menuName = IS_INTRESOURCE(wc->lpszMenuName)
                            ? u"#" + fromQString(QString::number(reinterpret_cast<uintptr_t>(wc->lpszMenuName)))
                            : toU16(wc->lpszMenuName);
    }
    // Atoms start at 0xC000 and rise by one per registration. They are returned only and are not
    // stored with the class.
    static ATOM nextAtom = 0xC000;
    g_classes[upper(cls->name)] = std::move(cls);
    return nextAtom++;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    WindowClass* cls = findClass(className);
    if (!cls) {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    Window* parentWnd = findWindow(parent);
    // A child needs a live parent, because its handle goes into the parent's children list below.
    if ((style & WS_CHILD) && !parentWnd) {
        SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }

    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        w.hwnd = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 4;
        g_windows[reinterpret_cast<uintptr_t>(w.hwnd)] = std::move(owned);
    }
    w.cls = cls;
    w.proc = cls->proc;
    w.parent = parent;
    // Visibility is kept in `visible`, not in the style. WS_VISIBLE from the caller is acted on by
    // ShowWindow at the end.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.instance = instance;
    w.thread = std::this_thread::get_id();
    w.text = (windowName && !IS_INTRESOURCE(windowName)) ? toU16(windowName) : std::u16string();
    w.enabled = (style & WS_DISABLED) == 0;
    if (style & WS_CHILD) {
        // For a child, the menu argument carries the control id.
        w.id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
        parentWnd->children.push_back(w.hwnd);
    } else {
        w.menu = menu;
        // A top-level window without an explicit menu loads the class menu, by number when the
        // name starts with '#'.
        if (!w.menu && !cls->menuName.empty()) {
            if (cls->menuName[0] == u'#')
                w.menu = LoadMenuW(cls->instance,
                                   MAKEINTRESOURCEW(toQString(cls->menuName.substr(1)).toInt()));
            else
                w.menu = LoadMenuW(cls->instance, cls->menuName.c_str());
        }
    }
    // Only a top-level window's x is defaulted. A child given CW_USEDEFAULT keeps it as a
    // coordinate.
    if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
        x = 26;
        y = 26;
    }
    // A default width also replaces the height, whatever was passed for it.
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    w.rect = RECT{x, y, x + width, y + height};

    // The widget.
    if (cls->createWidget) {
        // Built-in classes build their own widget, which is both frame and client. The handle
        // property lets findWindowForWidget map the widget back.
        w.frame = cls->createWidget(w, parentClientWidget(parent));
        w.frame->setProperty(kHwndProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(w.hwnd)));
        w.client = w.frame;
    } else if (style & WS_CHILD) {
        auto* host = new HostWidget(w.hwnd, parentClientWidget(parent), false);
        // A child window of a registered class is named by its text.
        if (!cls->isDialog && !w.text.empty()) host->setAccessibleName(toQString(w.text));
        w.frame = host;
        w.client = host;
    } else {
        // A top-level window of a registered class gets two host widgets: a frame with Qt window
        // flags taken from the style, and a client inside it.
        auto* frame = new HostWidget(w.hwnd, nullptr, true);
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
        if (cls->isDialog || (style & WS_POPUP)) flags |= Qt::Dialog;
        frame->setWindowFlags(flags);
        frame->setWindowTitle(toQString(w.text));
        auto* client = new HostWidget(w.hwnd, frame, false);
        w.frame = frame;
        w.client = client;
        if (w.menu) attachMenuBar(w);
        client->setFocusPolicy(Qt::StrongFocus);
    }
    // The background fill applies only to host widgets. Dialog classes always get grey, and other
    // classes get white only for COLOR_WINDOW + 1.
    if (!cls->createWidget) {
        QPalette pal = w.client->palette();
        pal.setColor(QPalette::Window, sysColor(cls->isDialog ? nullptr : cls->background));
        w.client->setPalette(pal);
        w.client->setAutoFillBackground(true);
    }
    w.frame->setEnabled(w.enabled);
    // Every window starts hidden; Qt would otherwise show a child that was
    // never hidden explicitly together with its parent.
    if (style & WS_CHILD) w.frame->setVisible(false);
    applyGeometry(w);

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    HWND hwnd = w.hwnd;
    // WM_GETMINMAXINFO goes only to top-level windows, with a zeroed structure, and before
    // WM_NCCREATE.
    if (!(style & WS_CHILD)) {
        MINMAXINFO mmi{};
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    // On failure the procedure may already have destroyed the window, hence the check before
    // DestroyWindow. The caller gets null either way.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (findWindow(hwnd)) DestroyWindow(hwnd);
        return nullptr;
    }
    RECT nc = w.rect;
    SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&nc));
    // Only -1 from WM_CREATE fails the creation. Other values go on.
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (findWindow(hwnd)) DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may destroy the window inside WM_CREATE and still return 0.
    if (!findWindow(hwnd)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

namespace winapi {

// Marking `destroying` first makes DestroyWindow, if called again from WM_DESTROY, return TRUE at
// once. The parent gets WM_DESTROY before its children.
static void sendDestroy(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    w->destroying = true;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    // The window is looked up again because its procedure may have destroyed it. The children are
    // copied because the messages may change the list.
    w = findWindow(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) sendDestroy(c);
}

// Children are freed before their parent, the reverse of sendDestroy's order, and each gets
// WM_NCDESTROY as its last message.
static void destroyRecursive(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) destroyRecursive(c);
    w = findWindow(hwnd);
    if (!w) return;
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    forgetWindowMessages(hwnd);
    // The unique_ptr leaves the table under the lock but keeps the object alive to the end of this
    // function, so the cleanup below can still read it.
    std::unique_ptr<Window> owned;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == g_windows.end()) return;
        owned = std::move(it->second);
        g_windows.erase(it);
    }
    // This looks up the parent outside the lock, because findWindow takes it.
    if (Window* p = findWindow(owned->parent)) {
        auto& v = p->children;
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    if (g_focus == hwnd) g_focus = nullptr;
    // A top-level window's menu is destroyed with it, as on Windows (its menu
    // bar's actions keep only the window handle and the item id).
    if (owned->isTopLevel() && owned->menu) {
        delete reinterpret_cast<MenuObject*>(owned->menu);
        owned->menu = nullptr;
    }
    // The property is cleared on the widget and all its descendants, so findWindowForWidget stops
    // mapping them to this handle.
    if (owned->frame) {
        QWidget* widget = owned->frame;
        widget->setProperty(kHwndProperty, QVariant());
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->setProperty(kHwndProperty, QVariant());
        widget->hide();
        // Deleted later: the destruction may run inside one of its own events.
        widget->deleteLater();
    }
}

} // namespace winapi

BOOL WINAPI DestroyWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window already being destroyed reports success without doing anything twice.
    if (w->destroying) return TRUE;
    // Owned top-level windows go first, as on Windows.
    std::vector<HWND> owned;
    {
        // Owned windows are collected under the lock and destroyed after it is released, since
        // DestroyWindow locks the table again through findWindow.
        std::lock_guard<std::mutex> lock(g_tableMutex);
        for (auto& [h, other] : g_windows)
            if (other->isTopLevel() && other->parent == hwnd) owned.push_back(other->hwnd);
    }
    for (HWND o : owned) DestroyWindow(o);
    // The frame is hidden before WM_DESTROY, so the user does not see the window while the
    // messages run.
    if (w->visible && w->frame) w->frame->hide();
    sendDestroy(hwnd);
    destroyRecursive(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return findWindow(hwnd) != nullptr; }

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
    Window* w = findWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_USERDATA: return w->userData;
    case GWL_ID: return w->id;
    // The stored style never holds WS_VISIBLE or WS_DISABLED. They are added here from `visible`
    // and `enabled`.
    case GWL_STYLE: return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE: return w->exStyle;
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    }
    // DWLP_MSGRESULT is answered only for windows of a dialog class. Any other unknown index sets
    // error 1413 and returns 0.
    if (w->cls && w->cls->isDialog && index == DWLP_MSGRESULT) return w->msgResult;
    SetLastError(1413); // ERROR_INVALID_INDEX
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Window* w = findWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The old value is read first, which also sets error 1413 for an unknown index even though the
    // call goes on.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    switch (index) {
    case GWL_USERDATA: w->userData = value; break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    // WS_VISIBLE and WS_DISABLED are dropped, so a style change alone neither shows nor disables a
    // window. Only the stored style changes; no widget is updated.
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
    // The 64-bit value is cut to its low 32 bits.
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

HWND WINAPI GetDlgItem(HWND dlg, int id) {
    Window* w = findWindow(dlg);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only direct children are searched, in creation order; the first with a matching id wins.
    for (HWND c : w->children) {
        Window* cw = findWindow(c);
        if (cw && cw->id == id) return c;
    }
    SetLastError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->id : 0;
}

HWND WINAPI GetParent(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->parent : nullptr;
}

// A null new parent only clears the parent. The widget is left in place and WS_CHILD is not
// removed.
HWND WINAPI SetParent(HWND child, HWND newParent) {
    Window* w = findWindow(child);
    Window* p = findWindow(newParent);
    if (!w || (newParent && !p)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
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
            // Qt hides a widget that is given a new parent, so its visibility is restored from
            // `visible` after it is placed.
            w->frame->setParent(p->client);
            applyGeometry(*w);
            w->frame->setVisible(w->visible);
        }
    }
    return old ? old : reinterpret_cast<HWND>(0);
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = findWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Width and height are taken as given, so a negative width gives right before left.
    w->rect = RECT{x, y, x + width, y + height};
    applyGeometry(*w);
    RECT rc = clientRectOf(*w);
    // wParam 0 is SIZE_RESTORED. MAKELPARAM keeps only the low 16 bits of each client dimension.
    SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    if (repaint && w->frame) w->frame->update();
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = findWindow(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = clientRectOf(*w);
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = findWindow(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->rect;
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->visible;
    // Every command other than SW_HIDE shows the window.
    bool show = cmd != SW_HIDE;
    // WM_SHOWWINDOW is sent only when the visibility changes. The window is looked up again
    // afterwards because the procedure may destroy it.
    if (show != w->visible) SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
    w = findWindow(hwnd);
    if (!w) return wasVisible;
    w->visible = show;
    if (w->frame) {
        w->frame->setVisible(show);
        if (show != (wasVisible != FALSE)) accessibleVisibilityChanged(*w, show);
        // Showing a top-level window also raises and activates it.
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
    // Walks up through the parents to the top-level window; any hidden window on the way gives
    // FALSE. A child under a visible top-level window with a hidden parent in between is not
    // visible.
    for (Window* w = findWindow(hwnd); w; w = w->isTopLevel() ? nullptr : findWindow(w->parent)) {
        if (!w->visible) return FALSE;
        if (w->isTopLevel()) return TRUE;
    }
    // This is reached only when a parent handle is no longer a live window; the answer is then
    // whether `hwnd` itself exists.
    return findWindow(hwnd) != nullptr;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    // repaint paints at once. A hidden client is skipped, and the call still returns TRUE.
    if (w->client && w->client->isVisible()) w->client->repaint();
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (!w->client) return TRUE;
    // The RECT becomes a QRect of width right - left in client coordinates. Qt queues the paint
    // rather than painting now.
    if (rect)
        w->client->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else
        w->client->update();
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    // The return value is the previous disabled state, not success.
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
        if (!en && g_focus == hwnd) g_focus = nullptr;
        // WM_ENABLE is sent only when the state actually changes.
        SendMessageW(hwnd, WM_ENABLE, en, 0);
    }
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w && w->enabled;
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!findWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text goes through WM_SETTEXT, so the window procedure decides where it is stored. A null
    // text is sent as an empty string.
    return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    // The buffer holds an empty string even when the handle is invalid.
    buffer[0] = 0;
    if (!findWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, max, reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
    if (!findWindow(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND WINAPI GetFocus(void) {
    // A focus handle whose window has been destroyed is dropped here.
    if (g_focus && !findWindow(g_focus)) g_focus = nullptr;
    return g_focus;
}

namespace winapi {
// Keeps the layer's focus in step with Qt's when the user clicks a control.
void noteFocus(HWND hwnd) { g_focus = hwnd; }
} // namespace winapi

HWND WINAPI SetFocus(HWND hwnd) {
    HWND old = GetFocus();
    Window* w = findWindow(hwnd);
    if (hwnd && !w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Setting the focus that is already set sends no messages.
    if (hwnd == old) return old;
    // Passing null removes the focus: the old window gets WM_KILLFOCUS and no window gets
    // WM_SETFOCUS.
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    g_focus = hwnd;
    // The window is looked up again because the old window's procedure may have destroyed it
    // during WM_KILLFOCUS.
    w = findWindow(hwnd);
    if (w) {
        QWidget* target = w->client ? w->client.data() : w->frame.data();
        if (target) {
            // A widget with no focus policy is given click focus before it takes the Qt focus.
            if (target->focusPolicy() == Qt::NoFocus) target->setFocusPolicy(Qt::ClickFocus);
            target->setFocus(Qt::OtherFocusReason);
        }
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetActiveWindow(void) {
    // This maps Qt's active window through its handle property. A window of another toolkit, or
    // none, gives null.
    QWidget* active = QApplication::activeWindow();
    Window* w = findWindowForWidget(active);
    return w ? w->hwnd : nullptr;
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    // The screen is always reported as 1024 x 768, whatever the actual display. Unknown indexes
    // give 0.
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    // These share the frame constants used by clientRectOf, so a program's own frame sums match
    // the client rectangles it is given.
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFrameBorder;
    case SM_CYMENU: return kMenuHeight;
    }
    return 0;
}
