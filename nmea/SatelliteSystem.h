// Which satellite a reported number names. One table of talkers and system
// ids and one set of numbering ranges serve every reader: the main window's
// satellite table and the signal observer.
//
// Receivers that follow NMEA 4.10 report Galileo, BeiDou, QZSS and NavIC under
// their own talkers and number them from 1, so the number alone would put
// Galileo E05 and BeiDou C05 in the slot of GPS 05. The talker (or the GSA's
// system id) says which system a number belongs to. The main window's
// SatTable gives each of those systems a range of slots of its own:
//
//   0-255     as reported (GPS 1-32, SBAS 33-64 and 120-158, GLONASS 65-96,
//             QZSS 193-202, and whatever else a receiver numbers there)
//   301-336   Galileo E01-E36
//   401-463   BeiDou C01-C63
//   501-514   NavIC I01-I14
#pragma once

#include <windows.h>

enum SignalSystem {
    SIGSYS_GPS,
    SIGSYS_SBAS,
    SIGSYS_GLONASS,
    SIGSYS_GALILEO,
    SIGSYS_BEIDOU,
    SIGSYS_QZSS,
    SIGSYS_NAVIC,
    SIGSYS_OTHER,
    SIGSYS_COUNT
};

// The system a talker names, or -1 when the numbers must tell (GN and any
// other): GP GPS, GL GLONASS, GA Galileo, GB/BD/PQ BeiDou (PQ: the talker
// some modules' firmware uses for BeiDou), GQ/QZ QZSS, GI NavIC.
int TalkerSystem(WCHAR a, WCHAR b);

// The system of an NMEA 4.10 system id (1 GPS, 2 GLONASS, 3 Galileo,
// 4 BeiDou, 5 QZSS, 6 NavIC), or -1.
int SystemOfId(int id);

// A reported satellite number as (system, the system's own number 1-255).
// Under GP the numbers of SBAS, QZSS and GLONASS keep their NMEA ranges;
// under the systems' own talkers the extended numberings (Galileo 301-336,
// BeiDou 401-463, ...) fold back; without a system (-1) the NMEA ranges
// decide. False for a number that names no satellite.
BOOL ClassifySatellite(int system, int n, int* pSystem, int* pNumber);

// The system that decides a SatTable slot: SIGSYS_GALILEO, _BEIDOU, _QZSS or
// _NAVIC from the talker, the two characters right before `type` ("GSV" or
// "GSA") in the line; under any other talker a GSA's system id field (pass
// null for a GSV) of one digit 3 to 6; else SIGSYS_OTHER (numbers as
// reported).
int SatSystemOf(LPCWSTR line, LPCWSTR type, LPCWSTR systemId);

// The SatTable slot of satellite number n of a system, or -1 when the number
// names no slot of that system.
int SatSlotOf(int system, int n);

// The text a satellite's slot is shown with: "%02d" of the slot for slots
// 0-255, and the system's own number for the others ("E05", "C12", "I03").
void SatLabel(int slot, LPWSTR out, int capacity);
