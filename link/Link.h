// The link to the receiver (a COM port, a replay file or a TCP connection)
// and its reader thread.
#pragma once

#include <windows.h>

#include "link/NetworkLink.h"
#include "link/ReplayGate.h"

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
    HANDLE hPort;        // the link this reader reads (INVALID_HANDLE_VALUE for a socket)
    LinkSocket socket;   // a network link's connection, NO_LINK_SOCKET otherwise; the
                         // reader closes it when it ends
    LinkTarget target;   // receives the lines and the loss of the link
    DWORD dwId;          // the link's number, different for every link opened
    volatile LONG bRun;  // cleared (atomically) by CloseLink
    DWORD dwBaud;        // the chosen line speed (paces a replay without times)
    CReplayGate* pGate;  // a replay's pacing, freed with the block; null for a port
    volatile LONG bLost; // set (atomically) by the reader when it reports the link lost
    BOOL bClosedByPeer;  // a lost network link: the far end closed it (else it failed)
};

// One link and its reader. The main window's is g_MainLink, whose handle the
// command writer writes to; another window may hold a link of its own, open
// at the same time with its own reader and target. A read-only link opens
// its port for reading alone, so nothing can be written to that receiver.
// Every member function runs on the UI thread.
class CLink {
  public:
    explicit CLink(BOOL readOnly = FALSE) : m_bReadOnly(readOnly) {}
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    // Opens the port item, "Log File" or "tcp://HOST:PORT" text (the baud
    // rate of g_BaudRates[baudIndex] for a port) and starts the reader, which
    // delivers to `target`; a link this object holds is closed first.
    // Returns 1 on success, 0 when nothing was opened (also when the port
    // refuses its settings; it is closed again then). A network link that
    // did not open leaves its reason in Message().
    int Open(const LinkTarget& target, LPCWSTR portText, int baudIndex);
    // Stops the reader and closes the link; blocks for two pauses of 100 ms.
    int Close();
    BOOL IsOpen() const { return m_hPort != INVALID_HANDLE_VALUE || m_Socket != NO_LINK_SOCKET; }
    // Writes bytes to the receiver: to the port, or to the network link's
    // connection. FALSE when no link is open, the link is a replay or
    // read-only, or not every byte went (*written says how many did).
    BOOL Write(const BYTE* bytes, DWORD count, DWORD* written);
    BOOL IsNetwork() const { return m_Socket != NO_LINK_SOCKET; }
    // The operator's message about the network link: why the last open
    // failed, or (once its reader reported it lost) why it was lost; "" for
    // a port, a replay, or a link that is fine.
    LPCWSTR Message();
    // The pacing of the open replay, null when the open link is a port or
    // none is open (valid until the link closes).
    CReplayGate* ReplayGate() const;
    // The number of the open link's reader (ReaderLink::dwId), 0 when none runs.
    DWORD Id() const;
    // Whether this link is open on the port that `portText` names. A replay
    // never counts: two links may read one file.
    BOOL IsOpenOn(LPCWSTR portText) const;
    // GetTickCount() when the open link was opened.
    DWORD OpenTick() const { return m_dwOpenTick; }

    HANDLE m_hPort = INVALID_HANDLE_VALUE; // INVALID_HANDLE_VALUE when closed
    BOOL m_bReaderRunning = 0;             // 1 while a reader runs for the open link

  private:
    void StopReader();
    void DropLink();

    int OpenNetwork(const LinkTarget& target, LPCWSTR portText);
    ReaderLink* StartReader(const LinkTarget& target, HANDLE hLink, LinkSocket socket,
                            int baudIndex, BOOL replay);

    BOOL m_bReadOnly;
    ReaderLink* m_pReader = nullptr;            // the block of the open link's reader
    LinkSocket m_Socket = NO_LINK_SOCKET;       // the open network link's connection
    WCHAR m_szNetwork[NETWORK_TEXT_CHARS] = {}; // its port text
    WCHAR m_szMessage[NETWORK_MESSAGE_CHARS] = {};
    DWORD m_dwOpenTick = 0;
    WCHAR m_szPortName[MAX_PATH] = {}; // the open port's device name, "" for a replay
};

// The main window's link, and its handle and reader flag under their old names.
extern CLink g_MainLink;
extern HANDLE& g_hPort;
extern BOOL& g_bReaderRunning;

// Sets an open port's line (8N1 at baudRate, no flow control) and its
// time-outs (a read returns at once with a waiting byte, else waits up to
// 100 ms for one), then clears errors and purges both directions. Returns 0
// when the port refuses either setting (a rate the adapter cannot do).
int ConfigurePort(HANDLE hPort, DWORD baudRate);
// The main window's link: g_MainLink's Open, ReplayGate, Id and Close.
int OpenLink(const LinkTarget& target, LPCWSTR portText, int baudIndex);
CReplayGate* OpenReplayGate();
DWORD OpenLinkId();
int CloseLink();
// The reader: param is the link's ReaderLink block, which it frees.
DWORD WINAPI ReaderThread(LPVOID param);
