// The network links the operator entered lately, newest first, which the
// port lists offer as items after "Network:". Kept for the run of the
// program only (nothing is stored).
#pragma once

#include <windows.h>

constexpr int NETWORK_RECENT_COUNT = 4;

// Puts a network port text ("tcp://HOST:PORT") first, dropping an older
// copy of it and, when the list is full, the oldest.
void RememberNetworkLink(LPCWSTR portText);
// The i-th newest (0 the newest), or null past the last.
LPCWSTR RecentNetworkLink(int i);
void ForgetNetworkLinks();
