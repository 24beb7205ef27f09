// The control panel's port list: the ports found, then "Log File:", then
// "Network:" and the network links entered lately ("tcp://HOST:PORT").
#pragma once

#include <windows.h>

class CBackupDlg;

struct PortEntry {
    WCHAR szName[64];
    WCHAR szType[64];
};

constexpr int PORT_TABLE_SIZE = 20;

extern BYTE g_nPortCount; // COM port items added to the list at start
extern PortEntry g_PortTable[PORT_TABLE_SIZE];
extern int g_PortListIndex[PORT_TABLE_SIZE];

// Fills the panel's port list (already emptied) with every present device
// whose friendly name names a COM port, then "Log File:" and the network
// items, and selects item 0.
// Also records the first PORT_TABLE_SIZE ports in g_PortTable for the rescan.
void EnumeratePorts(HWND hDlg);
// Lists the ports present now, as EnumeratePorts does at start, and selects
// again the item that was chosen when it is still listed (by its text);
// unless a link is open or a rebuild runs. Code-made, so nothing notifies.
void RefreshPortList(CBackupDlg* panel);
// Rebuilds the port list from g_PortTable unless a link is open or a rebuild runs.
void RescanPorts(CBackupDlg* panel);
void RebuildPortList(CBackupDlg* panel);

// Adds "Network:" and the network links entered lately to a port list.
void AddNetworkItems(HWND hList);
// Asks for a network address (HOST:PORT) over hOwner; on OK `portText` is
// its port text "tcp://HOST:PORT", which the port lists offer from now on.
// FALSE when cancelled.
BOOL AskNetworkLink(HWND hOwner, LPWSTR portText, int capacity);
// AskNetworkLink for the panel's list, whose new item is then chosen.
BOOL AskNetworkChoice(CBackupDlg* panel, LPWSTR portText, int capacity);

// The link the operator chose: the selected port item's text up to its first
// ':' ("Log File" for the replay item, "Network" for the network item; a
// network link's item "tcp://HOST:PORT" is taken whole) and the selected baud
// rate's index.
// False when either list has no selection or the item does not fit
// `capacity` characters.
BOOL ReadLinkChoice(HWND hPanel, LPWSTR portText, int capacity, int* pBaudIndex);
