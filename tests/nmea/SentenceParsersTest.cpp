// The RMC, GSA and GSV parsers: for each line the whole parsed value, read
// both from a fresh table and from one full of an earlier sentence's text
// (fields a sentence does not reach, and its checksum digits, are no data).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <ostream>

#include "NmeaTestUtil.h"
#include "nmea/FixRecord.h"
#include "nmea/NmeaText.h"
#include "nmea/SentenceParsers.h"

// Printers for failure messages (found by argument lookup, so global).
static std::ostream& operator<<(std::ostream& os, const SYSTEMTIME& t) {
    return os << t.wYear << "-" << t.wMonth << "-" << t.wDay << " (dow " << t.wDayOfWeek << ") "
              << t.wHour << ":" << t.wMinute << ":" << t.wSecond << "." << t.wMilliseconds;
}

void PrintTo(const RmcSentence& r, std::ostream* os) {
    *os << "{fix " << r.bFix << ", time " << r.bHasTime << " " << r.stUtc << ", course "
        << printable(r.szCourse) << ", km/h " << r.nKmh << ", position " << r.bHasPosition << " "
        << printable(r.szNS) << " " << printable(r.szLatitude) << " " << printable(r.szEW) << " "
        << printable(r.szLongitude) << "}";
}

void PrintTo(const GsaSentence& g, std::ostream* os) {
    *os << "{mode " << g.mode << ", used";
    for (int i = 0; i < g.nUsed; i++)
        *os << " " << g.anUsed[i];
    *os << ", PDOP " << printable(g.szPdop) << ", HDOP " << printable(g.szHdop) << "}";
}

void PrintTo(const GsvSatellite& s, std::ostream* os) {
    *os << "{slot " << s.nSlot << ", snr " << s.bHasSnr << " " << s.nSnr << ", placed " << s.bPlaced
        << " (" << s.nX << ", " << s.nY << ")}";
}

void PrintTo(const GsvSentence& g, std::ostream* os) {
    *os << "{first " << g.bFirst << ", last " << g.bLast << ", per signal " << g.bPerSignal
        << ", sats";
    for (int i = 0; i < g.nSats; i++) {
        *os << " ";
        PrintTo(g.aSats[i], os);
    }
    *os << "}";
}

