// The sentence table and its readers: lines in (samples from real receivers,
// then the same with empty, short and damaged fields), the whole struct out,
// written as one line of text so that a table row shows every value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "WideText.h"
#include "nmea/sentences/SentenceTable.h"

namespace {

using testsupport::printable;
using testsupport::signExtended;

// "$GPHDT,274.07,T" -> "$GPHDT,274.07,T*03\r\n"
std::string Nmea(const std::string& body) {
    // Nmea adds the checksum NMEA expects. That checksum is the XOR of every byte after the
    // leading '$', so the loop starts at index 1, and a body of "$" alone gives 0. Bytes go
    // through unsigned char, so values of 128 and up cannot be sign-extended into x.
    unsigned x = 0;
    for (size_t i = 1; i < body.size(); i++)
        x ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    // x is an XOR of bytes, so it stays below 256. "%02X" therefore always writes two uppercase
    // hex digits, and the longest tail, "*FF\r\n" with its terminator, needs six of the eight
    // chars.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return body + tail;
}

// NmeaNumber keeps a decimal as an integer count of units plus a count of digits after the point,
// and Num prints it exactly, trailing zeros included. Example: units -25 with decimals 1 gives
// "25", then "2.5", then "-2.5". Units 60 with decimals 2 gives "0.60". With decimals 0 the
// integer is printed alone.
std::string Num(const NmeaNumber& n) {
    if (!n.has) return "-";
    std::string digits = std::to_string(n.units < 0 ? -n.units : n.units);
    if (n.decimals > 0) {
        // Padding leaves at least one digit before the point. Units 5 with decimals 2 grows "5" to
        // "05" to "005" before the point goes in, giving "0.05", as the GBS probability row
        // expects.
        while (static_cast<int>(digits.size()) <= n.decimals)
            digits = "0" + digits;
        digits.insert(digits.size() - n.decimals, ".");
    }
    return (n.units < 0 ? "-" : "") + digits;
}
std::string Int(int v) {
    // NMEA_NONE marks an integer field that was empty or damaged. Every absent value prints as
    // "-", so the expected strings show absence the same way for every kind of field.
    return v == NMEA_NONE ? "-" : std::to_string(v);
}
// A character field that was not sent holds 0 and prints as "-".
std::string Char(WCHAR c) {
    return c ? std::string(1, static_cast<char>(c)) : "-";
}
// timeMs counts milliseconds since midnight and is split by integer division. Example: 29730000
// gives 8 hours, 495 minutes mod 60 = 15, 29730 seconds mod 60 = 30 and 0 ms, printed as
// "08:15:30.000".
std::string Time(LONG ms) {
    if (ms == NMEA_NONE) return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return s;
}
std::string Date(const NmeaDate& d) {
    if (!d.has) return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d", d.year, d.month, d.day);
    return s;
}
// Degrees are printed with seven decimals, and south and west come out negative in the rows below.
// Example: 4807.0380,N is 48 + 7.038/60 = 48.1173000.
std::string Pos(const NmeaPosition& p) {
    if (!p.has) return "-";
    char s[48];
    std::snprintf(s, sizeof s, "%.7f,%.7f", p.latitude, p.longitude);
    return s;
}

// The whole of what the table read, type by type.
std::string Describe(const NmeaSentence& s) {
    // There are three ways to name a sentence. NMEA_NOT_READ stands alone. NMEA_UNKNOWN carries
    // the address name the reader kept, which may be empty and then leaves two spaces before the
    // bracket. Any other type takes the table's name.
    std::string d = s.type == NMEA_NOT_READ  ? "not read"
                    : s.type == NMEA_UNKNOWN ? "unknown " + printable(s.name)
                                             : printable(NmeaTypeName(s.type));
    // The talker is printed even when empty, as for a proprietary address, which gives "[ -]".
    // talkerSystem goes through Int, so NMEA_NONE shows as "-".
    if (s.type != NMEA_NOT_READ) d += " [" + printable(s.talker) + " " + Int(s.talkerSystem) + "]";
    // Each case prints its fields in one fixed order with fixed labels. The expected strings
    // depend on that order, so changing a case means changing every row of that type.
    switch (s.type) {
    case NMEA_RMC: {
        const NmeaRmc& r = s.rmc;
        return d + " " + Time(r.timeMs) + " " + Char(r.status) + " " + Pos(r.position) + " " +
               Num(r.speedKnots) + " kn " + Num(r.course) + " deg " + Date(r.date) + " var " +
               Num(r.variation) + " mode " + Char(r.mode) + " nav " + Char(r.navStatus);
    }
    case NMEA_GGA: {
        const NmeaGga& g = s.gga;
        return d + " " + Time(g.timeMs) + " " + Pos(g.position) + " q " + Int(g.quality) +
               " sats " + Int(g.satellites) + " hdop " + Num(g.hdop) + " alt " + Num(g.altitude) +
               " sep " + Num(g.separation) + " age " + Num(g.ageOfCorrections) + " station " +
               Int(g.station);
    }
    case NMEA_GNS: {
        const NmeaGns& g = s.gns;
        return d + " " + Time(g.timeMs) + " " + Pos(g.position) + " modes " + printable(g.modes) +
               " sats " + Int(g.satellites) + " hdop " + Num(g.hdop) + " alt " + Num(g.altitude) +
               " sep " + Num(g.separation) + " age " + Num(g.ageOfCorrections) + " station " +
               Int(g.station) + " nav " + Char(g.navStatus);
    }
    case NMEA_GLL:
        return d + " " + Pos(s.gll.position) + " " + Time(s.gll.timeMs) + " " + Char(s.gll.status) +
               " mode " + Char(s.gll.mode);
    case NMEA_GSA: {
        const NmeaGsa& g = s.gsa;
        // The selection character comes first, then the fix mode, then the list of used
        // satellites.
        d += " " + Char(g.selection) + " " + Int(g.fixMode) + " used";
        // Only the first nUsed entries are printed, so slots left empty in the sentence never
        // appear in the list.
        for (int i = 0; i < g.nUsed; ++i)
            d += " " + std::to_string(g.used[i]);
        return d + " pdop " + Num(g.pdop) + " hdop " + Num(g.hdop) + " vdop " + Num(g.vdop) +
               " system " + Int(g.systemId);
    }
    case NMEA_GSV: {
        const NmeaGsv& g = s.gsv;
        d += " " + Int(g.number) + "/" + Int(g.total) + " in view " + Int(g.inView);
        // Each of the nSats blocks prints as {number elevation azimuth snr}. The number is printed
        // raw and the other three go through Int, so a block sent with only its number reads "{7 -
        // - -}".
        for (int i = 0; i < g.nSats; ++i)
            d += " {" + std::to_string(g.sats[i].number) + " " + Int(g.sats[i].elevation) + " " +
                 Int(g.sats[i].azimuth) + " " + Int(g.sats[i].snr) + "}";
        // signalId is printed raw rather than through Int, so the reader's own values show in the
        // rows: -1 where no id was sent and -2 where the id is no hex digit.
        return d + " signal " + std::to_string(g.signalId);
    }
    case NMEA_VTG:
        return d + " " + Num(s.vtg.courseTrue) + " T " + Num(s.vtg.courseMagnetic) + " M " +
               Num(s.vtg.speedKnots) + " kn " + Num(s.vtg.speedKmh) + " km/h mode " +
               Char(s.vtg.mode);
    case NMEA_ZDA:
        // Hours and minutes of the zone each go through Int, so a ZDA without a zone prints "-:-",
        // and a negative hour keeps its sign.
        return d + " " + Time(s.zda.timeMs) + " " + Date(s.zda.date) + " zone " +
               Int(s.zda.zoneHours) + ":" + Int(s.zda.zoneMinutes);
    case NMEA_GST: {
        const NmeaGst& g = s.gst;
        return d + " " + Time(g.timeMs) + " rms " + Num(g.rms) + " ellipse " + Num(g.major) + " " +
               Num(g.minor) + " " + Num(g.orientation) + " sigma " + Num(g.sigmaLatitude) + " " +
               Num(g.sigmaLongitude) + " " + Num(g.sigmaAltitude);
    }
    case NMEA_GBS: {
        const NmeaGbs& g = s.gbs;
        return d + " " + Time(g.timeMs) + " errors " + Num(g.errorLatitude) + " " +
               Num(g.errorLongitude) + " " + Num(g.errorAltitude) + " sat " + Int(g.satellite) +
               " p " + Num(g.probability) + " bias " + Num(g.bias) + " sd " + Num(g.deviation) +
               " ids " + Int(g.systemId) + " " + Int(g.signalId);
    }
    case NMEA_HDT: return d + " " + Num(s.hdt.heading);
    case NMEA_THS: return d + " " + Num(s.ths.heading) + " " + Char(s.ths.mode);
    case NMEA_TXT:
        // The text is quoted so that an empty text, or spaces at either end, stay visible in the
        // expected string.
        return d + " " + Int(s.txt.number) + "/" + Int(s.txt.total) + " kind " + Int(s.txt.kind) +
               " '" + printable(s.txt.text) + "'";
    case NMEA_CORE_VERSION: return d + " '" + printable(s.coreVersion.text) + "'";
    // NMEA_NOT_READ, NMEA_UNKNOWN and any type without a case get only the name and the talker.
    default: return d;
    }
}

// One table row holds the raw line as bytes and the Describe text expected from reading it.
struct Case {
    std::string line;
    std::string read;
};

// Taking the array by reference keeps its size N, so each test passes its table as a plain braced
// array with no count.
template <size_t N> void ExpectRead(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        // The reader takes UTF-16 text with an explicit length, so the line is widened first and
        // its size is passed rather than relying on a terminator.
        const std::u16string w = signExtended(c.line);
        // s is declared afresh for each case and only ReadNmeaSentence writes it. Describe
        // therefore checks what the reader set, including type on the not-read path.
        NmeaSentence s;
        ReadNmeaSentence(w.c_str(), static_cast<int>(w.size()), &s);
        // Streaming c.line puts the failing input line into the failure message.
        EXPECT_EQ(Describe(s), c.read) << c.line;
    }
}

