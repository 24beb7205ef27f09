#include "base/ToolWnd.h"

void CToolWnd::Close() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

BOOL CToolWnd::OpenTool(LPCWSTR className, LPCWSTR title, int width, int height, HICON icon) {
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
        HBITMAP hbm =
            CreateCompatibleBitmap(hdc, rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1);
        HGDIOBJ hOld = SelectObject(hdcMem, hbm);
        PaintArea(hdcMem, rc);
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

HWND CreatePaintedArea(HWND parent, LPCWSTR className, LPCWSTR name, int id, CPaintedArea* area) {
    RegisterWindowClass(className, nullptr, nullptr);
    return CreateWindowExW(0, className, name, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_hInstance, area);
}
