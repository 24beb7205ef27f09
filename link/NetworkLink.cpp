// Winsock's headers go before <windows.h>, as the Windows SDK requires.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "link/NetworkLink.h"

#include "nmea/NmeaText.h"

namespace {

constexpr int HOST_CHARS = 100; // a host name or address, and the NUL
constexpr LONG WRITE_WAIT_MS = 100;

// Winsock is started once for the process and left running until it ends.
BOOL StartWinsock() {
    // A start that failed is not remembered, so the next connect tries WSAStartup again.
    static BOOL started = FALSE;
    if (started) return TRUE;
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    return started;
}

// ':' and '%' let through a bracketed IPv6 address and its zone.
BOOL IsHostChar(WCHAR c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigitChar(c) || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '%';
}

timeval WaitOf(DWORD ms) {
    timeval t;
    // 1500 ms gives 1 s and 500000 µs.
    t.tv_sec = static_cast<LONG>(ms / 1000);
    t.tv_usec = static_cast<LONG>(ms % 1000) * 1000;
    return t;
}

// "Network ERROR: " and the address with what went wrong.
void Message(LPWSTR message, int chars, LPCWSTR address, LPCWSTR what) {
    // Nothing is written when the caller passed no buffer.
    if (!message || chars <= 0) return;
    CopyText(message, chars, TEXT("Network ERROR: "));
    AppendText(message, chars, address);
    AppendText(message, chars, what);
}

// The address as the operator wrote it, without "tcp://".
LPCWSTR AddressOf(LPCWSTR portText) {
    return IsNetworkText(portText) ? portText + TextLength(NETWORK_PREFIX) : portText;
}

// Each reason is appended right after the address, so it begins with a space or a colon:
// "example.net:4000: no such host."
LPCWSTR ReasonOf(int error) {
    switch (error) {
    case WSAECONNREFUSED: return TEXT(" refused the connection (nothing listens there).");
    case WSAETIMEDOUT: return TEXT(" did not answer.");
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return TEXT(" cannot be reached.");
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA: return TEXT(": no such host.");
    case WSATRY_AGAIN: return TEXT(": the host name cannot be looked up now.");
    default: return TEXT(": the connection failed.");
    }
}

// Connects one resolved address, waiting up to timeoutMs; 0 or the error.
int ConnectAddress(SOCKET s, const ADDRINFOW* a, DWORD timeoutMs) {
    u_long on = 1;
    // The connect is made non-blocking, so the wait below can be limited; an error other than
    // "would block" or "in progress" is returned at once.
    ioctlsocket(s, FIONBIO, &on);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) return error;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval wait = WaitOf(timeoutMs);
        // Winsock ignores select's first argument. A connect that fails shows in the failed set,
        // and SO_ERROR then tells why.
        const int ready = select(0, nullptr, &writable, &failed, &wait);
        if (ready == 0) return WSAETIMEDOUT;
        if (ready == SOCKET_ERROR) return WSAGetLastError();
        int soError = 0;
        int length = sizeof soError;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
        // A socket that is not writable, or that is writable with an error, is a failure; when
        // SO_ERROR is 0, it is reported as refused.
        if (!FD_ISSET(s, &writable) || soError) return soError ? soError : WSAECONNREFUSED;
    }
    // Reads and writes wait from here on (each read with select first).
    u_long off = 0;
    ioctlsocket(s, FIONBIO, &off);
    // A sentence goes out at once, not with the next one.
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    return 0;
}

} // namespace

// A text that ends early stops at its NUL, which differs from the prefix; a null text is FALSE;
// the comparison is case-sensitive.
BOOL IsNetworkText(LPCWSTR text) {
    LPCWSTR prefix = NETWORK_PREFIX;
    for (int i = 0; prefix[i]; i++)
        if (!text || text[i] != prefix[i]) return FALSE;
    return TRUE;
}

BOOL ParseNetworkAddress(LPCWSTR text, LPWSTR host, int hostChars, UINT* port) {
    LPCWSTR p = AddressOf(text);
    const int length = TextLength(p);
    // The port follows the last ':'; an IPv6 address is in brackets.
    int colon = length - 1;
    while (colon >= 0 && p[colon] != ':')
        colon--;
    // This rejects a ':' first (no host), a ':' last (no port), and a port of more than five
    // digits, which also keeps value from overflowing.
    if (colon <= 0 || colon == length - 1 || length - colon - 1 > 5) return FALSE;
    UINT value = 0;
    for (int i = colon + 1; i < length; i++) {
        if (!IsDigitChar(p[i])) return FALSE;
        value = value * 10 + static_cast<UINT>(p[i] - '0');
    }
    if (value < 1 || value > 65535) return FALSE;
    int first = 0, end = colon;
    if (p[0] == '[') {
        if (p[colon - 1] != ']') return FALSE;
        first = 1;
        end = colon - 1;
    }
    // The host must fit hostChars with its NUL: at most 99 characters with HOST_CHARS.
    if (end - first < 1 || end - first > hostChars - 1) return FALSE;
    for (int i = first; i < end; i++) {
        // A bare IPv6 address would make the port ambiguous.
        if (!IsHostChar(p[i]) || (p[i] == ':' && first == 0)) return FALSE;
        host[i - first] = p[i];
    }
    host[end - first] = 0;
    *port = value;
    return TRUE;
}

