#include "ui/display/RestoreDlg.h"
#include "ui/display/PanelText.h"
#include "nmea/FieldStore.h"
#include "nmea/SatelliteSystem.h"
#include "resource.h"

#include <cstring>

namespace {

const COLORREF kWhite = 0xFFFFFF;
const COLORREF kGreen = 0x00FF00;
const COLORREF kBlue = 0xFF0000;
const COLORREF kRed = 0x0000FF;
const COLORREF kBlack = 0x000000;
const COLORREF kCyan = 0xFFFF00;
const COLORREF kMagenta = 0xFF00FF;

// Base line of each satellite group and its column grid, right of the sky
// plot (155 pixels wide) and the fix texts (to x 305). The second group's
// base is three rows below the first's: room for 30 satellites of slots 0-32
// (a 31st of them shares the second group's first row, as drawn).
const int kFirstGroupBase = 40;
const int kSecondGroupBase = 160;
const int kColumnLeft = 320;
const int kColumnPitch = 25;
const int kColumnsPerRow = 10;
const int kRowPitch = 40;
const int kBarWidth = 18;
// A bar is v / 2 + 1 pixels high, so the caps keep it inside the 40-pixel
// row. A hollow (not used) bar stops at 49, one pixel short of a full solid
// (used) bar.
const int kMaxUsedSnr = 50;
const int kMaxUnusedSnr = 49;
// A marker is an ellipse 22 x 18 pixels centred on the satellite's sky
// position, its number written inside.
const int kMarkerHalfWidth = 11;
const int kMarkerHalfHeight = 9;
// The sky plot bitmap's width and height.
const int kSkySize = 155;

void DrawTextAt(HDC hdc, LPCWSTR text, int left, int top, int right, int bottom, UINT format) {
    RECT rc = {left, top, right, bottom};
    DrawTextW(hdc, text, -1, &rc, format);
}

void FillAt(HDC hdc, int left, int top, int right, int bottom, HBRUSH hbr) {
    RECT rc = {left, top, right, bottom};
    FillRect(hdc, &rc, hbr);
}

// Whether the rectangle left, top, right, bottom overlaps `area`.
bool Touches(const RECT& area, int left, int top, int right, int bottom) {
    return left < area.right && area.left < right && top < area.bottom && area.top < bottom;
}

// The part of `rc` within `bounds`; all zero when they do not meet.
RECT Clipped(const RECT& rc, const RECT& bounds) {
    const RECT r = {rc.left > bounds.left ? rc.left : bounds.left,
                    rc.top > bounds.top ? rc.top : bounds.top,
                    rc.right < bounds.right ? rc.right : bounds.right,
                    rc.bottom < bounds.bottom ? rc.bottom : bounds.bottom};
    if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
    return r;
}

// A coordinate computed in 64 bits, brought into the LONG range.
LONG Saturated(LONGLONG v) {
    const LONGLONG lowest = -2147483647LL - 1, highest = 2147483647LL;
    return (LONG)(v < lowest ? lowest : v > highest ? highest : v);
}

// Grows `area` (empty when right <= left) to cover `rc`, unless that is empty.
void Join(RECT& area, const RECT& rc) {
    if (rc.right <= rc.left) return;
    if (area.right <= area.left) {
        area = rc;
        return;
    }
    if (rc.left < area.left) area.left = rc.left;
    if (rc.top < area.top) area.top = rc.top;
    if (rc.right > area.right) area.right = rc.right;
    if (rc.bottom > area.bottom) area.bottom = rc.bottom;
}

// The place of the n-th column of a group whose base line is at baseY: the
// value above the base line, the label below it.
void ColumnPlace(int n, int baseY, int& x, int& y) {
    x = kColumnLeft + kColumnPitch * (n % kColumnsPerRow);
    y = baseY + kRowPitch * (n / kColumnsPerRow);
}

// What the column at x, y may cover: the tallest bar and its value above
// the base line, the label below.
RECT ColumnArea(int x, int y) {
    return RECT{x, y - 2 - kMaxUsedSnr / 2, x + 23, y + 50};
}

// The part of that column above the base line: the bar and its value, all
// that a changed signal or use changes.
RECT BarArea(int x, int y) {
    return RECT{x, y - 2 - kMaxUsedSnr / 2, x + 23, y};
}

// The part below the base line: the satellite's label.
RECT LabelArea(int x, int y) {
    return RECT{x, y, x + 23, y + 50};
}

// Which pen the marker is drawn with: a silent satellite's, a used one's, or
// a tracked one's (see DrawSatellites).
int MarkerPen(const SatSlot& slot) {
    return slot.nSnr == 0 ? 0 : slot.bUsed ? 1 : 2;
}

// What a slot's marker may cover, with a margin for the outline of the pen,
// which may reach beyond the ellipse's box; empty for a satellite without a
// sky position. A position far off the panel (an elevation of a billion
// degrees lands a billion pixels away) is kept as computed: its box, summed
// wide and held at the ends of the range, lies off the panel, and so the
// marker is not drawn.
RECT MarkerArea(const SatSlot& slot) {
    if (slot.nX == SKY_NO_POSITION && slot.nY == SKY_NO_POSITION) return RECT{0, 0, 0, 0};
    const LONGLONG x = slot.nX, y = slot.nY;
    return RECT{Saturated(x - kMarkerHalfWidth - 3), Saturated(y - kMarkerHalfHeight - 3),
                Saturated(x + kMarkerHalfWidth + 3), Saturated(y + kMarkerHalfHeight + 3)};
}

// The fix texts in the order of kFixPlaces.
void FixValues(const FixText& t, LPCWSTR (&values)[11]) {
    LPCWSTR v[] = {t.szDate, t.szTime, t.szDirection, t.szSpeed, t.szStatus,   t.szHdop,
                   t.szPdop, t.szNS,   t.szLatitude,  t.szEW,    t.szLongitude};
    for (int i = 0; i < 11; i++)
        values[i] = v[i];
}

} // namespace

