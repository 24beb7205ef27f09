/*
 * Runs the Compare window: a tool window holding two painted areas (the B - A time plot and the
 * signal table) and a dialog panel with receiver B's link controls and the figures. ToggleLink
 * opens B's link and resets the shared CReceiverCompare. After that, B's lines arrive as
 * WMU_COMPARE_LINE in OnLine and A's sentences arrive through ObserveA, and both feed that
 * comparison. NoteFix records each side's first-fix tick. OnTimer decides when Refresh runs:
 * Refresh computes the figures, ComputeSides works out each receiver's accuracy about one shared
 * reference, ShowFigures writes the panel fields, and the area texts are replaced by summaries
 * before the areas repaint. m_bDirty, the comparison's revision and the open and fix ticks are the
 * state these steps share.
 */
#include "ui/compare/CompareWnd.h"

#include "base/AppMessages.h"
#include "base/DialogText.h"
#include "base/TextPrompt.h"
#include "link/NetworkRecent.h"
#include "link/PortDiscovery.h"
#include "nmea/NmeaText.h"
#include "resource.h"
#include "ui/compare/ComparePaint.h"
#include "ui/compare/CompareText.h"

CCompareWnd g_CompareWnd;

namespace {

const WCHAR COMPARE_CLASS[] = TEXT("StarvaneCompare");
const WCHAR AREA_CLASS[] = TEXT("StarvaneCompareArea");
// Initial client size handed to OpenTool; Layout adapts the areas to whatever size the window
// later gets.
constexpr int COMPARE_WIDTH = 1240;
constexpr int COMPARE_HEIGHT = 860;
constexpr int AREA_GAP = 4;
// Recomputing may take at most this share of the time (1 / n).
constexpr DWORD COMPUTE_SHARE = 25;
constexpr int FIELD_CHARS = 96;
constexpr int PORT_TEXT_CHARS = 256;
constexpr int SUMMARY_CHARS = 4096;
// B's baud list starts at 4800, as the control panel's does.
constexpr int BAUD_DEFAULT_INDEX = 2;
// The combo box index doubles as the index into g_BaudRates, so index 2 must be 4800.
static_assert(g_BaudRates[BAUD_DEFAULT_INDEX] == 4800, "the baud list starts at 4800");
// Receiver B's field of a figure is receiver A's number plus this.
constexpr int SIDE_STEP = IDC_CMP_B_POINTS - IDC_CMP_A_POINTS;
// ShowSide adds side * SIDE_STEP to every A id, so every B field must sit at the same distance
// from its A field; only these two pairs are checked here.
static_assert(IDC_CMP_B_CUT - IDC_CMP_A_CUT == SIDE_STEP, "B's fields follow A's");

// "1.234 m", or "-" when not known.
void SetMetres(HWND hPanel, int id, double value, BOOL known) {
    WCHAR szText[FIELD_CHARS];
    if (known) {
        FormatDecimal(value, 3, FALSE, szText, FIELD_CHARS);
        AppendText(szText, FIELD_CHARS, TEXT(" m"));
    } else {
        CopyText(szText, FIELD_CHARS, TEXT("-"));
    }
    SetItemTextIfChanged(hPanel, id, szText);
}

void SetCount(HWND hPanel, int id, DWORD value) {
    WCHAR szText[16];
    // Sixteen characters hold any 32-bit value printed with %u.
    wsprintfW(szText, TEXT("%u"), static_cast<UINT>(value));
    SetItemTextIfChanged(hPanel, id, szText);
}

// "12.3 s", or "-" for a negative time (none yet, or not known).
void SetSeconds(HWND hPanel, int id, LONG ms) {
    WCHAR szText[FIELD_CHARS];
    if (ms >= 0) {
        // Example: 12345 ms is 12.345 here before it is written with one decimal and " s".
        FormatDecimal(ms / 1000.0, 1, FALSE, szText, FIELD_CHARS);
        AppendText(szText, FIELD_CHARS, TEXT(" s"));
    } else {
        CopyText(szText, FIELD_CHARS, TEXT("-"));
    }
    SetItemTextIfChanged(hPanel, id, szText);
}

// "98.5 %" of `whole`, or "-" when there is no whole.
void SetPercent(HWND hPanel, int id, DWORD part, DWORD whole) {
    WCHAR szText[FIELD_CHARS], szValue[32];
    // A zero whole gives "-" instead of dividing by zero; 197 of 200 gives 98.5.
    if (whole) {
        FormatDecimal(100.0 * part / whole, 1, FALSE, szValue, 32);
        // "%%" prints a literal percent sign after the value.
        wsprintfW(szText, TEXT("%s %%"), szValue);
    } else {
        CopyText(szText, FIELD_CHARS, TEXT("-"));
    }
    SetItemTextIfChanged(hPanel, id, szText);
}

// Whether tick `later` is not before tick `earlier` (ticks wrap).
BOOL NotBefore(DWORD later, DWORD earlier) {
    // The signed difference stays right across the 32-bit wrap: earlier 0xFFFFFFF0 and later 0x10
    // differ by 0x20, which is positive, so this gives TRUE. It holds only while the two ticks are
    // less than half the range apart.
    return static_cast<LONG>(later - earlier) >= 0;
}

} // namespace