// The rows cover what comes before any field is read: the address, the talker, the checksum and
// the framing. A type is found from the address even when it has too few fields to read.
TEST(SentenceTableTest, FindsTheTypeOnceAndReadsOnlyWholeSentences) {
    const Case cases[] = {
        {Nmea("$GPHDT,274.07,T"), "HDT [GP 0] 274.07"},
        // Every talker; a proprietary address is its own type; PQ is a
        // talker for GSV and GSA.
        {Nmea("$BDHDT,1.5,T"), "HDT [BD 4] 1.5"},
        {Nmea("$PMTK705,AXN_1.30,0145,Fastrax IT500,"), "PMTK705 [ -] 'AXN_1.30'"},
        {Nmea("$PQGSV,1,1,01,05,40,083,46"), "GSV [PQ 4] 1/1 in view 1 {5 40 83 46} signal -1"},
        {Nmea("$PQTMVER,1,2"), "unknown PQTMVER [ -]"},
        // Types no row takes are named for counting; a name that is no name
        // is left empty.
        {Nmea("$GPXYZ,1"), "unknown XYZ [GP 0]"},
        {Nmea("$GPx!z,1"), "unknown  [GP 0]"},
        {Nmea("$GPPMTK705,1"), "unknown PMTK705 [GP 0]"},
        // A wrong checksum, none, or a control character inside: not read.
        {"$GPHDT,274.07,T*04\r\n", "not read"},
        {"$GPHDT,274.07,T\r\n", "not read"},
        {Nmea("$GPHDT,274\x01.07,T"), "not read"},
        {"", "not read"},
        // A doubled '$' is framing; a line end of LF alone is a line end.
        {"$" + Nmea("$GPHDT,274.07,T"), "HDT [GP 0] 274.07"},
        {"$GPHDT,274.07,T*03\n", "HDT [GP 0] 274.07"},
        // Fewer fields than the type needs: named, not read.
        {Nmea("$GPGSV,1"), "unknown GSV [GP 0]"},
        {Nmea("$GPTXT,01,01,02"), "unknown TXT [GP 0]"},
    };
    ExpectRead(cases);
}

