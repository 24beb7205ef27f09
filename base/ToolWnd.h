// The program's windows beside the main one (Signals, Accuracy and the like):
// a modeless top-level window that exists once, is brought to the front when
// opened again and closes with the main window, and the child areas that
// paint themselves off screen.
#pragma once

#include "base/Wnd.h"

class CToolWnd : public CWnd {
  public:
    CToolWnd();
    ~CToolWnd() override;
    CToolWnd(const CToolWnd&) = delete;
    CToolWnd& operator=(const CToolWnd&) = delete;

    // Destroys the window when it exists.
    void Close();
    // Paints the window's area number `area` into `hdc` over `rc` (asked by
    // its CToolArea children).
    virtual void PaintArea(int area, HDC hdc, const RECT& rc) {}
    // A command (control id and notification code) of the window's panel.
    virtual void OnPanelCommand(int id, int code) {}
    // The open window beside the main one that holds `hwnd` (itself or one
    // of its descendants), null when none does. The message loop hands such
    // a window's keystrokes to IsDialogMessageW, so that Tab, Shift+Tab,
    // Enter and Esc work there as in a dialog box.
    static HWND WindowHolding(HWND hwnd);

  protected:
    // Registers `className` once and creates the window (resizable, its
    // children clipped), or brings the existing window to the front. The
    // object receives WM_CREATE and every later message. False when no
    // window could be made.
    BOOL OpenTool(LPCWSTR className, LPCWSTR title, int width, int height, HICON icon);
};

// A child area composed off screen and copied with one BitBlt, so that a
// repaint never flickers; it covers its whole client area.
class CPaintedArea : public CWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    // Paints the area into `hdc` over `rc` (the client rectangle).
    virtual void PaintArea(HDC hdc, const RECT& rc) = 0;
};

// An area of a window beside the main one, painted by that window.
class CToolArea : public CPaintedArea {
  public:
    int m_nArea = 0;
    CToolWnd* m_pOwner = nullptr;

  protected:
    void PaintArea(HDC hdc, const RECT& rc) override;
};

// The dialog of controls inside such a window (created with CreateDialogParamW
// and StaticDlgProc): its commands go to the window.
class CToolPanel : public CWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    CToolWnd* m_pOwner = nullptr;
};

// Registers `className` for painted areas once and creates one as child `id`
// of `parent`, named `name` (its accessible name until the area is renamed).
// Null when it cannot be made.
HWND CreatePaintedArea(HWND parent, LPCWSTR className, LPCWSTR name, int id, CPaintedArea* area);
