// A combo box tells its parent that its list is about to open (CBN_DROPDOWN),
// so that the parent can fill the list first, as on Windows.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>

using namespace controlstest;

TEST(ComboBoxControl, OpeningTheListNotifiesTheParentFirst) {
    NotifyRecorder parent;
    HWND combo = parent.child(u"COMBOBOX", 9, CBS_DROPDOWN | WS_VSCROLL, 10, 10, 100, 120);
    QComboBox* box = widgetAs<QComboBox>(combo);
    ASSERT_NE(box, nullptr);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"COM3"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    click(combo);
    parent.seen.clear();

    key(combo, Qt::Key_F4); // the operator opens the list
    EXPECT_TRUE(box->view()->isVisible());
    EXPECT_EQ(parent.seen, (std::vector<Notification>{{9, CBN_DROPDOWN, combo}}));
    box->hidePopup();
}