// A position of ddmm.mmmm becomes degrees plus minutes/60, so 3842.86006889,S gives -38.7143345. A
// damaged or missing field leaves only its own value "-", and the fields around it are still read.
TEST(SentenceTableTest, Rmc) {
    const Case cases[] = {
        {"$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60\r\n",
         "RMC [GP 0] 08:15:30.000 A 48.1173000,11.5261300 54.9 kn 123.4 deg 2023-06-15 var - "
         "mode A nav -"},
        {Nmea("$GNRMC,235959.99,V,3842.86006889,S,17444.07290499,W,,,010100,3.1,W,N,V"),
         "RMC [GN -] 23:59:59.990 V -38.7143345,-174.7345484 - kn - deg 2000-01-01 var -3.1 "
         "mode N nav V"},
        {Nmea("$GPRMC,,,,,,,,,,,,"), "RMC [GP 0] - - - - kn - deg - var - mode - nav -"},
        // Cut short; damaged fields: not a time, minutes of 60, a hemisphere
        // that is none, a speed that is no number, a date of five digits.
        {Nmea("$GPRMC,081530"), "RMC [GP 0] 08:15:30.000 - - - kn - deg - var - mode - nav -"},
        {Nmea("$GPRMC,081530,A,4807.0380"),
         "RMC [GP 0] 08:15:30.000 A - - kn - deg - var - mode - nav -"},
        {Nmea("$GPRMC,241530,A,4860.0000,N,01131.5678,E,5x,,15062,,,"),
         "RMC [GP 0] - A - - kn - deg - var - mode - nav -"},
        {Nmea("$GPRMC,081530,A,4807.0380,Q,01131.5678,E,1.5,,150623,,,"),
         "RMC [GP 0] 08:15:30.000 A - 1.5 kn - deg 2023-06-15 var - mode - nav -"},
        // Cut after a longitude, before its hemisphere.
        {Nmea("$GPRMC,081530,A,4807.0380,N,01131.5678"),
         "RMC [GP 0] 08:15:30.000 A - - kn - deg - var - mode - nav -"},
    };
    ExpectRead(cases);
}

