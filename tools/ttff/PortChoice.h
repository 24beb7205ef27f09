// Which port to use, found the way the operator finds it in the program's
// port list, and the port opened and set up as the program opens it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A port list item: WCHAR text of the platform's width.
typedef std::basic_string<WCHAR> PortText;

constexpr int PORT_NAME_CHARS = 200; // a friendly name of up to 199 characters
constexpr int LINK_NAME_CHARS = MAX_PATH;

// The ports present now, as the program lists them in its port list
// (without its "Log File:" item).
std::vector<PortText> ListPorts();

// The link name (\\.\COMn) for PORT: a COM name, a device name (\\.\COMn),
// a device path shown in a port's description, or the start of a port's
// description (letter case ignored). Returns false, with the reason, when no
// port or more than one fits. *description is the listed item, when any.
bool ChoosePort(LPCWSTR port, const std::vector<PortText>& ports, LPWSTR linkName,
                PortText* description, std::string* error);

// Opens the link name with the program's settings: exclusive, 8N1 at `baud`,
// no flow control, DTR and RTS off, reads that return what is waiting or
// wait up to 100 ms for a byte. INVALID_HANDLE_VALUE and the reason on failure.
HANDLE OpenPort(LPCWSTR linkName, DWORD baud, std::string* error);
