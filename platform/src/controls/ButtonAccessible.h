// The accessible side of a push button or check box of the layer.
#pragma once

class QAbstractButton;
class QAccessibleInterface;

namespace winapi {

// A button as a tool sees it: named by its text, a check box with its
// checked state, and an action that clicks it as the user's mouse does
// (Windows' default action on a button is BM_CLICK).
QAccessibleInterface* createButtonAccessible(QAbstractButton* button);

} // namespace winapi