// hdop "0.60" keeps its zero. A GLL position needs both hemispheres on the right axis, latitude
// within ±90 and longitude within ±180, and exactly -90,-180 is accepted. GLL with only two fields
// is named but not read.
TEST(SentenceTableTest, GgaGnsGll) {
    const Case cases[] = {
        {"$GPGGA,081530.000,4807.0380,N,01131.5678,E,1,08,1.3,519.5,M,46.9,M,,*54\r\n",
         "GGA [GP 0] 08:15:30.000 48.1173000,11.5261300 q 1 sats 8 hdop 1.3 alt 519.5 sep 46.9 "
         "age - station -"},
        {Nmea("$GNGGA,131519.00,5250.53669,N,00542.34920,E,4,12,0.60,-2.5,M,-1.0,M,1.2,0031"),
         "GGA [GN -] 13:15:19.000 52.8422782,5.7058200 q 4 sats 12 hdop 0.60 alt -2.5 sep "
         "-1.0 age 1.2 station 31"},
        {Nmea("$GPGGA,,,,,,0,,,,,,,,"),
         "GGA [GP 0] - - q 0 sats - hdop - alt - sep - age - station -"},
        {Nmea("$GPGGA,081530"),
         "GGA [GP 0] 08:15:30.000 - q - sats - hdop - alt - sep - age - station -"},
        {"$GNGNS,053229.438,,,,,NNNN,00,,,0.0,,0000*63\r\n",
         "GNS [GN -] 05:32:29.438 - modes NNNN sats 0 hdop - alt - sep 0.0 age - station 0 "
         "nav -"},
        {Nmea("$GNGNS,081530.00,4807.0380,N,01131.5678,E,RFN,12,0.9,519.5,46.9,1.0,0012,V"),
         "GNS [GN -] 08:15:30.000 48.1173000,11.5261300 modes RFN sats 12 hdop 0.9 alt 519.5 "
         "sep 46.9 age 1.0 station 12 nav V"},
        {"$GPGLL,5250.53669,N,00542.34920,E,213950.00,A,A*67\r\n",
         "GLL [GP 0] 52.8422782,5.7058200 21:39:50.000 A mode A"},
        {Nmea("$GPGLL,4916.45,N,12311.12,W,225444,A"),
         "GLL [GP 0] 49.2741667,-123.1853333 22:54:44.000 A mode -"},
        {Nmea("$GPGLL,,,,,,V,N"), "GLL [GP 0] - - V mode N"},
        // Positions out of range or with a hemisphere of the other axis.
        {Nmea("$GPGLL,9100.000,N,00000.000,E,,A"), "GLL [GP 0] - - A mode -"},
        {Nmea("$GPGLL,4807.038,E,01131.000,W,,A"), "GLL [GP 0] - - A mode -"},
        {Nmea("$GPGLL,4807.038,S,18100.000,W,,A"), "GLL [GP 0] - - A mode -"},
        {Nmea("$GPGLL,9000.000,S,18000.000,W,,A"),
         "GLL [GP 0] -90.0000000,-180.0000000 - A mode -"},
        {Nmea("$GPGLL,4916.45,N"), "unknown GLL [GP 0]"},
    };
    ExpectRead(cases);
}

