// The keyboard of a window holding controls, as IsDialogMessageW gives it:
// the tab order (tab stops that are shown and enabled, in creation order,
// the controls of a WS_EX_CONTROLPARENT child among them, wrapping around),
// and what Tab, Esc and Enter do, as the messages the window receives.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "MessageSequence.h"
#include "res/Resources.h"
#include "resource.h"

using namespace testsupport;

namespace {

// A window with, in creation order: a push button (7), a label without a tab
// stop (8), a field (9), a hidden button (10), a disabled button (11), a
// child holding its own controls (20: a list 21 and the default button 22),
// and a check box (12).
struct Keyboard {
    // Members are initialized in declaration order, so the controls are created in the order
    // listed above, which is the tab order the tests expect. seq must come first because dlg is
    // created through it.
    MessageSequence seq;
    HWND dlg = seq.createWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, nullptr, 0, 400, 400);
    HWND push = MessageSequence::createChild(u"BUTTON", dlg, 7, BS_PUSHBUTTON, 10);
    HWND label = MessageSequence::createChild(u"STATIC", dlg, 8, 0, 40);
    HWND field = MessageSequence::createChild(u"EDIT", dlg, 9, ES_AUTOHSCROLL, 70);
    HWND hidden = MessageSequence::createChild(u"BUTTON", dlg, 10, BS_PUSHBUTTON, 100);
    HWND disabled = MessageSequence::createChild(u"BUTTON", dlg, 11, BS_PUSHBUTTON, 130);
    // inner is a plain child window. It only becomes a control parent in the constructor.
    HWND inner = seq.createWindow(WS_CHILD | WS_VISIBLE, dlg, 20, 200, 100);
    HWND list = MessageSequence::createChild(u"COMBOBOX", inner, 21, CBS_DROPDOWNLIST, 10);
    HWND def = MessageSequence::createChild(u"BUTTON", inner, 22, BS_DEFPUSHBUTTON, 40);
    HWND box = MessageSequence::createChild(u"BUTTON", dlg, 12, BS_AUTOCHECKBOX, 300);
    Keyboard() {
        // The constructor removes the label's tab stop, hides one button and disables another.
        // SetWindowLongW on GWL_EXSTYLE replaces the whole extended style with
        // WS_EX_CONTROLPARENT. pump and clear then drop the messages these changes caused, so each
        // test starts from an empty record.
        SetWindowLongW(label, GWL_STYLE, GetWindowLongW(label, GWL_STYLE) & ~WS_TABSTOP);
        ShowWindow(hidden, SW_HIDE);
        EnableWindow(disabled, FALSE);
        SetWindowLongW(inner, GWL_EXSTYLE, WS_EX_CONTROLPARENT);
        seq.pump();
        seq.clear();
    }
    ~Keyboard() { DestroyWindow(dlg); }

    // A key pressed in `hwnd` as the loop would hand it over.
    BOOL press(HWND hwnd, WPARAM key) {
        MSG msg = {};
        msg.hwnd = hwnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        // lParam 1 is a repeat count of one.
        msg.lParam = 1;
        // A nonzero return means the dialog took the message, which the tests read as the key
        // having been handled.
        return IsDialogMessageW(dlg, &msg);
    }
};

// to is the window where the WM_COMMAND must be recorded. A null control gives lParam 0, as for
// IDOK and IDCANCEL.
ExpectedMessage command(int id, HWND control, HWND to) {
    return {WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(id, BN_CLICKED), lp(control), to};
}

} // namespace

TEST(DialogKeys, TabOrderSkipsWhatCannotTakeTheFocusAndWraps) {
    Keyboard k;
    struct Case {
        HWND from;
        BOOL previous;
        HWND expected;
    } cases[] = {
        {nullptr, FALSE, k.push}, {k.push, FALSE, k.field}, {k.label, FALSE, k.field},
        {k.field, FALSE, k.list}, {k.list, FALSE, k.def},   {k.def, FALSE, k.box},
        {k.box, FALSE, k.push},   {nullptr, TRUE, k.box},   {k.push, TRUE, k.box},
        {k.list, TRUE, k.field},  {k.inner, FALSE, k.list},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNextDlgTabItem(k.dlg, c.from, c.previous), c.expected)
            << "from id " << GetDlgCtrlID(c.from) << (c.previous ? " back" : "");
    // def is a grandchild of dlg and still counts as a child. No window is its own child or a
    // child of its child.
    EXPECT_TRUE(IsChild(k.dlg, k.def));
    EXPECT_FALSE(IsChild(k.inner, k.dlg));
    EXPECT_FALSE(IsChild(k.dlg, k.dlg));
}

