#include "base/DialogText.h"

namespace {

// Longer texts than this are set every time (compared as different).
constexpr int COMPARED_CHARS = MAX_PATH + 64;

} // namespace

void SetItemTextIfChanged(HWND hDlg, int id, LPCWSTR text) {
    const HWND hItem = GetDlgItem(hDlg, id);
    if (!hItem) return;
    WCHAR szOld[COMPARED_CHARS];
    GetWindowTextW(hItem, szOld, COMPARED_CHARS);
    if (lstrcmpW(szOld, text) != 0) SetWindowTextW(hItem, text);
}
