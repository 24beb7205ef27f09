// An accessibility tool's default action on a control does what the user's
// mouse click does: the parent gets the same messages, in the same order and
// the same way (sent or posted), and the control ends in the same state.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <functional>

using namespace controlstest;

namespace {

enum class Via { Sent, Posted };

struct Seen {
    UINT message;
    Via via;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{0x" << std::hex << s.message << std::dec
              << (s.via == Via::Sent ? ", sent, " : ", posted, ") << "0x" << std::hex << s.wParam
              << ", 0x" << s.lParam << std::dec << "}";
}

// A top-level parent that logs every message it gets but painting, and
// tells posted ones (dispatched by its own loop below) from sent ones.
class MessageLog {
  public:
    MessageLog() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &MessageLog::proc;
            wc.lpszClassName = u"AccessibleActionParent";
            RegisterClassExW(&wc);
            registered = true;
        }
        hwnd = CreateWindowExW(0, u"AccessibleActionParent", u"",
                               WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        pump();
        seen.clear();
    }
    ~MessageLog() { DestroyWindow(hwnd); }

    HWND child(LPCWSTR cls, int id, DWORD style, int y = 10, int h = 24) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y, 120,
                               h, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                               nullptr);
    }

    // Runs the loop until nothing is left to do (Qt's queued work included).
    void pump() {
        for (int idle = 0; idle < 3;) {
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ++idle;
                continue;
            }
            idle = 0;
            m_dispatching = &msg;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            m_dispatching = nullptr;
        }
    }

    HWND hwnd = nullptr;
    std::vector<Seen> seen;

  private:
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<MessageLog*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && m != WM_PAINT && m != WM_ERASEBKGND) {
            // Posted: the message the loop is dispatching, seen once.
            const MSG* d = self->m_dispatching;
            bool posted = d && d->hwnd == h && d->message == m && d->wParam == w && d->lParam == l;
            if (posted) self->m_dispatching = nullptr;
            self->seen.push_back({m, posted ? Via::Posted : Via::Sent, w, l});
        }
        return DefWindowProcW(h, m, w, l);
    }
    const MSG* m_dispatching = nullptr;
};

LPARAM lp(HWND h) {
    return reinterpret_cast<LPARAM>(h);
}

QAccessibleInterface* accessibleOf(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// A tool's default action: the first the interface names.
void defaultAction(QAccessibleInterface* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    QStringList names = a->actionInterface()->actionNames();
    ASSERT_FALSE(names.isEmpty());
    a->actionInterface()->doAction(names.first());
}

// The user's click on row `row` of the open list of `combo`.
void clickListItem(HWND combo, int row) {
    QAbstractItemView* view = widgetAs<QComboBox>(combo)->view();
    QWidget* port = view->viewport();
    QPointF at = view->visualRect(view->model()->index(row, 0)).center();
    QPointF global = port->mapToGlobal(at);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(port, &e);
    }
}

// The user's click on the arrow of `combo`, which opens its list.
void clickArrow(HWND combo) {
    QComboBox* box = widgetAs<QComboBox>(combo);
    QPointF at(box->width() - 4.0, box->height() / 2.0);
    QPointF global = box->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
}

// The accessible item for row `row` of the list of `combo`.
QAccessibleInterface* listItem(HWND combo, int row) {
    QAccessibleInterface* box = accessibleOf(widgetOf(combo));
    QAccessibleInterface* list = box ? box->child(0) : nullptr;
    return list ? list->child(row) : nullptr;
}