TEST(DialogKeys, TabEscAndEnterAsADialogBoxTakesThem) {
    struct Case {
        const char* what;
        // Member pointers let each case name controls before the Keyboard exists. Every case then
        // builds a fresh one.
        HWND Keyboard::*focus;
        WPARAM key;
        HWND Keyboard::*focusAfter;
        std::vector<ExpectedMessage> (*expected)(Keyboard&);
    };
    const Case cases[] = {
        {"Tab moves on", &Keyboard::push, VK_TAB, &Keyboard::field,
         [](Keyboard&) { return std::vector<ExpectedMessage>{}; }},
        {"Tab from the last stop wraps", &Keyboard::box, VK_TAB, &Keyboard::push,
         [](Keyboard&) { return std::vector<ExpectedMessage>{}; }},
        {"Esc is IDCANCEL", &Keyboard::field, VK_ESCAPE, &Keyboard::field,
         [](Keyboard& k) {
             // Esc leaves the focus in the field and sends IDCANCEL with no control in lParam.
             return std::vector<ExpectedMessage>{command(IDCANCEL, nullptr, k.dlg)};
         }},
        {"Enter presses the focused push button, through its own parent", &Keyboard::push,
         VK_RETURN, &Keyboard::push,
         [](Keyboard& k) { return std::vector<ExpectedMessage>{command(7, k.push, k.dlg)}; }},
        {"Enter elsewhere asks for the default button, then sends IDOK", &Keyboard::field,
         VK_RETURN, &Keyboard::field,
         [](Keyboard& k) {
             // The inner child holds a BS_DEFPUSHBUTTON, yet the expected command is IDOK with
             // lParam 0. So the answer to DM_GETDEFID does not name button 22.
             return std::vector<ExpectedMessage>{{DM_GETDEFID, sent, 0, 0, k.dlg},
                                                 command(IDOK, nullptr, k.dlg)};
         }},
    };
    for (const Case& c : cases) {
        Keyboard k;
        // IsDialogMessageW asks controls with WM_GETDLGCODE, and those queries are left out so the
        // expectations list only commands.
        k.seq.ignore({WM_GETDLGCODE});
        SetFocus(k.*c.focus);
        // Clearing after SetFocus keeps the focus messages out of the comparison.
        k.seq.clear();
        EXPECT_TRUE(k.press(k.*c.focus, c.key)) << c.what;
        EXPECT_EQ(GetFocus(), k.*c.focusAfter) << c.what;
        EXPECT_TRUE(k.seq.matches(c.expected(k))) << c.what;
    }
}

TEST(DialogKeys, OtherMessagesAreDispatchedAndForeignOnesLeft) {
    Keyboard k;
    MSG own = {k.dlg, WM_USER + 5, 1, 2, 0, {}, 0};
    // A non-key message for the dialog itself is dispatched to it, arriving sent with wParam 1 and
    // lParam 2.
    EXPECT_TRUE(IsDialogMessageW(k.dlg, &own));
    EXPECT_TRUE(k.seq.matches({{WM_USER + 5, sent | wparam | lparam, 1, 2, k.dlg}}));

    k.seq.clear();
    // pump and clear drop the new window's creation messages.
    HWND other = k.seq.createWindow(WS_OVERLAPPED | WS_VISIBLE);
    k.seq.pump();
    k.seq.clear();
    MSG foreign = {other, WM_KEYDOWN, VK_TAB, 1, 0, {}, 0};
    // A message for a window outside dlg returns FALSE and is not dispatched, so the caller must
    // handle it.
    EXPECT_FALSE(IsDialogMessageW(k.dlg, &foreign));
    EXPECT_TRUE(k.seq.matches({}));
    DestroyWindow(other);
}

TEST(DialogKeys, AFieldOfSeveralLinesKeepsItsKeys) {
    Keyboard k;
    HWND lines = MessageSequence::createChild(u"EDIT", k.dlg, 30, ES_MULTILINE, 330, 40);
    SetFocus(lines);
    k.seq.pump();
    k.seq.clear();
    // Both keys count as taken, yet the focus stays put and no command is sent, so the multiline
    // field keeps Tab and Enter.
    EXPECT_TRUE(k.press(lines, VK_TAB));
    EXPECT_TRUE(k.press(lines, VK_RETURN));
    EXPECT_EQ(GetFocus(), lines);
    EXPECT_TRUE(k.seq.matches({}));
}

TEST(DialogKeys, ADialogInsideAWindowLendsItsControlsToTheTabOrder) {
    Keyboard k;
    HWND panel = CreateDialogParamW(
        winapi::mainInstance(), MAKEINTRESOURCEW(IDD_ACCURACY), k.dlg,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(panel, nullptr);
    // The panel must carry WS_EX_CONTROLPARENT, as inner was given by hand.
    EXPECT_TRUE(GetWindowLongW(panel, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    // Created after box, the panel follows it in the tab order. So the stop after box is one of
    // the panel's controls rather than a wrap to push.
    HWND first = GetNextDlgTabItem(k.dlg, k.box, FALSE);
    EXPECT_EQ(GetParent(first), panel);
}
