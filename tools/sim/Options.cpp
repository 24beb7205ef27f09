/*
 * Turns starvane-sim's command line into an Options value. Each option is one row of kRows: its
 * name, whether it takes a value, an apply lambda that checks the text and stores it, and its
 * synopsis and help. The same table, kTable, drives both cli::parseOptions and cli::helpText, so
 * an option's parsing and its help text are kept together. Once every row has been applied,
 * checkCombination fills in the default baud rate and enforces the rules that involve more than
 * one option. Helpers turn a seed into a 64-bit value and a UTC timestamp into seconds since 1970.
 */
#include "Options.h"

#include "OptionTable.h"
#include "Pty.h"

#include <cerrno>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

bool toU64(const char* s, uint64_t* v) {
    // Empty text is refused, and so is a leading minus, because strtoull would accept "-1" and
    // wrap it to the largest unsigned value.
    if (!*s || *s == '-') return false;
    char* end = nullptr;
    // errno is cleared first, so an ERANGE seen below can only come from this call.
    errno = 0;
    unsigned long long x = std::strtoull(s, &end, 10);
    // The whole text must be digits: "12x" stops at 'x' and fails. A value above 2^64-1 sets
    // ERANGE and fails too.
    if (!end || *end || errno) return false;
    *v = x;
    return true;
}

// Counts days from 1970-01-01 to a proleptic Gregorian date, using 400-year eras of 146097 days
// each. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080
// - 719468 = 0.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, so each shifted year starts on 1
    // March and any leap day falls at its very end.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, so every era starts on a
    // multiple of 400.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: 1 March gives (0+2)/5 = 0, and 1 January gives (153*10+2)/5
    // = 306.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // yoe/4 - yoe/100 adds the leap days of the era so far. The 400-year leap day is covered
    // because yoe never reaches 400.
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the value the lines above give for 1970-01-01, so subtracting it puts day 0 on
    // that date.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

// Parses "YYYY-MM-DDTHH:MM:SS", with optional fractional seconds and an optional trailing Z, into
// seconds since 1970 UTC. Leap seconds are not counted.
std::optional<double> parseUtc(const std::string& text) {
    int y, mo, d, h, mi;
    double s;
    char tail[8] = {};
    // n counts the fields filled. tail holds up to 7 characters plus the terminator, and catches
    // whatever follows the seconds.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%7s", &y, &mo, &d, &h, &mi, &s, tail);
    // The seconds are required. Text after them is accepted only when it is exactly "Z", so
    // "+02:00" or "Zx" fails.
    if (n < 6 || (n == 7 && std::strcmp(tail, "Z") != 0)) return std::nullopt;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Each field is checked against its range, including the year limits of 1980 to 2099. Seconds
    // may carry a fraction but must stay below 60.
    if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 ||
        h < 0 || mi < 0 || mi > 59 || s < 0 || s >= 60)
        return std::nullopt;
    // In 1980-2099 the only century year is 2000, which is divisible by 400 and so is a leap year.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    // Example: 2024-05-01T12:00:00 gives day 19844, and 19844*86400 + 43200 = 1714564800.
    return static_cast<double>(daysFromCivil(y, mo, d)) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
}

int defaultBaud(Style style) {
    return style == Style::Gps ? 9600 : 38400;
}

