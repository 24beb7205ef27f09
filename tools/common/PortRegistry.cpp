/*
 * Keeps the link and lock paths of each live registration in fixed static slots, so that a signal
 * handler can unlink them without touching any PortRegistry object. registerPort drops the
 * object's earlier registration, adds the new one under a sanitised name, then claims a slot and
 * copies both paths into it; unregister removes the registration and frees the slot.
 */
#include "PortRegistry.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace tools {

namespace {

// One slot per registration a process may hold at once (the hub registers
// one per --port).
constexpr int kSlots = 16;
char g_linkForSignal[kSlots][PATH_MAX];
char g_lockForSignal[kSlots][PATH_MAX];
bool g_slotTaken[kSlots];

void keepForSignal(char* slot, const std::string& path) {
    slot[0] = '\0';
    // A path too long for the buffer leaves the slot empty, and the handler then skips it.
    if (path.size() < PATH_MAX) std::memcpy(slot, path.c_str(), path.size() + 1);
}

int takeSlot() {
    for (int i = 0; i < kSlots; ++i)
        if (!g_slotTaken[i]) {
            g_slotTaken[i] = true;
            return i;
        }
    return -1;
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
    // Capped at 120 characters; then the last '.' turns to '-' until isPortName accepts the name,
    // so "x.lock" becomes "x-lock".
    if (out.size() > 120) out.resize(120);
    // "<name>.lock" is the lock file of the port <name>.
    while (!virtualports::isPortName(out))
        out[out.rfind('.')] = '-';
    return out;
}

bool PortRegistry::registerPort(const std::string& description, const std::string& devicePath,
                                std::string* error) {
    unregister();
    std::string why;
    if (!registration_.add(folder(), safeName(description), devicePath, &why)) {
        *error = "cannot register the port: " + why;
        return false;
    }
    // With all 16 slots taken the port stays registered, but a second signal does not remove it.
    slot_ = takeSlot();
    if (slot_ >= 0) {
        keepForSignal(g_linkForSignal[slot_], registration_.linkPath());
        keepForSignal(g_lockForSignal[slot_], registration_.lockPath());
    }
    return true;
}

void PortRegistry::unregister() {
    registration_.remove();
    if (slot_ < 0) return;
    g_linkForSignal[slot_][0] = '\0';
    g_lockForSignal[slot_][0] = '\0';
    g_slotTaken[slot_] = false;
    slot_ = -1;
}

void removeRegisteredLinkFromSignal() {
    for (int i = 0; i < kSlots; ++i) {
        if (g_linkForSignal[i][0]) unlink(g_linkForSignal[i]);
        if (g_lockForSignal[i][0]) unlink(g_lockForSignal[i]);
    }
}

} // namespace tools
