/*
 * Runs the Signals tool window. On creation it makes three child areas, lays them out, starts a
 * timer and refreshes once. Each timer tick decides whether to refresh; a refresh renames every
 * area with its summary text and invalidates it, and the area paints then come back through
 * PaintArea to the matching paint function. The last paint tick and the group count shown are the
 * state that ties OnTimer to Refresh.
 */
#include "ui/signals/SignalsWnd.h"

#include "resource.h"
#include "ui/signals/SignalsPaint.h"

CSignalsWnd g_SignalsWnd;

namespace {

const WCHAR SIGNALS_CLASS[] = TEXT("StarvaneSignals");
const WCHAR AREA_CLASS[] = TEXT("StarvaneSignalsArea");
constexpr int SIGNALS_WIDTH = 1100;
constexpr int SIGNALS_HEIGHT = 800;
constexpr int HEALTH_HEIGHT = 230;
constexpr int AREA_GAP = 4;
constexpr int SUMMARY_CHARS = 1024;
// Without a completed group (a stream without GSV, a closed link) the
// clocks still move: repaint after this long.
constexpr DWORD IDLE_REPAINT_MS = 1500;

} // namespace

void CSignalsWnd::PaintArea(int area, HDC hdc, const RECT& rc) {
    switch (area) {
    case SIGNALS_SATELLITES: PaintSatellitesArea(hdc, rc, *m_pObserver); break;
    case SIGNALS_HISTORY: PaintHistoryArea(hdc, rc, *m_pObserver); break;
    // Any index other than satellites or history paints stream health, given the current tick for
    // its clocks.
    default: PaintHealthArea(hdc, rc, *m_pObserver, GetTickCount()); break;
    }
}

// ----------------------------------------------------------------- window

void CSignalsWnd::Open() {
    OpenTool(SIGNALS_CLASS, TEXT("Signals"), SIGNALS_WIDTH, SIGNALS_HEIGHT,
             LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_APP)));
}

LRESULT CSignalsWnd::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(hwnd);
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_TIMER: return wParam == TIMER_SIGNALS ? OnTimer() : 0;
    case WM_DESTROY: return OnDestroy();
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CSignalsWnd::OnCreate(HWND hwnd) {
    static const WCHAR* const names[SIGNALS_AREAS] = {TEXT("Satellites"), TEXT("History"),
                                                      TEXT("Stream health")};
    for (int i = 0; i < SIGNALS_AREAS; ++i) {
        m_Areas[i].m_nArea = i;
        m_Areas[i].m_pOwner = this;
        // Child ids start at 1; a failed area makes WM_CREATE return -1, which aborts creation of
        // the window.
        if (!CreatePaintedArea(hwnd, AREA_CLASS, names[i], i + 1, &m_Areas[i])) return -1;
    }
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Lays out the areas from the current client size, without waiting for a WM_SIZE.
    Layout(rc.right, rc.bottom);
    SetTimer(hwnd, TIMER_SIGNALS, SIGNALS_TIMER_MS, nullptr);
    Refresh();
    return 0;
}

LRESULT CSignalsWnd::OnDestroy() {
    KillTimer(m_hWnd, TIMER_SIGNALS);
    // Cleared handles make Layout and Refresh skip the areas once the window is gone.
    for (CToolArea& area : m_Areas)
        area.m_hWnd = nullptr;
    m_hWnd = nullptr;
    return 0;
}

// Satellites on the left, full height; history above stream health on the right.
void CSignalsWnd::Layout(int width, int height) {
    // Health is the last area created, so its handle being set means all three exist.
    if (!m_Areas[SIGNALS_HEALTH].m_hWnd) return;
    // Example: a client of 1000 x 800 gives satellites 600 wide; health is min(400, 230) = 230
    // high; history is 396 wide and 566 high.
    const int left = width * 60 / 100;
    const int health = height / 2 < HEALTH_HEIGHT ? height / 2 : HEALTH_HEIGHT;
    MoveWindow(m_Areas[SIGNALS_SATELLITES].m_hWnd, 0, 0, left, height, TRUE);
    MoveWindow(m_Areas[SIGNALS_HISTORY].m_hWnd, left + AREA_GAP, 0, width - left - AREA_GAP,
               height - health - AREA_GAP, TRUE);
    MoveWindow(m_Areas[SIGNALS_HEALTH].m_hWnd, left + AREA_GAP, height - health,
               width - left - AREA_GAP, health, TRUE);
}

LRESULT CSignalsWnd::OnTimer() {
    // Unsigned subtraction stays correct across GetTickCount wraparound.
    const DWORD since = GetTickCount() - m_dwLastPaint;
    const BOOL fresh = m_pObserver->GroupsCompleted() != m_dwGroupsShown;
    // With 250 ms ticks, a group completed 600 ms after the last paint waits for the 1000 ms mark;
    // with no new group, the refresh comes at 1500 ms.
    if (since >= SIGNALS_REPAINT_MS && (fresh || since >= IDLE_REPAINT_MS)) Refresh();
    return 0;
}

void CSignalsWnd::Refresh() {
    const DWORD now = GetTickCount();
    m_dwLastPaint = now;
    m_dwGroupsShown = m_pObserver->GroupsCompleted();
    static WCHAR szText[SUMMARY_CHARS], szOld[SUMMARY_CHARS];
    for (int i = 0; i < SIGNALS_AREAS; ++i) {
        HWND hArea = m_Areas[i].m_hWnd;
        if (!hArea) continue;
        if (i == SIGNALS_SATELLITES) SatellitesSummary(*m_pObserver, szText, SUMMARY_CHARS);
        if (i == SIGNALS_HISTORY) HistorySummary(*m_pObserver, szText, SUMMARY_CHARS);
        if (i == SIGNALS_HEALTH) HealthSummary(*m_pObserver, now, szText, SUMMARY_CHARS);
        GetWindowTextW(hArea, szOld, SUMMARY_CHARS);
        // The name is only set when the summary differs. The area is invalidated either way,
        // without erasing, since each paint covers its whole rectangle.
        if (lstrcmpW(szOld, szText) != 0) SetWindowTextW(hArea, szText);
        InvalidateRect(hArea, nullptr, FALSE);
    }
}
