// Handling of one received line: checksum colour, receiver replies, the
// first-line and busy rules, dispatch, and a replay of real receiver logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NmeaTestUtil.h"
#include "link/CommandWriter.h"
#include "nmea/LineAssembler.h"
#include "nmea/NmeaText.h"
#include "nmea/SentenceIntake.h"
#include "nmea/SignalObserver.h"
#include "resource.h"

namespace {

const std::string kRmcFix =
    "$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60\r\n";

TEST(ChecksumColorTest, ColoursEachLineShape) {
    struct Case {
        const char* name;
        std::string line;
        COLORREF color;
    };
    const Case cases[] = {
        {"correct", kRmcFix, CONSOLE_BLACK},
        {"correct GGA",
         "$GPGGA,081530.000,4807.0380,N,01131.5678,E,1,08,1.3,519.5,M,46.9,M,,*54\r\n",
         CONSOLE_BLACK},
        {"changed digit",
         "$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*61\r\n", CONSOLE_RED},
        {"lower-case hex", "$GPGSV,2,2,06,25,,,33,0,10,100,20*7a\r\n", CONSOLE_BLACK},
        {"LF only", "$GPGSV,1,1,00*79\n", CONSOLE_BLACK},
        {"LF only, wrong digits", "$GPGSV,1,1,00*78\n", CONSOLE_RED},
        {"CR only", "$GPGSV,1,1,00*79\r", CONSOLE_BLACK},
        {"no line end", "$GPGSV,1,1,00*79", CONSOLE_BLACK},
        {"run of line ends", "$GPGSV,1,1,00*79\r\r\n", CONSOLE_BLACK},
        {"star one place early", "$GPGSV,1,1,00*790\r\n", CONSOLE_RED},
        {"no checksum", "$GPGSV,1,1,00\r\n", CONSOLE_RED},
        {"empty", "", CONSOLE_RED},
        {"four characters", "*00\n", CONSOLE_BLACK},
        {"line end alone", "\r\n", CONSOLE_RED},
        {"two characters", "00\r\n", CONSOLE_RED},
        {"star at index 0", "*00\r\n", CONSOLE_BLACK},
        {"star at index 0, digits not 0", "*01\r\n", CONSOLE_RED},
        {"star at index 1", "$*00\r\n", CONSOLE_BLACK},
        {"first character left out", "!A*41\r\n", CONSOLE_BLACK},
        {"low 8 bits of a widened byte", "$\x80*80\r\n", CONSOLE_BLACK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChecksumColor(signExtended(c.line).c_str()), c.color) << c.name;
}

TEST(ConsoleColorTest, SetsTheWholeFormatButSizeAndHeight) {
    CBackupDlg panel;
    panel.m_cfConsole.cbSize = sizeof(CHARFORMATW);
    panel.m_cfConsole.yHeight = 180;
    panel.m_cfConsole.dwEffects = CFE_BOLD | CFE_AUTOCOLOR;
    panel.m_cfConsole.yOffset = 5;
    panel.m_cfConsole.bCharSet = 2;
    panel.m_cfConsole.bPitchAndFamily = 3;
    panel.SetConsoleColor(CONSOLE_GREEN);

    const CHARFORMATW& cf = panel.m_cfConsole;
    EXPECT_EQ(cf.cbSize, sizeof(CHARFORMATW));
    EXPECT_EQ(cf.dwMask, 0xE0000007u);
    EXPECT_EQ(cf.dwEffects, 0u);
    EXPECT_EQ(cf.yHeight, 180);
    EXPECT_EQ(cf.yOffset, 0);
    EXPECT_EQ(cf.crTextColor, CONSOLE_GREEN);
    EXPECT_EQ(cf.bCharSet, 0);
    EXPECT_EQ(cf.bPitchAndFamily, 0);
    EXPECT_EQ(printable(cf.szFaceName), "System");
}

TEST(ReplyTest, ExtractsVersionTexts) {
    struct Case {
        std::string line;
        VersionField coreId; // result of the core version reply
        std::string coreText;
        VersionField versionId; // result of the version reply
        std::string versionText;
    };
    const Case cases[] = {
        {"$PMTK705,ABC_1.2,0001\r\n", VERSION_CORE, "ABC_1.2", VERSION_NONE, ""},
        {"$PMTK705, ABC_1.2\r\n", VERSION_CORE, "ABC_1.2\\r\\n", VERSION_NONE, ""},
        {"$PXYZ,Version: XY-1.0\r\n", VERSION_NONE, "", VERSION_CORE, "XY-1.0\\r\\n"},
        {"$PXYZ,Version2:Z7*18\r\n", VERSION_NONE, "", VERSION_FIRMWARE, "Z7"},
        {"Version 3.1*00\r\n", VERSION_NONE, "", VERSION_CORE, "3.1"},
        // Both replies: the version text is set last and wins.
        {"$PMTK705,Version:1.0*53\r\n", VERSION_CORE, "Version:1.0*53\\r\\n", VERSION_CORE, "1.0"},
        {"$PMTK705,x,y\r\n" + std::string(300, 'z'), VERSION_CORE, "x", VERSION_NONE, ""},
        {kRmcFix, VERSION_NONE, "", VERSION_NONE, ""},
    };
    for (const Case& c : cases) {
        std::u16string line = signExtended(c.line).substr(0, LINE_COPY_CHARS - 1);
        WCHAR core[LINE_COPY_CHARS] = {}, version[LINE_COPY_CHARS] = {};
        EXPECT_EQ(CoreVersionReply(line.c_str(), core, LINE_COPY_CHARS), c.coreId) << c.line;
        EXPECT_EQ(VersionReply(line.c_str(), version, LINE_COPY_CHARS), c.versionId) << c.line;
        if (c.coreId) {
            EXPECT_EQ(printable(core), c.coreText) << c.line;
        }
        if (c.versionId) {
            EXPECT_EQ(printable(version), c.versionText) << c.line;
        }
    }
}

class IntakeTest : public testing::Test {
  protected:
    NmeaState s;
    int Handle(const std::string& line) {
        return s.wnd.HandleSentence(nullptr, signExtended(line).c_str());
    }
    COLORREF Color() const { return s.wnd.m_ControlPanel.m_cfConsole.crTextColor; }
};

TEST_F(IntakeTest, FirstLineStampsTheStartAndIsNotDecoded) {
    s.wnd.m_Session.m_dwStartTick = 0;
    EXPECT_EQ(Handle(kRmcFix), 1);
    EXPECT_NE(s.wnd.m_Session.m_dwStartTick, 0u);
    EXPECT_EQ(printable(s.fix().szStatus), "");
    EXPECT_EQ(printable(g_FieldStore.RmcFields[0]), "");
    EXPECT_EQ(Color(), CONSOLE_BLACK);

    EXPECT_EQ(Handle(kRmcFix), 1); // the next one is decoded
    EXPECT_EQ(printable(s.fix().szStatus), "3D");
}

// A line handed over while another is decoded is turned away: neither
// decoded nor shown, and the colour of the line being decoded, decided once
// for that line, is not changed by it.
TEST_F(IntakeTest, BusyLineIsNeitherDecodedNorColoured) {
    s.wnd.m_bBusy = TRUE;
    s.wnd.m_ControlPanel.m_cfConsole.crTextColor = CONSOLE_BLACK;
    EXPECT_EQ(Handle("$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*61\r\n"),
              0);
    EXPECT_EQ(Color(), CONSOLE_BLACK);
    EXPECT_EQ(printable(s.fix().szStatus), "");
    EXPECT_TRUE(s.wnd.m_bBusy);
}

TEST_F(IntakeTest, DispatchesByTheFirstSentenceTypeFound) {
    struct Case {
        std::string line;
        COLORREF color;
        const char* rmc0; // field 0 of each table afterwards
        const char* gsa0;
        const char* gsv0;
    };
    const Case cases[] = {
        {"$GPGGA,081530.000,4807.0380,N,01131.5678,E,1,08,1.3,519.5,M,46.9,M,,*54\r\n",
         CONSOLE_BLACK, "", "", ""},
        // A wrong checksum does not keep a line from being decoded.
        {"$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*61\r\n", CONSOLE_RED,
         "$GPRMC", "", ""},
        {"$GPGSV,RMC,GSA\r\n", CONSOLE_RED, "$GPGSV", "", ""},
        {"$GNGSV,GSA\r\n", CONSOLE_RED, "", "$GNGSV", ""},
        {"$GLGSV,1,1,00*65\r\n", CONSOLE_BLACK, "", "", "$GLGSV"},
    };
    for (const Case& c : cases) {
        g_FieldStore = FieldStore{};
        EXPECT_EQ(Handle(c.line), 1) << c.line;
        EXPECT_EQ(Color(), c.color) << c.line;
        EXPECT_EQ(printable(g_FieldStore.RmcFields[0]), c.rmc0) << c.line;
        EXPECT_EQ(printable(g_FieldStore.GsaFields[0]), c.gsa0) << c.line;
        EXPECT_EQ(printable(g_FieldStore.GsvFields[0]), c.gsv0) << c.line;
        EXPECT_FALSE(g_FieldStore.bRepaintPending) << "consumed by the same line";
        EXPECT_FALSE(s.wnd.m_bBusy);
    }
}

TEST_F(IntakeTest, AnyLineClearsAPendingReset) {
    s.wnd.m_Session.NoteResetSent();
    EXPECT_EQ(Handle("junk\n"), 1);
    EXPECT_FALSE(s.wnd.m_Session.m_bResetPending);
}

TEST_F(IntakeTest, LongLineIsCutToTheCopy) {
    // 300 characters with a correct checksum: the copy holds 255 of them, so
    // the checksum is no longer at its place.
    const std::string body = "$GPTXT," + std::string(285, 'A');
    EXPECT_EQ(ChecksumColor(signExtended(Nmea(body)).c_str()), CONSOLE_BLACK);
    EXPECT_EQ(Handle(Nmea(body)), 1);
    EXPECT_EQ(Color(), CONSOLE_RED);

    // A GSV of 300 characters is split within the copy and the table.
    std::string gsv = "$GPGSV,1,1,99";
    while (gsv.size() < 300)
        gsv += ",33,45,120,40";
    EXPECT_EQ(Handle(Nmea(gsv)), 1);
    EXPECT_TRUE(s.sats()[33].bInView);
}

// One rule for a line's length: only the text before the line end counts
// toward the 255 characters shown. A sentence of 254 or 255 characters is
// whole whatever its line end, so its checksum is read and it shows black;
// one of 256 is cut (red). The intake's copy and the signal observer's cut
// count agree.
TEST_F(IntakeTest, OnlyTextBeforeTheLineEndCountsTowardTheLimit) {
    struct Case {
        int text;           // characters before the line end, checksum included
        std::string ending; // the line end
        bool cut;
        int copyLength; // characters of the copy shown
    };
    const Case cases[] = {
        {254, "\r\n", false, 256},     {254, "\n", false, 255},  {255, "\r\n", false, 257},
        {254, "\r\r\n", false, 257},   {256, "\r\n", true, 257}, {256, "\n", true, 256},
        {255, "\r\r\r\n", false, 257},
    };
    for (const Case& c : cases) {
        const std::string sentence = Nmea("$GPTXT," + std::string(c.text - 10, 'A'));
        const std::string line = sentence.substr(0, sentence.size() - 2) + c.ending;
        ASSERT_EQ(line.size(), c.text + c.ending.size());
        const std::u16string wide = signExtended(line);
        ReceivedLine received;
        ReadReceivedLine(wide.c_str(), static_cast<int>(wide.size()), received);
        SCOPED_TRACE(std::to_string(c.text) + " + " + printable(signExtended(c.ending).c_str()));
        EXPECT_EQ(received.bCut, c.cut);
        EXPECT_EQ(received.nLength, c.copyLength);
        const DWORD cutBefore = g_SignalObserver.CutLines();
        EXPECT_EQ(Handle(line), 1);
        EXPECT_EQ(Color(), c.cut ? CONSOLE_RED : CONSOLE_BLACK);
        EXPECT_EQ(g_SignalObserver.CutLines() - cutBefore, c.cut ? 1u : 0u);
    }
}

// The satellite numbers of a GSV line with the talker they came under, for
// the numbers every system has a slot for (GPS 1-32, GLONASS 65-96, Galileo
// 1-36, BeiDou 1-63); others are left out.
std::set<std::pair<std::string, int>> GsvSatellites(const std::string& line) {
    std::set<std::pair<std::string, int>> out;
    const size_t at = line.find("GSV,");
    if (at == std::string::npos || at < 2) return out;
    const std::string talker = line.substr(at - 2, 2);
    std::vector<std::string> f;
    std::stringstream ss(line.substr(0, line.find('*')));
    for (std::string x; std::getline(ss, x, ',');)
        f.push_back(x);
    for (size_t k = 4; k + 3 < f.size(); k += 4) {
        if (f[k].empty() || !isdigit((unsigned char)f[k][0])) continue;
        const int n = atoi(f[k].c_str());
        const bool slotted = (talker == "GP" && n >= 1 && n <= 32) ||
                             (talker == "GL" && n >= 65 && n <= 96) ||
                             (talker == "GA" && n >= 1 && n <= 36) ||
                             ((talker == "GB" || talker == "BD") && n >= 1 && n <= 63);
        if (slotted) out.insert({talker, n});
    }
    return out;
}

// Every captured log, cut into lines as the link reader cuts them.
// While it replays, the satellites in view never number fewer than the
// distinct satellites the GSV lines of the cycle listed: no two systems'
// satellites share a slot.
TEST_F(IntakeTest, ReplaysEveryReceiverLog) {
    namespace fs = std::filesystem;
    const fs::path logs = STARVANE_CAPTURES_DIR;
    ASSERT_TRUE(fs::is_directory(logs)) << "no captures in " << logs;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".nmea") continue;
        files++;
        NmeaState state;
        state.wnd.m_Session.m_dwStartTick = 0;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::string text;
        std::set<std::pair<std::string, int>> listed; // by the GSV lines of this cycle
        auto deliver = [&](LPCWSTR line, int length) {
            text.clear();
            for (int i = 0; i < length; i++)
                text += static_cast<char>(line[i]); // the received byte
            const bool gsv = text.find("RMC") == std::string::npos &&
                             text.find("GSA") == std::string::npos &&
                             text.find("GSV") != std::string::npos;
            // The decoder's rule: the first message 1 after an RMC or GSA
            // clears the in-view marks; the first line is not decoded.
            const size_t first = text.find(',', text.find("GSV"));
            const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
            const bool decoded = state.wnd.m_Session.m_dwStartTick != 0;
            const bool clears = gsv && decoded && !g_FieldStore.bInViewCleared &&
                                second != std::string::npos && text[second + 1] == '1';
            ASSERT_EQ(state.wnd.HandleSentence(nullptr, line, length), 1)
                << entry.path() << ": " << printable(line);
            if (clears) listed.clear();
            if (gsv && decoded) {
                const auto sats = GsvSatellites(text);
                listed.insert(sats.begin(), sats.end());
                int inView = 0;
                for (const SatSlot& slot : state.sats())
                    inView += slot.bInView;
                ASSERT_GE(inView, (int)listed.size()) << entry.path() << ": " << text;
            }
        };
        CLineAssembler assembler;
        assembler.Feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), deliver);
    }
    EXPECT_GT(files, 0);
}

