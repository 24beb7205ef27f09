// The keyboard of a dialog: Tab and Shift+Tab through the controls with a
// tab stop, Esc and Enter as its cancel and default buttons. A window that
// wants such keys itself says so when asked WM_GETDLGCODE.
#include "core/WindowInternal.h"

#include <vector>

namespace winapi {

namespace {

// The dialog's windows in tab order: its children in creation order, and in
// place of a child with WS_EX_CONTROLPARENT, that child's own (its controls
// are the dialog's).
void collectTabOrder(HWND parent, std::vector<HWND>& out) {
    Window* p = findWindow(parent);
    if (!p) return;
    for (HWND child : p->children) {
        Window* c = findWindow(child);
        if (!c || c->isTopLevel()) continue;
        out.push_back(child);
        if (c->exStyle & WS_EX_CONTROLPARENT) collectTabOrder(child, out);
    }
}

bool isTabStop(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w && (w->style & WS_TABSTOP) && !(w->exStyle & WS_EX_CONTROLPARENT) &&
           IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// Enter: the focused push button, else the dialog's default button (the
// one DM_GETDEFID names, else IDOK). The command goes to the parent of the
// button, which is the dialog or a dialog inside it.
void pressDefault(HWND dlg) {
    HWND focus = GetFocus();
    if (focus && IsChild(dlg, focus) &&
        (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessageW(GetParent(focus), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                     reinterpret_cast<LPARAM>(focus));
        return;
    }
    const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    HWND button = GetDlgItem(dlg, id);
    if (button && !IsWindowEnabled(button)) return;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

} // namespace

// The default button of a dialog: the first control with BS_DEFPUSHBUTTON.
LRESULT defaultButtonId(HWND dlg) {
    std::vector<HWND> order;
    collectTabOrder(dlg, order);
    for (HWND h : order) {
        Window* w = findWindow(h);
        if (w && w->cls && w->cls->name == u"BUTTON" &&
            (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return MAKELONG(w->id, DC_HASDEFID);
    }
    return 0;
}

} // namespace winapi

using namespace winapi;

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
    for (Window* w = findWindow(hwnd); w && !w->isTopLevel(); w = findWindow(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> order;
    collectTabOrder(dlg, order);
    const int n = static_cast<int>(order.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (order[i] == ctl) at = i;
    // Without a control to start from, the search starts before the first
    // (or after the last) and so finds the first (or last) tab stop.
    if (at < 0) at = previous ? n : -1;
    for (int step = 1; step <= n; ++step) {
        const int i = ((previous ? at - step : at + step) % n + n) % n;
        if (isTabStop(order[i])) return order[i];
    }
    return ctl;
}

BOOL WINAPI IsDialogMessageW(HWND dlg, LPMSG msg) {
    if (!dlg || !msg || !findWindow(dlg)) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        const LRESULT code =
            SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB) break;
                {
                    HWND focus = GetFocus();
                    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                    HWND next = GetNextDlgTabItem(
                        dlg, focus && (focus == dlg || IsChild(dlg, focus)) ? focus : nullptr,
                        back);
                    if (next && next != focus) SetFocus(next);
                }
                return TRUE;
            case VK_ESCAPE:
                SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
                return TRUE;
            case VK_RETURN: pressDefault(dlg); return TRUE;
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
