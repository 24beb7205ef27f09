// Finding the COM ports present now: one row per device of the Ports class
// whose friendly name names a COM port, in the order the system lists the
// devices, then each COM port of the serial device map the Ports class did
// not give (virtual null-modem pairs, some USB and Bluetooth drivers are
// there only).
#pragma once

#include <windows.h>

#include <vector>

// Friendly names of up to 199 characters and the NUL (400 bytes).
constexpr int FRIENDLY_NAME_CHARS = 200;

struct PortRow {
    WCHAR szName[FRIENDLY_NAME_CHARS];    // the friendly name, e.g. "USB Serial Port (COM3)"
    WCHAR szComName[FRIENDLY_NAME_CHARS]; // "COM3", "" when it cannot be read off the name
};

// Every present device whose friendly name contains "(COM", then the serial
// device map's other ports. `hOwner` is the window the device query belongs
// to.
std::vector<PortRow> FindPorts(HWND hOwner);

// One value of the serial device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM):
// the driver's device name and the port's name.
struct SerialCommEntry {
    WCHAR szDevice[FRIENDLY_NAME_CHARS]; // "\Device\Serial0"
    WCHAR szPort[FRIENDLY_NAME_CHARS];   // "COM1"
};

// Adds to `rows` each entry whose port is "COM" and digits and not yet
// listed (by its COM name, letter case ignored), described as
// "Serial port (COMn)", once.
void AddSerialCommPorts(std::vector<PortRow>& rows, const std::vector<SerialCommEntry>& entries);

// The COM name a text names: what lies between the '(' of its first "(COM"
// and the next ')'. False (out untouched) when the text names no "(COM",
// has no ')' after it, or the name does not fit `capacity`.
BOOL ComNameOf(LPCWSTR text, LPWSTR out, int capacity);
