/*
 * Hides whether the campaign's port is a COM handle or a network socket; a CampaignPort is open
 * when either is set. Opening chooses by whether szLinkName is network text, while reads and
 * writes test the socket first. Reads turn each outcome into a PortRead so the campaign can tell a
 * broken line from a quiet connection or a lost device.
 */
#include "CampaignPortIo.h"

#include "PortChoice.h"

constexpr DWORD NETWORK_WAIT_MS = 100;

BOOL CampaignPortOpen(const CampaignPort& port) {
    return port.hPort != INVALID_HANDLE_VALUE || port.socket != NO_LINK_SOCKET;
}

BOOL OpenCampaignPort(CampaignPort& port, std::string* error) {
    if (!IsNetworkText(port.szLinkName)) {
        port.hPort = OpenPort(port.szLinkName, port.baud, error);
        return port.hPort != INVALID_HANDLE_VALUE;
    }
    WCHAR szMessage[NETWORK_MESSAGE_CHARS] = {};
    port.socket =
        ConnectNetwork(port.szLinkName, NETWORK_CONNECT_MS, szMessage, NETWORK_MESSAGE_CHARS);
    if (port.socket != NO_LINK_SOCKET) return TRUE;
    error->clear();
    // Each wide character of the network message keeps only its low seven bits, so the error text
    // is always ASCII.
    for (LPCWSTR p = szMessage; *p; p++)
        *error += static_cast<char>(*p & 0x7F);
    return FALSE;
}

void CloseCampaignPort(CampaignPort& port) {
    if (port.hPort != INVALID_HANDLE_VALUE) CloseHandle(port.hPort);
    port.hPort = INVALID_HANDLE_VALUE;
    CloseNetwork(port.socket);
    port.socket = NO_LINK_SOCKET;
}

void DiscardReceived(CampaignPort& port) {
    if (port.hPort != INVALID_HANDLE_VALUE) PurgeComm(port.hPort, PURGE_RXCLEAR);
    if (port.socket == NO_LINK_SOCKET) return;
    BYTE bytes[512];
    int got = 0;
    // Reads with zero wait until the network read reports anything but bytes, emptying what has
    // queued.
    while (ReadNetwork(port.socket, bytes, sizeof bytes, 0, &got) == NETWORK_BYTES) {
    }
}

BOOL WriteCampaignPort(CampaignPort& port, const std::string& bytes) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(bytes.size());
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    // A network write returns its own result; a COM write counts only when every byte was written.
    if (port.socket != NO_LINK_SOCKET) return WriteNetwork(port.socket, data, count, &written);
    return WriteFile(port.hPort, data, count, &written, nullptr) && written == count;
}

PortRead ReadCampaignPort(CampaignPort& port, BYTE* bytes, DWORD size, DWORD* got) {
    *got = 0;
    if (port.socket != NO_LINK_SOCKET) {
        int n = 0;
        switch (ReadNetwork(port.socket, bytes, static_cast<int>(size), NETWORK_WAIT_MS, &n)) {
        case NETWORK_BYTES: *got = static_cast<DWORD>(n); return PortRead::Bytes;
        case NETWORK_QUIET: return PortRead::Idle;
        default: return PortRead::Lost;
        }
    }
    if (!ReadFile(port.hPort, bytes, size, got, nullptr)) {
        // A line error is cleared and reading goes on; any other failure
        // means the device is gone.
        if (GetLastError() != ERROR_OPERATION_ABORTED) return PortRead::Lost;
        DWORD errors = 0;
        ClearCommError(port.hPort, &errors, nullptr);
        return PortRead::LineError;
    }
    // A successful COM read with no bytes means the port was silent for the read's wait, reported
    // as Silence.
    return *got ? PortRead::Bytes : PortRead::Silence;
}