// The controls every case starts from: a push button (7), an automatic check
// box (8) and a drop-down combo box (9) with three items, the first chosen.
struct Panel {
    MessageLog log;
    HWND push = log.child(u"BUTTON", 7, BS_PUSHBUTTON);
    HWND box = log.child(u"BUTTON", 8, BS_AUTOCHECKBOX, 40);
    HWND combo = log.child(u"COMBOBOX", 9, CBS_DROPDOWN | WS_VSCROLL, 70, 120);
    Panel() {
        for (auto s : {u"COM1", u"COM3", u"Log File:"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        log.pump();
        log.seen.clear();
    }
    ~Panel() {
        if (QComboBox* c = widgetAs<QComboBox>(combo)) c->hidePopup();
    }
};

} // namespace

// Each case is done once with the mouse and once through the accessible
// actions; both must give the parent the expected messages and leave the
// controls in the same state.
TEST(AccessibleAction, DoesWhatTheMouseClickDoes) {
    struct Case {
        const char* what;
        std::function<void(Panel&)> byMouse;
        std::function<void(Panel&)> byTool;
        std::function<std::vector<Seen>(Panel&)> expected;
    };
    const Case cases[] = {
        {"push button", [](Panel& p) { click(p.push); },
         [](Panel& p) { defaultAction(accessibleOf(widgetOf(p.push))); },
         [](Panel& p) {
             return std::vector<Seen>{
                 {WM_COMMAND, Via::Sent, MAKEWPARAM(7, BN_CLICKED), lp(p.push)}};
         }},
        {"check box, checked then unchecked",
         [](Panel& p) {
             click(p.box);
             click(p.box);
         },
         [](Panel& p) {
             defaultAction(accessibleOf(widgetOf(p.box)));
             p.log.pump();
             defaultAction(accessibleOf(widgetOf(p.box)));
         },
         [](Panel& p) {
             Seen clicked{WM_COMMAND, Via::Sent, MAKEWPARAM(8, BN_CLICKED), lp(p.box)};
             return std::vector<Seen>{clicked, clicked};
         }},
        {"check box, checked", [](Panel& p) { click(p.box); },
         [](Panel& p) { defaultAction(accessibleOf(widgetOf(p.box))); },
         [](Panel& p) {
             return std::vector<Seen>{
                 {WM_COMMAND, Via::Sent, MAKEWPARAM(8, BN_CLICKED), lp(p.box)}};
         }},
        {"list opened, item chosen",
         [](Panel& p) {
             clickArrow(p.combo);
             // A person's second click comes after the double-click interval
             // (the list ignores a release sooner, as from a press-drag).
             testsupport::pumpMessages(QApplication::doubleClickInterval() + 100);
             clickListItem(p.combo, 1);
         },
         [](Panel& p) {
             defaultAction(accessibleOf(widgetOf(p.combo)));
             p.log.pump();
             defaultAction(listItem(p.combo, 1));
         },
         [](Panel& p) {
             return std::vector<Seen>{
                 {WM_COMMAND, Via::Sent, MAKEWPARAM(9, CBN_DROPDOWN), lp(p.combo)},
                 {WM_COMMAND, Via::Sent, MAKEWPARAM(9, CBN_SELCHANGE), lp(p.combo)}};
         }},
    };
    struct End {
        std::vector<Seen> seen;
        LRESULT check, cursel;
        std::u16string text;
        bool dropped;
        bool operator==(const End&) const = default;
    };
    auto run = [](const Case& c, const std::function<void(Panel&)>& act) {
        Panel p;
        act(p);
        p.log.pump();
        End end{p.log.seen, SendMessageW(p.box, BM_GETCHECK, 0, 0),
                SendMessageW(p.combo, CB_GETCURSEL, 0, 0), text(p.combo),
                SendMessageW(p.combo, CB_GETDROPPEDSTATE, 0, 0) != 0};
        EXPECT_EQ(end.seen, c.expected(p)) << c.what;
        return end;
    };
    for (const Case& c : cases) {
        End mouse = run(c, c.byMouse);
        End tool = run(c, c.byTool);
        EXPECT_EQ(tool.check, mouse.check) << c.what;
        EXPECT_EQ(tool.cursel, mouse.cursel) << c.what;
        EXPECT_EQ(tool.text, mouse.text) << c.what;
        EXPECT_EQ(tool.dropped, mouse.dropped) << c.what;
    }
}

// A tool may choose an item of a closed list: it is chosen without opening
// the list (no CBN_DROPDOWN, so the list is not rebuilt under the tool), and
// read back as the box's value and text and as the selected item. Disabled
// controls do nothing on their actions.
TEST(AccessibleAction, ItemOfAClosedListAndDisabledControls) {
    Panel p;
    defaultAction(listItem(p.combo, 2));
    p.log.pump();
    EXPECT_EQ(p.log.seen, (std::vector<Seen>{
                              {WM_COMMAND, Via::Sent, MAKEWPARAM(9, CBN_SELCHANGE), lp(p.combo)}}));
    EXPECT_FALSE(SendMessageW(p.combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(p.combo, CB_GETCURSEL, 0, 0), 2);
    QAccessibleInterface* a = accessibleOf(widgetOf(p.combo));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Log File:"));
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->text(0, -1), QStringLiteral("Log File:"));
    EXPECT_TRUE(listItem(p.combo, 2)->state().selected);
    EXPECT_FALSE(listItem(p.combo, 0)->state().selected);

    p.log.seen.clear();
    for (HWND h : {p.push, p.box, p.combo})
        EnableWindow(h, FALSE);
    for (QAccessibleInterface* i :
         {accessibleOf(widgetOf(p.push)), accessibleOf(widgetOf(p.box)), listItem(p.combo, 0)}) {
        QAccessibleActionInterface* action = i->actionInterface();
        EXPECT_FALSE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_FALSE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // A tool that read the actions while the control was enabled.
        action->doAction(QAccessibleActionInterface::pressAction());
        action->doAction(QAccessibleActionInterface::toggleAction());
    }
    p.log.pump();
    EXPECT_TRUE(p.log.seen.empty());
    EXPECT_EQ(SendMessageW(p.box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(p.combo, CB_GETCURSEL, 0, 0), 2);
}
