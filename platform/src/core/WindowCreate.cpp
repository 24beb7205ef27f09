// Creating and destroying windows: the window's state and widget, the
// creation messages, and destruction of a window with its children and owned
// windows.
#include "core/HostWidget.h"
#include "core/Menu.h"
#include "core/MessageQueue.h"
#include "core/Rects.h"
#include "core/WindowInternal.h"

#include <QPalette>
#include <algorithm>

namespace winapi {

namespace {

QColor sysColor(HBRUSH brush) {
    // COLOR_WINDOW + 1 paints white, dialogs the button face.
    if (reinterpret_cast<uintptr_t>(brush) == COLOR_WINDOW + 1) return QColor(255, 255, 255);
    return QColor(240, 240, 240);
}

// The menu a top-level window of `cls` gets when it is created without one.
HMENU classMenu(const WindowClass& cls) {
    if (cls.menuName.empty()) return nullptr;
    if (cls.menuName[0] == u'#')
        return LoadMenuW(cls.instance, MAKEINTRESOURCEW(toQString(cls.menuName.substr(1)).toInt()));
    return LoadMenuW(cls.instance, cls.menuName.c_str());
}

// The window's state as created: hidden, with its parent's child list (a
// child) or its menu (a top-level window), at the default place and size
// where it asks for them.
void initState(Window& w, const CREATESTRUCTW& cs, Window* parentWnd) {
    w.proc = w.cls->proc;
    w.parent = cs.hwndParent;
    w.style = static_cast<DWORD>(cs.style) & ~WS_VISIBLE;
    w.exStyle = cs.dwExStyle;
    w.instance = cs.hInstance;
    w.text = (cs.lpszName && !IS_INTRESOURCE(cs.lpszName)) ? toU16(cs.lpszName) : std::u16string();
    w.enabled = (cs.style & WS_DISABLED) == 0;
    if (cs.style & WS_CHILD) {
        w.id = static_cast<int>(reinterpret_cast<intptr_t>(cs.hMenu));
        parentWnd->children.push_back(w.hwnd);
    } else {
        w.menu = cs.hMenu ? cs.hMenu : classMenu(*w.cls);
    }
    w.rect = RECT{cs.x, cs.y, saturatedInt(static_cast<long long>(cs.x) + cs.cx),
                  saturatedInt(static_cast<long long>(cs.y) + cs.cy)};
}

// The frame of a top-level window of a registered class, with the title bar
// buttons its style asks for, and the client widget inside it.
void createFrame(Window& w) {
    auto* frame = new HostWidget(w.hwnd, nullptr, true);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (w.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (w.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (w.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    if (w.cls->isDialog || (w.style & WS_POPUP)) flags |= Qt::Dialog;
    frame->setWindowFlags(flags);
    frame->setWindowTitle(toQString(w.text));
    auto* client = new HostWidget(w.hwnd, frame, false);
    w.frame = frame;
    w.client = client;
    if (w.menu) attachMenuBar(w);
    client->setFocusPolicy(Qt::StrongFocus);
}

// The window's widget: a built-in control's own, a host widget for a child
// of a registered class, or a frame for a top-level window.
void createWidget(Window& w) {
    WindowClass* cls = w.cls;
    if (cls->createWidget) {
        w.frame = cls->createWidget(w, parentClientWidget(w.parent));
        w.frame->setProperty(kHwndProperty,
                             QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(w.hwnd)));
        w.client = w.frame;
    } else if (w.style & WS_CHILD) {
        auto* host = new HostWidget(w.hwnd, parentClientWidget(w.parent), false);
        // A child window of a registered class is named by its text.
        if (!cls->isDialog && !w.text.empty()) host->setAccessibleName(toQString(w.text));
        w.frame = host;
        w.client = host;
    } else {
        createFrame(w);
    }
    if (!cls->createWidget) {
        QPalette pal = w.client->palette();
        pal.setColor(QPalette::Window, sysColor(cls->isDialog ? nullptr : cls->background));
        w.client->setPalette(pal);
        w.client->setAutoFillBackground(true);
    }
    w.frame->setEnabled(w.enabled);
    // Every window starts hidden; Qt would otherwise show a child that was
    // never hidden explicitly together with its parent.
    if (w.style & WS_CHILD) w.frame->setVisible(false);
    applyGeometry(w);
}

// The creation messages in Windows' order. Returns false when the window
// refused creation (or was destroyed meanwhile); it is then gone.
bool sendCreation(HWND hwnd, CREATESTRUCTW& cs) {
    if (!(cs.style & WS_CHILD)) {
        MINMAXINFO mmi{};
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (findWindow(hwnd)) DestroyWindow(hwnd);
        return false;
    }
    Window* w = findWindow(hwnd);
    if (!w) return false;
    RECT nc = w->rect;
    SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&nc));
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (findWindow(hwnd)) DestroyWindow(hwnd);
        return false;
    }
    return findWindow(hwnd) != nullptr;
}

void sendDestroy(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    w->destroying = true;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    w = findWindow(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        sendDestroy(c);
}

// Lets go of a destroyed window's menu and widget.
void releaseWindow(Window& owned) {
    // A top-level window's menu is destroyed with it, as on Windows (its menu
    // bar's actions keep only the window handle and the item id).
    if (owned.isTopLevel() && owned.menu) {
        delete reinterpret_cast<MenuObject*>(owned.menu);
        owned.menu = nullptr;
    }
    if (owned.frame) {
        QWidget* widget = owned.frame;
        widget->setProperty(kHwndProperty, QVariant());
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->setProperty(kHwndProperty, QVariant());
        widget->hide();
        // Deleted later: the destruction may run inside one of its own events.
        widget->deleteLater();
    }
}

void destroyRecursive(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        destroyRecursive(c);
    if (!findWindow(hwnd)) return;
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    std::unique_ptr<Window> owned = removeWindow(hwnd);
    forgetWindowMessages(hwnd);
    if (!owned) return;
    if (Window* p = findWindow(owned->parent)) {
        auto& v = p->children;
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    forgetFocus(hwnd);
    releaseWindow(*owned);
}

} // namespace

} // namespace winapi

using namespace winapi;

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    WindowClass* cls = findClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parentWnd = findWindow(parent);
    if ((style & WS_CHILD) && !parentWnd) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
        x = 26;
        y = 26;
    }
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    CREATESTRUCTW cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    auto owned = std::make_unique<Window>();
    owned->cls = cls;
    Window& w = addWindow(std::move(owned));
    initState(w, cs, parentWnd);
    createWidget(w);

    HWND hwnd = w.hwnd;
    if (!sendCreation(hwnd, cs)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    Window* w = windowOrFail(hwnd);
    if (!w) return FALSE;
    if (w->destroying) return TRUE;
    // Owned top-level windows go first, as on Windows.
    for (HWND o : ownedWindows(hwnd))
        DestroyWindow(o);
    if (w->visible && w->frame) w->frame->hide();
    sendDestroy(hwnd);
    destroyRecursive(hwnd);
    return TRUE;
}
