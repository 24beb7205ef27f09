#include "link/PortDiscovery.h"

#include <setupapi.h>

#include "nmea/NmeaText.h"

BOOL ComNameOf(LPCWSTR text, LPWSTR out, int capacity) {
    LPCWSTR com = FindText(text, TEXT("(COM"));
    if (!com) return FALSE;
    LPCWSTR close = FindChar(com, ')');
    if (!close || close - com - 1 > capacity - 1) return FALSE;
    lstrcpynW(out, com + 1, static_cast<int>(close - com));
    return TRUE;
}

std::vector<PortRow> FindPorts(HWND hOwner) {
    std::vector<PortRow> rows;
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
        row.szName[FRIENDLY_NAME_CHARS - 1] = 0;
        if (!FindText(row.szName, TEXT("(COM"))) continue;
        ComNameOf(row.szName, row.szComName, FRIENDLY_NAME_CHARS);
        rows.push_back(row);
    }
    SetupDiDestroyDeviceInfoList(hDevices);
    return rows;
}
