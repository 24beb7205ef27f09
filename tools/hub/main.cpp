// starvane-hub: shares one receiver with several programs, and feeds it
// corrections from an NTRIP caster (see --help).
#include "Hub.h"
#include "HubOptions.h"

#include <cstdio>

int main(int argc, char** argv) {
    hub::HubOptions options;
    std::string error;
    if (!hub::parseHubOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "starvane-hub: %s\n", error.c_str());
        return hub::kUsage;
    }
    if (options.help) {
        std::fputs(hub::hubHelpText(), stdout);
        return 0;
    }
    if (options.ntripList) return hub::listSourceTable(*options.ntrip);
    hub::Hub h(options);
    return h.run();
}