// GSA skips a used satellite that is no number ("y6"). In the last GSV row, the address, 3 header
// fields and seven 4-field blocks make 32 fields, so the eighth block is not read.
TEST(SentenceTableTest, GsaGsv) {
    const Case cases[] = {
        {Nmea("$GNGSA,A,3,05,10,13,,,,,,,,,,1.5,0.8,1.2,1"),
         "GSA [GN -] A 3 used 5 10 13 pdop 1.5 hdop 0.8 vdop 1.2 system 1"},
        {Nmea("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"),
         "GSA [GP 0] A 3 used 4 5 9 12 24 pdop 2.5 hdop 1.3 vdop 2.1 system -"},
        {Nmea("$GPGSA,M,1,,,,,,,,,,,,,,,"), "GSA [GP 0] M 1 used pdop - hdop - vdop - system -"},
        {Nmea("$GPGSA,A,x,05,y6"), "GSA [GP 0] A - used 5 pdop - hdop - vdop - system -"},
        {Nmea("$GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11"),
         "GSV [GP 0] 1/3 in view 12 {5 6 110 19} {10 24 284 34} {13 37 124 29} {15 63 83 11} "
         "signal -1"},
        // NMEA 4.10: a signal id after the last block; one that is no hex
        // digit; blocks without a number are skipped, fields not sent are
        // "-"; a block cut short is no block.
        {Nmea("$GAGSV,1,1,03,01,40,083,46,,,,,07,,,,7"),
         "GSV [GA 3] 1/1 in view 3 {1 40 83 46} {7 - - -} signal 7"},
        {Nmea("$GPGSV,1,1,01,16,17,248,40,x"), "GSV [GP 0] 1/1 in view 1 {16 17 248 40} signal -2"},
        {Nmea("$GPGSV,1,1,02,16,17,248"), "GSV [GP 0] 1/1 in view 2 signal -1"},
        {Nmea("$GPGSV,1,1,00"), "GSV [GP 0] 1/1 in view 0 signal -1"},
        {Nmea("$GPGSV,2,1"), "GSV [GP 0] 1/2 in view - signal -1"},
        // Eight blocks: the seven a sentence of 32 fields holds are read.
        {Nmea("$GPGSV,1,1,08,1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4,5,5,5,5,6,6,6,6,7,7,7,7,8,8,8,8"),
         "GSV [GP 0] 1/1 in view 8 {1 1 1 1} {2 2 2 2} {3 3 3 3} {4 4 4 4} {5 5 5 5} {6 6 6 6} "
         "{7 7 7 7} signal -1"},
    };
    ExpectRead(cases);
}

