/*
 * CTextPrompt holds the caller's ids, hint, accept callback and output buffer. AskText creates it
 * on its stack and runs it modally through DialogBoxParamW, passing the object so StaticDlgProc
 * reaches its HandleMessage. OK reads the field and hands it to accept; only acceptance or Cancel
 * ends the dialog, and AskText returns TRUE only for IDOK.
 */
#include "base/TextPrompt.h"

#include "base/Wnd.h"

// The longest text the field takes, and the NUL.
constexpr int TYPED_CHARS = 256;

namespace {

class CTextPrompt : public CWnd {
  public:
    CTextPrompt(const TextPromptIds& ids, LPCWSTR hint, TextPromptAccept accept, LPWSTR out,
                int capacity)
        : m_Ids(ids), m_szHint(hint), m_Accept(accept), m_szOut(out), m_nCapacity(capacity) {}

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        // TRUE lets the dialog manager set the focus.
        case WM_INITDIALOG: return TRUE; // the focus goes to the field, the first tab stop
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(hwnd, IDCANCEL);
                return TRUE;
            }
            if (LOWORD(wParam) == IDOK) {
                OnOk(hwnd);
                return TRUE;
            }
            // FALSE leaves other commands to the dialog manager.
            return FALSE;
        }
        return FALSE;
    }

  private:
    void OnOk(HWND hwnd) {
        WCHAR szTyped[TYPED_CHARS] = {};
        // Text past 255 characters is cut off by GetWindowTextW before accept sees it.
        GetWindowTextW(GetDlgItem(hwnd, m_Ids.editId), szTyped, TYPED_CHARS);
        if (m_Accept(szTyped, m_szOut, m_nCapacity)) {
            EndDialog(hwnd, IDOK);
            return;
        }
        // On refusal the hint appears and the focus returns to the field; the dialog stays open.
        SetWindowTextW(GetDlgItem(hwnd, m_Ids.hintId), m_szHint);
        SetFocus(GetDlgItem(hwnd, m_Ids.editId));
    }

    TextPromptIds m_Ids;
    LPCWSTR m_szHint;
    TextPromptAccept m_Accept;
    LPWSTR m_szOut;
    int m_nCapacity;
};

} // namespace

BOOL AskText(HWND owner, const TextPromptIds& ids, LPCWSTR hint, TextPromptAccept accept,
             LPWSTR out, int capacity) {
    CTextPrompt prompt(ids, hint, accept, out, capacity);
    return DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(ids.templateId), owner, StaticDlgProc,
                           reinterpret_cast<LPARAM>(&prompt)) == IDOK;
}
