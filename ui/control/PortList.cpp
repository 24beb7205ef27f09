/*
 * Fills and reads the panel's port combo box. EnumeratePorts lists the COM devices found, then
 * "Log File:" and the network items, and records the first PORT_TABLE_SIZE ports and their list
 * positions in g_PortTable and g_PortListIndex. RefreshPortList and RescanPorts rebuild the list
 * only while no link is open and no rebuild runs; m_bScanning is held set while they work.
 * AskNetworkLink and AskNetworkChoice ask for an address, remember it and select it.
 * ReadLinkChoice turns the selected item into port text and a baud index.
 */
#include "ui/control/PortList.h"

#include "base/TextPrompt.h"
#include "link/NetworkLink.h"
#include "link/NetworkRecent.h"
#include "link/PortDiscovery.h"
#include "nmea/NmeaText.h"
#include "resource.h"
#include "ui/control/BackupDlg.h"

// Counts every port found, capped at 255, even past the table's size. For example, 25 ports give a
// count of 25 while the table holds entries 0 to 19.
BYTE g_nPortCount = 0;
PortEntry g_PortTable[PORT_TABLE_SIZE];
int g_PortListIndex[PORT_TABLE_SIZE];

constexpr int PORT_ITEM_CHARS = 128;
// Stops the BYTE count from wrapping back to 0 after 255 ports.
constexpr BYTE PORT_COUNT_MAX = 255;

void EnumeratePorts(HWND hDlg) {
    const HWND hPortList = GetDlgItem(hDlg, IDC_PORT);
    // Clearing first means entries from an earlier enumeration cannot reach RebuildPortList.
    g_nPortCount = 0;
    for (int i = 0; i < PORT_TABLE_SIZE; i++) {
        g_PortTable[i] = PortEntry{};
        g_PortListIndex[i] = 0;
    }
    for (const PortRow& row : FindPorts(hDlg)) {
        const LRESULT item =
            SendMessageW(hPortList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.szName));
        // The table keeps the first ports for the rescan; the type of a
        // port is never known, so none is preferred there.
        if (g_nPortCount < PORT_TABLE_SIZE) {
            PortEntry& entry = g_PortTable[g_nPortCount];
            lstrcpynW(entry.szName, row.szName, 64);
            lstrcpynW(entry.szType, TEXT("Serial Port"), 64);
            g_PortListIndex[g_nPortCount] = static_cast<int>(item);
        }
        if (g_nPortCount < PORT_COUNT_MAX) g_nPortCount++;
    }
    SendMessageW(hPortList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("Log File:")));
    AddNetworkItems(hPortList);
    SendMessageW(hPortList, CB_SETCURSEL, 0, 0);
}

void AddNetworkItems(HWND hList) {
    SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("Network:")));
    // The loop stops at the first index for which RecentNetworkLink gives null.
    for (int i = 0; RecentNetworkLink(i); i++)
        SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RecentNetworkLink(i)));
}

BOOL AskNetworkLink(HWND hOwner, LPWSTR portText, int capacity) {
    static const TextPromptIds ids = {IDD_NETWORK, IDC_NET_ADDRESS, IDC_NET_HINT};
    if (!AskText(hOwner, ids, TEXT("Type HOST:PORT, for example 192.168.1.20:10110."),
                 NetworkPortText, portText, capacity))
        return FALSE;
    // The address is remembered only on OK, so the next AddNetworkItems lists it.
    RememberNetworkLink(portText);
    return TRUE;
}

// The position of the item whose text is `text`, or CB_ERR.
static LRESULT FindItem(HWND hList, LPCWSTR text) {
    const LRESULT count = SendMessageW(hList, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        const LRESULT length = SendMessageW(hList, CB_GETLBTEXTLEN, i, 0);
        // An item too long for szItem is skipped rather than read, so CB_GETLBTEXT never writes
        // past the buffer.
        if (length < 0 || length > FRIENDLY_NAME_CHARS - 1) continue;
        WCHAR szItem[FRIENDLY_NAME_CHARS];
        SendMessageW(hList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(szItem));
        if (SameText(szItem, text)) return i;
    }
    return CB_ERR;
}

