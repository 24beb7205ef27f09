// starvane-ttff's command line: names in any case, values kept as given,
// and the texts of wrong ones.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TtffOptions.h"

#include <string>
#include <vector>

using testsupport::u16;
using testsupport::utf8;

namespace {

// Holds the parse result together with the strings it was parsed from, so a test can check ok, the
// error text and the pointers into the arguments from one value.
struct Parsed {
    bool ok;
    TtffOptions options;
    std::string error;
    std::vector<std::u16string> args; // options.port and the paths point into these
};

// Puts "starvane-ttff" in front as argv[0] and converts each argument to UTF-16. For {"--port",
// "COM7"}, argc is 3.
Parsed Parse(const std::vector<std::string>& args) {
    Parsed p;
    p.args.push_back(u"starvane-ttff");
    for (const std::string& a : args)
        p.args.push_back(u16(a.c_str()));
    // argv is built only after every push_back, because a later push could reallocate p.args and
    // move the strings that argv points at.
    std::vector<WCHAR*> argv;
    for (std::u16string& a : p.args)
        argv.push_back(a.data());
    p.ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

} // namespace

// Each command line has a single fault, and its message must match in full, including the hint in
// brackets.
TEST(TtffOptionsTest, WrongCommandLinesAreRefusedWithTheirText) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--runs", "3"}, "--port is required (see --list)"},
        {{"--port"}, "--port needs a value"},
        {{"--port", ""}, "--port needs a port (see --list)"},
        {{"--Bogus"}, "unknown option '--Bogus' (see --help)"},
        {{"COM7"}, "unexpected argument 'COM7' (see --help)"},
        {{"--port", "COM7", "--BAUD", "100"}, "bad value for --BAUD: '100'"},
        {{"--port", "COM7", "--runs", "0"}, "bad value for --runs: '0'"},
        {{"--port", "COM7", "--timeout", "0"}, "bad value for --timeout: '0'"},
        {{"--port", "COM7", "--settle", "-1"}, "bad value for --settle: '-1'"},
        {{"--port", "COM7", "--start", "lukewarm"}, "--start is cold, warm, hot or factory"},
        {{"--port", "COM7", "--criterion", "hdop:0"}, "--criterion is fix, 3d, hdop:X or sats:N"},
        {{"--port", "COM7", "--protocol", "ubx"}, "--protocol is mtk or sirf"},
        {{"--port", "COM7", "--command", ""}, "--command needs a sentence"},
    };
    // A fresh Parse for each case, so no options carry over from one case to the next.
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(TtffOptionsTest, OptionsInAnyCaseSetWhatTheyNameAndKeepTextAsGiven) {
    // Option names are in mixed case. The port has a space in it, and the values use mixed case
    // and formats such as ".5".
    const Parsed p = Parse({"--Port",      "Bench receiver",
                            "--BAUD",      "38400",
                            "--start",     "HOT",
                            "--runs",      "3",
                            "--timeout",   "1.5",
                            "--settle",    ".5",
                            "--criterion", "sats:6",
                            "--protocol",  "SiRF",
                            "--command",   "$PMTK101",
                            "--csv",       "a.csv",
                            "--SVG",       "b.svg",
                            "--json"});
    ASSERT_TRUE(p.ok) << p.error;
    const TtffOptions& o = p.options;
    EXPECT_EQ(o.port, p.args[2].c_str()); // the argument itself, not a copy
    EXPECT_EQ(o.baud, 38400u);
    EXPECT_EQ(o.start, StartKind::Hot);
    EXPECT_EQ(o.runs, 3);
    // Seconds become milliseconds: "1.5" gives 1500.
    EXPECT_EQ(o.timeoutMs, 1500u);
    // A number that starts with a bare dot is accepted: ".5" gives 500 ms.
    EXPECT_EQ(o.settleMs, 500u);
    // The criterion, named back, gives the same "sats:6" that was passed in.
    EXPECT_EQ(CriterionName(o.criterion), "sats:6");
    // "SiRF" is matched without regard to case, while the port, command and paths keep the case
    // they were given.
    EXPECT_EQ(o.protocol, Protocol::Sirf);
    // Parsing adds no checksum to the command; it stays exactly as typed.
    EXPECT_EQ(utf8(o.command), "$PMTK101");
    EXPECT_EQ(utf8(o.csvPath), "a.csv");
    EXPECT_EQ(utf8(o.svgPath), "b.svg");
    EXPECT_TRUE(o.json);

    // --list and --help need no port.
    EXPECT_TRUE(Parse({"--LIST"}).options.list);
    EXPECT_TRUE(Parse({"-H"}).options.help);
}
