#include "link/Link.h"

#include <commdlg.h>

#include <new>

#include "link/PortDiscovery.h"
#include "nmea/LineAssembler.h"
#include "nmea/NmeaText.h"

CLink g_MainLink;
HANDLE& g_hPort = g_MainLink.m_hPort;
BOOL& g_bReaderRunning = g_MainLink.m_bReaderRunning;

// The number given to the last link opened, by any CLink; each open takes
// the next one.
static DWORD g_dwLastLinkId = 0;

// A replay path or a port's device name: at most MAX_PATH - 1 characters.
constexpr int LINK_NAME_CHARS = MAX_PATH;
// Pause after a read that gave no byte at once (end of a replay file, a
// failing device), so that such a reader does not spin. A read that waited
// for a byte until its time-out has paused already: the reader reads on at
// once, and a line arriving just then is handed over without delay.
constexpr DWORD EMPTY_READ_PAUSE_MS = 20;
// Two reads without a byte this close together: the second returned at once.
constexpr DWORD QUICK_EMPTY_READS_MS = 50;
// A network reader reads what has come, up to this many bytes at a time, and
// looks at its run flag at least this often while the connection is quiet.
constexpr int NETWORK_READ_BYTES = 512;
constexpr DWORD NETWORK_WAIT_MS = 100;

// Stops the reader of the open link: after this the UI thread no longer
// touches its block, which the reader frees once it sees the cleared flag.
void CLink::StopReader() {
    m_bReaderRunning = 0;
    if (m_pReader) {
        InterlockedExchange(&m_pReader->bRun, 0);
        m_pReader = nullptr;
    }
}

static bool ReaderShouldRun(ReaderLink* link) {
    return InterlockedCompareExchange(&link->bRun, 1, 1) != 0;
}

// Whether a failed read means that the link cannot be read any more (the
// device was unplugged, the driver reports a fault). A read aborted by a
// line error is not: the reader clears the error at the start of each line.
static bool ReadFailedForGood() {
    return GetLastError() != ERROR_OPERATION_ABORTED;
}

// Tells the owner that the link is lost, then waits until the owner closes
// it: the block stays the UI thread's until it clears bRun.
static void ReportLostLink(ReaderLink* link) {
    InterlockedExchange(&link->bLost, 1);
    BOOL told = FALSE;
    while (ReaderShouldRun(link)) {
        if (!told)
            told = PostMessageW(link->target.hOwner, link->target.uLostMessage, link->dwId, 0);
        Sleep(EMPTY_READ_PAUSE_MS);
    }
}

// Asks for the replay file; fills `path` (MAX_PATH units). Returns 0 when cancelled.
static int AskForReplayFile(HWND hOwner, LPWSTR path) {
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = TEXT("Log Files(*.pgl)\0*.pgl\0");
    ofn.nFilterIndex = 1;
    path[0] = 0;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = TEXT("WAVE Files");
    ofn.Flags =
        OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
    return GetOpenFileNameW(&ofn) ? 1 : 0;
}

// The port's link name: \\.\ followed by the COM name of the port text
// ("USB Serial (COM3)" gives \\.\COM3), or by the whole text when it names
// no "(COM". Returns 0 when no name can be formed: "(COM" without a ')'
// after it, or a name longer than the buffer holds.
static int PortLinkName(LPCWSTR portText, LPWSTR linkName) {
    WCHAR szCom[LINK_NAME_CHARS];
    LPCWSTR name = portText;
    if (FindText(portText, TEXT("(COM"))) {
        if (!ComNameOf(portText, szCom, LINK_NAME_CHARS)) return 0;
        name = szCom;
    }
    LPCWSTR prefix = TEXT("\\\\.\\");
    const int prefixLength = lstrlenW(prefix);
    if (prefixLength + lstrlenW(name) > LINK_NAME_CHARS - 1) return 0;
    lstrcpyW(linkName, prefix);
    lstrcpyW(linkName + prefixLength, name);
    return 1;
}

