// The command line of starvane-hub, read with the tools' option table
// (tools/common/OptionTable.h).
#pragma once

#include "NtripClient.h"
#include "Source.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace hub {

struct TcpListen {
    std::string address; // "" : loopback
    int port = 0;
};

struct HubOptions {
    std::string source;
    std::vector<std::string> ports;
    std::vector<std::string> ptys;
    std::vector<TcpListen> tcpServers;
    size_t clientBuffer = 256 * 1024;
    std::optional<NtripSettings> ntrip;
    bool ntripList = false;
    std::optional<TcpListen> metrics;
    std::string label; // the receiver label of the metrics ("" : the source as given)
    std::string statusJson;
    bool quiet = false;
    bool once = false; // a network source that closes ends the hub instead of being retried
    bool help = false;
};

bool parseHubOptions(int argc, char** argv, HubOptions* o, std::string* error);
const char* hubHelpText();

} // namespace hub