// ----------------------------------------------------------------- window

void CCompareWnd::Open() {
    OpenTool(COMPARE_CLASS, TEXT("Compare"), COMPARE_WIDTH, COMPARE_HEIGHT,
             LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_APP)));
}

void CCompareWnd::Close() {
    // B's link closes first, so StopLink's Finish still counts the unpaired values before the
    // window goes.
    StopLink();
    CToolWnd::Close();
}

LRESULT CCompareWnd::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(hwnd);
    case WM_SIZE: Layout(LOWORD(lParam), HIWORD(lParam)); return 0;
    // Timers other than TIMER_COMPARE are ignored.
    case WM_TIMER: return wParam == TIMER_COMPARE ? OnTimer() : 0;
    case WM_DESTROY: return OnDestroy();
    case WMU_COMPARE_LINE:
        // The line's text arrives in wParam and its length in lParam; OnLine measures the text
        // itself when the length is not positive.
        return OnLine(reinterpret_cast<LPCWSTR>(wParam), static_cast<int>(lParam));
    case WMU_COMPARE_LINK_LOST: return OnLinkLost(wParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CCompareWnd::OnCreate(HWND hwnd) {
    // Indexed by CompareArea; these first titles are replaced by the summaries in Refresh.
    static const WCHAR* const names[COMPARE_AREAS] = {TEXT("B - A against time"),
                                                      TEXT("Signals B - A")};
    for (int i = 0; i < COMPARE_AREAS; ++i) {
        m_Areas[i].m_nArea = i;
        m_Areas[i].m_pOwner = this;
        // Each area's control id is its index plus one; returning -1 from WM_CREATE makes the
        // window's creation fail.
        if (!CreatePaintedArea(hwnd, AREA_CLASS, names[i], i + 1, &m_Areas[i])) return -1;
    }
    m_Panel.m_pOwner = this;
    HWND hPanel = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_COMPARE), hwnd,
                                     StaticDlgProc, reinterpret_cast<LPARAM>(&m_Panel));
    if (!hPanel) return -1;
    RECT rcPanel;
    GetClientRect(hPanel, &rcPanel);
    // The panel keeps the width of its dialog template; Layout gives the areas what is left.
    m_nPanelWidth = rcPanel.right;
    HWND hBaud = GetDlgItem(hPanel, IDC_CMP_BAUD);
    for (DWORD rate : g_BaudRates) {
        WCHAR szText[12];
        wsprintfW(szText, TEXT("%u"), static_cast<UINT>(rate));
        SendMessageW(hBaud, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szText));
    }
    SendMessageW(hBaud, CB_SETCURSEL, BAUD_DEFAULT_INDEX, 0);
    FillPortList();
    ShowLinkState();
    ShowWindow(hPanel, SW_SHOW);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Layout does nothing until the panel exists, so the children are placed here whatever order
    // WM_SIZE came in.
    Layout(rc.right, rc.bottom);
    SetTimer(hwnd, TIMER_COMPARE, COMPARE_TIMER_MS, nullptr);
    // The first Refresh fills every field, with "-" where nothing is known yet.
    m_bDirty = TRUE;
    Refresh();
    return 0;
}