int ConfigurePort(HANDLE hPort, DWORD baudRate) {
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    GetCommState(hPort, &dcb);
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fAbortOnError = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fNull = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(hPort, &dcb)) return 0;

    // A read returns at once with a waiting byte, else waits up to 100 ms for one.
    COMMTIMEOUTS timeouts = {};
    GetCommTimeouts(hPort, &timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutMultiplier = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 100;
    if (!SetCommTimeouts(hPort, &timeouts)) return 0;

    DWORD errors = 0;
    ClearCommError(hPort, &errors, nullptr);
    PurgeComm(hPort, PURGE_TXCLEAR);
    PurgeComm(hPort, PURGE_RXCLEAR);
    ClearCommError(hPort, &errors, nullptr);
    return 1;
}

CReplayGate* CLink::ReplayGate() const {
    return m_pReader ? m_pReader->pGate : nullptr;
}

DWORD CLink::Id() const {
    return m_pReader ? m_pReader->dwId : 0;
}

BOOL CLink::IsOpenOn(LPCWSTR portText) const {
    WCHAR szName[LINK_NAME_CHARS];
    if (!IsOpen() || !m_szPortName[0] || !PortLinkName(portText, szName)) return FALSE;
    return SameText(szName, m_szPortName);
}

// Ends the open link's connection or handle and stops its reader. A
// network link's connection is shut down before the reader is let go (from
// then on the reader owns the socket and closes it when it ends).
void CLink::DropLink() {
    HANDLE hOld = m_hPort;
    m_hPort = INVALID_HANDLE_VALUE;
    m_szPortName[0] = 0;
    if (m_Socket != NO_LINK_SOCKET) {
        ShutdownNetwork(m_Socket);
        m_Socket = NO_LINK_SOCKET;
        m_szNetwork[0] = 0;
    }
    StopReader();
    if (hOld != INVALID_HANDLE_VALUE) CloseHandle(hOld);
}

