/*
 * Runs the Accuracy tool window: two painted areas (scatter and time plot) and a dialog panel of
 * figures and settings, laid out side by side. Refresh is the one place that recomputes: it runs
 * ComputeAccuracy on the shared observer into m_Figures and m_Points, shows the figures in the
 * panel and invalidates both areas. Panel commands go through ReadSettings, which checks every
 * typed value on a copy before it replaces m_Settings and sets m_bDirty. A wrong entry therefore
 * leaves the last good settings in force. The 250 ms timer calls Refresh only when the settings or
 * the observer's revision changed, spaced by the cost of the last computation. Save... refreshes
 * first, then writes the CSV and a PNG of the scatter painted into a memory bitmap.
 */
#include "ui/accuracy/AccuracyWnd.h"

#include <commdlg.h>

#include "base/DialogText.h"
#include "nmea/NmeaText.h"
#include "resource.h"
#include "ui/accuracy/AccuracyPaint.h"
#include "ui/accuracy/AccuracySave.h"

// The single instance; the header declares it extern for the rest of the program.
CAccuracyWnd g_AccuracyWnd;

namespace {

const WCHAR ACCURACY_CLASS[] = TEXT("StarvaneAccuracy");
const WCHAR AREA_CLASS[] = TEXT("StarvaneAccuracyArea");
constexpr int ACCURACY_WIDTH = 1120;
constexpr int ACCURACY_HEIGHT = 800;
// Width of the settings panel at the right; Layout gives it whatever is left of the window once
// the plots have at least 100 pixels.
constexpr int PANEL_WIDTH = 308;
// Upper limit on the time plot's height; Layout uses a third of the window height when that is
// smaller.
constexpr int SERIES_HEIGHT = 250;
constexpr int AREA_GAP = 4;
// The picture Save... writes.
constexpr int PNG_SIDE = 640;
// Recomputing may take at most this share of the time (1 / n).
constexpr DWORD COMPUTE_SHARE = 25;
constexpr int FIELD_CHARS = 64;

// In the order of their numbers 1 to 8, so combo index i means minimum quality i + 1; InitPanel
// and ReadSettings both rely on that offset.
const WCHAR* const QUALITY_NAMES[] = {TEXT("1 GPS"),       TEXT("2 DGPS"),      TEXT("3 PPS"),
                                      TEXT("4 RTK fixed"), TEXT("5 RTK float"), TEXT("6 estimated"),
                                      TEXT("7 manual"),    TEXT("8 simulated")};

// Shows `value` in metres, or "-" when the figure is not known, so a field never shows a stale
// number after its figure becomes unknown.
void SetMetres(HWND hPanel, int id, double value, BOOL known) {
    WCHAR szText[FIELD_CHARS];
    if (known)
        FormatMetres(value, szText, FIELD_CHARS);
    else
        CopyText(szText, FIELD_CHARS, TEXT("-"));
    SetItemTextIfChanged(hPanel, id, szText);
}

void SetDegrees(HWND hPanel, int id, double value, BOOL known) {
    WCHAR szText[FIELD_CHARS];
    if (known) {
        // Nine decimals of a degree are about a tenth of a millimetre of latitude.
        FormatDecimal(value, 9, FALSE, szText, FIELD_CHARS);
        AppendText(szText, FIELD_CHARS, TEXT(" deg"));
    } else {
        CopyText(szText, FIELD_CHARS, TEXT("-"));
    }
    SetItemTextIfChanged(hPanel, id, szText);
}

// A typed decimal number; false when the field holds something else.
BOOL ReadNumber(HWND hPanel, int id, double lo, double hi, double* pValue) {
    WCHAR szText[FIELD_CHARS];
    GetWindowTextW(GetDlgItem(hPanel, id), szText, FIELD_CHARS);
    double v = 0;
    // The range is inclusive: for latitude -90 and 90 pass, 90.0000001 fails.
    if (!ReadDecimalField(szText, &v) || v < lo || v > hi) return FALSE;
    *pValue = v;
    return TRUE;
}

void SetNumber(HWND hPanel, int id, double value, int decimals) {
    WCHAR szText[FIELD_CHARS];
    FormatDecimal(value, decimals, FALSE, szText, FIELD_CHARS);
    SetWindowTextW(GetDlgItem(hPanel, id), szText);
}

} // namespace

// ----------------------------------------------------------------- window

