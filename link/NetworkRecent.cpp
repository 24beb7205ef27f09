/*
 * Keeps up to NETWORK_RECENT_COUNT network port texts, newest first, in a fixed table for the run
 * of the program; RememberNetworkLink moves a repeated text to the front rather than storing it
 * twice.
 */
#include "link/NetworkRecent.h"

#include "link/NetworkLink.h"
#include "nmea/NmeaText.h"

static WCHAR g_szRecent[NETWORK_RECENT_COUNT][NETWORK_TEXT_CHARS];
static int g_nRecent = 0;

void RememberNetworkLink(LPCWSTR portText) {
    if (!IsNetworkText(portText) || TextLength(portText) > NETWORK_TEXT_CHARS - 1) return;
    // The slot the text leaves: the next free one, else the last (the oldest drops out), else its
    // older copy. With [A,B,C] and B remembered again, found is 1, A shifts into slot 1 and B goes
    // first: [B,A,C].
    int found = g_nRecent < NETWORK_RECENT_COUNT ? g_nRecent : NETWORK_RECENT_COUNT - 1;
    for (int i = 0; i < g_nRecent; i++)
        if (SameText(g_szRecent[i], portText)) found = i;
    if (found == g_nRecent) g_nRecent++;
    for (int i = found; i > 0; i--)
        CopyText(g_szRecent[i], g_szRecent[i - 1]);
    CopyText(g_szRecent[0], portText);
}

LPCWSTR RecentNetworkLink(int i) {
    return i >= 0 && i < g_nRecent ? g_szRecent[i] : nullptr;
}

void ForgetNetworkLinks() {
    g_nRecent = 0;
}