namespace {

// Parses `line` cut into a table that starts out empty, and into one whose
// every field holds "99"; both must give the same value.
template <int N, typename Parsed>
void ExpectParsed(Parsed (*parse)(const SplitSentence<N>&), SplitMode mode, const std::string& line,
                  const Parsed& expected) {
    const std::u16string w = signExtended(line);
    auto fresh = std::make_unique<FieldTable<N>>();
    auto stale = std::make_unique<FieldTable<N>>();
    for (int i = 0; i < N; i++)
        CopyText((*stale)[i], FIELD_CHARS, TEXT("99"));
    EXPECT_EQ(parse(SplitSentenceInto(w.c_str(), *fresh, mode)), expected) << line;
    EXPECT_EQ(parse(SplitSentenceInto(w.c_str(), *stale, mode)), expected) << line << " (stale)";
}

constexpr SYSTEMTIME kJune15 = {2023, 6, 1, 15, 8, 15, 30, 0};
constexpr SYSTEMTIME kNoTime = {};

TEST(ParseRmcTest, WholeValuePerLine) {
    struct Case {
        std::string line;
        RmcSentence out;
    } cases[] = {
        {"$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60\r\n",
         {TRUE, TRUE, kJune15, u"123.4", 100, TRUE, u"N", u"48`07.0380'", u"E", u"011`31.5678'"}},
        // No fix: date and time still read, no course, speed or position.
        {"$GPRMC,081530.000,V,,,,,,,150623,,,N*41\r\n",
         {FALSE, TRUE, kJune15, u"0", 0, FALSE, u"", u"", u"", u""}},
        // 55 knots is 101.86 km/h, truncated; the fraction of a knot is dropped.
        {Nmea("$GPRMC,081530,A,4807.0380,N,01131.5678,E,055.9,,150623,,,A"),
         {TRUE, TRUE, kJune15, u"0", 101, TRUE, u"N", u"48`07.0380'", u"E", u"011`31.5678'"}},
        // The year is 2000 + yy; short and long fractions; LF alone.
        {"$GPRMC,235959.000,A,4807.12,S,00833.9148,W,0.5,,230394,,,A*00\n",
         {TRUE,
          TRUE,
          {2094, 3, 1, 23, 23, 59, 59, 0},
          u"0",
          0,
          TRUE,
          u"S",
          u"48`07.1200'",
          u"W",
          u"008`33.9148'"}},
        {Nmea("$GPRMC,081530,A,4807.12345,N,01131.00123,E,,,150623,,,A"),
         {TRUE, TRUE, kJune15, u"0", 0, TRUE, u"N", u"48`07.12345'", u"E", u"011`31.00123'"}},
        // A date that is no date is read as it stands (the conversion refuses it).
        {Nmea("$GPRMC,120000.000,A,,,,,,,001312,,,A"),
         {TRUE, TRUE, {2012, 13, 1, 0, 12, 0, 0, 0}, u"0", 0, FALSE, u"", u"", u"", u""}},
        // Date or time without six digits at their places: not read.
        {Nmea("$GPRMC,0815,A,,,,,,,150623,,,A"),
         {TRUE, FALSE, kNoTime, u"0", 0, FALSE, u"", u"", u"", u""}},
        {Nmea("$GPRMC,081530.000,A,,,,,,,15062023,,,A"),
         {TRUE, FALSE, kNoTime, u"0", 0, FALSE, u"", u"", u"", u""}},
        // Ends at field 10: fields 11 and 12 are not this sentence's.
        {"$GPRMC,123519.000,V,,,,,,,230394,,*2D\r\n",
         {FALSE, TRUE, {2094, 3, 1, 23, 12, 35, 19, 0}, u"0", 0, FALSE, u"", u"", u"", u""}},
        // Cut after the N/S field: the checksum digits are no longitude.
        {Nmea("$GPRMC,081530.000,A,4807.0380,N"),
         {TRUE, FALSE, kNoTime, u"0", 0, FALSE, u"", u"", u"", u""}},
        // Texts are kept whole here; the fix text cuts them to its capacities.
        {Nmea("$GPRMC,081530,A,4807.0380,North-North,01131.5678,E,,1234567890123,150623,,,A"),
         {TRUE, TRUE, kJune15, u"1234567890123", 0, TRUE, u"North-North", u"48`07.0380'", u"E",
          u"011`31.5678'"}},
        {"$GPRMC,,V,,,,,,,,,,N*53\r\n",
         {FALSE, FALSE, kNoTime, u"0", 0, FALSE, u"", u"", u"", u""}},
    };
    for (const Case& c : cases)
        ExpectParsed(ParseRmc, SPLIT_COUNTED, c.line, c.out);
}

// The minutes of a shown position ("48`07.0380'" -> 7.038) or of a received
// field (ddmm.f / dddmm.f, the minutes from `minutesPos` on).
double ShownMinutes(const std::string& shown) {
    return std::stod(shown.substr(shown.find('`') + 1));
}
double FieldMinutes(const std::string& field, int minutesPos) {
    return std::stod(field.substr(minutesPos));
}

// The digits after the point are shown as received: padded on the right to
// four, cut (not rounded) to the seven or six that fit the panel's fourteen
// characters. Every shown text reads back as the field's value to the digits
// it shows. A field without its point in place or a digit after it keeps the
// fraction read as one number.
TEST(ParseRmcTest, PositionShowsTheReceivedDigits) {
    struct Case {
        const char* lat;
        const char* lon;
        const char16_t* shownLat;
        const char16_t* shownLon;
    } cases[] = {
        {"4807.0380", "01131.5678", u"48`07.0380'", u"011`31.5678'"},            // 4 digits
        {"4807.1", "00833.9", u"48`07.1000'", u"008`33.9000'"},                  // 1
        {"4742.21", "00833.01", u"47`42.2100'", u"008`33.0100'"},                // 2
        {"4527.458", "11131.045", u"45`27.4580'", u"111`31.0450'"},              // 3 (Garmin)
        {"4807.0038", "00000.0000", u"48`07.0038'", u"000`00.0000'"},            // 4, zeros first
        {"2730.04479", "02730.04479", u"27`30.04479'", u"027`30.04479'"},        // 5
        {"3842.860068", "17444.072904", u"38`42.860068'", u"174`44.072904'"},    // 6
        {"3842.8600688", "17444.0729049", u"38`42.8600688'", u"174`44.072904'"}, // 7
        {"3842.86006889", "17444.07290499", u"38`42.8600688'", u"174`44.072904'"},
        {"0000.000000009", "00000.000000009", u"00`00.0000000'", u"000`00.000000'"},
        // No digit after the point, or the point not at its place.
        {"4807.", "00833.", u"48`07.0000'", u"008`33.0000'"},
        {"4807", "00833", u"48`07.0000'", u"008`33.0000'"},
        {"807.12", "833.91", u"08`07.0002'", u"008`00.0000'"},
    };
    for (const Case& c : cases) {
        const std::string line =
            Nmea(std::string("$GPRMC,081530,A,") + c.lat + ",N," + c.lon + ",E,,,150623,,,A");
        auto table = std::make_unique<FieldTable<RMC_FIELDS>>();
        const std::u16string w = signExtended(line);
        const RmcSentence r = ParseRmc(SplitSentenceInto(w.c_str(), *table, SPLIT_COUNTED));
        EXPECT_EQ(printable(r.szLatitude), printable(c.shownLat)) << c.lat;
        EXPECT_EQ(printable(r.szLongitude), printable(c.shownLon)) << c.lon;

        const std::string lat = printable(r.szLatitude), lon = printable(r.szLongitude);
        EXPECT_LE(lat.size(), 14u) << c.lat;
        EXPECT_LE(lon.size(), 14u) << c.lon;
        // Read back: the field's minutes to the digits shown.
        if (std::string(c.lat).find('.') == 4 && std::string(c.lat).size() > 5) {
            EXPECT_NEAR(ShownMinutes(lat), FieldMinutes(c.lat, 2), 1e-7 + 1e-12) << c.lat;
        }
        if (std::string(c.lon).find('.') == 5 && std::string(c.lon).size() > 6) {
            EXPECT_NEAR(ShownMinutes(lon), FieldMinutes(c.lon, 3), 1e-6 + 1e-12) << c.lon;
        }
    }
}

TEST(ParseGsaTest, WholeValuePerLine) {
    struct Case {
        std::string line;
        GsaSentence out;
    } cases[] = {
        {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n",
         {FIX_3D, 5, {4, 5, 9, 12, 24}, u"2.5", u"1.3"}},
        {Nmea("$GPGSA,A,2,65,66,,,,,,,,,,,9.9,8.8,7.7"), {FIX_2D, 2, {65, 66}, u"9.9", u"8.8"}},
        {Nmea("$GPGSA,A,1,,,,,,,,,,,,,,,"), {FIX_NONE, 0, {}, u"", u""}},
        {Nmea("$GPGSA,A,,,,,,,,,,,,,,,,"), {FIX_NONE, 0, {}, u"", u""}},
        {Nmea("$GPGSA,A,4,,,,,,,,,,,,,1,2,3"), {FIX_NONE, 0, {}, u"1", u"2"}},
        // A place without digits is PRN 0; a number without a slot is left out.
        {Nmea("$GPGSA,A,3,x,300,07,,,,,,,,,,1.0,1.0,1.0"), {FIX_3D, 2, {0, 7}, u"1.0", u"1.0"}},
        // Galileo by talker, and by the NMEA 4.10 system id under GN.
        {Nmea("$GAGSA,A,3,05,36,,,,,,,,,,,1.5,0.9,1.2"), {FIX_3D, 2, {305, 336}, u"1.5", u"0.9"}},
        {Nmea("$GNGSA,A,3,05,,,,,,,,,,,,1.5,0.9,1.2,3"), {FIX_3D, 1, {305}, u"1.5", u"0.9"}},
        {Nmea("$GNGSA,A,3,05,,,,,,,,,,,,1.5,0.9,1.2,1"), {FIX_3D, 1, {5}, u"1.5", u"0.9"}},
        // Cut short: the checksum digits are no PRN and no DOP.
        {Nmea("$GPGSA,A,3,04"), {FIX_3D, 1, {4}, u"", u""}},
        // DOP texts are kept whole here; the fix text cuts them.
        {Nmea("$GPGSA,A,3,,,,,,,,,,,,,1234567890.5,0.25,1"),
         {FIX_3D, 0, {}, u"1234567890.5", u"0.25"}},
    };
    for (const Case& c : cases)
        ExpectParsed(ParseGsa, SPLIT_COUNTED, c.line, c.out);
}

constexpr LONG NO = SKY_NO_POSITION;

TEST(ParseGsvTest, WholeValuePerLine) {
    struct Case {
        std::string line;
        GsvSentence out;
    } cases[] = {
        // Zenith, due south and due west on the horizon, and 45/45: the
        // truncated pi puts south at y 139.
        {"$GPGSV,2,1,06,05,90,000,45,12,00,180,30,17,00,270,,20,45,045,38*72\r\n",
         {TRUE,
          FALSE,
          FALSE,
          4,
          {{5, TRUE, 45, TRUE, 77, 77},
           {12, TRUE, 30, TRUE, 77, 139},
           {17, FALSE, 0, TRUE, 14, 77},
           {20, TRUE, 38, TRUE, 99, 54}}}},
        // Last of two; no place yet; PRN 0 skipped.
        {"$GPGSV,2,2,06,25,,,33,0,10,100,20*7A\r\n",
         {FALSE, TRUE, FALSE, 1, {{25, TRUE, 33, FALSE, NO, NO}}}},
        {"$GPGSV,1,1,00*79\r\n", {TRUE, TRUE, FALSE, 0, {}}},
        {Nmea("$GPGSV,1,1,01,07,00,000,20"), {TRUE, TRUE, FALSE, 1, {{7, TRUE, 20, TRUE, 77, 14}}}},
        // A partial last block: what the sentence does not reach is empty.
        {Nmea("$GPGSV,1,1,02,05,90,000,45,07,30"),
         {TRUE, TRUE, FALSE, 2, {{5, TRUE, 45, TRUE, 77, 77}, {7, FALSE, 0, FALSE, NO, NO}}}},
        // NMEA 4.10 signal id: not a satellite.
        {Nmea("$GPGSV,1,1,01,05,90,000,,1"), {TRUE, TRUE, TRUE, 1, {{5, FALSE, 0, TRUE, 77, 77}}}},
        // Galileo slots; a number without a slot is left out.
        {Nmea("$GAGSV,3,2,09,05,90,000,40,99,10,10,30"),
         {FALSE, FALSE, FALSE, 1, {{305, TRUE, 40, TRUE, 77, 77}}}},
        // A signal field without digits reads 0 but is not empty.
        {Nmea("$GPGSV,1,1,01,05,90,000,xx"), {TRUE, TRUE, FALSE, 1, {{5, TRUE, 0, TRUE, 77, 77}}}},
        // Five blocks do not fit the table: the fifth is dropped.
        {Nmea("$GPGSV,1,1,05,01,90,000,1,02,90,000,2,03,90,000,3,04,90,000,4,05,90,000,5"),
         {TRUE,
          TRUE,
          FALSE,
          4,
          {{1, TRUE, 1, TRUE, 77, 77},
           {2, TRUE, 2, TRUE, 77, 77},
           {3, TRUE, 3, TRUE, 77, 77},
           {4, TRUE, 4, TRUE, 77, 77}}}},
    };
    for (const Case& c : cases)
        ExpectParsed(ParseGsv, SPLIT_GSV, c.line, c.out);
}

} // namespace