void CAccuracyWnd::Open() {
    OpenTool(ACCURACY_CLASS, TEXT("Accuracy"), ACCURACY_WIDTH, ACCURACY_HEIGHT,
             LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_APP)));
}

// Only the accuracy timer's id is acted on; other WM_TIMER ids return 0. Unlisted messages go to
// DefWindowProcW.
LRESULT CAccuracyWnd::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(hwnd);
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_TIMER: return wParam == TIMER_ACCURACY ? OnTimer() : 0;
    case WM_DESTROY: return OnDestroy();
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Returning -1 from WM_CREATE makes window creation fail, so a missing area or panel aborts the
// whole window.
LRESULT CAccuracyWnd::OnCreate(HWND hwnd) {
    // Same order as AccuracyArea: index 0 is the scatter, 1 the time plot of offsets.
    static const WCHAR* const names[ACCURACY_AREAS] = {TEXT("Scatter"), TEXT("Offsets")};
    for (int i = 0; i < ACCURACY_AREAS; ++i) {
        // Index and owner are set before creation so each area knows which of the two it is; their
        // control ids are 1 and 2.
        m_Areas[i].m_nArea = i;
        m_Areas[i].m_pOwner = this;
        if (!CreatePaintedArea(hwnd, AREA_CLASS, names[i], i + 1, &m_Areas[i])) return -1;
    }
    m_Panel.m_pOwner = this;
    HWND hPanel = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_ACCURACY), hwnd,
                                     StaticDlgProc, reinterpret_cast<LPARAM>(&m_Panel));
    if (!hPanel) return -1;
    // The combos are filled from m_Settings before the panel is shown and before any ReadSettings
    // can run on it.
    InitPanel(hPanel);
    ShowWindow(hPanel, SW_SHOW);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A WM_SIZE that came before the panel existed was skipped by Layout's guard, so the layout is
    // applied here from the current client size.
    Layout(rc.right, rc.bottom);
    SetTimer(hwnd, TIMER_ACCURACY, ACCURACY_TIMER_MS, nullptr);
    // Forces the first computation whatever the observer's revision is.
    m_bDirty = TRUE;
    Refresh();
    return 0;
}

// Clearing the handles makes Layout, ShowFigures and Refresh's invalidation skip windows that are
// gone. m_Settings, m_nFixedScale and m_Figures stay for the next Open.
LRESULT CAccuracyWnd::OnDestroy() {
    KillTimer(m_hWnd, TIMER_ACCURACY);
    for (CToolArea& area : m_Areas)
        area.m_hWnd = nullptr;
    m_Panel.m_hWnd = nullptr;
    m_hWnd = nullptr;
    // The points taken are the window's; the observer keeps its own.
    m_Points = AccuracyOffsets();
    return 0;
}

// The scatter at the top left, the time plot below it, the panel at the right.
void CAccuracyWnd::Layout(int width, int height) {
    if (!m_Panel.m_hWnd) return;
    // In the default 1120-pixel window the panel starts at 812. Below 408 pixels wide the plots
    // keep 100 pixels and the panel gets width - 100.
    const int left = width - PANEL_WIDTH > 100 ? width - PANEL_WIDTH : 100;
    // At 800 pixels high a third is 266, so the time plot is 250 high and the scatter 800 - 250 -
    // 4 = 546.
    const int series = height / 3 < SERIES_HEIGHT ? height / 3 : SERIES_HEIGHT;
    MoveWindow(m_Areas[ACCURACY_SCATTER].m_hWnd, 0, 0, left - AREA_GAP, height - series - AREA_GAP,
               TRUE);
    MoveWindow(m_Areas[ACCURACY_SERIES].m_hWnd, 0, height - series, left - AREA_GAP, series, TRUE);
    MoveWindow(m_Panel.m_hWnd, left, 0, width - left, height, TRUE);
}

