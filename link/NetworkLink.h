// A receiver on the network: a TCP connection named tcp://HOST:PORT (a hub's
// TCP output, a receiver with a network port), opened, read and written
// through Winsock. The link's own code (Link.cpp) sees a socket as a number
// only, so Winsock's header stays in this file pair's source.
#pragma once

#include <windows.h>

// A Winsock SOCKET.
typedef UINT_PTR LinkSocket;
constexpr LinkSocket NO_LINK_SOCKET = ~static_cast<LinkSocket>(0);

// The prefix of a network link's port text.
#define NETWORK_PREFIX TEXT("tcp://")
// A network link's port text, "tcp://" HOST ":" PORT, and the NUL.
constexpr int NETWORK_TEXT_CHARS = 128;
// A message about a network link, and the NUL.
constexpr int NETWORK_MESSAGE_CHARS = 192;
// How long an open waits for the far end to answer.
constexpr DWORD NETWORK_CONNECT_MS = 5000;

// Whether a port text names a network link ("tcp://...").
BOOL IsNetworkText(LPCWSTR text);
// Reads HOST:PORT, with or without "tcp://" before it (an IPv6 address in
// brackets: [::1]:4000), into host (without brackets) and port. FALSE when
// either is missing, the port is not a number from 1 to 65535, or the host
// has a character no host name holds.
BOOL ParseNetworkAddress(LPCWSTR text, LPWSTR host, int hostChars, UINT* port);
// The port text "tcp://HOST:PORT" of an address the operator typed (spaces
// around it ignored); FALSE when it is not one.
BOOL NetworkPortText(LPCWSTR typed, LPWSTR text, int capacity);

// Connects to the port text's address, waiting up to timeoutMs. On failure
// returns NO_LINK_SOCKET and a message for the operator in `message`
// ("Network ERROR: 127.0.0.1:4000 refused the connection").
LinkSocket ConnectNetwork(LPCWSTR portText, DWORD timeoutMs, LPWSTR message, int messageChars);

enum NetworkRead {
    NETWORK_BYTES,  // *got bytes arrived
    NETWORK_QUIET,  // nothing within the wait
    NETWORK_CLOSED, // the far end closed the connection
    NETWORK_FAILED, // the connection failed (reset, or the socket closed here)
};
// Waits up to waitMs for bytes and reads what has come, up to capacity.
NetworkRead ReadNetwork(LinkSocket s, BYTE* buffer, int capacity, DWORD waitMs, int* got);
// Writes all of the bytes, waiting up to 100 ms whenever the connection
// takes no more; *written says how many went. FALSE unless all went.
BOOL WriteNetwork(LinkSocket s, const BYTE* bytes, DWORD count, DWORD* written);
// Ends the connection in both directions (the far end sees it closed at
// once) without freeing the socket, which a reader may still be waiting on.
void ShutdownNetwork(LinkSocket s);
void CloseNetwork(LinkSocket s);
// The message for a connection the far end closed (closed TRUE) or that failed.
void NetworkLostMessage(LPCWSTR portText, BOOL closed, LPWSTR message, int messageChars);