namespace {

using Arg = cli::OptionArg;
using Row = cli::OptionRow<Options>;

// Three comma-separated metres (east, north, up) each within [lo, limit];
// false with the reason when the text is not that.
bool readMetres3(const Arg& a, double lo, double limit, const char* what, double out[3]) {
    // The values are read into v first, so out is left untouched when the text fails.
    double v[3];
    const char* p = a.value.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        v[i] = std::strtod(p, &end);
        // Each number must consume some text and lie within [lo, limit]; the negated test also
        // refuses NaN. The first two must be followed by a comma and the third by the end of the
        // text, so "1,2" and "1,2,3," both fail.
        if (end == p || !(v[i] >= lo && v[i] <= limit) || *end != (i < 2 ? ',' : 0))
            return a.fail("bad " + a.name + " '" + a.value + "' (" + what + ")");
        // Moves past the comma. After the third number the loop stops before anything past the end
        // is read.
        p = end + 1;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = v[i];
    return true;
}

// A pointer to member lets one helper serve every on/off switch.
bool setFlag(bool Options::*member, Options* o) {
    o->*member = true;
    return true;
}

// Rows without a name only add help text. Rows with a synopsis but no name only document a value
// form of the named row above them, as the --fault variants do. The help is printed in the order
// of the rows.
const Row kRows[] = {
    {.help = R"(starvane-sim: a virtual GPS receiver on a pseudo-terminal

It creates a pseudo-terminal, registers it as a virtual port (a symbolic link
in $XDG_RUNTIME_DIR/starvane/ports/, or /tmp/starvane-<uid>/ports/ when
XDG_RUNTIME_DIR is unset; name = description, target = /dev/pts/N) and behaves
like a receiver module on it: NMEA 0183 sentences paced at the baud rate,
satellites moving across the sky, a route driven around the start position,
a cold start that takes its time, answers to receiver commands, and faults on
request. The link is removed on exit (also on SIGINT/SIGTERM) and on unplug.
While it runs it holds a lock on "<name>.lock" beside the link, which tells
the program that the port is alive; it refuses a port folder that is not the
user's own (a symbolic link, another user's, or writable by group or others).

usage: starvane-sim [options]
)"},

