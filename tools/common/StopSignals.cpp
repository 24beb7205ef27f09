/*
 * The first stop signal only sets a flag the loop polls; a second one, arriving while it is set,
 * unlinks the registered ports and exits with 130.
 */
#include "StopSignals.h"

#include "PortRegistry.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tools {

namespace {

volatile sig_atomic_t g_stop = 0;

void onStop(int) {
    if (g_stop) {
        removeRegisteredLinkFromSignal();
        _exit(130);
    }
    g_stop = 1;
}

} // namespace

void installStopSignals() {
    struct sigaction sa;
    // sa_flags stays 0: without SA_RESTART a blocked call returns EINTR.
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onStop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
}

bool stopRequested() {
    return g_stop != 0;
}

} // namespace tools
