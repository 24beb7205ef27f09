// Registers a pseudo-terminal (the simulator's receiver, each of the hub's
// --port outputs) as a virtual port: a symbolic link in
// $XDG_RUNTIME_DIR/starvane/ports/ (or /tmp/starvane-<uid>/ports/ when that
// variable is unset) whose name is the device description the program shows
// and whose target is the device path, with the lock beside it that proves
// the registration alive for as long as we run (starvane/VirtualPorts.h).
#pragma once

#include "starvane/VirtualPorts.h"

#include <string>

namespace tools {

class PortRegistry {
  public:
    PortRegistry() = default;
    ~PortRegistry() { unregister(); }
    PortRegistry(const PortRegistry&) = delete;
    PortRegistry& operator=(const PortRegistry&) = delete;

    static std::string folder();

    // Creates the folder (mode 0700) if needed, refusing one that is not the
    // user's own, and the link. A link of the same name left by a program
    // that is gone is replaced; one whose program is alive makes us pick
    // "<name> 2", "<name> 3", ... Returns false and an error text on failure.
    bool registerPort(const std::string& description, const std::string& devicePath,
                      std::string* error);
    void unregister();
    const std::string& linkPath() const { return registration_.linkPath(); }

    // The link's name made safe: no '/', no control characters, not empty,
    // not ending in ".lock".
    static std::string safeName(const std::string& description);

  private:
    virtualports::Registration registration_;
    int slot_ = -1; // this registration's paths for the signal handler
};

// Async-signal-safe removal of every registration of the process, for the
// signal handler: the paths are copied aside when a link is made.
void removeRegisteredLinkFromSignal();

} // namespace tools
