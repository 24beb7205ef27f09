// Opening and closing the main window's link (link/Link) for the control
// panel's Start button, and closing a link that was lost.
#include "app/BaseWnd.h"

#include "base/AppMessages.h"
#include "nmea/AccuracyObserver.h"
#include "nmea/NmeaText.h"
#include "nmea/SignalObserver.h"
#include "resource.h"
#include "ui/control/PortList.h"

constexpr int PORT_TEXT_CHARS = 256;

LinkTarget MainWindowLink(HWND hwnd) {
    return LinkTarget{hwnd, WMU_SENTENCE, WMU_LINK_LOST};
}

LRESULT CBaseWnd::OnLinkLost(WPARAM linkId) {
    // A link closed since the reader reported (and perhaps another opened)
    // is left alone.
    const DWORD openId = OpenLinkId();
    if (!openId || openId != static_cast<DWORD>(linkId)) return 0;
    const HWND hStart = GetDlgItem(m_ControlPanel.m_hWnd, IDC_START);
    EnableWindow(hStart, FALSE);
    CloseLink();
    m_ControlPanel.m_bLinkOpen = 0;
    EnableWindow(hStart, TRUE);
    m_ControlPanel.ShowLinkLost(g_MainLink.Message());
    return 1;
}

int CBaseWnd::ToggleLink(HWND hwnd) {
    const HWND hStart = GetDlgItem(m_ControlPanel.m_hWnd, IDC_START);
    EnableWindow(hStart, FALSE);

    if (g_MainLink.IsOpen()) {
        CloseLink();
        m_ControlPanel.m_bLinkOpen = 0;
        EnableWindow(hStart, TRUE);
        return 1;
    }

    // The selections are checked before they are used: no selection, or an
    // item too long for the port text, refuses the toggle; without a COM
    // port only a replay file or a network link can be opened. The
    // "Network" item asks for the address first.
    WCHAR szPortText[PORT_TEXT_CHARS] = {};
    int baudIndex = 0;
    if (!ReadLinkChoice(m_ControlPanel.m_hWnd, szPortText, PORT_TEXT_CHARS, &baudIndex) ||
        (SameText(szPortText, TEXT("Network")) &&
         !m_ControlPanel.AskNetworkAddress(szPortText, PORT_TEXT_CHARS)) ||
        (g_nPortCount == 0 && !SameText(szPortText, TEXT("Log File")) &&
         !IsNetworkText(szPortText))) {
        EnableWindow(hStart, TRUE);
        return 0;
    }

    // Whether or not the link opens, the time to first fix is measured anew.
    RestartFixMeasurement(TRUE);
    const int opened = OpenLink(MainWindowLink(hwnd), szPortText, baudIndex);
    if (opened) {
        m_ControlPanel.m_bLinkOpen = 1;
        // A replay and a network link have no line speed of their own.
        g_SignalObserver.Reset(SameText(szPortText, TEXT("Log File")) || IsNetworkText(szPortText)
                                   ? 0
                                   : g_BaudRates[baudIndex]);
        g_AccuracyObserver.Reset();
    }
    EnableWindow(hStart, TRUE);
    return opened;
}