BOOL NetworkPortText(LPCWSTR typed, LPWSTR text, int capacity) {
    WCHAR szTyped[NETWORK_TEXT_CHARS];
    while (*typed == ' ')
        typed++;
    // The length is checked before copying into the fixed buffer.
    if (TextLength(typed) > NETWORK_TEXT_CHARS - 1) return FALSE;
    CopyText(szTyped, typed);
    for (int n = TextLength(szTyped); n > 0 && szTyped[n - 1] == ' '; n--)
        szTyped[n - 1] = 0;
    WCHAR szHost[HOST_CHARS];
    UINT port = 0;
    if (!ParseNetworkAddress(szTyped, szHost, HOST_CHARS, &port)) return FALSE;
    const BOOL v6 = FindChar(szHost, ':') != nullptr;
    WCHAR szText[NETWORK_TEXT_CHARS + 8];
    wsprintfW(szText, v6 ? TEXT("%s[%s]:%u") : TEXT("%s%s:%u"), NETWORK_PREFIX, szHost, port);
    // The rebuilt text must fit both the caller's buffer and NETWORK_TEXT_CHARS.
    if (TextLength(szText) > capacity - 1 || TextLength(szText) > NETWORK_TEXT_CHARS - 1)
        return FALSE;
    CopyText(text, capacity, szText);
    return TRUE;
}

// Long: each resolved address is tried in turn within the one time limit.
LinkSocket ConnectNetwork(LPCWSTR portText, DWORD timeoutMs, LPWSTR message, int messageChars) {
    WCHAR szHost[HOST_CHARS];
    UINT port = 0;
    LPCWSTR address = AddressOf(portText);
    if (!ParseNetworkAddress(portText, szHost, HOST_CHARS, &port)) {
        Message(message, messageChars, address, TEXT(" is not HOST:PORT."));
        return NO_LINK_SOCKET;
    }
    if (!StartWinsock()) {
        Message(message, messageChars, address, TEXT(": the network cannot be used."));
        return NO_LINK_SOCKET;
    }
    // A port has at most five digits.
    WCHAR szPort[8];
    wsprintfW(szPort, TEXT("%u"), port);
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    PADDRINFOW found = nullptr;
    if (const int error = GetAddrInfoW(szHost, szPort, &hints, &found)) {
        Message(message, messageChars, address, ReasonOf(error));
        return NO_LINK_SOCKET;
    }
    // All the addresses share one time limit. With 5000 ms and 3000 spent on the first, the next
    // gets at most 2000.
    const DWORD start = GetTickCount();
    // An empty address list reports "no such host".
    int error = WSAHOST_NOT_FOUND;
    SOCKET s = INVALID_SOCKET;
    // The loop stops at the first socket that connects; the error kept is that of the last address
    // tried.
    for (const ADDRINFOW* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) {
            error = WSAETIMEDOUT;
            break;
        }
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            error = WSAGetLastError();
            continue;
        }
        error = ConnectAddress(s, a, timeoutMs - spent);
        if (error) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    FreeAddrInfoW(found);
    if (s == INVALID_SOCKET) {
        Message(message, messageChars, address, ReasonOf(error));
        return NO_LINK_SOCKET;
    }
    return static_cast<LinkSocket>(s);
}

NetworkRead ReadNetwork(LinkSocket link, BYTE* buffer, int capacity, DWORD waitMs, int* got) {
    const SOCKET s = static_cast<SOCKET>(link);
    *got = 0;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = WaitOf(waitMs);
    // After select reports the socket readable, recv returns at once. 0 means the far end closed
    // in order; a negative result is a failure.
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == 0) return NETWORK_QUIET;
    if (ready == SOCKET_ERROR) return NETWORK_FAILED;
    const int n = recv(s, reinterpret_cast<char*>(buffer), capacity, 0);
    if (n == 0) return NETWORK_CLOSED;
    if (n < 0) return NETWORK_FAILED;
    *got = n;
    return NETWORK_BYTES;
}

BOOL WriteNetwork(LinkSocket link, const BYTE* bytes, DWORD count, DWORD* written) {
    const SOCKET s = static_cast<SOCKET>(link);
    *written = 0;
    // Sends in pieces until every byte has gone. A select that times out or fails, or a send of 0
    // or less, stops with FALSE, and *written then holds the part that went.
    while (*written < count) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval wait = WaitOf(WRITE_WAIT_MS);
        if (select(0, nullptr, &writable, nullptr, &wait) != 1) return FALSE;
        const int n = send(s, reinterpret_cast<const char*>(bytes + *written),
                           static_cast<int>(count - *written), 0);
        if (n <= 0) return FALSE;
        *written += static_cast<DWORD>(n);
    }
    return TRUE;
}

void ShutdownNetwork(LinkSocket s) {
    // NO_LINK_SOCKET is skipped, so closing a link that has none does nothing.
    if (s != NO_LINK_SOCKET) shutdown(static_cast<SOCKET>(s), SD_BOTH);
}

void CloseNetwork(LinkSocket s) {
    if (s != NO_LINK_SOCKET) closesocket(static_cast<SOCKET>(s));
}

void NetworkLostMessage(LPCWSTR portText, BOOL closed, LPWSTR message, int messageChars) {
    // The closed case reads as "HOST:PORT closed the connection."; the lost case gets a colon
    // after the address.
    Message(message, messageChars, AddressOf(portText),
            closed ? TEXT(" closed the connection.") : TEXT(": the connection was lost."));
}