LRESULT CCompareWnd::OnDestroy() {
    KillTimer(m_hWnd, TIMER_COMPARE);
    // Closing the window ends B's link; its reader stops.
    StopLink();
    // With the handles cleared, Refresh, ShowFigures, Layout and SetStatus find no windows and
    // skip their work.
    for (CToolArea& area : m_Areas)
        area.m_hWnd = nullptr;
    m_Panel.m_hWnd = nullptr;
    m_hWnd = nullptr;
    return 0;
}

// The time plot at the top left, the signal table below it, the panel at
// the right.
void CCompareWnd::Layout(int width, int height) {
    if (!m_Panel.m_hWnd) return;
    // The areas get at least 200 pixels: at 1240 wide with a 480-pixel panel they get 760, at 600
    // wide they get 200 and the panel only 400.
    const int left = width - m_nPanelWidth > 200 ? width - m_nPanelWidth : 200;
    // The time plot takes two fifths of the height: 344 of 860 pixels.
    const int series = height * 2 / 5;
    MoveWindow(m_Areas[COMPARE_SERIES].m_hWnd, 0, 0, left - AREA_GAP, series, TRUE);
    MoveWindow(m_Areas[COMPARE_SIGNALS].m_hWnd, 0, series + AREA_GAP, left - AREA_GAP,
               height - series - AREA_GAP, TRUE);
    MoveWindow(m_Panel.m_hWnd, left, 0, width - left, height, TRUE);
}

// The ports present now, then "Log File:", as the control panel lists them;
// the chosen item stays chosen when it is still there.
void CCompareWnd::FillPortList() {
    const HWND hList = GetDlgItem(m_Panel.m_hWnd, IDC_CMP_PORT);
    WCHAR szChosen[FRIENDLY_NAME_CHARS] = {};
    const LRESULT chosen = SendMessageW(hList, CB_GETCURSEL, 0, 0);
    // A chosen text too long for the buffer is not read, so the list falls back to its first item.
    if (chosen != CB_ERR && SendMessageW(hList, CB_GETLBTEXTLEN, chosen, 0) < FRIENDLY_NAME_CHARS)
        SendMessageW(hList, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(szChosen));
    SendMessageW(hList, CB_RESETCONTENT, 0, 0);
    for (const PortRow& row : FindPorts(m_hWnd))
        SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.szName));
    SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("Log File:")));
    SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("Network:")));
    // Recent network addresses follow "Network:" until RecentNetworkLink returns null.
    for (int i = 0; RecentNetworkLink(i); i++)
        SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RecentNetworkLink(i)));
    LRESULT again = 0;
    const LRESULT count = SendMessageW(hList, CB_GETCOUNT, 0, 0);
    // The loop runs only when something was chosen; the last item with the same text wins, and
    // with no match the first item is chosen.
    for (LRESULT i = 0; szChosen[0] && i < count; ++i) {
        WCHAR szItem[FRIENDLY_NAME_CHARS] = {};
        if (SendMessageW(hList, CB_GETLBTEXTLEN, i, 0) >= FRIENDLY_NAME_CHARS) continue;
        SendMessageW(hList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(szItem));
        if (SameText(szItem, szChosen)) again = i;
    }
    SendMessageW(hList, CB_SETCURSEL, again, 0);
}