CRestoreDlg::CRestoreDlg(const FixText& text, const SatTable& sats)
    : m_SatTable(sats), m_FixText(text) {}

int CRestoreDlg::Create(HWND parent) {
    return CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_DISPLAY), parent, StaticDlgProc,
                              (LPARAM)this) != nullptr;
}

LRESULT CRestoreDlg::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_PAINT: return OnPaint(hwnd);
    case WM_COMMAND: return OnCommand();
    case WM_DESTROY: OnDestroy(); break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL CRestoreDlg::OnInitDialog() {
    m_hbrWhite = CreateSolidBrush(kWhite);
    m_hbrGreen = CreateSolidBrush(kGreen);
    m_hbrBlue = CreateSolidBrush(kBlue);
    m_hpenBlue = CreatePen(PS_DASH, 2, kBlue);
    m_hpenRed = CreatePen(PS_DASH, 2, kRed);
    m_hpenGreen = CreatePen(PS_DASH, 2, kGreen);
    RefreshDisplay();
    return TRUE;
}

LRESULT CRestoreDlg::OnPaint(HWND hwnd) {
    PaintDisplay(hwnd);
    return 0;
}

LRESULT CRestoreDlg::OnCommand() {
    return 0;
}

// The brushes and pens live as long as the panel's window.
void CRestoreDlg::OnDestroy() {
    HGDIOBJ objects[] = {m_hbrWhite, m_hbrGreen, m_hbrBlue, m_hpenRed, m_hpenBlue, m_hpenGreen};
    for (HGDIOBJ object : objects)
        if (object) DeleteObject(object);
    m_hbrWhite = m_hbrGreen = m_hbrBlue = nullptr;
    m_hpenRed = m_hpenBlue = m_hpenGreen = nullptr;
}

// Takes the record as what the panel shows, and repaints it all.
void CRestoreDlg::RefreshDisplay() {
    TakeShown();
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    InvalidateRect(m_hWnd, &rc, FALSE);
}