    {.help = "\nReceiver\n"},
    {.name = "--style",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // The comparison is exact and case-sensitive, so "GPS" is refused.
             if (a.value == "gps")
                 o->style = Style::Gps;
             else if (a.value == "gnss")
                 o->style = Style::Gnss;
             else
                 return a.fail("--style is gps or gnss");
             return true;
         },
     .synopsis = "--style gps|gnss",
     .help = "gps: GPS-only module ($GPRMC $GPGGA $GPGSA $GPGSV);\n"
             "gnss: multi-GNSS ($GNRMC $GNGGA, one $GNGSA per\n"
             "constellation, $GPGSV $GLGSV $GAGSV $GBGSV)  [gps]"},
    {.name = "--rate",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             double d = 0;
             // a.number is given the bounds 1 and 10. The next line keeps only the three supported
             // rates, and its exact equality refuses fractions such as 2.5.
             if (!a.number(&d, 1, 10)) return false;
             if (d != 1 && d != 5 && d != 10) return a.fail("--rate is 1, 5 or 10");
             // The cast is exact, because d can only be 1, 5 or 10 here.
             o->rate = static_cast<int>(d);
             return true;
         },
     .synopsis = "--rate 1|5|10",
     .help = "fixes per second; above 1 Hz the satellite view (GSV)\n"
             "goes out once a second                       [1]"},
    {.name = "--baud",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             double d = 0;
             if (!a.number(&d, 1, 1e7)) return false;
             // The floor test refuses 9600.5, which would otherwise truncate to a standard rate in
             // the cast and be accepted.
             if (!tools::speedOfBaud(static_cast<int>(d)) || d != std::floor(d))
                 return a.fail("--baud must be a standard rate (4800, 9600, 19200, 38400, "
                               "57600, 115200, ...)");
             o->baud = static_cast<int>(d);
             return true;
         },
     .synopsis = "--baud N",
     .help = "simulated line speed, 10 bits per byte; a rate whose\n"
             "sentences the line cannot carry is refused\n"
             "[9600 for gps; 38400 for gnss, whose sentences\n"
             "need about 1300 bytes a second]"},
    {.name = "--strict-baud",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::strictBaud, o); },
     .synopsis = "--strict-baud",
     .help = "when the program's port is set to another baud rate,\n"
             "deliver garbage as real hardware would (otherwise\n"
             "only a warning is logged)"},
    {.name = "--nmea41",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::nmea41, o); },
     .synopsis = "--nmea41",
     .help = "NMEA 4.10 fields: signal id in GSV, system id in GSA,\n"
             "navigational status in RMC"},
    {.name = "--beidou-legacy-prn",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::beidouLegacyPrn, o); },
     .synopsis = "--beidou-legacy-prn",
     .help = "report BeiDou as PRN 201-263 instead of 1-63"},
    {.name = "--beidou-talker",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // Only these three upper-case talkers are accepted. BeiDou's GSV (and under PQ its
             // GSA) is written with the stored value.
             if (a.value != "GB" && a.value != "BD" && a.value != "PQ")
                 return a.fail("--beidou-talker is GB, BD or PQ");
             o->beidouTalker = a.value;
             return true;
         },
     .synopsis = "--beidou-talker T",
     .help = "the talker of BeiDou's GSV: GB, BD, or PQ (with its GSA\n"
             "too, and the signal id 0 and system id 4 after the\n"
             "satellites, as some modules' firmware sends them)    [GB]"},
    {.name = "--vtg",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::vtg, o); },
     .synopsis = "--vtg",
     .help = "send $..VTG from the start (also switched by\n"
             "$PSRF103,05,00,01,01 / $PSRF103,05,00,00,01)"},
    {.name = "--start",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // An unknown word is refused, so a typo can never fall back to a cold start.
             if (a.value == "cold")
                 o->start = StartMode::Cold;
             else if (a.value == "warm")
                 o->start = StartMode::Warm;
             else if (a.value == "hot")
                 o->start = StartMode::Hot;
             else
                 return a.fail("--start is cold, warm or hot");
             return true;
         },
     .synopsis = "--start cold|warm|hot",
     .help = "start mode                                    [cold]"},
    {.name = "--ttff",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->ttff, 1, 3600); },
     .synopsis = "--ttff SECONDS",
     .help = "time to first fix after a cold start          [32]"},
    {.name = "--ttff-warm",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->ttffWarm, 0.5, 3600); },
     .synopsis = "--ttff-warm SECONDS",
     .help = "time to first fix after a warm start          [25]"},
    {.name = "--ttff-hot",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->ttffHot, 0.5, 3600); },
     .synopsis = "--ttff-hot SECONDS",
     .help = "time to first fix after a hot start            [1]"},
    {.name = "--ttff-spread",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->ttffSpread, 0, 3600); },
     .synopsis = "--ttff-spread SECONDS",
     .help = "each start (the first and every restart) fixes\n"
             "within this many seconds of its time above,\n"
             "drawn uniformly from the seed, never sooner\n"
             "than 0.5 s                                     [0]"},
    {.name = "--mask",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->maskDeg, 0, 60); },
     .synopsis = "--mask DEGREES",
     .help = "elevation mask for satellites used in the fix [5]"},

    {.help = "\nPosition and time\n"},
    {.name = "--lat",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->latDeg, -89.9, 89.9); },
     .synopsis = "--lat DEG --lon DEG",
     .help = "start of the route (decimal degrees)\n"
             "                                [48.1173 11.5167]"},
    {.name = "--lon",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->lonDeg, -180, 180); }},
    {.name = "--alt",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->altM, -500, 20000); },
     .synopsis = "--alt METRES",
     .help = "altitude above sea level                      [520]"},
    {.name = "--stationary",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::stationary, o); },
     .synopsis = "--stationary",
     .help = "stay at the start instead of driving the loop\n"
             "(15 s standing, town 50 km/h, highway 120 km/h,\n"
             "slow zone 30 km/h, back to the start, ~20 minutes)"},
    {.name = "--noise",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // Noise must not be negative, because negative values in noiseM mean "use the
             // receiver's own noise".
             return readMetres3(a, 0, 10000, "SE,SN,SU: metres east, north, up, 0 to 10000",
                                o->noiseM);
         },
     .synopsis = "--noise SE,SN,SU",
     .help = "Gaussian noise on the reported position with\n"
             "these standard deviations (metres east, north,\n"
             "up), seeded, in place of the receiver's own\n"
             "small noise (0.6 HDOP, 1.5 VDOP)"},
    {.name = "--offset",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // Unlike noise, an offset may be negative: it is a shift, not a spread.
             return readMetres3(a, -100000, 100000,
                                "E,N,U: metres east, north, up, -100000 to 100000", o->offsetM);
         },
     .synopsis = "--offset E,N,U",
     .help = "add these metres east, north and up (at the\n"
             "position) to every reported position, after the\n"
             "noise; with one --seed two runs differ by this\n"
             "alone, like two receivers on one antenna  [0,0,0]"},
    {.name = "--cn0-offset",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->cn0OffsetDb, -99, 99); },
     .synopsis = "--cn0-offset DB",
     .help = "add DB to every reported signal value, kept\n"
             "within 0-99 (draws nothing from the seed)    [0]"},
    {.name = "--gst",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::gst, o); },
     .synopsis = "--gst",
     .help = "send GST after GGA with the noise's standard\n"
             "deviations (the receiver's own estimate)"},
    {.name = "--start-time",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // The result is stored even when it is empty. The check below then fails the parse
             // with the accepted format in the message.
             o->startTime = parseUtc(a.value);
             if (!o->startTime)
                 return a.fail("bad --start-time '" + a.value +
                               "' (YYYY-MM-DDTHH:MM:SS, UTC, years 1980-2099)");
             return true;
         },
     .synopsis = "--start-time UTC",
     .help = "simulated time of the start, e.g.\n"
             "2024-05-01T12:00:00Z                 [system clock]"},
    {.name = "--seed",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             uint64_t s;
             // The seed must be a whole, unsigned decimal number. If --seed is not given, seed
             // stays empty and the run is random.
             if (!toU64(a.value.c_str(), &s)) return a.fail("bad --seed '" + a.value + "'");
             o->seed = s;
             return true;
         },
     .synopsis = "--seed N",
     .help = "seed of all randomness; with --start-time the\n"
             "output is byte-identical between runs       [random]"},

    {.help = "\nFaults (--fault may be given several times)\n"},
    {.name = "--fault",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // parseFault writes its own reason into a.error when it fails, so this row only has
             // to pass the failure on.
             auto f = parseFault(a.value, a.error);
             if (!f) return false;
             // Each --fault adds a setting, so repeated faults all take effect rather than
             // replacing one another.
             o->faults.push_back(*f);
             return true;
         },
     .synopsis = "--fault checksum[:F]",
     .help = "fraction F of lines with a wrong checksum     [0.05]"},
    {.synopsis = "--fault garble[:F]",
     .help = "fraction F of lines with a burst of random bytes,\n"
             "0x80-0xFF included                            [0.02]"},
    {.synopsis = "--fault overlong[:F]",
     .help = "before a fraction F of lines, 600 bytes without a\n"
             "line end                                      [0.01]"},
    {.synopsis = "--fault pause[:F]",
     .help = "a 200 ms pause in the middle of a fraction F of\n"
             "lines                                         [0.05]"},
    {.synopsis = "--fault unplug[:S]",
     .help = "the device vanishes after S seconds: the link is\n"
             "removed, the pseudo-terminal closed, the simulator\n"
             "ends                                            [30]"},
    {.name = "--unplug-after",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             double d = 0;
             if (!a.number(&d, 0, 1e7)) return false;
             // Adds the same Unplug setting that "--fault unplug:S" would give. The delay is in
             // seconds and may be 0.
             o->faults.push_back({FaultKind::Unplug, d});
             return true;
         },
     .synopsis = "--unplug-after S",
     .help = "the same as --fault unplug:S"},
    {.help = "  At run time SIGUSR1 switches the line faults off and on again, SIGUSR2\n"
             "  unplugs at once.\n"},

    {.help = "\nReplay\n"},
    {.name = "--replay",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             // The name is kept as given. "-" means standard input, and an empty value counts as
             // no replay in checkCombination.
             o->replay = a.value;
             return true;
         },
     .synopsis = "--replay FILE",
     .help = "send a recorded log instead of simulating, at its\n"
             "original pace (from the RMC times: the lines between\n"
             "two RMC sentences are spread over the interval);\n"
             "FILE - reads the log from standard input"},
    {.name = "--line-rate",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->lineRate, 0.001, 100000); },
     .synopsis = "--line-rate N",
     .help = "replay N lines per second instead"},
    {.name = "--loop",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::loop, o); },
     .synopsis = "--loop",
     .help = "start the replay again at its end"},

    {.help = "\nOutput\n"},
    {.name = "--name",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             o->name = a.value;
             return true;
         },
     .synopsis = "--name TEXT",
     .help = "device description (the link's name)\n"
             "                          [Starvane GPS simulator]"},
    {.name = "--stdout",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::toStdout, o); },
     .synopsis = "--stdout",
     .help = "write the sentences to standard output instead of a\n"
             "pseudo-terminal (commands are read from standard\n"
             "input unless --no-pace)"},
    {.name = "--no-pace",
     .apply =
         [](const Arg&, Options* o) {
             // Switches timing off entirely. checkCombination then requires --stdout and, unless
             // the replay ends by itself, a --duration.
             o->pace = false;
             return true;
         },
     .synopsis = "--no-pace",
     .help = "no timing at all: simulated time runs as fast as\n"
             "possible (needs --stdout and --duration)"},
    {.name = "--duration",
     .takesValue = true,
     .apply = [](const Arg& a, Options* o) { return a.number(&o->duration, 0.001, 1e9); },
     .synopsis = "--duration S",
     .help = "stop after S seconds of simulated time   [no limit]"},
    {.name = "--log",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             o->logFile = a.value;
             return true;
         },
     .synopsis = "--log FILE",
     .help = "also append the log (commands received, replies,\n"
             "events) to FILE"},
    {.name = "--tee",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             o->teeFile = a.value;
             return true;
         },
     .synopsis = "--tee FILE",
     .help = "also write every byte put on the line to FILE, as\n"
             "sent (faults included), e.g. to compare with what\n"
             "the program received"},
    {.name = "--help",
     .alias = "-h",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::help, o); },
     .synopsis = "--help",
     .help = "this text"},
    {.help = R"(
  When the output (pseudo-terminal or standard output), the --tee file or the
  --log file cannot be written (a full disk, a closed pipe), the simulator
  stops, names the file and the error, and exits with status 1. Wrong options
  exit with status 2.

Commands understood on the line (CR LF, checksum required; others are logged
and ignored):
  $PMTK101*32 / $PMTK102*31   hot / warm restart
  $PMTK103*30 / $PMTK104*37   cold / full cold restart (a new time to fix)
  $PSRF101,0,0,0,96000,0,0,12,R*cs
                              restart with reset configuration R: 1 hot,
                              2 or 3 warm, 4 cold, 8 full cold
  Each start is logged with the time to first fix drawn for it ("warm
  restart: warm start, first fix due 3.210 s after it"), and the first fix
  with the time it came ("first fix 4.002 s after the warm start").
  $PMTK605*31                 version: $PMTK705,AXN_5.1.7_3333_19011000,...
  $PSRF151,01*0F / ,00*0E     WAAS on / off: $PSRF151,WAAS Enable / Disable
  $PSRF103,mm,00,rr,01*cs     sentence mm (00 GGA, 01 GLL, 02 GSA, 03 GSV,
                              04 RMC, 05 VTG) on (rr > 0) or off (rr = 0)

Examples
  starvane-sim
  starvane-sim --style gnss --rate 5 --baud 115200 --start hot
  starvane-sim --fault checksum:0.1 --fault pause --unplug-after 60
  starvane-sim --replay samples/drive.pgl --loop
  starvane-sim --stdout --no-pace --seed 7 --start-time 2024-05-01T12:00:00Z \
               --duration 60 > cold.pgl
)"},
};

