// The campaign's port opened, read and written whichever it is: a COM port
// (\\.\COMn, set up as the program sets up its port), or a receiver on the
// network ("tcp://HOST:PORT": a hub's TCP output, a receiver with a network
// port), reached through the program's network link code.
#pragma once

#include "Campaign.h"

#include <string>

BOOL CampaignPortOpen(const CampaignPort& port);
// Opens port.szLinkName at port.baud (a COM port). FALSE and the reason on failure.
BOOL OpenCampaignPort(CampaignPort& port, std::string* error);
void CloseCampaignPort(CampaignPort& port);
// Drops what the receiver sent so far (before a start command, which is timed).
void DiscardReceived(CampaignPort& port);
BOOL WriteCampaignPort(CampaignPort& port, const std::string& bytes);

enum class PortRead {
    Bytes,     // *got bytes arrived
    Silence,   // a port was silent for 100 ms: a line under way is broken
    Idle,      // a connection was quiet: a line under way goes on
    LineError, // a line error on a port (cleared): a line under way is broken
    Lost,      // the device or connection is gone
};
// Waits up to 100 ms and reads what has come, up to `size` bytes.
PortRead ReadCampaignPort(CampaignPort& port, BYTE* bytes, DWORD size, DWORD* got);