// "Network:" chosen at Start: the address is asked, and listed from then on.
BOOL CCompareWnd::AskNetworkPort(LPWSTR portText, int capacity) {
    static const TextPromptIds ids = {IDD_NETWORK, IDC_NET_ADDRESS, IDC_NET_HINT};
    if (!AskText(m_hWnd, ids, TEXT("Type HOST:PORT, for example 192.168.1.20:10110."),
                 NetworkPortText, portText, capacity))
        return FALSE;
    // Remembering the address and refilling puts it into the list, and selecting it below lets the
    // next Start open it without asking again.
    RememberNetworkLink(portText);
    FillPortList();
    const HWND hList = GetDlgItem(m_Panel.m_hWnd, IDC_CMP_PORT);
    const LRESULT count = SendMessageW(hList, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        WCHAR szItem[FRIENDLY_NAME_CHARS] = {};
        if (SendMessageW(hList, CB_GETLBTEXTLEN, i, 0) >= FRIENDLY_NAME_CHARS) continue;
        SendMessageW(hList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(szItem));
        if (SameText(szItem, portText)) SendMessageW(hList, CB_SETCURSEL, i, 0);
    }
    return TRUE;
}

void CCompareWnd::OnPanelCommand(int id, int code) {
    if (id == IDC_CMP_START && code == BN_CLICKED) ToggleLink();
    // The list shows the ports present when it opens, while B's link is closed.
    if (id == IDC_CMP_PORT && code == CBN_DROPDOWN && !m_Link.IsOpen()) FillPortList();
}

void CCompareWnd::SetStatus(LPCWSTR text) {
    if (m_Panel.m_hWnd) SetWindowTextW(GetDlgItem(m_Panel.m_hWnd, IDC_CMP_STATUS), text);
}

// Start or Stop, and the lists usable only while the link is closed.
void CCompareWnd::ShowLinkState() {
    const HWND hPanel = m_Panel.m_hWnd;
    if (!hPanel) return;
    const BOOL open = m_Link.IsOpen();
    SetWindowTextW(GetDlgItem(hPanel, IDC_CMP_START), open ? TEXT("Stop") : TEXT("Start"));
    EnableWindow(GetDlgItem(hPanel, IDC_CMP_PORT), !open);
    EnableWindow(GetDlgItem(hPanel, IDC_CMP_BAUD), !open);
}

void CCompareWnd::StopLink() {
    // This guard keeps Finish to once per opened link, however many paths call StopLink.
    if (!m_Link.IsOpen()) return;
    m_Link.Close();
    // What is still waiting for a partner is counted now.
    m_Compare.Finish();
    // The next timer tick recomputes, so the counted leftovers show.
    m_bDirty = TRUE;
}

