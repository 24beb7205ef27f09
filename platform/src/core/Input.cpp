/*
 * An application-wide event filter turns each Qt key press or release aimed at a window of this
 * layer into a posted WM_KEYDOWN, WM_KEYUP or SYS variant, and keeps a copy of the Qt event under
 * a serial number stored in MSG::lPrivate. When the message is retrieved, noteRetrieved records
 * its modifiers for GetKeyState. While it is dispatched, DispatchScope marks it current, so
 * replayKey can send the saved copy to the widget it was meant for. The outermost scope's end then
 * forgets the entry. TranslateMessage and TranslateAcceleratorW read text and modifiers from the
 * same entry.
 */
#include "core/Input.h"

#include "core/HostWidget.h"
#include "core/MessageQueue.h"
#include "core/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <map>
#include <memory>

namespace winapi {

namespace {

// The Qt event saved for one posted key message and the widget it was aimed at; the QPointer turns
// null if that widget is destroyed before a replay.
struct PendingKey {
    std::unique_ptr<QKeyEvent> event;
    QPointer<QWidget> widget;
};

// Keyed by serial, so begin() is the oldest entry, the one the size bound drops first.
std::map<DWORD, PendingKey> g_pending; // UI thread only
DWORD g_nextSerial = 1;
// The message inside the innermost DispatchScope; null when nothing is being dispatched.
const MSG* t_dispatching = nullptr;
// The copy replayKey is sending, so the filter lets it through instead of posting it a second
// time.
QKeyEvent* g_replaying = nullptr;
// Modifiers of the last key message retrieved; GetKeyState answers from these, not from the live
// keyboard.
Qt::KeyboardModifiers g_modifiers;

// The layer window a keystroke belongs to. A widget inside a top-level window
// that is not one of ours (the open-file dialog, a combo box's drop-down list)
// belongs to none: Qt hands it its keys directly. Otherwise the keys of the
// file dialog would be queued for its owner, whose loop does not run while
// the dialog is open, and the operator could not type a file name.
Window* keyWindowOf(QWidget* widget) {
    // The nearest ancestor with the hwnd property decides; reaching a top-level widget without it
    // first means a window that is not ours.
    for (QWidget* p = widget; p; p = p->parentWidget()) {
        if (p->property(kHwndProperty).isValid()) return findWindowForWidget(p);
        if (p->isWindow()) return nullptr;
    }
    return nullptr;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: return true;
    default: return false;
    }
}

class InputFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto type = event->type();
        // Any input, even to a foreign window, releases the paints being held back.
        if (isUserInput(type)) HostWidget::noteUserInput();
        if (type == QEvent::FocusIn) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Focus moves are reported but never consumed.
            if (Window* w = findWindowForWidget(widget)) noteFocus(w->hwnd);
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == g_replaying) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        Window* w = keyWindowOf(widget);
        // Widgets of foreign windows receive their keys from Qt unchanged.
        if (!w) return false;
        bool alt = key->modifiers() & Qt::AltModifier;
        MSG m{};
        m.hwnd = w->hwnd;
        if (type == QEvent::KeyPress)
            m.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        else
            m.message = alt ? WM_SYSKEYUP : WM_KEYUP;
        // A key missing from virtualKeyOf's mapping is posted with wParam 0.
        m.wParam = static_cast<WPARAM>(virtualKeyOf(key->key()));
        // Keystroke layout: repeat count 1, low byte of the native scan code in bits 16 to 23,
        // bits 30 and 31 set on release, bit 29 with Alt.
        m.lParam = 1 | (static_cast<LPARAM>(key->nativeScanCode() & 0xFF) << 16) |
                   (type == QEvent::KeyRelease ? (LPARAM(3) << 30) : 0) |
                   (alt ? (LPARAM(1) << 29) : 0);
        m.time = GetTickCount();
        // Serials start at 1, so an lPrivate of 0 always means no saved event.
        m.lPrivate = g_nextSerial++;
        PendingKey pending;
        // A copy, because Qt's own event is gone once the filter returns.
        pending.event = std::make_unique<QKeyEvent>(type, key->key(), key->modifiers(), key->text(),
                                                    key->isAutoRepeat(), key->count());
        pending.widget = widget;
        g_pending[m.lPrivate] = std::move(pending);
        // Bound the bookkeeping if nobody ever dispatches the messages.
        while (g_pending.size() > 256)
            g_pending.erase(g_pending.begin());
        postInput(m);
        // Swallowed: the widget gets the key only if the window's procedure replays it.
        return true;
    }
};

} // namespace

