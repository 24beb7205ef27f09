// The receiver session without a window: a run of lines, each taken and
// decoded, and what the session says to show for each, step by step.
#include <gtest/gtest.h>

#include "NmeaTestUtil.h"
#include "nmea/ReceiverSession.h"

namespace {

// An RMC with status A at 08:15:SS (10 knots: no speed warning).
std::string RmcAt(int second, const char* speed = "010.0") {
    char body[128];
    std::snprintf(body, sizeof body,
                  "$GPRMC,0815%02d.000,A,4807.0380,N,01131.5678,E,%s,123.4,150623,,,A", second,
                  speed);
    return Nmea(body);
}

struct Step {
    const char* note;
    std::string line;
    DWORD now;
    const ReplayPlace* replay;
    // What the session says.
    BOOL restarted, resetsEnabled, stamped;
    SentenceKind decoded;
    COLORREF color;
    BOOL titleNew;
    const char* title;  // Title() afterwards
    const char* status; // the fix text's status afterwards
};

TEST(ReceiverSessionTest, TakesAndDecodesARunOfLines) {
    g_FieldStore = FieldStore{};
    CReceiverSession session;
    session.Restart(TRUE);
    session.NoteResetSent();
    const ReplayPlace paced{1, TRUE}; // after one seek, at the log's pace

    const Step steps[] = {
        {"the first line only starts the clock, and enables the reset buttons", RmcAt(0), 1000,
         nullptr, FALSE, TRUE, TRUE, SENTENCE_OTHER, CONSOLE_BLACK, FALSE, "Trovix", ""},
        {"a fix 2 s later is decoded, too early for the title", RmcAt(2), 3000, nullptr, FALSE,
         FALSE, FALSE, SENTENCE_RMC, CONSOLE_BLACK, FALSE, "Trovix", "3D"},
        {"a wrong checksum is red and decoded all the same", "$GPGSA,A,1,,,,,,,,,,,,,,,*00\r\n",
         3500, nullptr, FALSE, FALSE, FALSE, SENTENCE_GSA, CONSOLE_RED, FALSE, "Trovix", "No Fix"},
        {"a fix past 3 s shows the time in the title", RmcAt(4), 4600, nullptr, FALSE, FALSE, FALSE,
         SENTENCE_RMC, CONSOLE_BLACK, TRUE, "Trovix  3 Sec", "3D"},
        {"later fixes leave the title", RmcAt(9), 20000, nullptr, FALSE, FALSE, FALSE, SENTENCE_RMC,
         CONSOLE_BLACK, FALSE, "Trovix  3 Sec", "3D"},
        {"a speed warning shows green", RmcAt(10, "055.0"), 21000, nullptr, FALSE, FALSE, FALSE,
         SENTENCE_RMC, CONSOLE_GREEN, FALSE, "Trovix  3 Sec", "3D"},
        {"a replay seek restarts: empty record, idle title, this line stamps", RmcAt(20), 21100,
         &paced, TRUE, FALSE, TRUE, SENTENCE_OTHER, CONSOLE_BLACK, FALSE, "Trovix", ""},
        {"a paced replay measures in the log's time, whatever the tick", RmcAt(27), 21200, &paced,
         FALSE, FALSE, FALSE, SENTENCE_RMC, CONSOLE_BLACK, TRUE, "Trovix  7 Sec", "3D"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note);
        SessionLine taken;
        const std::u16string line = signExtended(s.line);
        session.Take(line.c_str(), static_cast<int>(line.size()), s.replay, &taken);
        EXPECT_EQ(taken.bRestarted, s.restarted);
        EXPECT_EQ(taken.bResetsEnabled, s.resetsEnabled);
        const SessionShow show = session.Decode(taken, s.now);
        EXPECT_EQ(show.bStamped, s.stamped);
        EXPECT_EQ(show.decoded, s.decoded);
        EXPECT_EQ(show.color, s.color);
        EXPECT_EQ(show.bTitle, s.titleNew);
        EXPECT_EQ(printable(session.Title()), s.title);
        EXPECT_EQ(printable(session.m_FixText.szStatus), s.status);
        EXPECT_FALSE(g_FieldStore.bRepaintPending) << "handed over in show.bRepaint";
    }
}

// Taking a line is the whole first step: a line taken but not decoded (the
// window turned it away as busy) changes nothing of the fix record, and the
// line decoded next is the one the caller hands over.
TEST(ReceiverSessionTest, ALineTakenButNotDecodedLeavesTheRecord) {
    g_FieldStore = FieldStore{};
    CReceiverSession session;
    session.Restart(TRUE);
    session.m_dwStartTick = 1;
    SessionLine first, nested;
    const std::u16string a = signExtended(RmcAt(1)), b = signExtended(RmcAt(2, "055.0"));
    session.Take(a.c_str(), static_cast<int>(a.size()), nullptr, &first);
    session.Take(b.c_str(), static_cast<int>(b.size()), nullptr, &nested);
    EXPECT_EQ(printable(session.m_FixText.szTime), "");
    const SessionShow show = session.Decode(first, 2);
    EXPECT_EQ(show.color, CONSOLE_BLACK) << "the first line's, not the nested one's";
    EXPECT_TRUE(show.bRepaint);
    EXPECT_EQ(printable(session.m_FixText.szSpeed), "18 Km/hr");
}

} // namespace
