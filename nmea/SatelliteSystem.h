// Where a satellite goes in the SatTable. Receivers that follow NMEA 4.10
// report Galileo, BeiDou, QZSS and NavIC under their own talkers and number
// them from 1, so the number alone would put Galileo E05 and BeiDou C05 in the
// slot of GPS 05. The talker (or the GSA's system id) says which system a
// number belongs to, and each system has a range of slots of its own:
//
//   0-255     as reported (GPS 1-32, SBAS 33-64 and 120-158, GLONASS 65-96,
//             QZSS 193-202, and whatever else a receiver numbers there)
//   301-336   Galileo E01-E36
//   401-463   BeiDou C01-C63
//   501-514   NavIC I01-I14
#pragma once

#include <windows.h>

enum SatSystem {
    SAT_SYSTEM_OTHER,
    SAT_SYSTEM_GALILEO,
    SAT_SYSTEM_BEIDOU,
    SAT_SYSTEM_QZSS,
    SAT_SYSTEM_NAVIC
};

// The system of a GSV or GSA line from its talker, the two characters right
// before `type` ("GSV" or "GSA"): GA Galileo, GB/BD BeiDou, GQ/QZ QZSS, GI
// NavIC. Under any other talker, a GSA's system id field (NMEA 4.10: "3"
// Galileo, "4" BeiDou, "5" QZSS, "6" NavIC; pass null for a GSV) decides.
SatSystem SatSystemOf(LPCWSTR line, LPCWSTR type, LPCWSTR systemId);

// The SatTable slot of satellite number n of a system, or -1 when the number
// names no slot of that system.
int SatSlotOf(SatSystem system, int n);

// The text a satellite's slot is shown with: "%02d" of the slot for slots
// 0-255, and the system's own number for the others ("E05", "C12", "I03").
void SatLabel(int slot, LPWSTR out, int capacity);