// Only what changed is invalidated: a receiver's time changes several times
// a second, a few signal values about once a second, and which satellites
// are in view seldom. Called when a sentence group is complete; the record
// becomes what the panel shows, so that a paint between two sentences of
// the next group (which empties the in-view marks and lists the satellites
// again) still draws the last complete one.
void CRestoreDlg::RefreshIfChanged() {
    const BOOL bRecording = m_bRecording;
    const LONG nSnrOffset = bRecording ? m_nSnrOffset : 0;
    // A changed recording offset changes every value shown.
    if (!m_bShown || bRecording != m_Shown.bRecording || nSnrOffset != m_Shown.nSnrOffset) {
        RefreshDisplay();
        return;
    }
    // Most sentences change no satellite and no text: one comparison of
    // each whole record with what was taken last settles that before they
    // are compared piece by piece. Satellites kept in view for a run of GSV
    // groups go when the run has ended.
    RECT area = {0, 0, 0, 0};
    const bool bSatellitesAsTaken = std::memcmp(m_SatTable, m_Taken, sizeof(SatTable)) == 0 &&
                                    (m_nKept == 0 || g_FieldStore.bInViewCleared);
    if (!bSatellitesAsTaken && !TakeSatellites(area)) {
        RefreshDisplay();
        return;
    }
    if (std::memcmp(&m_Shown.text, &m_FixText, sizeof(FixText)) != 0) {
        LPCWSTR was[11], is[11];
        FixValues(m_Shown.text, was);
        FixValues(m_FixText, is);
        for (int i = 0; i < 11; i++) {
            if (lstrcmpW(was[i], is[i]) == 0) continue;
            // Each changed text is invalidated on its own: together they are
            // a few strips, the rectangle around them most of the panel.
            const TextPlace& p = kFixPlaces[i];
            const RECT cell = {p.left, p.top, p.right, p.bottom};
            InvalidateRect(m_hWnd, &cell, FALSE);
        }
        std::memcpy(&m_Shown.text, &m_FixText, sizeof(FixText));
    }
    if (area.right > area.left) InvalidateRect(m_hWnd, &area, FALSE);
}

// Takes the satellite table into what the panel shows, growing `area` by the
// markers and columns of the satellites whose signal, use or sky position
// changed. False when the whole panel must be redrawn: a satellite came into
// view or left it (the columns after it move), or a run of GSV groups ended
// with satellites kept in view that were not listed again; the caller then
// takes the whole record again. Only slots that changed since they were last
// taken are looked at, found a block of slots at a time: a receiver changes a
// few of them per sentence group.
bool CRestoreDlg::TakeSatellites(RECT& area) {
    const BOOL bKeepUnlisted = g_FieldStore.bInViewCleared;
    if (m_nKept > 0 && !bKeepUnlisted) return false;
    // Only what lies on the panel is invalidated: a marker moved from or to
    // a place far off it adds nothing there.
    RECT panel = {0, 0, 0, 0};
    GetClientRect(m_hWnd, &panel);
    auto grow = [&area, &panel](const RECT& rc) { Join(area, Clipped(rc, panel)); };
    constexpr int kBlock = 16;
    for (int first = 0; first < SAT_TABLE_SIZE; first += kBlock) {
        const int end = first + kBlock < SAT_TABLE_SIZE ? first + kBlock : SAT_TABLE_SIZE;
        if (std::memcmp(&m_SatTable[first], &m_Taken[first], (end - first) * sizeof(SatSlot)) == 0)
            continue;
        for (int i = first; i < end; i++) {
            const SatSlot& live = m_SatTable[i];
            SatSlot& taken = m_Taken[i];
            if (std::memcmp(&live, &taken, sizeof(SatSlot)) == 0) continue;
            SatSlot& was = m_Shown.sats[i];
            const int keptBefore = was.bInView && !taken.bInView;
            // Byte copies (padding included), so that the next comparison of
            // the whole tables finds them equal.
            SatSlot is;
            std::memcpy(&is, &live, sizeof(SatSlot));
            is.bInView = live.bInView || (bKeepUnlisted && was.bInView);
            if (is.bInView != was.bInView) return false;
            if (is.bInView) {
                if (is.nX != was.nX || is.nY != was.nY) {
                    grow(MarkerArea(was));
                    grow(MarkerArea(is));
                }
                // The marker's pen tells a silent satellite and a used one;
                // a new signal value alone leaves the sky plot as it is, so
                // the area stays off the plot and the fix texts.
                if (MarkerPen(is) != MarkerPen(was)) grow(MarkerArea(is));
                if (is.nSnr != was.nSnr || is.bUsed != was.bUsed) {
                    int x, y;
                    ColumnPlace(m_Column[i], i <= 32 ? kFirstGroupBase : kSecondGroupBase, x, y);
                    grow(BarArea(x, y));
                }
            }
            m_nKept += (is.bInView && !live.bInView) - keptBefore;
            std::memcpy(&was, &is, sizeof(SatSlot));
            std::memcpy(&taken, &live, sizeof(SatSlot));
        }
    }
    return true;
}