// The minutes a field holds from `from` on ("4807.0380", 2 -> 7.038), or a
// shown position holds after its grave accent ("48`07.0380'" -> 7.038), and
// the degrees before them.
double MinutesFrom(const std::string& text, size_t from) {
    return std::stod(text.substr(from));
}
int DegreesOf(const std::string& field, size_t minutesPos) {
    return std::stoi(field.substr(0, minutesPos));
}

// Every real receiver's RMC with a fix, whatever its number of decimals,
// shows the position it sent: the panel's text read back is within a
// micro-minute of the field, degrees and hemisphere equal.
TEST_F(IntakeTest, EveryCapturedFixShowsThePositionReceived) {
    namespace fs = std::filesystem;
    const fs::path logs = STARVANE_CAPTURES_DIR;
    ASSERT_TRUE(fs::is_directory(logs)) << "no captures in " << logs;
    int fixes = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".nmea") continue;
        NmeaState state;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        auto deliver = [&](LPCWSTR line, int length) {
            std::string text;
            for (int i = 0; i < length; i++)
                text += static_cast<char>(line[i]);
            ASSERT_EQ(state.wnd.HandleSentence(nullptr, line, length), 1);
            std::vector<std::string> f;
            std::stringstream ss(text.substr(0, text.find('*')));
            for (std::string x; std::getline(ss, x, ',');)
                f.push_back(x);
            // An RMC with a fix and both coordinates in their layout.
            if (f.size() < 7 || f[0].size() != 6 || f[0][0] != '$' || f[0].substr(3) != "RMC" ||
                f[2] != "A" || f[4].empty() || f[6].empty() || text.size() > 255)
                return;
            const std::string& lat = f[3];
            const std::string& lon = f[5];
            if (lat.find('.') != 4 || lon.find('.') != 5 || lat.size() < 6 || lon.size() < 7)
                return;
            fixes++;
            const std::string where = entry.path().filename().string() + ": " + text;
            const std::string shownLat = printable(state.fix().szLatitude);
            const std::string shownLon = printable(state.fix().szLongitude);
            ASSERT_EQ(shownLat.back(), '\'') << where;
            ASSERT_EQ(shownLon.back(), '\'') << where;
            EXPECT_EQ(printable(state.fix().szNS), f[4]) << where;
            EXPECT_EQ(printable(state.fix().szEW), f[6]) << where;
            EXPECT_EQ(std::stoi(shownLat), DegreesOf(lat, 2)) << where;
            EXPECT_EQ(std::stoi(shownLon), DegreesOf(lon, 3)) << where;
            EXPECT_NEAR(MinutesFrom(shownLat, shownLat.find('`') + 1), MinutesFrom(lat, 2), 1e-6)
                << where << " shows " << shownLat;
            EXPECT_NEAR(MinutesFrom(shownLon, shownLon.find('`') + 1), MinutesFrom(lon, 3), 1e-6)
                << where << " shows " << shownLon;
        };
        CLineAssembler assembler;
        assembler.Feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), deliver);
    }
    EXPECT_GT(fixes, 1000);
}

} // namespace