void CAccuracyWnd::InitPanel(HWND hPanel) {
    HWND hReference = GetDlgItem(hPanel, IDC_ACC_REFERENCE);
    SendMessageW(hReference, CB_ADDSTRING, 0, (LPARAM)TEXT("Mean"));
    SendMessageW(hReference, CB_ADDSTRING, 0, (LPARAM)TEXT("Given"));
    // Given is the second entry, index 1; ReadSettings decodes it the same way.
    SendMessageW(hReference, CB_SETCURSEL, m_Settings.reference == ACCREF_GIVEN ? 1 : 0, 0);
    HWND hQuality = GetDlgItem(hPanel, IDC_ACC_QUALITY);
    for (LPCWSTR name : QUALITY_NAMES)
        SendMessageW(hQuality, CB_ADDSTRING, 0, (LPARAM)name);
    // A minimum quality of 1 selects index 0, "1 GPS".
    SendMessageW(hQuality, CB_SETCURSEL, m_Settings.nMinQuality - 1, 0);
    HWND hScale = GetDlgItem(hPanel, IDC_ACC_SCALE);
    // "Auto" at index 0 shifts every scale by one: m_nFixedScale -1 selects Auto and scale i
    // selects i + 1.
    SendMessageW(hScale, CB_ADDSTRING, 0, (LPARAM)TEXT("Auto"));
    for (int i = 0; i < ACC_SCALE_COUNT; ++i) {
        WCHAR szText[24];
        FormatScale(i, szText, 24);
        SendMessageW(hScale, CB_ADDSTRING, 0, (LPARAM)szText);
    }
    SendMessageW(hScale, CB_SETCURSEL, m_nFixedScale + 1, 0);
    // The milliseconds are shown as seconds with no decimals.
    SetNumber(hPanel, IDC_ACC_SKIP, m_Settings.dwSkipAfterFixMs / 1000.0, 0);
    // The given coordinates are written only in Given mode; otherwise the edits keep what they
    // hold.
    if (m_Settings.reference == ACCREF_GIVEN) {
        SetNumber(hPanel, IDC_ACC_GIVEN_LAT, m_Settings.dLat, 9);
        SetNumber(hPanel, IDC_ACC_GIVEN_LON, m_Settings.dLon, 9);
        SetNumber(hPanel, IDC_ACC_GIVEN_H, m_Settings.dHeight, 3);
    }
}

// Combo and edit changes re-read all the settings, and only a read that passes every check
// recomputes. While a number is half typed, the old figures stay and the status line says which
// setting is wrong.
void CAccuracyWnd::OnPanelCommand(int id, int code) {
    const HWND hPanel = m_Panel.m_hWnd;
    switch (id) {
    case IDC_ACC_REFERENCE:
    case IDC_ACC_QUALITY:
        if (code == CBN_SELCHANGE && ReadSettings()) Refresh();
        break;
    case IDC_ACC_SCALE:
        if (code != CBN_SELCHANGE) break;
        // The scale changes only the drawing, so the scatter is repainted without a Refresh; Auto
        // at index 0 becomes -1.
        m_nFixedScale =
            static_cast<int>(SendMessageW(GetDlgItem(hPanel, id), CB_GETCURSEL, 0, 0)) - 1;
        InvalidateRect(m_Areas[ACCURACY_SCATTER].m_hWnd, nullptr, FALSE);
        break;
    case IDC_ACC_GIVEN_LAT:
    case IDC_ACC_GIVEN_LON:
    case IDC_ACC_GIVEN_H:
    case IDC_ACC_SKIP:
        if (code == EN_CHANGE && ReadSettings()) Refresh();
        break;
    case IDC_ACC_FREEZE: Freeze(); break;
    case IDC_ACC_CLEAR:
        // Refresh at once so the emptied state shows without waiting for the timer.
        m_pObserver->Reset();
        Refresh();
        break;
    case IDC_ACC_SAVE: Save(); break;
    }
}