void RefreshPortList(CBackupDlg* panel) {
    // The same guard as RescanPorts: the list is left alone while a link uses it or another
    // rebuild is under way.
    if (panel->m_bLinkOpen || panel->m_bScanning) return;
    const HWND hPortList = GetDlgItem(panel->m_hWnd, IDC_PORT);
    // The chosen item's text names its device and COM number, so the same
    // text after the rebuild is the same port.
    WCHAR szChosen[FRIENDLY_NAME_CHARS] = {};
    const LRESULT chosen = SendMessageW(hPortList, CB_GETCURSEL, 0, 0);
    const LRESULT length =
        chosen == CB_ERR ? CB_ERR : SendMessageW(hPortList, CB_GETLBTEXTLEN, chosen, 0);
    // The chosen text is read only when it fits. Otherwise szChosen stays empty and nothing is
    // selected again.
    if (length >= 0 && length < FRIENDLY_NAME_CHARS)
        SendMessageW(hPortList, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(szChosen));

    // Set across the rebuild so that a call made during it returns early.
    panel->m_bScanning = 1;
    SendMessageW(hPortList, CB_RESETCONTENT, 0, 0);
    EnumeratePorts(panel->m_hWnd);
    // When the old text is gone, the item 0 selection made by EnumeratePorts stays.
    const LRESULT again = szChosen[0] ? FindItem(hPortList, szChosen) : CB_ERR;
    if (again != CB_ERR) SendMessageW(hPortList, CB_SETCURSEL, again, 0);
    panel->m_bScanning = 0;
}

void RescanPorts(CBackupDlg* panel) {
    if (panel->m_bLinkOpen || panel->m_bScanning) return;
    const HWND hStart = GetDlgItem(panel->m_hWnd, IDC_START);
    EnableWindow(hStart, FALSE);
    panel->m_bScanning = 1;
    RebuildPortList(panel);
    panel->m_bScanning = 0;
    EnableWindow(hStart, TRUE);
}

void RebuildPortList(CBackupDlg* panel) {
    const HWND hPortList = GetDlgItem(panel->m_hWnd, IDC_PORT);
    SendMessageW(hPortList, CB_RESETCONTENT, 0, 0);
    if (g_nPortCount == 0) {
        SetWindowTextW(hPortList, TEXT("No Com Port Find!!"));
        return;
    }
    // The table holds at most PORT_TABLE_SIZE ports, whatever the count says.
    const int count = g_nPortCount < PORT_TABLE_SIZE ? g_nPortCount : PORT_TABLE_SIZE;
    for (int i = 0; i < count; i++) {
        WCHAR szItem[PORT_ITEM_CHARS] = {};
        AppendText(szItem, PORT_ITEM_CHARS, g_PortTable[i].szName);
        AppendText(szItem, PORT_ITEM_CHARS, TEXT("  "));
        AppendText(szItem, PORT_ITEM_CHARS, g_PortTable[i].szType);
        SendMessageW(hPortList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szItem));
    }
    for (int i = 0; i < count; i++) {
        // The first entry typed "GPS Receiver" is selected at its recorded list position, and "Log
        // File:" is then not added.
        if (SameText(g_PortTable[i].szType, TEXT("GPS Receiver"))) {
            SendMessageW(hPortList, CB_SETCURSEL, g_PortListIndex[i], 0);
            return;
        }
    }
    // Unlike EnumeratePorts, this path adds no network items.
    SendMessageW(hPortList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("Log File:")));
    SendMessageW(hPortList, CB_SETCURSEL, 0, 0);
}

BOOL AskNetworkChoice(CBackupDlg* panel, LPWSTR portText, int capacity) {
    if (!AskNetworkLink(panel->m_hWnd, portText, capacity)) return FALSE;
    // The list shows it from now on, chosen.
    RefreshPortList(panel);
    const HWND hPortList = GetDlgItem(panel->m_hWnd, IDC_PORT);
    const LRESULT item = FindItem(hPortList, portText);
    if (item != CB_ERR) SendMessageW(hPortList, CB_SETCURSEL, item, 0);
    return TRUE;
}

BOOL ReadLinkChoice(HWND hPanel, LPWSTR portText, int capacity, int* pBaudIndex) {
    const HWND hPortList = GetDlgItem(hPanel, IDC_PORT);
    const LRESULT portIndex = SendMessageW(hPortList, CB_GETCURSEL, 0, 0);
    const LRESULT baudIndex = SendMessageW(GetDlgItem(hPanel, IDC_BAUD), CB_GETCURSEL, 0, 0);
    const LRESULT textLength =
        portIndex == CB_ERR ? CB_ERR : SendMessageW(hPortList, CB_GETLBTEXTLEN, portIndex, 0);
    // The text plus its terminator must fit. With a capacity of 64, up to 63 characters pass.
    if (portIndex == CB_ERR || baudIndex == CB_ERR || textLength == CB_ERR ||
        textLength > capacity - 1)
        return FALSE;
    SendMessageW(hPortList, CB_GETLBTEXT, portIndex, reinterpret_cast<LPARAM>(portText));
    // A network item is its address whole ("tcp://HOST:PORT").
    if (IsNetworkText(portText)) {
        *pBaudIndex = static_cast<int>(baudIndex);
        return TRUE;
    }
    // "Log File:" becomes "Log File". A network item returned above keeps its colons.
    if (LPWSTR colon = FindChar(portText, ':')) *colon = 0;
    *pBaudIndex = static_cast<int>(baudIndex);
    return TRUE;
}
