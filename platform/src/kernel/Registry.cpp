// The registry as the system reads it. On Linux there is no registry: every
// key the system asks for (the serial ports' device map among them) is
// absent, so it lists the ports the device enumeration gives and no others.
#include <windows.h>

LONG WINAPI RegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY phkResult) {
    if (phkResult) *phkResult = nullptr;
    return ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegEnumValueW(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return ERROR_INVALID_HANDLE; // no key was ever opened
}

LONG WINAPI RegCloseKey(HKEY) {
    return ERROR_INVALID_HANDLE;
}