BOOL CAccuracyWnd::ReadSettings() {
    const HWND hPanel = m_Panel.m_hWnd;
    // Works on a copy; m_Settings is assigned only after every check passes.
    AccuracySettings s = m_Settings;
    s.nMinQuality =
        static_cast<int>(SendMessageW(GetDlgItem(hPanel, IDC_ACC_QUALITY), CB_GETCURSEL, 0, 0)) + 1;
    // With nothing selected, CB_GETCURSEL returns CB_ERR (-1), which gives 0 and is raised to 1.
    if (s.nMinQuality < 1) s.nMinQuality = 1;
    double seconds = 0;
    WCHAR szSkip[FIELD_CHARS];
    GetWindowTextW(GetDlgItem(hPanel, IDC_ACC_SKIP), szSkip, FIELD_CHARS);
    // An empty skip field means 0 s. Otherwise the text must be a number from 0 to 86400 s, a day.
    if (szSkip[0] && !ReadNumber(hPanel, IDC_ACC_SKIP, 0, 86400, &seconds)) {
        SetWindowTextW(GetDlgItem(hPanel, IDC_ACC_STATUS),
                       TEXT("Skip after fix: seconds, 0 to 86400"));
        return FALSE;
    }
    // Rounds to the nearest millisecond: 2.5 s gives 2500.5, stored as 2500 ms.
    s.dwSkipAfterFixMs = static_cast<DWORD>(seconds * 1000 + 0.5);
    const BOOL given = SendMessageW(GetDlgItem(hPanel, IDC_ACC_REFERENCE), CB_GETCURSEL, 0, 0) == 1;
    s.reference = given ? ACCREF_GIVEN : ACCREF_MEAN;
    // The given coordinates are checked only when Given is selected, stopping at the first bad
    // field. In Mean mode the copy keeps the earlier values.
    if (given && (!ReadNumber(hPanel, IDC_ACC_GIVEN_LAT, -90, 90, &s.dLat) ||
                  !ReadNumber(hPanel, IDC_ACC_GIVEN_LON, -180, 180, &s.dLon) ||
                  !ReadNumber(hPanel, IDC_ACC_GIVEN_H, -20000, 100000, &s.dHeight))) {
        SetWindowTextW(GetDlgItem(hPanel, IDC_ACC_STATUS),
                       TEXT("Given reference: latitude -90 to 90, longitude -180 to 180 (degrees), "
                            "height in metres"));
        return FALSE;
    }
    // A good read clears an earlier error message.
    SetWindowTextW(GetDlgItem(hPanel, IDC_ACC_STATUS), TEXT(""));
    m_Settings = s;
    // Set even when nothing changed, so the next timer tick recomputes.
    m_bDirty = TRUE;
    return TRUE;
}

// The current mean becomes the given reference.
void CAccuracyWnd::Freeze() {
    const HWND hPanel = m_Panel.m_hWnd;
    // m_Figures is from the last Refresh; its reference is the mean while Mean is selected.
    if (!m_Figures.nPoints) {
        SetWindowTextW(GetDlgItem(hPanel, IDC_ACC_STATUS), TEXT("No points to freeze yet"));
        return;
    }
    m_Settings.reference = ACCREF_GIVEN;
    m_Settings.dLat = m_Figures.dRefLat;
    m_Settings.dLon = m_Figures.dRefLon;
    m_Settings.dHeight = m_Figures.dRefHeight;
    SetNumber(hPanel, IDC_ACC_GIVEN_LAT, m_Settings.dLat, 9);
    SetNumber(hPanel, IDC_ACC_GIVEN_LON, m_Settings.dLon, 9);
    SetNumber(hPanel, IDC_ACC_GIVEN_H, m_Settings.dHeight, 3);
    // Selecting by message sends no CBN_SELCHANGE, so OnPanelCommand does not react; the explicit
    // ReadSettings below takes in the new state.
    SendMessageW(GetDlgItem(hPanel, IDC_ACC_REFERENCE), CB_SETCURSEL, 1, 0);
    // The typed values are rounded: read back what is shown.
    ReadSettings();
    Refresh();
}

// Recomputes only when something changed and enough time has passed. The wait is 1000 ms, or 25
// times the last computation if that is longer: an 80 ms computation makes it 2000 ms.
LRESULT CAccuracyWnd::OnTimer() {
    const DWORD now = GetTickCount();
    // Unsigned subtraction keeps `since` right across the wrap of GetTickCount.
    const DWORD since = now - m_dwLastCompute;
    const DWORD wait = m_dwComputeMs * COMPUTE_SHARE > ACCURACY_REFRESH_MS
                           ? m_dwComputeMs * COMPUTE_SHARE
                           : ACCURACY_REFRESH_MS;
    // A pending change waits for a later tick when the wait has not passed yet.
    if ((m_bDirty || m_pObserver->Revision() != m_dwRevisionShown) && since >= wait) Refresh();
    return 0;
}

void CAccuracyWnd::Refresh() {
    const DWORD start = GetTickCount();
    // Read before computing, so a revision that moves during ComputeAccuracy still differs
    // afterwards and triggers another pass.
    m_dwRevisionShown = m_pObserver->Revision();
    ComputeAccuracy(*m_pObserver, m_Settings, &m_Figures, &m_Points);
    m_dwLastCompute = GetTickCount();
    // Measured with GetTickCount, so a computation shorter than its tick may count as 0, leaving
    // the wait at 1000 ms.
    m_dwComputeMs = m_dwLastCompute - start;
    m_bDirty = FALSE;
    ShowFigures();
    for (CToolArea& area : m_Areas)
        if (area.m_hWnd) InvalidateRect(area.m_hWnd, nullptr, FALSE);
}

