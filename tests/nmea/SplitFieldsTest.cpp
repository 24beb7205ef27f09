// The comma splitter: whole field tables for standard, short, odd and
// overlong sentences, in both modes.
#include <gtest/gtest.h>

#include "NmeaTestUtil.h"
#include "nmea/FieldStore.h"
#include "nmea/NmeaText.h"

namespace {

// One split to check: the line, the table size handed to the splitter and the mode, with the
// fields expected from index 0 to the last written; data is the index the splitter reports through
// its out-parameter, which is below the field count when a checksum field ends the list (12 of 13
// for the RMC without a mode indicator) and equals it when the table has no room left for the
// checksum.
struct SplitCase {
    const char* name;
    SplitMode mode;
    int count; // the table's field count
    std::string line;
    std::vector<std::string> fields; // fields 0..last as written
    int data;                        // fields before the checksum field
};

// Text put in every slot before splitting, so a slot the splitter leaves alone still reads "old"
// afterwards.
const std::string kPrefill = "old";

const SplitCase kSplitCases[] = {
    {"RmcModeIndicatorEndsByCount",
     SPLIT_COUNTED,
     13,
     "$GPRMC,,V,,,,,,,,,,N*53\r\n",
     {"$GPRMC", "", "V", "", "", "", "", "", "", "", "", "", "N"},
     13},
    {"RmcEmptyLastFieldEndsAtStar",
     SPLIT_COUNTED,
     13,
     "$GPRMC,123519.000,V,,,,,,,230394,,*2D\r\n",
     {"$GPRMC", "123519.000", "V", "", "", "", "", "", "", "230394", ""},
     11},
    {"RmcWithoutModeGetsChecksumField",
     SPLIT_COUNTED,
     13,
     "$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,3.1,W*6A\r\n",
     {"$GPRMC", "081530.000", "A", "4807.0380", "N", "01131.5678", "E", "054.9", "123.4", "150623",
      "3.1", "W", "6A"},
     12},
    {"GsaChecksumAsField18",
     SPLIT_COUNTED,
     19,
     "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n",
     {"$GPGSA", "A", "3", "04", "05", "", "09", "12", "", "", "24", "", "", "", "", "2.5", "1.3",
      "2.1", "39"},
     18},
    {"CountedStopsAtCr", SPLIT_COUNTED, 19, "$GPGSA,A,3\r\n", {"$GPGSA", "A", "3"}, 3},
    {"CountedLfOnlyIsALineEnd",
     SPLIT_COUNTED,
     19,
     "$GPGSA,A,3,04,05*1F\n",
     {"$GPGSA", "A", "3", "04", "05", "1F"},
     5},
    {"CountedLfOnlyNoChecksum", SPLIT_COUNTED, 13, "$GPRMC,1,A\n", {"$GPRMC", "1", "A"}, 3},
    {"GsvLfOnly", SPLIT_GSV, 21, "$GPGSV,1,1,00*79\n", {"$GPGSV", "1", "1", "00", "79"}, 4},
    {"CountedNoLineEnd", SPLIT_COUNTED, 19, "$GPGSA,A,3,04", {"$GPGSA", "A", "3", "04"}, 4},
    {"CountedTrailingComma", SPLIT_COUNTED, 19, "$GPGSA,A,", {"$GPGSA", "A", ""}, 3},
    {"CountedEmptyLine", SPLIT_COUNTED, 13, "", {""}, 1},
    {"CountedStarFirst", SPLIT_COUNTED, 13, "*", {"", ""}, 1},
    {"CountedOverlongFieldCut",
     SPLIT_COUNTED,
     13,
     "$GPRMC," + std::string(60, '9') + ",A\r\n",
     {"$GPRMC", std::string(47, '9'), "A"},
     3},
    {"GsvNoSatellites", SPLIT_GSV, 21, "$GPGSV,1,1,00*79\r\n", {"$GPGSV", "1", "1", "00", "79"}, 4},
    {"GsvEmptyElevationAzimuth",
     SPLIT_GSV,
     21,
     "$GPGSV,4,4,13,38,,,37*74\r\n",
     {"$GPGSV", "4", "4", "13", "38", "", "", "37", "74"},
     8},
    {"GsvStarDoesNotEndSplit", SPLIT_GSV, 21, "$GPGSV,1*2,3\r\n", {"$GPGSV", "1", "2", "3"}, 2},
    {"GsvNoLineEnd", SPLIT_GSV, 21, "$GPGSV,1,1,00", {"$GPGSV", "1", "1", "00"}, 4},
    {"GsvFourSatellitesAndSignalIdDropsChecksum",
     SPLIT_GSV,
     21,
     "$GPGSV,1,1,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45,1*66\r\n",
     {"$GPGSV", "1",  "1",  "04",  "01", "40", "083", "46",  "02", "17", "308",
      "41",     "12", "07", "344", "39", "14", "22",  "228", "45", "1"},
     21},
    {"GsvManyFieldsStayInTable",
     SPLIT_GSV,
     21,
     "$GPGSV" + std::string(40, ',') + "\r\n",
     {"$GPGSV", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
     21},
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitFieldsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, WritesExactlyTheseFields) {
    const SplitCase& c = GetParam();
    // One field more than any table, filled with text of an earlier sentence.
    FieldTable<22> table;
    // Slot 21 lies beyond every case's count of at most 21, so it catches a write one past the
    // table the splitter was given.
    for (auto& f : table.f)
        CopyText(f, FIELD_CHARS, signExtended(kPrefill).c_str());

    // Starts at -1, a value no case expects, so a splitter that never sets the out-parameter
    // fails.
    int data = -1;
    // The return value is the index of the last field written, not a count: "$GPGSA,A,3\r\n"
    // yields 2, for three fields.
    const int last = SplitFields(signExtended(c.line).c_str(), table.f, c.count, c.mode, &data);

    std::vector<std::string> got;
    for (int i = 0; i <= last; i++)
        got.push_back(printable(table[i]));
    EXPECT_EQ(got, c.fields);
    EXPECT_EQ(last, (int)c.fields.size() - 1);
    EXPECT_EQ(data, c.data);
    // Every slot after the last one written must still hold the prefill, so stale fields from an
    // earlier sentence stay untouched.
    for (int i = last + 1; i < 22; i++)
        EXPECT_EQ(printable(table[i]), kPrefill) << "field " << i << " was written";
}

// The case names become test names, so each one must be a plain identifier.
INSTANTIATE_TEST_SUITE_P(Cases, SplitFieldsTest, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One read: the field text, the start position within it, the expected value and whether any digit
// was consumed.
struct IntCase {
    const char* field;
    int pos;
    int value;
    BOOL digits;
};

TEST(ReadFieldIntTest, ReadsLikePercentDWithinTheField) {
    // Reading begins at pos and stops at the first non-digit, so "081530.000" at 2 reads 1530;
    // values past the 32-bit range clamp to its nearer end while still reporting digits.
    const IntCase cases[] = {
        {"022.4", 0, 22, TRUE},
        {"081530.000", 2, 1530, TRUE},
        {"081530.000", 4, 30, TRUE},
        {"4807.0380", 5, 380, TRUE},
        {" -12x", 0, -12, TRUE},
        {"+7", 0, 7, TRUE},
        {"abc", 0, 0, FALSE},
        {"-", 0, 0, FALSE},
        {"", 0, 0, FALSE},
        {"12", 2, 0, FALSE}, // at the terminator
        {"12", 5, 0, FALSE}, // beyond the field: never read
        // Beyond the 32-bit range: the nearer end of it, digits consumed.
        {"2147483647", 0, 2147483647, TRUE},
        {"2147483648", 0, 2147483647, TRUE},
        {"-2147483648", 0, -2147483647 - 1, TRUE},
        {"-2147483649", 0, -2147483647 - 1, TRUE},
        {"7777777711", 0, 2147483647, TRUE},
        {"99999999999", 0, 2147483647, TRUE},
        {"-99999999999", 0, -2147483647 - 1, TRUE},
        {"123456789012345678901234567890", 0, 2147483647, TRUE}, // past 64 bits too
        {"00000000000000000000042", 0, 42, TRUE},
    };
    for (const IntCase& c : cases) {
        // The field sits in front of digits that must not be read.
        std::u16string buf = signExtended(c.field);
        // The terminator followed by "777" makes any read past the field visible: "12" at position
        // 5 lands on a '7' and would read 7 instead of 0.
        buf.push_back(0);
        buf += u"777";
        // Starts at -1, which is neither TRUE nor FALSE, so the check also fails if the function
        // leaves the flag unwritten.
        BOOL digits = -1;
        EXPECT_EQ(ReadFieldInt(buf.c_str(), c.pos, &digits), c.value) << c.field << " @" << c.pos;
        EXPECT_EQ(digits, c.digits) << c.field << " @" << c.pos;
    }
}

} // namespace
