// The display panel after its fix record was emptied.
#include "ui/display/RestoreDlg.h"

void CRestoreDlg::ResetFix() {
    // The next paint draws the emptied record; the next refresh repaints all.
    m_bShown = FALSE;
}
