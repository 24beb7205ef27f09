/*
 * Turns the text the operator gives for a port into a \\.\COMn link name and opens it. ListPorts
 * takes a snapshot of the port list's texts. ChoosePort matches the operator's text against such a
 * snapshot and fills in the link name and the matching item, or an error message. OpenPort then
 * opens that link name exclusively and applies the line settings, and closes the handle again if
 * they are refused.
 */
#include "PortChoice.h"

#include "TtffText.h"

#include "nmea/NmeaText.h"

#include "link/Link.h"
#include "link/PortDiscovery.h"

// Only each row's name is kept; ChoosePort matches against exactly these texts.
std::vector<PortText> ListPorts() {
    std::vector<PortText> ports;
    for (const PortRow& row : FindPorts(nullptr))
        ports.emplace_back(row.szName);
    return ports;
}

// "COM" and digits, nothing else.
static bool IsComName(LPCWSTR text) {
    // The text[3] test rejects a bare "COM". "COM7" passes, while "COM" and "COM7a" fail.
    if (!StartsNoCase(text, TEXT("COM")) || !text[3]) return false;
    for (LPCWSTR p = text + 3; *p; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// \\.\ followed by `name`, when it fits.
static bool MakeLinkName(LPCWSTR name, LPWSTR linkName) {
    LPCWSTR prefix = TEXT("\\\\.\\");
    // The prefix has 4 characters, so a name of up to LINK_NAME_CHARS - 5 characters fits with its
    // terminating zero.
    if (lstrlenW(prefix) + lstrlenW(name) > LINK_NAME_CHARS - 1) return false;
    lstrcpyW(linkName, prefix);
    lstrcatW(linkName, name);
    return true;
}

// Whether the item shows `path` as its device path: "<description> <path> (COMn)".
static bool ShowsPath(LPCWSTR item, LPCWSTR path) {
    // A hit counts only at the start of the item or after a space, and only when " (COM" follows
    // it. So "ttyUSB0" does not match inside "/dev/ttyUSB0", because a '/' comes before it.
    for (LPCWSTR p = FindText(item, path); p; p = FindText(p + 1, path)) {
        LPCWSTR after = p + lstrlenW(path);
        if ((p == item || p[-1] == ' ') && StartsNoCase(after, TEXT(" (COM"))) return true;
    }
    return false;
}

bool ChoosePort(LPCWSTR port, const std::vector<PortText>& ports, LPWSTR linkName,
                PortText* description, std::string* error) {
    WCHAR szCom[PORT_NAME_CHARS];
    description->clear();
    // A device name or a COM name is used as it is, listed or not.
    const bool deviceName = StartsNoCase(port, TEXT("\\\\.\\"));
    if (deviceName || IsComName(port)) {
        // lstrcpyW returns the non-null destination, so for a device name this condition reads
        // "short enough, and copied".
        if (!(deviceName ? lstrlenW(port) < LINK_NAME_CHARS && lstrcpyW(linkName, port)
                         : MakeLinkName(port, linkName)))
            return *error = "the port name '" + Utf8(port) + "' is too long", false;
        // linkName + 4 skips the "\\.\" prefix, so "\\.\COM7" is compared as "COM7". If several
        // items carry that COM name, the last one is kept; if none does, the description stays
        // empty.
        for (const auto& item : ports)
            if (ComNameOf(item.c_str(), szCom, PORT_NAME_CHARS) && SameNoCase(szCom, linkName + 4))
                *description = item;
        return true;
    }
    std::vector<const PortText*> fits;
    for (const auto& item : ports)
        if (ShowsPath(item.c_str(), port)) fits.push_back(&item);
    // Matching on the start of a description runs only when no item shows the text as its device
    // path. An exact path therefore wins over items that merely begin with the same text.
    if (fits.empty())
        for (const auto& item : ports)
            if (StartsNoCase(item.c_str(), port)) fits.push_back(&item);
    // No fit and several fits both fail. Several fits are listed one per line so the operator can
    // type a longer text.
    if (fits.size() != 1) {
        if (fits.empty()) {
            *error = "no port is named or described '" + Utf8(port) + "'";
            *error += ports.empty() ? "; no port is present" : " (see --list)";
        } else {
            *error = "the name " + Utf8(port) + " fits several ports:";
            for (const auto* item : fits)
                *error += "\n  " + Utf8(item->c_str());
        }
        return false;
    }
    *description = *fits[0];
    // A single fit still fails when its item carries no COM name, or when that name would not fit
    // with the prefix.
    if (!ComNameOf(fits[0]->c_str(), szCom, PORT_NAME_CHARS) || !MakeLinkName(szCom, linkName))
        return *error = "the port '" + Utf8(fits[0]->c_str()) + "' names no COM port", false;
    return true;
}

static std::string OpenFailure(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such port is present";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "the port is in use by another program, or access is denied";
    case ERROR_DEVICE_NOT_CONNECTED: return "the device is not connected";
    }
    // Any other code is reported by its number.
    return "error " + std::to_string(code);
}

HANDLE OpenPort(LPCWSTR linkName, DWORD baud, std::string* error) {
    // Share mode 0 opens the port exclusively. Another program holding the port gives a sharing or
    // access error, which OpenFailure reports as the port being in use.
    HANDLE hPort =
        CreateFileW(linkName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) {
        *error = OpenFailure(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // The line and time-outs the program itself sets.
    if (!ConfigurePort(hPort, baud)) {
        // The handle is closed here, so the caller only ever gets a configured handle or
        // INVALID_HANDLE_VALUE.
        CloseHandle(hPort);
        *error = "the port does not take " + std::to_string(baud) + " baud 8N1 or its time-outs";
        return INVALID_HANDLE_VALUE;
    }
    return hPort;
}
