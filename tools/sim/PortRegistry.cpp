/*
 * Registers the simulator's port under a cleaned-up name in the virtual ports folder, and mirrors
 * the registration's link and lock paths into fixed static buffers so that
 * removeRegisteredLinkFromSignal can unlink them from a signal handler without touching a
 * std::string. registerPort and unregister keep those buffers in step with the registration.
 */
#include "PortRegistry.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace sim {

namespace {

char g_linkForSignal[PATH_MAX];
char g_lockForSignal[PATH_MAX];

// A path of PATH_MAX bytes or more leaves the slot empty, so the signal path then unlinks nothing
// for it.
void keepForSignal(char* slot, const std::string& path) {
    slot[0] = '\0';
    if (path.size() < PATH_MAX) std::memcpy(slot, path.c_str(), path.size() + 1);
}

} // namespace

std::string PortRegistry::folder() {
    return virtualports::folder();
}

std::string PortRegistry::safeName(const std::string& description) {
    std::string out;
    for (char c : description) {
        unsigned char u = static_cast<unsigned char>(c);
        out += (c == '/' || u < 0x20 || u == 0x7F) ? '-' : c;
    }
    if (out.empty() || out == "." || out == "..") out = "Starvane GPS simulator";
    if (out.size() > 120) out.resize(120);
    // "<name>.lock" is the lock file of the port <name>.
    while (!virtualports::isPortName(out))
        out[out.rfind('.')] = '-';
    return out;
}

bool PortRegistry::registerPort(const std::string& description, const std::string& devicePath,
                                std::string* error) {
    // Any earlier registration is removed first, so the object holds at most one registration.
    unregister();
    std::string why;
    if (!registration_.add(folder(), safeName(description), devicePath, &why)) {
        *error = "cannot register the port: " + why;
        return false;
    }
    keepForSignal(g_linkForSignal, registration_.linkPath());
    keepForSignal(g_lockForSignal, registration_.lockPath());
    return true;
}

void PortRegistry::unregister() {
    registration_.remove();
    g_linkForSignal[0] = '\0';
    g_lockForSignal[0] = '\0';
}

void removeRegisteredLinkFromSignal() {
    if (g_linkForSignal[0]) unlink(g_linkForSignal);
    if (g_lockForSignal[0]) unlink(g_lockForSignal);
}

} // namespace sim