// Long: the choice is checked (a selection, not receiver A's port) before
// anything is reset, and every outcome says so in the status line.
int CCompareWnd::ToggleLink() {
    const HWND hPanel = m_Panel.m_hWnd;
    if (!hPanel) return 0;
    if (m_Link.IsOpen()) {
        StopLink();
        ShowLinkState();
        SetStatus(TEXT("Stopped; the figures stay until the next Start."));
        Refresh();
        return 1;
    }
    WCHAR szPort[PORT_TEXT_CHARS] = {};
    const HWND hList = GetDlgItem(hPanel, IDC_CMP_PORT);
    const LRESULT item = SendMessageW(hList, CB_GETCURSEL, 0, 0);
    const LRESULT baud = SendMessageW(GetDlgItem(hPanel, IDC_CMP_BAUD), CB_GETCURSEL, 0, 0);
    // No port or baud chosen, or a port text too long for szPort, stops here before anything is
    // reset.
    if (item == CB_ERR || baud == CB_ERR ||
        SendMessageW(hList, CB_GETLBTEXTLEN, item, 0) >= PORT_TEXT_CHARS) {
        SetStatus(TEXT("Choose receiver B's port and baud rate."));
        return 0;
    }
    SendMessageW(hList, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(szPort));
    // Items such as "Log File:" and "Network:" lose their colon and whatever follows it, so "Log
    // File:" becomes "Log File"; a network text keeps its HOST:PORT whole.
    if (LPWSTR colon = IsNetworkText(szPort) ? nullptr : FindChar(szPort, ':')) *colon = 0;
    if (SameText(szPort, TEXT("Network")) && !AskNetworkPort(szPort, PORT_TEXT_CHARS)) {
        SetStatus(TEXT("No network address given."));
        return 0;
    }
    const BOOL replay = SameText(szPort, TEXT("Log File"));
    const BOOL network = IsNetworkText(szPort);
    // A port already open as receiver A's link is refused; a log replay reads no port, so it is
    // exempt.
    if (!replay && g_MainLink.IsOpenOn(szPort)) {
        SetStatus(TEXT("That port is receiver A's (the main window's link): choose another."));
        return 0;
    }
    const int baudIndex = static_cast<int>(baud);
    if (!m_Link.Open(LinkTarget{m_hWnd, WMU_COMPARE_LINE, WMU_COMPARE_LINK_LOST}, szPort,
                     baudIndex)) {
        WCHAR szStatus[PORT_TEXT_CHARS + 96];
        if (replay)
            CopyText(szStatus, PORT_TEXT_CHARS + 96, TEXT("No log opened."));
        else if (network)
            CopyText(szStatus, PORT_TEXT_CHARS + 96, m_Link.Message());
        else
            wsprintfW(szStatus, TEXT("%s did not open: in use, gone, or it refused %u baud."),
                      szPort, static_cast<UINT>(g_BaudRates[baudIndex]));
        SetStatus(szStatus);
        return 0;
    }
    // A fresh comparison from here; the reader's first line waits for this
    // thread, so nothing of the new link is lost.
    m_Compare.Reset();
    // Log replays and network links have no baud rate, so B's stream health gets 0 for them.
    m_SignalsB.Reset(replay || network ? 0 : g_BaudRates[baudIndex]);
    // B's open tick always counts, because B's link opened just now.
    m_dwOpenTick[CMP_B] = m_Link.OpenTick();
    m_bOpenKnown[CMP_B] = TRUE;
    // A's clock to its first fix is known when its link opens from now on,
    // or when it is open without a fix yet.
    m_dwLinkA = g_MainLink.Id();
    m_dwOpenTick[CMP_A] = g_MainLink.OpenTick();
    // A's open tick counts only when A's link is open (a nonzero id) and has no fix yet; otherwise
    // A's first fix came before this point and its clock time to first fix would be wrong.
    m_bOpenKnown[CMP_A] = m_dwLinkA != 0 && g_AccuracyObserver.Count() == 0;
    m_bFixSeen[CMP_A] = m_bFixSeen[CMP_B] = FALSE;
    WCHAR szStatus[PORT_TEXT_CHARS + 64];
    if (replay)
        CopyText(szStatus, PORT_TEXT_CHARS + 64, TEXT("Receiver B: a log."));
    else if (network)
        wsprintfW(szStatus, TEXT("Receiver B: %s."), szPort);
    else
        wsprintfW(szStatus, TEXT("Receiver B: %s at %u baud."), szPort,
                  static_cast<UINT>(g_BaudRates[baudIndex]));
    SetStatus(szStatus);
    ShowLinkState();
    m_bDirty = TRUE;
    Refresh();
    return 1;
}

LRESULT CCompareWnd::OnLine(LPCWSTR line, int length) {
    // A line a closed link's reader was handing over when it closed.
    if (!m_Link.IsOpen()) return 1;
    // A non-positive length means the text's own length is measured.
    const int n = length > 0 ? length : TextLength(line);
    m_SignalsB.Observe(line, n, GetTickCount());
    m_Compare.Observe(CMP_B, line, n);
    // NoteFix runs after the line was observed, so the fix this line brings gets this line's tick.
    NoteFix(CMP_B);
    return 1;
}

