// The text of a dialog's control, set only when it changes: nothing flickers
// and a screen reader hears changes, not every refresh.
#pragma once

#include <windows.h>

// Sets control `id` of `hDlg` to `text` unless it reads so already; nothing
// when there is no such control.
void SetItemTextIfChanged(HWND hDlg, int id, LPCWSTR text);
