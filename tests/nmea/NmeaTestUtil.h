// Helpers for the sentence-processing tests: sentences with their checksum,
// and a clean decoding state.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "WideText.h"
#include "app/BaseWnd.h"
#include "nmea/FieldStore.h"

// Received bytes become WCHAR text by sign extension, as the line reader
// makes them; printable() shows WCHAR text in failure messages.
using testsupport::printable;
using testsupport::signExtended;

// "$GPGSV,1,1,00" -> "$GPGSV,1,1,00*79\r\n"
inline std::string Nmea(const std::string& body) {
    unsigned x = 0;
    for (size_t i = 1; i < body.size(); i++)
        x ^= (unsigned char)body[i];
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return body + tail;
}

// The whole fix text as 11 strings, in member order.
inline std::vector<std::string> FixStrings(const FixText& t) {
    return {printable(t.szDate),  printable(t.szTime),     printable(t.szDirection),
            printable(t.szSpeed), printable(t.szStatus),   printable(t.szHdop),
            printable(t.szPdop),  printable(t.szNS),       printable(t.szLatitude),
            printable(t.szEW),    printable(t.szLongitude)};
}

// A main window object with no windows, and a field store as at program
// start. Window calls on the null handles fail, which the code ignores.
struct NmeaState {
    CBaseWnd wnd;
    NmeaState() {
        g_FieldStore = FieldStore{};
        wnd.m_Session.Restart();
        wnd.m_bBusy = FALSE;
        wnd.m_Session.m_bFixTimeShown = TRUE; // keep fixes from touching the title
        wnd.m_Session.m_dwStartTick = 1;      // lines are decoded, not taken as the first
        wnd.m_Session.m_stLastFix = SYSTEMTIME{};
        wnd.m_Session.m_szTitle[0] = 0;
    }
    FixText& fix() { return wnd.m_Session.m_FixText; }
    SatTable& sats() { return wnd.m_Session.m_SatTable; }
    void Rmc(const std::string& s) {
        wnd.m_Session.DecodeRmc(signExtended(s).c_str(), GetTickCount());
    }
    void Gsa(const std::string& s) {
        wnd.m_Session.DecodeGsa(signExtended(s).c_str(), GetTickCount());
    }
    void Gsv(const std::string& s) { wnd.m_Session.DecodeGsv(signExtended(s).c_str()); }
};
