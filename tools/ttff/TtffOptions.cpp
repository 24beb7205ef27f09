/*
 * Parses the ttff tool's command line into TtffOptions, and names the start, protocol and
 * criterion for reports. ParseOptions converts each argument to UTF-8 for the cli table parser.
 * Each row's apply function reads its value from the UTF-16 argv through Reading, so the port,
 * command and paths end up as pointers into argv. The rows holding only help text form the usage
 * heading and footer.
 */
#include "TtffOptions.h"

#include "TtffText.h"

#include "OptionTable.h"

#include <vector>

const char* StartName(StartKind start) {
    switch (start) {
    case StartKind::Cold: return "cold";
    case StartKind::Warm: return "warm";
    case StartKind::Hot: return "hot";
    case StartKind::Factory: return "factory";
    }
    // Returned for any value the switch does not name.
    return "cold";
}

const char* ProtocolName(Protocol protocol) {
    // Any protocol other than Mtk is named "sirf".
    return protocol == Protocol::Mtk ? "mtk" : "sirf";
}

std::string CriterionName(const Criterion& criterion) {
    switch (criterion.kind) {
    case CriterionKind::Fix: return "fix";
    case CriterionKind::ThreeD: return "3d";
    // The limit is shown with two decimals: hdop:1.5 becomes "hdop:1.50".
    case CriterionKind::Hdop: return "hdop:" + Fixed(criterion.hdopMax, 2);
    case CriterionKind::Sats: return "sats:" + std::to_string(criterion.satsMin);
    }
    return "fix";
}

static bool ParseStart(LPCWSTR text, StartKind* start) {
    static const struct {
        LPCWSTR name;
        StartKind start;
    } STARTS[] = {{TEXT("cold"), StartKind::Cold},
                  {TEXT("warm"), StartKind::Warm},
                  {TEXT("hot"), StartKind::Hot},
                  {TEXT("factory"), StartKind::Factory}};
    // Whole-word match, ignoring case; "Cold" is accepted, "co" is not.
    for (const auto& s : STARTS)
        if (SameNoCase(text, s.name)) {
            *start = s.start;
            return true;
        }
    return false;
}

static bool ParseCriterion(LPCWSTR text, Criterion* criterion) {
    if (SameNoCase(text, TEXT("fix"))) {
        criterion->kind = CriterionKind::Fix;
        return true;
    }
    if (SameNoCase(text, TEXT("3d"))) {
        criterion->kind = CriterionKind::ThreeD;
        return true;
    }
    if (StartsNoCase(text, TEXT("hdop:"))) {
        criterion->kind = CriterionKind::Hdop;
        // The kind is set even when the number fails. A missing number, or one at or below zero,
        // rejects the option, as with "hdop:0".
        return ReadNumber(text + 5, &criterion->hdopMax) && criterion->hdopMax > 0;
    }
    if (StartsNoCase(text, TEXT("sats:"))) {
        criterion->kind = CriterionKind::Sats;
        return ReadCount(text + 5, &criterion->satsMin) && criterion->satsMin > 0;
    }
    return false;
}

// Seconds from 0 to a day, as milliseconds.
static bool ParseSeconds(LPCWSTR text, DWORD* ms) {
    double seconds = 0;
    // Up to one day, rounded to the nearest millisecond: 1.2345 s gives 1235 ms.
    if (!ReadNumber(text, &seconds) || seconds > 86400) return false;
    *ms = static_cast<DWORD>(seconds * 1000 + 0.5);
    return true;
}

namespace {
// What the options' actions work on: the options, and the arguments as
// given, since the port, the command and the paths are kept as UTF-16.
struct Reading {
    TtffOptions* options;
    WCHAR** argv;
    // arg.index is the argument's position, which is the same in argv and in the UTF-8 args
    // vector.
    LPCWSTR Value(const cli::OptionArg& arg) const { return argv[arg.index]; }
};
} // namespace

using Row = cli::OptionRow<Reading>;
using Arg = cli::OptionArg;

static bool SetFlag(bool TtffOptions::*member, Reading* r) {
    r->options->*member = true;
    return true;
}

// A path or text kept as given.
static bool KeepText(LPCWSTR TtffOptions::*member, const Arg& a, Reading* r) {
    // Stores argv's pointer, not a copy, so the value lives as long as argv.
    r->options->*member = r->Value(a);
    return true;
}