void CAccuracyWnd::ShowFigures() {
    const HWND hPanel = m_Panel.m_hWnd;
    if (!hPanel) return;
    const AccuracyFigures& f = m_Figures;
    // With no points, every measured figure shows "-".
    const BOOL any = f.nPoints > 0;
    WCHAR szText[FIELD_CHARS];
    wsprintfW(szText, TEXT("%d"), f.nPoints);
    SetItemTextIfChanged(hPanel, IDC_ACC_POINTS, szText);
    SetItemTextIfChanged(hPanel, IDC_ACC_SOURCE,
                         f.source == ACCSRC_GGA   ? TEXT("GGA")
                         : f.source == ACCSRC_RMC ? TEXT("RMC")
                                                  : TEXT("-"));
    // A given reference is shown even with no points; a mean reference needs at least one point.
    const BOOL reference = any || f.reference == ACCREF_GIVEN;
    SetDegrees(hPanel, IDC_ACC_REF_LAT, f.dRefLat, reference);
    SetDegrees(hPanel, IDC_ACC_REF_LON, f.dRefLon, reference);
    SetMetres(hPanel, IDC_ACC_REF_H, f.dRefHeight, reference && f.bRefHeight);
    static const int meanIds[3] = {IDC_ACC_MEAN_E, IDC_ACC_MEAN_N, IDC_ACC_MEAN_U};
    static const int sigmaIds[3] = {IDC_ACC_SIGMA_E, IDC_ACC_SIGMA_N, IDC_ACC_SIGMA_U};
    static const int gstIds[3] = {IDC_ACC_GST_E, IDC_ACC_GST_N, IDC_ACC_GST_U};
    for (int a = 0; a < 3; ++a) {
        // East and north (a = 0, 1) need only points; up also needs heights.
        const BOOL known = any && (a < 2 || f.bHeights);
        SetMetres(hPanel, meanIds[a], f.mean[a], known);
        SetMetres(hPanel, sigmaIds[a], f.sigma[a], known);
        // The GST figures depend on their own count, not on the points taken.
        SetMetres(hPanel, gstIds[a], f.gstSigma[a], f.nGst > 0);
    }
    SetMetres(hPanel, IDC_ACC_CEP50, f.cep50, any);
    SetMetres(hPanel, IDC_ACC_CEP95, f.cep95, any);
    SetMetres(hPanel, IDC_ACC_CEP99, f.cep99, any);
    SetMetres(hPanel, IDC_ACC_DRMS, f.drms, any);
    SetMetres(hPanel, IDC_ACC_2DRMS, f.drms2, any);
    SetMetres(hPanel, IDC_ACC_V50, f.v50, any && f.bHeights);
    SetMetres(hPanel, IDC_ACC_V95, f.v95, any && f.bHeights);
    SetMetres(hPanel, IDC_ACC_MAX_H, f.maxHorizontal, any);
    // Without a started tail, the status line keeps whatever it last said.
    if (m_pObserver->Tail().Started()) ShowLongRun();
}

// A run past the points kept one by one: the status line says what the
// figures and the plot are made of.
void CAccuracyWnd::ShowLongRun() {
    const AccuracyFigures& f = m_Figures;
    WCHAR szText[256];
    wsprintfW(szText, TEXT("Figures from %d fixes; the plot shows the first %d"), f.nPoints,
              static_cast<int>(m_Points.index.size()));
    if (f.bReferenceFrozen)
        AppendText(szText, 256, TEXT("; mean reference frozen at the mean of the fixes kept"));
    // Shifts under half a millimetre are not mentioned; 0.0005 m is added to the value before
    // formatting.
    if (f.dTailShiftM > 0.0005) {
        WCHAR szShift[FIELD_CHARS];
        FormatMetres(f.dTailShiftM + 0.0005, szShift, FIELD_CHARS);
        AppendText(szText, 256, TEXT("; percentiles within "));
        AppendText(szText, 256, szShift);
    }
    if (f.bSkipApproximate) AppendText(szText, 256, TEXT("; skip after fix approximate"));
    SetItemTextIfChanged(m_Panel.m_hWnd, IDC_ACC_STATUS, szText);
}

int CAccuracyWnd::ScaleIndex() const {
    return m_nFixedScale >= 0 ? m_nFixedScale : AutoScaleIndex(m_Figures);
}