// In ZDA, a day of 32 leaves the date "-" while time and zone are still read. The GBS signal id is
// one hex digit, so "B" reads as 11. The GST rms "11" has no point and prints as "11".
TEST(SentenceTableTest, VtgZdaGstGbs) {
    const Case cases[] = {
        {"$GPVTG,,T,,M,0.020,N,0.038,K,A*2A\r\n", "VTG [GP 0] - T - M 0.020 kn 0.038 km/h mode A"},
        {Nmea("$GPVTG,123.4,T,120.1,M,054.9,N,101.7,K"),
         "VTG [GP 0] 123.4 T 120.1 M 54.9 kn 101.7 km/h mode -"},
        {"$GPZDA,193223.00,23,12,2007,00,00*69\r\n", "ZDA [GP 0] 19:32:23.000 2007-12-23 zone 0:0"},
        {Nmea("$GPZDA,193223.00,32,12,2007,-05,30"), "ZDA [GP 0] 19:32:23.000 - zone -5:30"},
        {Nmea("$GPZDA,,,,,,"), "ZDA [GP 0] - - zone -:-"},
        {"$GPGST,131519.00,11,,,,0.70,0.49,1.1*53\r\n",
         "GST [GP 0] 13:15:19.000 rms 11 ellipse - - - sigma 0.70 0.49 1.1"},
        {Nmea("$GPGST,131519.00,1.5,2.1,1.2,45.0,1.8,1.4"),
         "GST [GP 0] 13:15:19.000 rms 1.5 ellipse 2.1 1.2 45.0 sigma 1.8 1.4 -"},
        {"$GPGBS,131519.00,0.7,0.5,1.1,02,,30.9,12.6*40\r\n",
         "GBS [GP 0] 13:15:19.000 errors 0.7 0.5 1.1 sat 2 p - bias 30.9 sd 12.6 ids - -"},
        {Nmea("$GNGBS,081530.00,3.1,2.4,5.6,03,0.05,-21.4,3.8,1,B"),
         "GBS [GN -] 08:15:30.000 errors 3.1 2.4 5.6 sat 3 p 0.05 bias -21.4 sd 3.8 ids 1 11"},
    };
    ExpectRead(cases);
}

// TXT keeps NMEA_TEXT_CHARS - 1 of the 80 characters sent. The PMTK705 rows show only the first
// field, cut at the first comma.
TEST(SentenceTableTest, HeadingsAndTexts) {
    const Case cases[] = {
        {"$GPHDT,25.50,T*37\r\n", "HDT [GP 0] 25.50"},
        {Nmea("$GPHDT,,T"), "HDT [GP 0] -"},
        {Nmea("$GPTHS,274.07,A"), "THS [GP 0] 274.07 A"},
        {Nmea("$GPTHS,,V"), "THS [GP 0] - V"},
        {"$GPTXT,01,01,02,u-blox ag - www.u-blox.com*50\r\n",
         "TXT [GP 0] 1/1 kind 2 'u-blox ag - www.u-blox.com'"},
        {Nmea("$GPTXT,01,01,01,ANTENNA OPEN"), "TXT [GP 0] 1/1 kind 1 'ANTENNA OPEN'"},
        // A text longer than the struct keeps is cut.
        {Nmea("$GPTXT,01,01,02," + std::string(80, 'x')),
         "TXT [GP 0] 1/1 kind 2 '" + std::string(NMEA_TEXT_CHARS - 1, 'x') + "'"},
        {"$PMTK705,AXN_2.51_3339_19071200,0002,QUECTEL-L70,1.0*32\r\n",
         "PMTK705 [ -] 'AXN_2.51_3339_19071200'"},
    };
    ExpectRead(cases);
}

} // namespace
