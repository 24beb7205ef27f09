// Finding the COM ports present now: one row per device whose friendly name
// names a COM port, in the order the system lists the devices.
#pragma once

#include <windows.h>

#include <vector>

// Friendly names of up to 199 characters and the NUL (400 bytes).
constexpr int FRIENDLY_NAME_CHARS = 200;

struct PortRow {
    WCHAR szName[FRIENDLY_NAME_CHARS];    // the friendly name, e.g. "USB Serial Port (COM3)"
    WCHAR szComName[FRIENDLY_NAME_CHARS]; // "COM3", "" when it cannot be read off the name
};

// Every present device whose friendly name contains "(COM". `hOwner` is the
// window the device query belongs to.
std::vector<PortRow> FindPorts(HWND hOwner);

// The COM name a text names: what lies between the '(' of its first "(COM"
// and the next ')'. False (out untouched) when the text names no "(COM",
// has no ')' after it, or the name does not fit `capacity`.
BOOL ComNameOf(LPCWSTR text, LPWSTR out, int capacity);