int CLink::Open(const LinkTarget& target, LPCWSTR portText, int baudIndex) {
    // A link still open is dropped first, with its reader.
    DropLink();
    m_szMessage[0] = 0;
    if (IsNetworkText(portText)) return OpenNetwork(target, portText);

    const bool replay = SameText(portText, TEXT("Log File"));
    WCHAR szLinkName[LINK_NAME_CHARS];
    if (replay) {
        if (!AskForReplayFile(target.hOwner, szLinkName)) return 0;
    } else {
        if (baudIndex < 0 || baudIndex >= static_cast<int>(sizeof(g_BaudRates) / sizeof(DWORD)))
            return 0;
        if (!PortLinkName(portText, szLinkName)) return 0;
    }

    // A replay file is shared with its own index thread, which reads it
    // alongside; no other program may write it meanwhile.
    const DWORD access = replay || m_bReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE hLink = CreateFileW(szLinkName, access, replay ? FILE_SHARE_READ : 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (hLink == INVALID_HANDLE_VALUE) return 0;
    if (!replay && !ConfigurePort(hLink, g_BaudRates[baudIndex])) {
        CloseHandle(hLink);
        return 0;
    }

    ReaderLink* link = StartReader(target, hLink, NO_LINK_SOCKET, baudIndex, replay);
    if (!link) {
        CloseHandle(hLink);
        return 0;
    }
    if (!replay) CopyText(m_szPortName, LINK_NAME_CHARS, szLinkName);
    // The replay's epochs are found beside it, for the position and seeking.
    if (link->pGate) {
        link->pGate->SetName(szLinkName);
        link->pGate->SetIndex(CReplayIndex::Start(szLinkName, link->dwBaud));
    }
    return 1;
}

// The reader of a link whose handle or connection is ready: its block, the
// handle or socket stored before the thread exists, the thread started.
// Null when the block or the thread cannot be made; the caller then closes
// what it opened.
ReaderLink* CLink::StartReader(const LinkTarget& target, HANDLE hLink, LinkSocket socket,
                               int baudIndex, BOOL replay) {
    ReaderLink* link = new (std::nothrow) ReaderLink;
    if (!link) return nullptr;
    link->hPort = hLink;
    link->socket = socket;
    link->target = target;
    link->dwId = ++g_dwLastLinkId;
    link->bRun = 1;
    link->bLost = 0;
    link->bClosedByPeer = FALSE;
    link->dwBaud =
        baudIndex >= 0 && baudIndex < static_cast<int>(sizeof(g_BaudRates) / sizeof(DWORD))
            ? g_BaudRates[baudIndex]
            : 4800;
    link->pGate =
        replay ? new (std::nothrow) CReplayGate(SystemReplayClock(), g_nReplaySpeed) : nullptr;
    if (replay && !link->pGate) {
        delete link;
        return nullptr;
    }
    // The handle is stored before the reader exists.
    m_hPort = hLink;
    m_Socket = socket;
    m_pReader = link;
    m_bReaderRunning = 1;
    HANDLE hThread = CreateThread(nullptr, 0, ReaderThread, link, 0, nullptr);
    if (!hThread) {
        // The reader never ran, so its block is still ours.
        m_pReader = nullptr;
        m_bReaderRunning = 0;
        delete link->pGate;
        delete link;
        m_hPort = INVALID_HANDLE_VALUE;
        m_Socket = NO_LINK_SOCKET;
        return nullptr;
    }
    CloseHandle(hThread); // nobody waits for the reader
    m_dwOpenTick = GetTickCount();
    return link;
}

int CLink::OpenNetwork(const LinkTarget& target, LPCWSTR portText) {
    if (TextLength(portText) > NETWORK_TEXT_CHARS - 1) {
        NetworkLostMessage(portText, FALSE, m_szMessage, NETWORK_MESSAGE_CHARS);
        return 0;
    }
    // A read-only link writes nothing, whatever the connection would take.
    const LinkSocket socket =
        ConnectNetwork(portText, NETWORK_CONNECT_MS, m_szMessage, NETWORK_MESSAGE_CHARS);
    if (socket == NO_LINK_SOCKET) return 0;
    if (!StartReader(target, INVALID_HANDLE_VALUE, socket, -1, FALSE)) {
        CloseNetwork(socket);
        CopyText(m_szMessage, NETWORK_MESSAGE_CHARS, TEXT("Network ERROR: no reader."));
        return 0;
    }
    CopyText(m_szNetwork, NETWORK_TEXT_CHARS, portText);
    return 1;
}

BOOL CLink::Write(const BYTE* bytes, DWORD count, DWORD* written) {
    *written = 0;
    if (m_Socket != NO_LINK_SOCKET)
        return !m_bReadOnly && WriteNetwork(m_Socket, bytes, count, written);
    if (m_hPort == INVALID_HANDLE_VALUE) return FALSE;
    return WriteFile(m_hPort, bytes, count, written, nullptr) && *written == count;
}

LPCWSTR CLink::Message() {
    if (m_pReader && m_Socket != NO_LINK_SOCKET &&
        InterlockedCompareExchange(&m_pReader->bLost, 1, 1))
        NetworkLostMessage(m_szNetwork, m_pReader->bClosedByPeer, m_szMessage,
                           NETWORK_MESSAGE_CHARS);
    return m_szMessage;
}

int CLink::Close() {
    // The message of a lost link is kept for whoever reports it after this.
    if (m_szMessage[0] == 0) Message();
    Sleep(100);
    DropLink();
    Sleep(100);
    return 1;
}

int OpenLink(const LinkTarget& target, LPCWSTR portText, int baudIndex) {
    return g_MainLink.Open(target, portText, baudIndex);
}

CReplayGate* OpenReplayGate() {
    return g_MainLink.ReplayGate();
}

DWORD OpenLinkId() {
    return g_MainLink.Id();
}

int CloseLink() {
    return g_MainLink.Close();
}

// A replay's first bytes tell whether it holds receiver times; the file is
// read again from its start.
static void StartPacing(ReaderLink* link) {
    BYTE* peek = new (std::nothrow) BYTE[REPLAY_PEEK_BYTES];
    DWORD got = 0;
    if (peek && !ReadFile(link->hPort, peek, REPLAY_PEEK_BYTES, &got, nullptr)) got = 0;
    LARGE_INTEGER start = {};
    SetFilePointerEx(link->hPort, start, nullptr, FILE_BEGIN);
    link->pGate->Start(peek ? BytesHoldTimes(peek, got) : TRUE, link->dwBaud);
    delete[] peek;
}

static void SeekReplay(ReaderLink* link, LONGLONG offset, CLineAssembler& assembler) {
    LARGE_INTEGER to = {};
    to.QuadPart = offset;
    SetFilePointerEx(link->hPort, to, nullptr, FILE_BEGIN);
    assembler.Drop();
}

// A replay's line waits at the gate until it is due; returns whether to
// hand it over (not when the link closes or a seek drops it).
static bool Paced(ReaderLink* link, CLineAssembler& assembler) {
    if (!link->pGate) return true;
    LONGLONG seekTo = 0;
    switch (link->pGate->Pass(assembler.Line(), assembler.Length(), &link->bRun, &seekTo)) {
    case CReplayGate::PASS_RELEASE: return true;
    case CReplayGate::PASS_SEEK: SeekReplay(link, seekTo, assembler); return false;
    default: return false;
    }
}

// A network link's reading: what has come is read at once and cut into
// lines. A quiet connection keeps the line so far (bytes on a connection
// are never lost, so a pause is not a broken line, as on a port); the far
// end closing the connection, or its failure, ends the reading. Returns
// whether the link is lost.
static bool ReadNetworkLines(ReaderLink* link, CLineAssembler& assembler) {
    BYTE bytes[NETWORK_READ_BYTES];
    while (ReaderShouldRun(link)) {
        int got = 0;
        switch (ReadNetwork(link->socket, bytes, sizeof bytes, NETWORK_WAIT_MS, &got)) {
        case NETWORK_QUIET: continue;
        case NETWORK_CLOSED: link->bClosedByPeer = TRUE; return true;
        case NETWORK_FAILED: return true;
        case NETWORK_BYTES: break;
        }
        for (int i = 0; i < got; i++) {
            // A line completed after its link was closed is not delivered.
            if (assembler.Add(bytes[i]) == CLineAssembler::LINE_DONE && ReaderShouldRun(link))
                SendMessageW(link->target.hOwner, link->target.uLineMessage,
                             reinterpret_cast<WPARAM>(assembler.Line()),
                             static_cast<LPARAM>(assembler.Length()));
        }
    }
    return false;
}

DWORD WINAPI ReaderThread(LPVOID param) {
    ReaderLink* link = static_cast<ReaderLink*>(param);
    CLineAssembler assembler;
    if (link->socket != NO_LINK_SOCKET) {
        if (ReadNetworkLines(link, assembler)) ReportLostLink(link);
        CloseNetwork(link->socket);
        delete link;
        return 0;
    }
    if (link->pGate) StartPacing(link);
    bool lost = false;
    bool commDevice = false; // the link answered ClearCommError: a port, not a file
    DWORD lastEmptyRead = GetTickCount() - QUICK_EMPTY_READS_MS;
    while (!lost && ReaderShouldRun(link)) {
        DWORD errors = 0;
        // A communication error makes the port fail reads until it is cleared.
        // A port that took this before and refuses it now is gone: some
        // drivers (and Wine, for a device that hung up) answer reads of a
        // removed port with no byte and no error, but fail this.
        if (ClearCommError(link->hPort, &errors, nullptr)) {
            commDevice = true;
        } else if (commDevice && ReadFailedForGood()) {
            lost = true;
            break;
        }
        for (;;) {
            if (!ReaderShouldRun(link)) break;
            BYTE byte = 0;
            DWORD got = 0;
            const BOOL ok = ReadFile(link->hPort, &byte, 1, &got, nullptr);
            if (!ok || got == 0) {
                // No byte: the line so far is dropped. A time-out and the end
                // of a replay file read nothing; a read that fails for good
                // ends the reading.
                assembler.Drop();
                LONGLONG seekTo = 0;
                if (!ok && ReadFailedForGood()) {
                    lost = true;
                } else if (ok && link->pGate && link->pGate->AtEnd(&seekTo)) {
                    SeekReplay(link, seekTo, assembler);
                } else {
                    if (GetTickCount() - lastEmptyRead < QUICK_EMPTY_READS_MS)
                        Sleep(EMPTY_READ_PAUSE_MS);
                    lastEmptyRead = GetTickCount();
                }
                break;
            }
            const CLineAssembler::Step step = assembler.Add(byte);
            if (step == CLineAssembler::LINE_OPEN) continue;
            // A line completed after its link was closed is not delivered.
            // The length travels with the line: a received NUL byte is a
            // character of the line, not its end.
            if (step == CLineAssembler::LINE_DONE && ReaderShouldRun(link) &&
                Paced(link, assembler))
                SendMessageW(link->target.hOwner, link->target.uLineMessage,
                             reinterpret_cast<WPARAM>(assembler.Line()),
                             static_cast<LPARAM>(assembler.Length()));
            break; // delivered, or too long and dropped with this byte
        }
    }
    if (lost) ReportLostLink(link);
    delete link->pGate;
    delete link;
    return 0;
}