void CAccuracyWnd::PaintArea(int area, HDC hdc, const RECT& rc) {
    // The time plot has no scale setting; only the scatter uses ScaleIndex.
    if (area == ACCURACY_SERIES) {
        PaintSeries(hdc, rc, m_Points);
        return;
    }
    WCHAR szScale[24];
    const int scale = ScaleIndex();
    FormatScale(scale, szScale, 24);
    // The label shows, for example, the scale followed by " (auto)" when no fixed scale is chosen.
    if (m_nFixedScale < 0) AppendText(szScale, 24, TEXT(" (auto)"));
    PaintScatter(hdc, rc, *m_pObserver, m_Figures, m_Points, AccuracyScaleMetres(scale), szScale);
}

BOOL CAccuracyWnd::SaveTo(LPCWSTR path, LPWSTR error, int capacity) {
    Refresh(); // the points as they are now, also after a reset
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        wsprintfW(error, TEXT("Cannot write %s (error %u)"), path, GetLastError());
        return FALSE;
    }
    BOOL ok = WriteAccuracyCsv(file, *m_pObserver, m_Points);
    CloseHandle(file);
    // The picture beside it: the same name, ending in .png.
    WCHAR szPng[MAX_PATH + 8];
    // Copied with at most MAX_PATH characters, so the MAX_PATH + 8 buffer has room for ".png".
    CopyText(szPng, MAX_PATH, path);
    int n = TextLength(szPng);
    // Searches back only within the last path component: "C:\data\run.csv" becomes
    // "C:\data\run.png", and "C:\v1.2\log" becomes "C:\v1.2\log.png" because that dot is in a
    // folder name.
    for (int i = n - 1; i >= 0 && szPng[i] != '\\' && szPng[i] != '/'; --i)
        if (szPng[i] == '.') {
            szPng[i] = 0;
            break;
        }
    AppendText(szPng, MAX_PATH + 8, TEXT(".png"));
    // The picture is tried only when the CSV was written.
    HANDLE png = ok ? CreateFileW(szPng, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)
                    : INVALID_HANDLE_VALUE;
    if (png != INVALID_HANDLE_VALUE) {
        HDC hdcScreen = GetDC(nullptr);
        HDC hdcMem = CreateCompatibleDC(hdcScreen);
        // The bitmap is made compatible with the screen, not with the fresh memory DC, which would
        // give a one-bit bitmap.
        HBITMAP hbm = CreateCompatibleBitmap(hdcScreen, PNG_SIDE, PNG_SIDE);
        HGDIOBJ hOld = SelectObject(hdcMem, hbm);
        const RECT rc = {0, 0, PNG_SIDE, PNG_SIDE};
        // Painted by the same code as on screen, with the same scale choice, at 640 by 640.
        PaintArea(ACCURACY_SCATTER, hdcMem, rc);
        ok = WritePng(png, hdcMem, PNG_SIDE, PNG_SIDE);
        // The old bitmap goes back in before the new one is deleted, since a bitmap still selected
        // into a DC cannot be deleted.
        SelectObject(hdcMem, hOld);
        DeleteObject(hbm);
        DeleteDC(hdcMem);
        ReleaseDC(nullptr, hdcScreen);
        CloseHandle(png);
    } else {
        ok = FALSE;
    }
    // One message covers both files; on success `error` is left as it was.
    if (!ok) wsprintfW(error, TEXT("Cannot write %s or its picture"), path);
    (void)capacity;
    return ok;
}

// Asks for the CSV file's name (the common file dialog, which takes a new
// name too) and writes both files.
void CAccuracyWnd::Save() {
    const HWND hPanel = m_Panel.m_hWnd;
    // The name the dialog offers at first.
    WCHAR szFile[MAX_PATH] = TEXT("accuracy.csv");
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = TEXT("CSV (*.csv)\0*.csv\0All files\0*\0\0");
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = TEXT("Save the points as CSV (the scatter goes beside it as PNG)");
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    // Cancelling the dialog leaves the status line unchanged.
    if (!GetOpenFileNameW(&ofn)) return;
    WCHAR szStatus[MAX_PATH + 64];
    // On success the status shows the number of points written; on failure it shows SaveTo's
    // message.
    if (SaveTo(szFile, szStatus, MAX_PATH + 64))
        wsprintfW(szStatus, TEXT("Saved %d points"), static_cast<int>(m_Points.index.size()));
    SetWindowTextW(GetDlgItem(hPanel, IDC_ACC_STATUS), szStatus);
}
