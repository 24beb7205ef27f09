// starvane-sim's command line: what each option sets, the error texts of
// wrong ones, the rules between options, and --help naming only options the
// parser knows.
#include <gtest/gtest.h>

#include "Options.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace sim;

namespace {

// The outcome of one parse: whether it succeeded, the options filled in, and the error text when
// it failed.
struct Parsed {
    bool ok;
    Options options;
    std::string error;
};

Parsed parse(std::vector<std::string> args) {
    // The program name goes first as argv[0], where a real command line has it.
    args.insert(args.begin(), "starvane-sim");
    std::vector<char*> argv;
    // The char pointers point into the strings held by args, which lives until parse returns;
    // data() gives the writable char* that a main-style argv has.
    for (auto& a : args)
        argv.push_back(a.data());
    Parsed p;
    // The options and any error are written through the pointers into p, so each case sees only
    // what this one call set.
    p.ok = parseOptions(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

} // namespace

TEST(Options, WrongCommandLinesAreRefusedWithTheirText) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Each case holds the exact error text, so a changed message fails here just as a wrong
    // decision does; "--style=gps" shows the name=value form is not taken, and "--rate 3" and
    // "--rate 11" show an unlisted rate and an out-of-range one get different texts.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--style=gps"}, "unknown option '--style=gps' (see --help)"},
        {{"--rate"}, "--rate needs a value"},
        {{"--seed", "1", "--tee"}, "--tee needs a value"},
        {{"--rate", "3"}, "--rate is 1, 5 or 10"},
        {{"--rate", "11"}, "bad value for --rate: '11'"},
        {{"--lat", "89.95"}, "bad value for --lat: '89.95'"},
        {{"--lon", "x"}, "bad value for --lon: 'x'"},
        {{"--ttff-hot", "0.4"}, "bad value for --ttff-hot: '0.4'"},
        {{"--baud", "1234"},
         "--baud must be a standard rate (4800, 9600, 19200, 38400, 57600, 115200, ...)"},
        {{"--style", "glonass"}, "--style is gps or gnss"},
        {{"--start", "tepid"}, "--start is cold, warm or hot"},
        {{"--seed", "-1"}, "bad --seed '-1'"},
        {{"--start-time", "2023-02-29T00:00:00"},
         "bad --start-time '2023-02-29T00:00:00' (YYYY-MM-DDTHH:MM:SS, UTC, years 1980-2099)"},
        {{"--no-pace"}, "--no-pace needs --stdout"},
        {{"--stdout", "--no-pace"}, "--no-pace needs --duration"},
        {{"--stdout", "--no-pace", "--replay", "x", "--loop"}, "--no-pace needs --duration"},
        {{"--line-rate", "5"}, "--line-rate applies to --replay"},
        {{"--noise", "2,2"}, "bad --noise '2,2' (SE,SN,SU: metres east, north, up, 0 to 10000)"},
        {{"--noise", "2,-1,4"},
         "bad --noise '2,-1,4' (SE,SN,SU: metres east, north, up, 0 to 10000)"},
        {{"--offset", "2,0"},
         "bad --offset '2,0' (E,N,U: metres east, north, up, -100000 to 100000)"},
        {{"--offset", "2,0,nan"},
         "bad --offset '2,0,nan' (E,N,U: metres east, north, up, -100000 to 100000)"},
        {{"--cn0-offset", "100"}, "bad value for --cn0-offset: '100'"},
    };
    // Every case must fail, and the text must match in full.
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args.front();
        EXPECT_EQ(p.error, c.error) << c.args.front();
    }
}

