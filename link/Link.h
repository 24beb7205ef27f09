// The link to the receiver (a COM port or a replay file) and its reader thread.
#pragma once

#include <windows.h>

#include "link/ReplayGate.h"

extern HANDLE g_hPort;        // open link, INVALID_HANDLE_VALUE when closed (UI thread only)
extern BOOL g_bReaderRunning; // 1 while a reader runs for the open link (UI thread only)
// The baud rates the link opens at, by the index of the control panel's baud
// list, whose item texts are made from this table.
inline constexpr DWORD g_BaudRates[9] = {1200,  2400,  4800,  9600,  14400,
                                         19200, 38400, 57600, 115200};

// What one reader thread works with. Each open link has its own block, so a
// reader left over from a closed link never reads or delivers anything of a
// link opened after it. The UI thread owns the block until it clears bRun;
// from then on only the reader touches it, and frees it when it ends.
//
// A read that fails for good (the device was unplugged) ends the reading: the
// reader posts the lost message to its owner and waits for the link to be closed.
// Where a reader delivers: the window and the two messages it sends it (the
// main window's are WMU_SENTENCE and WMU_LINK_LOST).
struct LinkTarget {
    HWND hOwner;
    UINT uLineMessage; // sent per line: wParam the line, lParam its length
    UINT uLostMessage; // posted once when the link is lost: wParam the link's number
};

struct ReaderLink {
    HANDLE hPort;       // the link this reader reads
    LinkTarget target;  // receives the lines and the loss of the link
    DWORD dwId;         // the link's number, different for every link opened
    volatile LONG bRun; // cleared (atomically) by CloseLink
    DWORD dwBaud;       // the chosen line speed (paces a replay without times)
    CReplayGate* pGate; // a replay's pacing, freed with the block; null for a port
};

// Sets an open port's line (8N1 at baudRate, no flow control) and its
// time-outs (a read returns at once with a waiting byte, else waits up to
// 100 ms for one), then clears errors and purges both directions. Returns 0
// when the port refuses either setting (a rate the adapter cannot do).
int ConfigurePort(HANDLE hPort, DWORD baudRate);
// Opens the port item or "Log File" text at the baud rate of
// g_BaudRates[baudIndex] and starts the reader, which delivers to `target`.
// Returns 1 on success, 0 when nothing was opened (also when the port refuses
// its settings; it is closed again then).
int OpenLink(const LinkTarget& target, LPCWSTR portText, int baudIndex);
// The pacing of the open replay, null when the open link is a port or none
// is open (UI thread; valid until the link closes).
CReplayGate* OpenReplayGate();
// The number of the open link's reader (ReaderLink::dwId), 0 when none runs.
DWORD OpenLinkId();
// Stops the reader and closes the link; blocks for two pauses of 100 ms.
int CloseLink();
// The reader: param is the link's ReaderLink block, which it frees.
DWORD WINAPI ReaderThread(LPVOID param);
