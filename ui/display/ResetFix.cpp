// Emptying the fix record the display panel paints.
#include "ui/display/RestoreDlg.h"

void CRestoreDlg::ResetFix() {
    m_FixText = FixText{};
    for (SatSlot& slot : m_SatTable)
        slot = SatSlot{};
    // The next paint draws the emptied record; the next refresh repaints all.
    m_bShown = FALSE;
}
