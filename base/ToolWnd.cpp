/*
 * Keeps a table of up to 16 tool-window objects so wMain's message loop can find which tool window
 * holds a message's target and give it dialog-style keyboard handling. OpenTool creates a
 * top-level window, or brings an existing one forward; Close destroys it. CPaintedArea paints
 * through an off-screen bitmap using PaintArea, and CToolArea and CToolPanel forward painting and
 * commands to their owner.
 */
#include "base/ToolWnd.h"

namespace {

// Every window object beside the main one; they live as long as the program.
constexpr int MAX_TOOL_WINDOWS = 16;
CToolWnd* g_ToolWindows[MAX_TOOL_WINDOWS];
int g_nToolWindows = 0;

} // namespace

CToolWnd::CToolWnd() {
    // Past 16 objects, a new one is not recorded, so WindowHolding never finds it.
    if (g_nToolWindows < MAX_TOOL_WINDOWS) g_ToolWindows[g_nToolWindows++] = this;
}

CToolWnd::~CToolWnd() {
    for (int i = 0; i < g_nToolWindows; ++i) {
        if (g_ToolWindows[i] != this) continue;
        // The last entry fills the gap; the table's order is not kept.
        g_ToolWindows[i] = g_ToolWindows[--g_nToolWindows];
        break;
    }
}

HWND CToolWnd::WindowHolding(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (int i = 0; i < g_nToolWindows; ++i) {
        HWND hTool = g_ToolWindows[i]->m_hWnd;
        // IsChild also matches controls nested deeper; the first matching entry is returned.
        if (hTool && (hTool == hwnd || IsChild(hTool, hwnd))) return hTool;
    }
    return nullptr;
}

void CToolWnd::Close() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    // Cleared even when the window was already gone.
    m_hWnd = nullptr;
}

BOOL CToolWnd::OpenTool(LPCWSTR className, LPCWSTR title, int width, int height, HICON icon) {
    // A second open only brings the existing window to the front.
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetForegroundWindow(m_hWnd);
        return TRUE;
    }
    RegisterWindowClass(className, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)),
                        icon);
    HWND hwnd =
        CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, width, height, nullptr, nullptr, g_hInstance, this);
    if (!hwnd) return FALSE;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return TRUE;
}

LRESULT CPaintedArea::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        HDC hdcMem = CreateCompatibleDC(hdc);
        // The bitmap is made from the screen DC for its colour format, at least 1 by 1 pixels when
        // the client area is empty.
        HBITMAP hbm =
            CreateCompatibleBitmap(hdc, rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1);
        HGDIOBJ hOld = SelectObject(hdcMem, hbm);
        PaintArea(hdcMem, rc);
        // The finished picture is copied in one step, so no half-drawn frame appears.
        BitBlt(hdc, 0, 0, rc.right, rc.bottom, hdcMem, 0, 0, SRCCOPY);
        SelectObject(hdcMem, hOld);
        DeleteObject(hbm);
        DeleteDC(hdcMem);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1; // the paint covers everything
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CToolArea::PaintArea(HDC hdc, const RECT& rc) {
    if (m_pOwner) m_pOwner->PaintArea(m_nArea, hdc, rc);
}

LRESULT CToolPanel::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    // Every WM_COMMAND goes to the owner with its control id and notification code.
    if (message == WM_COMMAND && m_pOwner) {
        m_pOwner->OnPanelCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

HWND CreatePaintedArea(HWND parent, LPCWSTR className, LPCWSTR name, int id, CPaintedArea* area) {
    RegisterWindowClass(className, nullptr, nullptr);
    // The area starts 10 by 10 at the origin until its parent moves it; area arrives as the
    // creation parameter.
    return CreateWindowExW(0, className, name, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_hInstance, area);
}