void CCompareWnd::ObserveA(const NmeaSentence& read) {
    // A's sentences are ignored while B's link is closed, so the comparison holds only the time
    // both were read.
    if (!m_Link.IsOpen()) return;
    const DWORD linkA = g_MainLink.Id();
    if (linkA != m_dwLinkA) {
        // A's link opened again since: its clock starts anew.
        m_dwLinkA = linkA;
        m_dwOpenTick[CMP_A] = g_MainLink.OpenTick();
        // A zero id means A's link is closed, and its open tick then does not count.
        m_bOpenKnown[CMP_A] = linkA != 0;
        m_bFixSeen[CMP_A] = FALSE;
    }
    m_Compare.Observe(CMP_A, read);
    NoteFix(CMP_A);
}

void CCompareWnd::NoteFix(int side) {
    // Only the first fix per side is noted: once the flag is set, later lines return at once.
    if (m_bFixSeen[side] || m_Compare.Accuracy(static_cast<CompareSide>(side)).Count() == 0) return;
    m_bFixSeen[side] = TRUE;
    m_dwFixTick[side] = GetTickCount();
}

LRESULT CCompareWnd::OnLinkLost(WPARAM linkId) {
    // A link closed since its reader reported is left alone.
    if (!m_Link.IsOpen() || m_Link.Id() != static_cast<DWORD>(linkId)) return 0;
    StopLink();
    ShowLinkState();
    // A link that left a message (for example, a network error) shows it; otherwise a generic text
    // is shown.
    if (m_Link.Message()[0]) {
        WCHAR szStatus[NETWORK_MESSAGE_CHARS + 32];
        wsprintfW(szStatus, TEXT("%s Its figures stay."), m_Link.Message());
        SetStatus(szStatus);
    } else {
        SetStatus(TEXT("Receiver B's link was lost (unplugged?); its figures stay."));
    }
    Refresh();
    return 1;
}

LRESULT CCompareWnd::OnTimer() {
    const DWORD since = GetTickCount() - m_dwLastCompute;
    const DWORD wait = m_dwComputeMs * COMPUTE_SHARE > COMPARE_REFRESH_MS
                           ? m_dwComputeMs * COMPUTE_SHARE
                           : COMPARE_REFRESH_MS;
    // While B's link is open the stream figures move with every line.
    const BOOL changed = m_bDirty || m_Link.IsOpen() || m_Compare.Revision() != m_dwRevisionShown;
    // Both conditions must hold: something changed, and the wait since the last computation has
    // passed.
    if (changed && since >= wait) Refresh();
    return 0;
}

void CCompareWnd::Refresh() {
    const DWORD start = GetTickCount();
    // After the revision is noted, OnTimer sees no change until m_Compare's revision moves or
    // m_bDirty is set.
    m_dwRevisionShown = m_Compare.Revision();
    m_Compare.Compute(&m_Figures);
    ComputeSides();
    m_dwLastCompute = GetTickCount();
    // The measured time covers Compute and ComputeSides only, not the showing or painting that
    // follow.
    m_dwComputeMs = m_dwLastCompute - start;
    m_bDirty = FALSE;
    ShowFigures();
    // Static buffers keep two 4096-character arrays off the stack.
    static WCHAR szText[SUMMARY_CHARS], szOld[SUMMARY_CHARS];
    for (int i = 0; i < COMPARE_AREAS; ++i) {
        HWND hArea = m_Areas[i].m_hWnd;
        if (!hArea) continue;
        if (i == COMPARE_SERIES)
            SeriesSummary(m_Figures, szText, SUMMARY_CHARS);
        else
            SignalTableSummary(m_Compare, szText, SUMMARY_CHARS);
        GetWindowTextW(hArea, szOld, SUMMARY_CHARS);
        // The window text names the area for assistive tools, so it is set only when the summary
        // has changed.
        if (lstrcmpW(szOld, szText) != 0) SetWindowTextW(hArea, szText);
        // Both areas repaint on every Refresh, without erasing the background first.
        InvalidateRect(hArea, nullptr, FALSE);
    }
}