// The rows are bound into one table that both parseOptions and helpText use.
const cli::OptionTable<Options> kTable{.rows = kRows, .helpColumn = 24};

// The rules between options, once all are read.
bool checkCombination(Options* o, std::string* error) {
    // If --baud was not given, baud takes the style's rate. This runs before the --help check, so
    // even a help run leaves a usable rate. The parser never stores 0, since --baud's minimum is
    // 1.
    if (o->baud == 0) o->baud = defaultBaud(o->style);
    // A --help request skips the combination rules, so help is shown even alongside conflicting
    // options.
    if (o->help) return true;
    // The comma expression stores the message and then returns false.
    if (!o->pace && !o->toStdout) return *error = "--no-pace needs --stdout", false;
    // Without pacing the run needs an end: a duration, or a replay that is not looped and so
    // finishes by itself.
    if (!o->pace && o->duration <= 0 && (o->replay.empty() || o->loop))
        return *error = "--no-pace needs --duration", false;
    // A line rate only makes sense when replaying a recorded log.
    if (o->lineRate > 0 && o->replay.empty())
        return *error = "--line-rate applies to --replay", false;
    return true;
}

} // namespace

const char* helpText() {
    // The help text is built once, on the first call. The returned pointer stays valid for the
    // rest of the program.
    static const std::string text = cli::helpText(kTable);
    return text.c_str();
}

bool parseOptions(int argc, char** argv, Options* o, std::string* error) {
    // The arguments are copied from argv, argv[0] included. The combination rules run only when
    // every option was applied without error.
    return cli::parseOptions(kTable, std::vector<std::string>(argv, argv + argc), o, error) &&
           checkCombination(o, error);
}

} // namespace sim