// Takes the fix record, the recording state and its offset as what the panel
// shows, as byte copies, so that an unchanged record compares equal byte for
// byte. Within a receiver's run of GSV groups (one per satellite system, the
// first of which emptied the in-view marks) a satellite shown before and not
// yet listed again stays in view: its system's group has not come yet. The
// run ends with the next RMC or GSA, and then the record as it is counts; a
// satellite that left view goes then.
void CRestoreDlg::TakeShown() {
    const BOOL bKeepUnlisted = m_bShown && g_FieldStore.bInViewCleared;
    m_nKept = 0;
    int columns[2] = {0, 0};
    for (int i = 0; i < SAT_TABLE_SIZE; i++) {
        const BOOL bKeep = bKeepUnlisted && m_Shown.sats[i].bInView && !m_SatTable[i].bInView;
        std::memcpy(&m_Shown.sats[i], &m_SatTable[i], sizeof(SatSlot));
        if (bKeep) {
            m_Shown.sats[i].bInView = 1;
            m_nKept++;
        }
        m_Column[i] = m_Shown.sats[i].bInView ? columns[i <= 32 ? 0 : 1]++ : -1;
    }
    std::memcpy(m_Taken, m_SatTable, sizeof(SatTable));
    std::memcpy(&m_Shown.text, &m_FixText, sizeof(FixText));
    m_Shown.bRecording = m_bRecording;
    m_Shown.nSnrOffset = m_bRecording ? m_nSnrOffset : 0;
    m_bShown = TRUE;
}

void CRestoreDlg::BlitBitmap(HDC hdc, HBITMAP hBitmap, int x, int y, DWORD rop) {
    HDC hdcMem = CreateCompatibleDC(hdc);
    HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
    // A bitmap that failed to load describes nothing and copies nothing.
    BITMAP bm = {};
    if (GetObjectW(hBitmap, sizeof(bm), &bm))
        BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, hdcMem, 0, 0, rop);
    if (hOld) SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
}

void CRestoreDlg::PaintDisplay(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    // The record taken at the last complete sentence group; after a reset
    // (or before any group) the record as it is.
    if (!m_bShown) TakeShown();
    // Only what overlaps the area to paint is drawn; the rest of the
    // panel on screen stays as the last paint left it.
    m_rcPaint = ps.rcPaint;
    const RECT& a = m_rcPaint;
    if (a.right <= a.left || a.bottom <= a.top) {
        EndPaint(hWnd, &ps);
        return;
    }

    // Everything is composed off screen and copied with one BitBlt. The
    // bitmap covers the area to paint only (a changed time is a strip of
    // 60 x 20 pixels); its viewport origin lets the drawing below use
    // panel coordinates.
    HDC hdcMem = CreateCompatibleDC(hdc);
    HBITMAP hbmMem = CreateCompatibleBitmap(hdc, a.right - a.left, a.bottom - a.top);
    HGDIOBJ hbmOld = SelectObject(hdcMem, hbmMem);
    SetViewportOrgEx(hdcMem, -a.left, -a.top, nullptr);

    SetBkMode(hdcMem, TRANSPARENT);
    // The memory context's own font (Windows' bold System font) is too wide
    // for the texts' places; the panel's font fits each of them.
    HGDIOBJ hFontOld = SelectObject(hdcMem, PanelTextFont());
    FillRect(hdcMem, &m_rcPaint, m_hbrWhite);
    DrawFixText(hdcMem);
    if (Touches(m_rcPaint, 0, 0, kSkySize, kSkySize))
        BlitBitmap(hdcMem, m_hSkyBitmap, 0, 0, SRCCOPY);
    DrawSatellites(hdcMem, 0, 32, kFirstGroupBase, kBlack);
    DrawSatellites(hdcMem, 33, SAT_TABLE_SIZE - 1, kSecondGroupBase, kCyan);

    BitBlt(hdc, a.left, a.top, a.right - a.left, a.bottom - a.top, hdcMem, a.left, a.top, SRCCOPY);

    SelectObject(hdcMem, hFontOld);
    SelectObject(hdcMem, hbmOld);
    DeleteObject(hbmMem);
    DeleteDC(hdcMem);
    EndPaint(hWnd, &ps);
}

