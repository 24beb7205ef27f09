// The sentences a receiver sends, as plain values: one struct per sentence
// type, filled by that type's reader (one file each, beside this one) from a
// sentence whose checksum is right. Numbers are kept as received (a decimal
// field exactly, as its digits and their count after the point); a field
// that is empty or holds no number says so rather than reading as 0. Nothing
// here knows about windows, pixels or the display's field tables.
#pragma once

#include <windows.h>

// A decimal field exactly as received: `units` / 10^`decimals`, so "0.29"
// is 29 and 2, and nothing is lost to binary fractions. `has` is false for a
// field that is empty or not a number (a sign, digits, at most one point and
// nothing else).
struct NmeaNumber {
    BOOL has;
    LONGLONG units;
    int decimals;
};
// The value as a double (0 when !has).
double NumberValue(const NmeaNumber& n);
// The value in units of 10^-decimals, truncated toward zero ("1.256" with 2
// gives 125).
LONGLONG NumberScaled(const NmeaNumber& n, int decimals);

// A whole number field ("%d" of digits only, no sign); -1 when the field does
// not start with a digit.
constexpr int NMEA_NONE = -1;

// A time of day hhmmss[.sss] in milliseconds, NMEA_NONE when the field is no
// time (fewer than six digits, hour over 23, minute over 59, second over 60).
// A date; `has` false when absent or not six digits.
struct NmeaDate {
    BOOL has;
    int day, month, year; // year in full: 2000 + yy for ddmmyy
};

// A position in degrees, south and west negative; `has` false when any of
// its four fields is empty or out of range (minutes 60 or more, beyond 90 or
// 180 degrees, a hemisphere other than N/S and E/W).
struct NmeaPosition {
    BOOL has;
    double latitude, longitude;
};

// Texts are kept up to this many characters, terminator included.
constexpr int NMEA_TEXT_CHARS = 64;

// $GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60
struct NmeaRmc {
    LONG timeMs;
    WCHAR status; // 'A' valid, 'V' void, 0 empty (the field's first character)
    NmeaPosition position;
    NmeaNumber speedKnots, course;
    NmeaDate date;
    NmeaNumber variation; // degrees, west negative
    WCHAR mode;           // NMEA 2.3 mode indicator (A D E F M N P R S), 0 none
    WCHAR navStatus;      // NMEA 4.10 navigational status (S C U V), 0 none
};

// $GPGGA,081530.000,4807.0380,N,01131.5678,E,1,08,1.3,519.5,M,46.9,M,,*54
struct NmeaGga {
    LONG timeMs;
    NmeaPosition position;
    int quality;    // 0 no fix, 1 GPS, 2 DGPS, 4 RTK fixed, 5 RTK float, 6 estimated...
    int satellites; // used
    NmeaNumber hdop;
    NmeaNumber altitude;         // above mean sea level, metres
    NmeaNumber separation;       // geoid above the ellipsoid, metres
    NmeaNumber ageOfCorrections; // seconds
    int station;                 // differential reference station id
};

// $GNGNS,081530.00,4807.0380,N,01131.5678,E,AAN,12,0.9,519.5,46.9,,,V*hh
struct NmeaGns {
    LONG timeMs;
    NmeaPosition position;
    WCHAR modes[9]; // one mode indicator per system (GPS, GLONASS, ...), as received
    int satellites;
    NmeaNumber hdop, altitude, separation, ageOfCorrections;
    int station;
    WCHAR navStatus;
};

// $GPGLL,4807.0380,N,01131.5678,E,081530.000,A,A*hh
struct NmeaGll {
    NmeaPosition position;
    LONG timeMs;
    WCHAR status; // 'A' valid, 'V' void
    WCHAR mode;
};

// $GNGSA,A,3,05,10,13,,,,,,,,,,1.5,0.8,1.2,1*0F
constexpr int NMEA_GSA_PLACES = 12;
struct NmeaGsa {
    WCHAR selection; // 'M' manual, 'A' automatic
    int fixMode;     // 1 none, 2 2D, 3 3D; NMEA_NONE when not given
    int nUsed;       // places in field order that hold a number
    int used[NMEA_GSA_PLACES];
    NmeaNumber pdop, hdop, vdop;
    int systemId; // NMEA 4.10: 1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou, 5 QZSS, 6 NavIC
};