// Each case pairs a command line with a predicate over the parsed Options, and only the fields
// that case names are checked.
TEST(Options, EachOptionSetsWhatItNames) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const Options&)> holds;
    };
    // The first two cases show the default baud follows the style: 9600 alone, 38400 with --style
    // gnss, unless --baud is given.
    const Case cases[] = {
        {{}, [](const Options& o) { return o.baud == 9600 && o.pace && !o.help; }},
        {{"--style", "gnss"}, [](const Options& o) { return o.baud == 38400; }},
        {{"--style", "gnss", "--baud", "115200"},
         [](const Options& o) { return o.style == Style::Gnss && o.baud == 115200; }},
        {{"--rate", "10", "--start", "hot", "--ttff-hot", "0.5"},
         [](const Options& o) {
             return o.rate == 10 && o.start == StartMode::Hot && o.ttffHot == 0.5;
         }},
        {{"--lat", "-33.5", "--lon", "151", "--alt", "30", "--stationary"},
         [](const Options& o) {
             return o.latDeg == -33.5 && o.lonDeg == 151 && o.altM == 30 && o.stationary;
         }},
        {{"--fault", "checksum:0.5", "--unplug-after", "20", "--fault", "pause"},
         [](const Options& o) {
             // --unplug-after 20 is stored as an Unplug fault with rate 20, in command-line order
             // between the two --fault entries, and "--fault pause" without a rate still adds an
             // entry.
             return o.faults.size() == 3 && o.faults[0].kind == FaultKind::Checksum &&
                    o.faults[0].rate == 0.5 && o.faults[1].kind == FaultKind::Unplug &&
                    o.faults[1].rate == 20 && o.faults[2].kind == FaultKind::Pause;
         }},
        {{"--seed", "18446744073709551615", "--start-time", "2024-05-01T12:00:00Z"},
         [](const Options& o) {
             // The largest uint64 value is taken whole as a seed, and the start time with a
             // trailing Z gives 1714564800, 2024-05-01 12:00:00 UTC.
             return o.seed == 18446744073709551615ull && o.startTime == 1714564800.0;
         }},
        {{"--stdout", "--no-pace", "--replay", "-", "--line-rate", "2"},
         [](const Options& o) { return !o.pace && o.replay == "-" && o.lineRate == 2; }},
        {{"--name", "Bench 2", "--log", "l", "--tee", "t", "--vtg", "--nmea41", "--strict-baud"},
         [](const Options& o) {
             return o.name == "Bench 2" && o.logFile == "l" && o.teeFile == "t" && o.vtg &&
                    o.nmea41 && o.strictBaud;
         }},
        // Asking for help skips the rules between options.
        {{"--no-pace", "-h"}, [](const Options& o) { return o.help && !o.pace; }},
        {{"--noise", "0.5,2,4", "--gst"},
         [](const Options& o) {
             return o.noiseM[0] == 0.5 && o.noiseM[1] == 2 && o.noiseM[2] == 4 && o.gst;
         }},
        {{"--offset", "2,-0.5,1e1", "--cn0-offset", "-3.5"},
         [](const Options& o) {
             // 1e1 is read as 10, so exponent notation is accepted in an offset.
             return o.offsetM[0] == 2 && o.offsetM[1] == -0.5 && o.offsetM[2] == 10 &&
                    o.cn0OffsetDb == -3.5;
         }},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        // ASSERT ends the whole test at the first refused command line and prints its error.
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_TRUE(c.holds(p.options)) << (c.args.empty() ? "(none)" : c.args.front());
    }
}

// Every option --help shows in its option column is one the parser takes.
TEST(Options, HelpShowsOnlyOptionsTheParserKnows) {
    const std::string help = helpText();
    // Matches a line that starts with two spaces and an option, skips one optional value word, and
    // captures a second option if one follows on the same line.
    const std::regex optionColumn(R"(\n  (--[a-z0-9-]+)(?: [^ \n]+)?(?: (--[a-z0-9-]+))?)");
    int shown = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), optionColumn), end; it != end; ++it)
        for (size_t group : {1u, 2u}) {
            const std::string name = (*it)[group].str();
            if (name.empty()) continue;
            ++shown;
            // Each name is parsed alone, so it may still fail for a missing value or a rule
            // between options; only the unknown-option text counts against it.
            Parsed p = parse({name});
            EXPECT_EQ(p.error.find("unknown option"), std::string::npos) << name;
        }
    // At least 30 names must match, so a help layout the regex no longer fits fails instead of
    // passing with nothing checked.
    EXPECT_GE(shown, 30);
}