// The nameless first and last rows carry only help text.
static const Row ROWS[] = {
    {.help = "usage: starvane-ttff --port PORT [--baud N] [--start cold|warm|hot|factory]\n"
             "                     [--runs N] [--timeout S] [--settle S]\n"
             "                     [--criterion fix|3d|hdop:X|sats:N] [--protocol mtk|sirf]\n"
             "                     [--command TEXT] [--csv FILE] [--svg FILE] [--json]\n"
             "       starvane-ttff --list\n"
             "  Restarts the receiver on PORT again and again and measures the time to\n"
             "  first fix of each start, from the last byte of the start command to the\n"
             "  first line that meets the criterion; received lines are decoded as the\n"
             "  program decodes them.\n"},
    {.name = "--port",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             LPCWSTR v = r->Value(a);
             if (!*v) return a.fail("--port needs a port (see --list)");
             r->options->port = v;
             return true;
         },
     .synopsis = "--port PORT",
     .help = "a COM name (COM7), a device path (/dev/ttyUSB0, \\\\.\\COM7),\n"
             "the start of a port's description, as --list shows them,\n"
             "or a receiver on the network, tcp://HOST:PORT"},
    {.name = "--baud",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             LONG count = 0;
             // Speeds below 110 are rejected.
             if (!ReadCount(r->Value(a), &count) || count < 110) return a.bad();
             r->options->baud = static_cast<DWORD>(count);
             return true;
         },
     .synopsis = "--baud N",
     .help = "line speed                                        [9600]"},
    {.name = "--start",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             return ParseStart(r->Value(a), &r->options->start) ||
                    a.fail("--start is cold, warm, hot or factory");
         },
     .synopsis = "--start MODE",
     .help = "cold, warm, hot or factory (full cold) start      [cold]"},
    {.name = "--runs",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             LONG& runs = r->options->runs;
             // Accepted range is 1 to 100000 starts.
             return (ReadCount(r->Value(a), &runs) && runs >= 1 && runs <= 100000) || a.bad();
         },
     .synopsis = "--runs N",
     .help = "number of starts                                    [10]"},
    {.name = "--timeout",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             DWORD& ms = r->options->timeoutMs;
             // A zero time-out is rejected, while --settle accepts 0.
             return (ParseSeconds(r->Value(a), &ms) && ms != 0) || a.bad();
         },
     .synopsis = "--timeout S",
     .help = "seconds a start may take before it counts as failed [300]"},
    {.name = "--settle",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             return ParseSeconds(r->Value(a), &r->options->settleMs) || a.bad();
         },
     .synopsis = "--settle S",
     .help = "seconds to wait after each start before the next     [5]"},
    {.name = "--criterion",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             return ParseCriterion(r->Value(a), &r->options->criterion) ||
                    a.fail("--criterion is fix, 3d, hdop:X or sats:N");
         },
     .synopsis = "--criterion C",
     .help = "fix: RMC status A; 3d: GSA fix type 3; hdop:X: 3D with\n"
             "HDOP at most X; sats:N: N satellites used          [fix]"},
    {.name = "--protocol",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             LPCWSTR v = r->Value(a);
             if (SameNoCase(v, TEXT("mtk")))
                 r->options->protocol = Protocol::Mtk;
             else if (SameNoCase(v, TEXT("sirf")))
                 r->options->protocol = Protocol::Sirf;
             else
                 return a.fail("--protocol is mtk or sirf");
             return true;
         },
     .synopsis = "--protocol P",
     .help = "start commands: mtk ($PMTK101-104) or sirf ($PSRF101) [mtk]"},
    {.name = "--command",
     .takesValue = true,
     .apply =
         [](const Arg& a, Reading* r) {
             LPCWSTR v = r->Value(a);
             if (!*v) return a.fail("--command needs a sentence");
             r->options->command = v;
             return true;
         },
     .synopsis = "--command TEXT",
     .help = "send TEXT as the start command instead (a checksum is\n"
             "added when it has none)"},
    {.name = "--csv",
     .takesValue = true,
     .apply = [](const Arg& a, Reading* r) { return KeepText(&TtffOptions::csvPath, a, r); },
     .synopsis = "--csv FILE",
     .help = "write one row per start"},
    {.name = "--svg",
     .takesValue = true,
     .apply = [](const Arg& a, Reading* r) { return KeepText(&TtffOptions::svgPath, a, r); },
     .synopsis = "--svg FILE",
     .help = "draw each start's time and their distribution"},
    {.name = "--json",
     .apply = [](const Arg&, Reading* r) { return SetFlag(&TtffOptions::json, r); },
     .synopsis = "--json",
     .help = "print the summary and the starts as JSON instead of the table"},
    {.name = "--list",
     .apply = [](const Arg&, Reading* r) { return SetFlag(&TtffOptions::list, r); },
     .synopsis = "--list",
     .help = "print the ports as the program lists them"},
    {.name = "--help",
     .alias = "-h",
     .apply = [](const Arg&, Reading* r) { return SetFlag(&TtffOptions::help, r); },
     .synopsis = "--help",
     .help = "this text"},
    {.help = "  Exit status: 0 every start fixed, 1 some failed, 2 a usage or port error.\n"
             "  Ctrl+C ends the campaign after writing what it has measured.\n"},
};

// Options are matched in any case, as Windows programs do.
static const cli::OptionTable<Reading> TABLE{.rows = ROWS, .helpColumn = 19, .ignoreCase = true};

const char* UsageText() {
    // Built on the first call only; the returned pointer stays valid for the program's life.
    static const std::string text = cli::helpText(TABLE);
    return text.c_str();
}

bool ParseOptions(int argc, WCHAR* argv[], TtffOptions* o, std::string* error) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8(argv[i]));
    Reading reading{o, argv};
    if (!cli::parseOptions(TABLE, args, &reading, error)) return false;
    // --help and --list run without a port. Otherwise a missing --port sets the message and
    // returns false.
    if (!o->help && !o->list && !o->port) return *error = "--port is required (see --list)", false;
    return true;
}