// $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60
constexpr int NMEA_GSV_BLOCKS = 7; // the most a sentence of 32 fields holds
constexpr int NMEA_GSV_NO_SIGNAL = -2;
struct NmeaGsvSatellite {
    int number;             // as reported (the talker's system tells whose)
    int elevation, azimuth; // degrees as sent; NMEA_NONE when not sent
    int snr;                // signal value as sent; NMEA_NONE when not sent
};
struct NmeaGsv {
    int total, number, inView;
    int nSats; // blocks whose number field holds a number, in field order
    NmeaGsvSatellite sats[NMEA_GSV_BLOCKS];
    // NMEA 4.10 signal id, a hex digit after the last block (its first
    // character); NMEA_NONE when the sentence has no such field,
    // NMEA_GSV_NO_SIGNAL when the field starts with no hex digit.
    int signalId;
};

// $GPVTG,123.4,T,120.1,M,054.9,N,101.7,K,A*hh
struct NmeaVtg {
    NmeaNumber courseTrue, courseMagnetic, speedKnots, speedKmh;
    WCHAR mode;
};

// $GPZDA,081530.00,15,06,2023,00,00*hh
struct NmeaZda {
    LONG timeMs;
    NmeaDate date;
    int zoneHours, zoneMinutes; // local zone; NMEA_NONE when not given
};

// $GPGST,081530.00,1.5,2.1,1.2,45.0,1.8,1.4,3.2*hh
struct NmeaGst {
    LONG timeMs;
    NmeaNumber rms, major, minor, orientation; // metres, degrees from true north
    NmeaNumber sigmaLatitude, sigmaLongitude, sigmaAltitude;
};

// $GPGBS,081530.00,3.1,2.4,5.6,03,0.05,-21.4,3.8,1,0*hh
struct NmeaGbs {
    LONG timeMs;
    NmeaNumber errorLatitude, errorLongitude, errorAltitude; // metres
    int satellite;                                           // most likely failed
    NmeaNumber probability, bias, deviation;
    int systemId, signalId; // NMEA 4.10; NMEA_NONE when not given
};

// $GPHDT,274.07,T*03
struct NmeaHdt {
    NmeaNumber heading; // degrees true
};

// $GPTHS,274.07,A*hh
struct NmeaThs {
    NmeaNumber heading;
    WCHAR mode; // A autonomous, E estimated, M manual, S simulator, V invalid
};

// $GPTXT,01,01,02,ANTENNA OPEN*hh
struct NmeaTxt {
    int total, number, kind; // kind: 0 error, 1 warning, 2 notice, 7 user
    WCHAR text[NMEA_TEXT_CHARS];
};

// $PMTK705,AXN_5.1.7_3333_19021317,0003,Model,*hh: the receiver's core
// version reply.
struct NmeaCoreVersion {
    WCHAR text[NMEA_TEXT_CHARS];
};

enum NmeaType {
    NMEA_NOT_READ, // not a sentence whose checksum is right
    NMEA_UNKNOWN,  // a sentence of a type no reader takes: counted, not read
    NMEA_RMC,
    NMEA_GGA,
    NMEA_GNS,
    NMEA_GLL,
    NMEA_GSA,
    NMEA_GSV,
    NMEA_VTG,
    NMEA_ZDA,
    NMEA_GST,
    NMEA_GBS,
    NMEA_HDT,
    NMEA_THS,
    NMEA_TXT,
    NMEA_CORE_VERSION,
    NMEA_TYPE_COUNT
};

// The longest type name kept, terminator included.
constexpr int NMEA_NAME_CHARS = 20;

// One sentence read: its type, the talker it came under and what it says.
// The address is named also for a sentence that is not read (a damaged one:
// a run of GSV keeps going through it), so the name may come from damaged
// text.
struct NmeaSentence {
    NmeaType type;
    BOOL proprietary; // 'P' and the maker's code (PQGSV and PQGSA are GSV and GSA)
    WCHAR talker[3];  // "GP", "GN"...; "" for a proprietary sentence
    int talkerSystem; // TalkerSystem of the talker, -1 when the numbers must tell
    // The type as named in the address ("RMC", "PMTK705"): capital letters
    // and digits; "" when it is anything else.
    WCHAR name[NMEA_NAME_CHARS];
    union {
        NmeaRmc rmc;
        NmeaGga gga;
        NmeaGns gns;
        NmeaGll gll;
        NmeaGsa gsa;
        NmeaGsv gsv;
        NmeaVtg vtg;
        NmeaZda zda;
        NmeaGst gst;
        NmeaGbs gbs;
        NmeaHdt hdt;
        NmeaThs ths;
        NmeaTxt txt;
        NmeaCoreVersion coreVersion;
    };
};
