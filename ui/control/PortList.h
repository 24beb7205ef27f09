// The control panel's port list: the ports found, then "Log File:".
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
// whose friendly name names a COM port, then "Log File:", and selects item 0.
// Also records the first PORT_TABLE_SIZE ports in g_PortTable for the rescan.
void EnumeratePorts(HWND hDlg);
// Lists the ports present now, as EnumeratePorts does at start, and selects
// again the item that was chosen when it is still listed (by its text);
// unless a link is open or a rebuild runs. Code-made, so nothing notifies.
void RefreshPortList(CBackupDlg* panel);
// Rebuilds the port list from g_PortTable unless a link is open or a rebuild runs.
void RescanPorts(CBackupDlg* panel);
void RebuildPortList(CBackupDlg* panel);

// The link the operator chose: the selected port item's text up to its first
// ':' ("Log File" for the replay item) and the selected baud rate's index.
// False when either list has no selection or the item does not fit
// `capacity` characters.
BOOL ReadLinkChoice(HWND hPanel, LPWSTR portText, int capacity, int* pBaudIndex);
