// An accessibility tool's default action on a control does what the user's
// mouse click does: the parent gets the same messages, in the same order and
// the same way (sent or posted), and the control ends in the same state.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "MessageSequence.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <functional>

using namespace controlstest;
using namespace testsupport;

namespace {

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
    clickAt(view->viewport(), view->visualRect(view->model()->index(row, 0)).center());
}

// The user's click on the arrow of `combo`, which opens its list.
void clickArrow(HWND combo) {
    QComboBox* box = widgetAs<QComboBox>(combo);
    clickAt(box, QPointF(box->width() - 4.0, box->height() / 2.0));
}

// The accessible item for row `row` of the list of `combo`.
QAccessibleInterface* listItem(HWND combo, int row) {
    QAccessibleInterface* box = accessibleOf(widgetOf(combo));
    QAccessibleInterface* list = box ? box->child(0) : nullptr;
    return list ? list->child(row) : nullptr;
}

// The controls every case starts from, in a recording parent: a push button
// (7), an automatic check box (8) and a drop-down combo box (9) with three
// items, the first chosen.
struct Panel {
    MessageSequence seq;
    HWND parent = seq.createWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, nullptr, 0, 400, 300);
    HWND push = MessageSequence::createChild(u"BUTTON", parent, 7, BS_PUSHBUTTON);
    HWND box = MessageSequence::createChild(u"BUTTON", parent, 8, BS_AUTOCHECKBOX, 40);
    HWND combo =
        MessageSequence::createChild(u"COMBOBOX", parent, 9, CBS_DROPDOWN | WS_VSCROLL, 70, 120);
    Panel() {
        for (auto s : {u"COM1", u"COM3", u"Log File:"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        seq.pump();
        seq.clear();
    }
    ~Panel() {
        if (QComboBox* c = widgetAs<QComboBox>(combo)) c->hidePopup();
        DestroyWindow(parent);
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
        std::function<std::vector<ExpectedMessage>(Panel&)> expected;
    };
    const Case cases[] = {
        {"push button", [](Panel& p) { click(p.push); },
         [](Panel& p) { defaultAction(accessibleOf(widgetOf(p.push))); },
         [](Panel& p) {
             return std::vector<ExpectedMessage>{
                 {WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(7, BN_CLICKED), lp(p.push)}};
         }},
        {"check box, checked then unchecked",
         [](Panel& p) {
             click(p.box);
             click(p.box);
         },
         [](Panel& p) {
             defaultAction(accessibleOf(widgetOf(p.box)));
             p.seq.pump();
             defaultAction(accessibleOf(widgetOf(p.box)));
         },
         [](Panel& p) {
             ExpectedMessage clicked{WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(8, BN_CLICKED),
                                     lp(p.box)};
             return std::vector<ExpectedMessage>{clicked, clicked};
         }},
        {"check box, checked", [](Panel& p) { click(p.box); },
         [](Panel& p) { defaultAction(accessibleOf(widgetOf(p.box))); },
         [](Panel& p) {
             return std::vector<ExpectedMessage>{
                 {WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(8, BN_CLICKED), lp(p.box)}};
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
             p.seq.pump();
             defaultAction(listItem(p.combo, 1));
         },
         [](Panel& p) {
             return std::vector<ExpectedMessage>{
                 {WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(9, CBN_DROPDOWN), lp(p.combo)},
                 {WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(9, CBN_SELCHANGE), lp(p.combo)}};
         }},
    };
    struct End {
        LRESULT check, cursel;
        std::u16string text;
        bool dropped;
        bool operator==(const End&) const = default;
    };
    auto run = [](const Case& c, const std::function<void(Panel&)>& act) {
        Panel p;
        act(p);
        p.seq.pump();
        End end{SendMessageW(p.box, BM_GETCHECK, 0, 0), SendMessageW(p.combo, CB_GETCURSEL, 0, 0),
                text(p.combo), SendMessageW(p.combo, CB_GETDROPPEDSTATE, 0, 0) != 0};
        EXPECT_TRUE(p.seq.matches(c.expected(p))) << c.what;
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
    p.seq.pump();
    EXPECT_TRUE(p.seq.matches(
        {{WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(9, CBN_SELCHANGE), lp(p.combo)}}));
    EXPECT_FALSE(SendMessageW(p.combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(p.combo, CB_GETCURSEL, 0, 0), 2);
    QAccessibleInterface* a = accessibleOf(widgetOf(p.combo));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Log File:"));
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->text(0, -1), QStringLiteral("Log File:"));
    EXPECT_TRUE(listItem(p.combo, 2)->state().selected);
    EXPECT_FALSE(listItem(p.combo, 0)->state().selected);

    p.seq.clear();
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
    p.seq.pump();
    EXPECT_TRUE(p.seq.matches({}));
    EXPECT_EQ(SendMessageW(p.box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(p.combo, CB_GETCURSEL, 0, 0), 2);
}
