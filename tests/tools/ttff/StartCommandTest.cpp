// The start commands and the summary statistics of starvane-ttff.
#include <gtest/gtest.h>

#include "StartCommand.h"
#include "Stats.h"
#include "TestSupport.h"

using testsupport::u16;
using testsupport::utf8;

// Every fixed start command carries its correct checksum, and an operator's
// command gets one only when it is a sentence without one.
TEST(StartCommandTest, ChecksumsAreRightAndAddedOnlyWhenMissing) {
    for (Protocol p : {Protocol::Mtk, Protocol::Sirf})
        for (StartKind s : {StartKind::Cold, StartKind::Warm, StartKind::Hot, StartKind::Factory}) {
            WCHAR out[START_COMMAND_CHARS];
            LPCWSTR fixed = ProtocolStartCommand(p, s);
            std::u16string body(fixed + 1, lstrlenW(fixed) - 4); // between '$' and '*'
            WCHAR bare[START_COMMAND_CHARS] = {'$'};
            lstrcpyW(bare + 1, body.c_str());
            ASSERT_TRUE(CompleteSentence(bare, out));
            EXPECT_EQ(utf8(out), utf8(fixed)) << "the checksum written into the table is wrong";
        }
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"$PMTK102", "$PMTK102*31"},
        {"$PMTK102*", "$PMTK102*31"},
        {"$PMTK102*31", "$PMTK102*31"},
        {"$PMTK102*00", "$PMTK102*00"}, // the operator's own checksum is left alone
        {"$PSRF101,0,0,0,96000,0,0,12,2", "$PSRF101,0,0,0,96000,0,0,12,2*19"},
        {"RESET", "RESET"}, // not a sentence: sent as typed
    };
    for (const Case& c : cases) {
        WCHAR out[START_COMMAND_CHARS];
        ASSERT_TRUE(CompleteSentence(u16(c.in).c_str(), out)) << c.in;
        EXPECT_EQ(utf8(out), c.out) << c.in;
    }
    std::u16string tooLong(START_COMMAND_CHARS - 2, u'A');
    tooLong[0] = u'$';
    WCHAR out[START_COMMAND_CHARS];
    EXPECT_FALSE(CompleteSentence(tooLong.c_str(), out)) << "no room for the checksum";
}

TEST(TtffStatsTest, SummaryInterpolatesPercentilesAndUsesTheSampleDeviation) {
    const Summary s =
        Summarize({4, 1, 3, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    EXPECT_EQ(s.count, 20);
    EXPECT_DOUBLE_EQ(s.min, 1);
    EXPECT_DOUBLE_EQ(s.max, 20);
    EXPECT_DOUBLE_EQ(s.median, 10.5);
    EXPECT_DOUBLE_EQ(s.mean, 10.5);
    EXPECT_NEAR(s.p95, 19.05, 1e-9);      // between the 19th and 20th values
    EXPECT_NEAR(s.stddev, 5.91608, 1e-5); // n - 1 in the denominator
    const Summary one = Summarize({3.5});
    EXPECT_DOUBLE_EQ(one.p95, 3.5);
    EXPECT_DOUBLE_EQ(one.stddev, 0);
    EXPECT_EQ(Summarize({}).count, 0);
}
