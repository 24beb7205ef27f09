// BM_CLICK as the system and the accessibility tools use it: sent, the
// parent's WM_COMMAND (id and BN_CLICKED in wParam, the button in lParam) is
// sent to it before the call returns; posted, the notification comes, sent,
// when the loop dispatches the click. A parent that changes the control by
// code while handling the notification gets no second one.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "MessageSequence.h"

#include <functional>

using namespace testsupport;

namespace {

struct Panel {
    MessageSequence seq;
    HWND parent = seq.createWindow(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, nullptr, 0, 400, 300);
    HWND push = MessageSequence::createChild(u"BUTTON", parent, 7, BS_PUSHBUTTON);
    HWND box = MessageSequence::createChild(u"BUTTON", parent, 8, BS_AUTOCHECKBOX, 40);
    Panel() {
        seq.pump();
        seq.clear();
    }
    ~Panel() { DestroyWindow(parent); }
};

ExpectedMessage clicked(int id, HWND button) {
    return {WM_COMMAND, sent | wparam | lparam, MAKEWPARAM(id, BN_CLICKED), lp(button)};
}

} // namespace

TEST(ControlSequence, ClickNotifiesTheParentBySendingWmCommand) {
    struct Case {
        const char* what;
        std::function<void(Panel&)> act;
        // Recorded when the call returns, and once the loop has run.
        std::function<std::vector<ExpectedMessage>(Panel&)> atOnce, afterLoop;
        LRESULT boxCheck;
    };
    const Case cases[] = {
        {"BM_CLICK sent to a push button", [](Panel& p) { SendMessageW(p.push, BM_CLICK, 0, 0); },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(7, p.push)}; },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(7, p.push)}; }, BST_UNCHECKED},
        {"BM_CLICK sent to an automatic check box",
         [](Panel& p) { SendMessageW(p.box, BM_CLICK, 0, 0); },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(8, p.box)}; },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(8, p.box)}; }, BST_CHECKED},
        {"BM_CLICK posted to a push button", [](Panel& p) { PostMessageW(p.push, BM_CLICK, 0, 0); },
         [](Panel&) { return std::vector<ExpectedMessage>{}; },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(7, p.push)}; }, BST_UNCHECKED},
        {"the parent unchecks the box while handling its click",
         [](Panel& p) {
             p.seq.setHandler([box = p.box](HWND, UINT m, WPARAM w, LPARAM) {
                 if (m == WM_COMMAND && LOWORD(w) == 8) SendMessageW(box, BM_SETCHECK, 0, 0);
                 return std::optional<LRESULT>();
             });
             SendMessageW(p.box, BM_CLICK, 0, 0);
         },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(8, p.box)}; },
         [](Panel& p) { return std::vector<ExpectedMessage>{clicked(8, p.box)}; }, BST_UNCHECKED},
    };
    for (const Case& c : cases) {
        Panel p;
        c.act(p);
        EXPECT_TRUE(p.seq.matches(c.atOnce(p))) << c.what;
        p.seq.pump();
        EXPECT_TRUE(p.seq.matches(c.afterLoop(p))) << c.what;
        EXPECT_EQ(SendMessageW(p.box, BM_GETCHECK, 0, 0), c.boxCheck) << c.what;
    }
}
