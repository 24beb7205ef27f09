// What the window files share among themselves: the window table's entries,
// widget geometry and the focus. Not for use outside platform/src/core.
#pragma once

#include "core/Window.h"

#include <memory>
#include <vector>

namespace winapi {

// Gives `w` a new handle and its owner thread (the calling one) and puts it in
// the table, all under the table's lock. Returns the window, now in the table.
Window& addWindow(std::unique_ptr<Window> w);
// Takes `hwnd` out of the table; null when it is not there.
std::unique_ptr<Window> removeWindow(HWND hwnd);
// The top-level windows owned by `owner`.
std::vector<HWND> ownedWindows(HWND owner);

// Applies the outer rectangle to the widgets.
void applyGeometry(Window& w);
// The widget in which the children of `parent` are placed, or null.
QWidget* parentClientWidget(HWND parent);

// The keyboard focus forgets `hwnd` (it is destroyed or disabled).
void forgetFocus(HWND hwnd);

// DM_GETDEFID's answer for a dialog: the first control with BS_DEFPUSHBUTTON
// as MAKELONG(id, DC_HASDEFID), 0 without one.
LRESULT defaultButtonId(HWND dlg);

} // namespace winapi
