// The accessible side of a combo box of the layer.
#pragma once

class QAbstractItemView;
class QAccessibleInterface;
class QComboBox;

namespace winapi {

// A combo box as a tool sees it: named by its accessible name (the label
// that introduces it), its value and its text the text in its field, its
// children the list and the edit field, opened and closed with its action.
QAccessibleInterface* createComboBoxAccessible(QComboBox* box);

// The list of `box` (its `view`): one list item per item, the chosen one
// selected, each with an action that chooses it as the user's click does.
QAccessibleInterface* createComboListAccessible(QAbstractItemView* view, QComboBox* box);

} // namespace winapi