void installInputFilter() {
    static InputFilter* filter = nullptr;
    if (!filter) {
        filter = new InputFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

void noteRetrieved(const MSG& msg) {
    auto it = g_pending.find(msg.lPrivate);
    if (msg.lPrivate && it != g_pending.end()) g_modifiers = it->second.event->modifiers();
}

DispatchScope::DispatchScope(const MSG& msg) : m_outer(t_dispatching) {
    t_dispatching = &msg;
}
DispatchScope::~DispatchScope() {
    const MSG* msg = t_dispatching;
    t_dispatching = m_outer;
    // Only the outermost scope erases, so the entry outlives any message dispatched inside it.
    if (msg && msg->lPrivate && !m_outer) g_pending.erase(msg->lPrivate);
}

// Works only for the exact message being dispatched (same window, message and key); returns false
// when there is no saved event or its widget is gone.
bool replayKey(HWND hwnd, UINT message, WPARAM wParam) {
    const MSG* msg = t_dispatching;
    if (!msg || !msg->lPrivate || msg->hwnd != hwnd || msg->message != message ||
        msg->wParam != wParam)
        return false;
    auto it = g_pending.find(msg->lPrivate);
    if (it == g_pending.end() || !it->second.widget) return false;
    QKeyEvent* event = it->second.event.get();
    QWidget* widget = it->second.widget;
    if (dynamic_cast<HostWidget*>(widget)) return false; // plain windows have no key behaviour
    // A fresh copy is sent so the saved event stays intact; g_replaying lets it pass the filter.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                   event->isAutoRepeat(), event->count());
    g_replaying = &copy;
    QCoreApplication::sendEvent(widget, &copy);
    g_replaying = nullptr;
    return true;
}

// Letters and digits map to their uppercase character codes and F keys run on from F1; for example
// Qt::Key_C gives 'A' + 2, that is 'C'. Unknown keys give 0.
int virtualKeyOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    }
    return 0;
}

} // namespace winapi

using namespace winapi;

// Only Ctrl, Shift and Alt are known, from the last retrieved key message; any other key reads 0
// and the toggle bit is never set.
short WINAPI GetKeyState(int vk) {
    Qt::KeyboardModifier mod;
    switch (vk) {
    case VK_CONTROL: mod = Qt::ControlModifier; break;
    case VK_SHIFT: mod = Qt::ShiftModifier; break;
    case VK_MENU: mod = Qt::AltModifier; break;
    default: return 0;
    }
    return (g_modifiers & mod) ? static_cast<short>(0x8000) : 0;
}

// Posts WM_CHAR or WM_SYSCHAR carrying the first UTF-16 unit of the key's text; keys without text
// or without a saved event give FALSE.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    auto it = g_pending.find(msg->lPrivate);
    if (!msg->lPrivate || it == g_pending.end()) return FALSE;
    QString text = it->second.event->text();
    if (text.isEmpty()) return FALSE;
    // WM_CHAR carries the character; default processing ignores it because
    // the key message already delivered the text to the widget.
    MSG ch = *msg;
    ch.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    ch.wParam = text.at(0).unicode();
    // Zero so the character message has no saved event and cannot be replayed or translated again.
    ch.lPrivate = 0;
    postInput(ch);
    return TRUE;
}

int WINAPI TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
    if (!hwnd || !table || !msg) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    auto it = g_pending.find(msg->lPrivate);
    // The key's own modifiers when its event is still saved, else those of the last retrieved key.
    Qt::KeyboardModifiers mods =
        (msg->lPrivate && it != g_pending.end()) ? it->second.event->modifiers() : g_modifiers;
    bool ctrl = mods & Qt::ControlModifier;
    bool shift = mods & Qt::ShiftModifier;
    bool alt = mods & Qt::AltModifier;
    // The table is the ACCELTABLEENTRY array of the resource: flags, key,
    // command, padding; the last entry has bit 0x80 in its flags.
    const auto* p = reinterpret_cast<const BYTE*>(table);
    // Only FVIRTKEY entries match, and all three modifiers must agree exactly: a Ctrl+O entry does
    // not fire for Ctrl+Shift+O. The scan stops after the entry marked last, or after 512 entries.
    for (int i = 0; i < 512; ++i, p += 8) {
        WORD flags = static_cast<WORD>(p[0] | (p[1] << 8));
        WORD key = static_cast<WORD>(p[2] | (p[3] << 8));
        WORD cmd = static_cast<WORD>(p[4] | (p[5] << 8));
        if ((flags & FVIRTKEY) && key == msg->wParam && ctrl == ((flags & FCONTROL) != 0) &&
            shift == ((flags & FSHIFT) != 0) && alt == ((flags & FALT) != 0)) {
            // High word 1 marks the command as coming from an accelerator.
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
            return 1;
        }
        if (flags & 0x80) break;
    }
    return 0;
}
