/*
 * Builds the list of COM ports to offer. The present devices whose friendly names contain "(COM"
 * come first, then the serial device map from the registry for the ports those rows did not name.
 * A map entry joins only if its value is "COM" and digits and no row already has that COM name,
 * compared without letter case.
 */
#include "link/PortDiscovery.h"

#include <setupapi.h>

#include "nmea/NmeaText.h"

// The '(' is skipped and the ')' is not copied. In "USB Serial Port (COM3)", close - com is 5, and
// lstrcpynW's count of 5 includes the NUL, so four characters, "COM3", are copied.
BOOL ComNameOf(LPCWSTR text, LPWSTR out, int capacity) {
    LPCWSTR com = FindText(text, TEXT("(COM"));
    if (!com) return FALSE;
    LPCWSTR close = FindChar(com, ')');
    if (!close || close - com - 1 > capacity - 1) return FALSE;
    lstrcpynW(out, com + 1, static_cast<int>(close - com));
    return TRUE;
}

// "COM" and one or more digits, nothing else (as Windows names ports).
static BOOL IsComPortName(LPCWSTR name) {
    // The comparisons stop at a short name's NUL before reading past it, and name[3] must be a
    // digit, so "COM" alone fails.
    if (name[0] != 'C' || name[1] != 'O' || name[2] != 'M' || !IsDigitChar(name[3])) return FALSE;
    for (LPCWSTR p = name + 3; *p; p++)
        if (!IsDigitChar(*p)) return FALSE;
    return TRUE;
}

static BOOL SameNameNoCase(LPCWSTR a, LPCWSTR b) {
    // Only ASCII letters are folded, which is all a "COMn" name holds.
    auto upper = [](WCHAR c) { return c >= 'a' && c <= 'z' ? (WCHAR)(c - 'a' + 'A') : c; };
    for (; *a && upper(*a) == upper(*b); a++, b++) {
    }
    return upper(*a) == upper(*b);
}

void AddSerialCommPorts(std::vector<PortRow>& rows, const std::vector<SerialCommEntry>& entries) {
    for (const SerialCommEntry& entry : entries) {
        if (!IsComPortName(entry.szPort)) continue;
        BOOL listed = FALSE;
        // Rows added by this loop are compared too, so a port listed twice in the map is added
        // once.
        for (const PortRow& row : rows)
            listed = listed || SameNameNoCase(row.szComName, entry.szPort);
        if (listed) continue;
        PortRow row = {};
        lstrcpynW(row.szComName, entry.szPort, FRIENDLY_NAME_CHARS);
        lstrcpynW(row.szName, TEXT("Serial port ("), FRIENDLY_NAME_CHARS);
        AppendText(row.szName, FRIENDLY_NAME_CHARS, entry.szPort);
        AppendText(row.szName, FRIENDLY_NAME_CHARS, TEXT(")"));
        rows.push_back(row);
    }
}

// The values of the serial device map; none when it cannot be read.
static std::vector<SerialCommEntry> ReadSerialComm() {
    std::vector<SerialCommEntry> entries;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("HARDWARE\\DEVICEMAP\\SERIALCOMM"), 0, KEY_READ,
                      &hKey) != ERROR_SUCCESS)
        return entries;
    // Each turn resets the size and type variables, because RegEnumValueW overwrites them with
    // what it read.
    for (DWORD index = 0;; index++) {
        SerialCommEntry entry = {};
        DWORD nameChars = FRIENDLY_NAME_CHARS;
        DWORD type = 0;
        // Room for the terminator, which a stored value may lack.
        DWORD dataBytes = (FRIENDLY_NAME_CHARS - 1) * sizeof(WCHAR);
        const LONG result = RegEnumValueW(hKey, index, entry.szDevice, &nameChars, nullptr, &type,
                                          reinterpret_cast<BYTE*>(entry.szPort), &dataBytes);
        // The index bound ends the loop even if the enumeration never reports its end.
        if (result == ERROR_NO_MORE_ITEMS || index > 1024) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue; // too long, or not text
        // dataBytes is the stored size in bytes; halved, it indexes the character after the text,
        // so a value stored without its NUL still ends.
        entry.szPort[dataBytes / sizeof(WCHAR)] = 0;
        entries.push_back(entry);
    }
    RegCloseKey(hKey);
    return entries;
}

// The Ports class: present devices whose friendly name names a COM port.
static std::vector<PortRow> FindPortsClass(HWND hOwner) {
    std::vector<PortRow> rows;
    // A null class with DIGCF_ALLCLASSES lists present devices of every class; the "(COM" test
    // below picks out the ports.
    HDEVINFO hDevices =
        SetupDiGetClassDevsW(nullptr, nullptr, hOwner, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (hDevices == INVALID_HANDLE_VALUE) return rows;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(SP_DEVINFO_DATA);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(hDevices, index, &device); index++) {
        PortRow row = {};
        if (!SetupDiGetDeviceRegistryPropertyW(hDevices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                               reinterpret_cast<BYTE*>(row.szName),
                                               sizeof(row.szName), nullptr))
            continue;
        // The property is read as raw bytes, so its end is forced here.
        row.szName[FRIENDLY_NAME_CHARS - 1] = 0;
        if (!FindText(row.szName, TEXT("(COM"))) continue;
        // When no COM name can be read off the friendly name, szComName stays "" from the zeroed
        // row, and the row is still kept.
        ComNameOf(row.szName, row.szComName, FRIENDLY_NAME_CHARS);
        rows.push_back(row);
    }
    SetupDiDestroyDeviceInfoList(hDevices);
    return rows;
}

std::vector<PortRow> FindPorts(HWND hOwner) {
    std::vector<PortRow> rows = FindPortsClass(hOwner);
    AddSerialCommPorts(rows, ReadSerialComm());
    return rows;
}