// Each receiver's figures about the shared reference: the Accuracy window's
// given one, else A's mean (B's are then about A's mean too).
void CCompareWnd::ComputeSides() {
    AccuracySettings settings;
    // The Accuracy window's reference is used only when the pointer is set and that reference is a
    // given one; otherwise the default settings are used.
    const BOOL given = m_pAccuracySettings && m_pAccuracySettings->reference == ACCREF_GIVEN;
    if (given) {
        settings.reference = ACCREF_GIVEN;
        settings.dLat = m_pAccuracySettings->dLat;
        settings.dLon = m_pAccuracySettings->dLon;
        settings.dHeight = m_pAccuracySettings->dHeight;
    }
    AccuracyFigures& a = m_Sides[CMP_A].accuracy;
    ComputeAccuracy(m_Compare.Accuracy(CMP_A), settings, &a);
    m_bReference = given || a.nPoints > 0;
    m_bReferenceHeight = given || (a.nPoints > 0 && a.bRefHeight);
    // Without a given reference, A's own mean becomes a given reference for B, so B's figures are
    // about the same point as A's.
    if (!given && a.nPoints > 0) {
        settings.reference = ACCREF_GIVEN;
        settings.dLat = a.dRefLat;
        settings.dLon = a.dRefLon;
        settings.dHeight = a.dRefHeight;
    }
    ComputeAccuracy(m_Compare.Accuracy(CMP_B), settings, &m_Sides[CMP_B].accuracy);
    for (int side = 0; side < 2; ++side) {
        // The clock time to first fix is known only when the open tick counts, a fix was seen and
        // the fix is not before the opening. Example: opened at tick 1000, fixed at 46000, gives
        // 45000 ms, shown as "45.0 s".
        const BOOL known = m_bOpenKnown[side] && m_bFixSeen[side] &&
                           NotBefore(m_dwFixTick[side], m_dwOpenTick[side]);
        m_Sides[side].clockTtffMs =
            known ? static_cast<LONG>(m_dwFixTick[side] - m_dwOpenTick[side]) : -1;
    }
}

void CCompareWnd::ShowFigures() {
    const HWND hPanel = m_Panel.m_hWnd;
    if (!hPanel) return;
    const CompareFigures& f = m_Figures;
    SetCount(hPanel, IDC_CMP_PAIRS, f.pairs);
    SetCount(hPanel, IDC_CMP_POSITIONS, static_cast<DWORD>(f.nDiff));
    SetCount(hPanel, IDC_CMP_UNPAIRED_A, f.unpairedA);
    SetCount(hPanel, IDC_CMP_UNPAIRED_B, f.unpairedB);
    static const int meanIds[3] = {IDC_CMP_MEAN_E, IDC_CMP_MEAN_N, IDC_CMP_MEAN_U};
    static const int sigmaIds[3] = {IDC_CMP_SIGMA_E, IDC_CMP_SIGMA_N, IDC_CMP_SIGMA_U};
    for (int a = 0; a < 3; ++a) {
        // East and north are known whenever there are differences; up also needs heights.
        const BOOL known = f.nDiff > 0 && (a < 2 || f.bHeights);
        SetMetres(hPanel, meanIds[a], f.mean[a], known);
        SetMetres(hPanel, sigmaIds[a], f.sigma[a], known);
    }
    SetMetres(hPanel, IDC_CMP_CEP50, f.cep50, f.nDiff > 0);
    SetMetres(hPanel, IDC_CMP_CEP95, f.cep95, f.nDiff > 0);
    WCHAR szReference[FIELD_CHARS];
    const AccuracyFigures& a = m_Sides[CMP_A].accuracy;
    // Before A has any fix there is no shared reference to print.
    if (!m_bReference) {
        CopyText(szReference, FIELD_CHARS, TEXT("A's mean (no fix of A yet)"));
    } else {
        WCHAR szLat[32], szLon[32];
        FormatDecimal(a.dRefLat, 7, FALSE, szLat, 32);
        FormatDecimal(a.dRefLon, 7, FALSE, szLon, 32);
        wsprintfW(szReference, TEXT("%s %s, %s"),
                  a.reference == ACCREF_GIVEN ? TEXT("given") : TEXT("A's mean"), szLat, szLon);
    }
    SetItemTextIfChanged(hPanel, IDC_CMP_REFERENCE, szReference);
    ShowSide(CMP_A);
    ShowSide(CMP_B);
}