void CRestoreDlg::DrawFixText(HDC hdc) {
    LPCWSTR labels[] = {TEXT("Date:"),  TEXT("Time:"),   TEXT("Direction:"),
                        TEXT("Speed:"), TEXT("Status:"), TEXT("HDOP:"),
                        TEXT("PDOP:"),  TEXT("Lat:"),    TEXT("Lon:")};
    LPCWSTR values[11];
    FixValues(m_Shown.text, values);
    for (int i = 0; i < 9; i++) {
        const TextPlace& p = kLabelPlaces[i];
        if (Touches(m_rcPaint, p.left, p.top, p.right, p.bottom))
            DrawTextAt(hdc, labels[i], p.left, p.top, p.right, p.bottom, DT_VCENTER);
    }
    for (int i = 0; i < 11; i++) {
        const TextPlace& p = kFixPlaces[i];
        if (Touches(m_rcPaint, p.left, p.top, p.right, p.bottom))
            DrawTextAt(hdc, values[i], p.left, p.top, p.right, p.bottom, DT_VCENTER);
    }
}

void CRestoreDlg::DrawSatellites(HDC hdc, int first, int last, int baseY, COLORREF groupColor) {
    int n = 0;
    for (int i = first; i <= last; i++) {
        const SatSlot& slot = m_Shown.sats[i];
        if (!slot.bInView) continue;

        int x, y;
        ColumnPlace(n, baseY, x, y);
        n++;
        SetTextColor(hdc, groupColor);
        DrawMarker(hdc, i, slot.nSnr == 0 ? m_hpenRed : slot.bUsed ? m_hpenBlue : m_hpenGreen);
        const RECT column = ColumnArea(x, y);
        if (Touches(m_rcPaint, column.left, column.top, column.right, column.bottom))
            DrawColumn(hdc, i, x, y, groupColor);
    }
}

void CRestoreDlg::DrawColumn(HDC hdc, int index, int x, int y, COLORREF groupColor) {
    const SatSlot& slot = m_Shown.sats[index];
    WCHAR szText[16];
    const RECT bar = BarArea(x, y), label = LabelArea(x, y);
    if (slot.nSnr != 0 && Touches(m_rcPaint, bar.left, bar.top, bar.right, bar.bottom)) {
        // While recording, the shown value carries the offset unless that
        // would make it negative. Summed wide so no value can overflow.
        LONG v = slot.nSnr;
        if (m_Shown.bRecording) {
            LONGLONG shifted = (LONGLONG)slot.nSnr + m_Shown.nSnrOffset;
            if (shifted >= 0 && shifted <= 0x7FFFFFFF) v = (LONG)shifted;
        }
        if (slot.bUsed) {
            if (v > kMaxUsedSnr) v = kMaxUsedSnr;
            FillAt(hdc, x, y - 1 - v / 2, x + kBarWidth, y, m_hbrBlue);
        } else {
            if (v > kMaxUnusedSnr) v = kMaxUnusedSnr;
            FillAt(hdc, x, y - 1 - v / 2, x + kBarWidth, y, m_hbrGreen);
            FillAt(hdc, x + 1, y - v / 2, x + kBarWidth - 1, y - 1, m_hbrWhite);
        }
        wsprintfW(szText, TEXT("%d"), (int)v);
        SetTextColor(hdc, kMagenta);
        DrawTextAt(hdc, szText, x, y - 20, x + 23, y, 0);
        SetTextColor(hdc, groupColor);
    }
    if (!Touches(m_rcPaint, label.left, label.top, label.right, label.bottom)) return;
    SatLabel(index, szText, 16);
    DrawTextAt(hdc, szText, x, y, x + 23, y + 50, 0);
}

// The satellite's marker on the sky plot with its number inside; a satellite
// without a sky position has none.
void CRestoreDlg::DrawMarker(HDC hdc, int index, HPEN hPen) {
    const SatSlot& slot = m_Shown.sats[index];
    const RECT area = MarkerArea(slot);
    if (area.right <= area.left ||
        !Touches(m_rcPaint, area.left, area.top, area.right, area.bottom))
        return;
    HGDIOBJ hOldPen = SelectObject(hdc, hPen);
    int left = slot.nX - kMarkerHalfWidth, top = slot.nY - kMarkerHalfHeight;
    int right = slot.nX + kMarkerHalfWidth, bottom = slot.nY + kMarkerHalfHeight;
    Ellipse(hdc, left, top, right, bottom);
    WCHAR szText[16];
    SatLabel(index, szText, 16);
    DrawTextAt(hdc, szText, left, top, right, bottom, DT_CENTER | DT_VCENTER);
    SelectObject(hdc, hOldPen);
}