void CCompareWnd::ShowSide(int side) {
    const HWND hPanel = m_Panel.m_hWnd;
    // B's fields are A's ids shifted by SIDE_STEP, so one body serves both sides.
    const int step = side * SIDE_STEP;
    const AccuracyFigures& a = m_Sides[side].accuracy;
    SetCount(hPanel, IDC_CMP_A_POINTS + step, static_cast<DWORD>(a.nPoints));
    const BOOL any = m_bReference && a.nPoints > 0;
    static const int meanIds[3] = {IDC_CMP_A_MEAN_E, IDC_CMP_A_MEAN_N, IDC_CMP_A_MEAN_U};
    static const int sigmaIds[3] = {IDC_CMP_A_SIGMA_E, IDC_CMP_A_SIGMA_N, IDC_CMP_A_SIGMA_U};
    for (int axis = 0; axis < 3; ++axis) {
        // Up needs both the side's heights and a reference with a height.
        const BOOL known = any && (axis < 2 || (a.bHeights && m_bReferenceHeight));
        SetMetres(hPanel, meanIds[axis] + step, a.mean[axis], known);
        SetMetres(hPanel, sigmaIds[axis] + step, a.sigma[axis], known);
    }
    SetMetres(hPanel, IDC_CMP_A_CEP50 + step, a.cep50, any);
    SetMetres(hPanel, IDC_CMP_A_CEP95 + step, a.cep95, any);
    // One time to first fix comes from the comparison's figures, the other from the link clock
    // kept in ComputeSides.
    SetSeconds(hPanel, IDC_CMP_A_TTFF + step, m_Figures.ttffMs[side]);
    SetSeconds(hPanel, IDC_CMP_A_TTFF_CLOCK + step, m_Sides[side].clockTtffMs);
    SetPercent(hPanel, IDC_CMP_A_FIX + step, m_Figures.fixEpochs[side], m_Figures.epochs[side]);
    SetCount(hPanel, IDC_CMP_A_EPOCHS + step, m_Figures.epochs[side]);
    // A's stream health comes from the pointer (g_SignalObserver unless it is set otherwise); B's
    // comes from this window's own observer.
    const CSignalObserver& health = side == CMP_A ? *m_pSignalsA : m_SignalsB;
    SetCount(hPanel, IDC_CMP_A_LINES + step, health.Lines());
    WCHAR szBad[FIELD_CHARS], szShare[32];
    if (health.Lines()) {
        // Example: 5 bad checksums in 1000 lines is 0.5 %, shown as "5 (0.5%)".
        FormatDecimal(100.0 * health.BadChecksums() / health.Lines(), 1, FALSE, szShare, 32);
        wsprintfW(szBad, TEXT("%u (%s%%)"), static_cast<UINT>(health.BadChecksums()), szShare);
    } else {
        CopyText(szBad, FIELD_CHARS, TEXT("0"));
    }
    SetItemTextIfChanged(hPanel, IDC_CMP_A_BAD + step, szBad);
    SetCount(hPanel, IDC_CMP_A_CUT + step, health.CutLines());
}

void CCompareWnd::PaintArea(int area, HDC hdc, const RECT& rc) {
    // The time plot and the signal table read the same comparison; only the plot needs the
    // computed figures.
    if (area == COMPARE_SERIES)
        PaintDiffSeries(hdc, rc, m_Compare, m_Figures);
    else
        PaintSignalTable(hdc, rc, m_Compare);
}
