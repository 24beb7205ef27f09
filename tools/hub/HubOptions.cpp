/*
 * Reads the hub's command line through one table of rows. Each row names an option, says whether
 * it takes a value and gives the function that stores it into HubOptions, and rows with only help
 * text are the headings and paragraphs of the usage text. parseHubOptions runs the tools' generic
 * parser over argv and, only when that succeeds, checkCombination applies the rules between
 * options. The NTRIP settings are created by whichever --ntrip-... option comes first, so options
 * may come in any order. hubHelpText builds the usage text from the same table.
 */
#include "HubOptions.h"

#include "OptionTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace hub {

namespace {

using Arg = cli::OptionArg;
using Row = cli::OptionRow<HubOptions>;

// "A,B[,C]" as numbers.
bool toNumbers(const std::string& text, std::vector<double>* out) {
    out->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // When no comma is left, comma is npos, so comma - start is huge and substr takes the rest
        // of the text.
        const std::string part = text.substr(start, comma - start);
        char* end = nullptr;
        // errno is cleared first so that a range error from this strtod alone is seen below.
        errno = 0;
        const double v = std::strtod(part.c_str(), &end);
        // An empty part (as in "1,,2" or a trailing comma), trailing text such as "1x", a range
        // error, or an "inf" or "nan" that strtod accepts fails the whole list; out may then hold
        // the numbers read before it.
        if (part.empty() || *end || errno || !std::isfinite(v)) return false;
        out->push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The settings come into being on first use, so any --ntrip-... option makes o->ntrip present even
// without --ntrip; checkCombination catches that by the empty host.
NtripSettings& ntripOf(HubOptions* o) {
    if (!o->ntrip) o->ntrip.emplace();
    return *o->ntrip;
}

bool setNtrip(const Arg& a, HubOptions* o) {
    // Only the target is replaced: settings made earlier by --ntrip-gga, --ntrip-backoff and the
    // rest are kept.
    NtripSettings& n = ntripOf(o);
    if (!parseNtripTarget(a.value, &n.target, a.error)) return false;
    // A user without a password on the command line: from the environment,
    // so that it need not show in the process list.
    if (n.target.hasCredentials && n.target.password.empty())
        if (const char* p = std::getenv("STARVANE_NTRIP_PASSWORD")) n.target.password = p;
    return true;
}

bool setGga(const Arg& a, HubOptions* o) {
    std::vector<double> f;
    // Exactly three numbers, latitude within ±90 and longitude within ±180; the height has no
    // bound, so "52.1,4.3,-20" passes and "95,4.3,10" fails.
    if (!toNumbers(a.value, &f) || f.size() != 3 || std::fabs(f[0]) > 90 || std::fabs(f[1]) > 180)
        return a.fail("--ntrip-gga takes LAT,LON,HEIGHT in degrees and metres");
    NtripSettings& n = ntripOf(o);
    // The text is kept as given next to the parsed numbers.
    n.fixedGga = a.value;
    n.fixedLat = f[0];
    n.fixedLon = f[1];
    n.fixedHeight = f[2];
    return true;
}

bool setBackoff(const Arg& a, HubOptions* o) {
    std::vector<double> f;
    // FIRST must be above zero and LONGEST at least FIRST: "1,60" and "2,2" pass, "0,10" and "5,2"
    // fail.
    if (!toNumbers(a.value, &f) || f.size() != 2 || f[0] <= 0 || f[1] < f[0])
        return a.fail("--ntrip-backoff takes FIRST,LONGEST in seconds");
    ntripOf(o).firstWait = f[0];
    ntripOf(o).longestWait = f[1];
    return true;
}

// "[ADDR:]PORT", an IPv6 address in brackets.
bool parseListen(const Arg& a, TcpListen* out) {
    TcpListen t;
    std::string text = a.value;
    // The last colon splits address from port, so "[::1]:8080" gives "[::1]" and 8080, and "8080"
    // alone leaves the address empty, which means loopback.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        t.address = text.substr(0, colon);
        // With a leading '[' its first and last characters are removed: "[::1]" becomes "::1".
        if (t.address.size() > 2 && t.address.front() == '[')
            t.address = t.address.substr(1, t.address.size() - 2);
        text.erase(0, colon + 1);
    }
    // A copy of the argument holding only the port text, so the table's number check reads just
    // that part.
    Arg port = a;
    port.value = text;
    double p = 0;
    // 0 to 65535 and whole: 0 passes and lets the system pick, "80.5" fails; out is written only
    // on success.
    if (!port.number(&p, 0, 65535) || p != std::floor(p))
        return a.fail(a.name + " takes [ADDR:]PORT");
    t.port = static_cast<int>(p);
    *out = t;
    return true;
}

bool addTcpServer(const Arg& a, HubOptions* o) {
    TcpListen t;
    if (!parseListen(a, &t)) return false;
    o->tcpServers.push_back(t);
    return true;
}

bool setMetrics(const Arg& a, HubOptions* o) {
    TcpListen t;
    if (!parseListen(a, &t)) return false;
    // A repeated --metrics replaces the earlier address, where each --tcp-server adds one more
    // server.
    o->metrics = t;
    return true;
}

// Any text but an empty one or one with control characters, which a
// dashboard could not show.
bool setLabel(const Arg& a, HubOptions* o) {
    if (a.value.empty()) return a.fail("--label takes a name");
    // Bytes are read unsigned, so UTF-8 bytes above 0x7F pass and only codes below 0x20 and DEL
    // fail.
    for (unsigned char c : a.value)
        if (c < 0x20 || c == 0x7F) return a.fail("--label: no control characters");
    o->label = a.value;
    return true;
}

bool setSource(const Arg& a, HubOptions* o) {
    // A second operand is refused rather than replacing the first.
    if (!o->source.empty()) return a.fail("one source only: " + a.value);
    o->source = a.value;
    return true;
}

// The rows appear in the usage text in this order; rows with only help text print as they stand
// between the options.
const Row kRows[] = {
    {.help = R"(starvane-hub: one receiver for every program

usage: starvane-hub [options] SOURCE
       starvane-hub --ntrip [USER:PASS@]HOST[:PORT]/ --ntrip-list

SOURCE is one of
  /dev/ttyUSB0[:BAUD]   a serial device, opened exclusively   [9600]
                        (on Windows COM3[:BAUD])
  tcp://HOST:PORT       raw NMEA over TCP (a serial server, a base station)
  gpsd://HOST[:PORT]    the NMEA of a gpsd                     [2947]
  FILE                  a recorded log, paced by its RMC times
A tcp:// or gpsd:// source that closes is connected again (see --once).

Every output receives every byte of the source, in order. Lines written by
any reader (a cold start, a TCP client's command) reach the receiver whole,
never mixed with another reader's. A reader that falls behind loses its own
oldest bytes, counted in the status; nobody else waits for it.

Outputs (any number)
)"},
    {.name = "--port",
     .takesValue = true,
     .apply = [](const Arg& a, HubOptions* o) { return o->ports.push_back(a.value), true; },
     .synopsis = "--port NAME",
     .help = "a virtual port named NAME, listed by the program"},
    {.name = "--pty",
     .takesValue = true,
     .apply = [](const Arg& a, HubOptions* o) { return o->ptys.push_back(a.value), true; },
     .synopsis = "--pty PATH",
     .help = "a pseudo-terminal linked at PATH (gpsd, a terminal)"},
    {.name = "--tcp-server",
     .takesValue = true,
     .apply = addTcpServer,
     .synopsis = "--tcp-server [ADDR:]PORT",
     .help = "raw NMEA to every TCP client (loopback unless\nADDR; port 0: the system picks)"},
    {.name = "--client-buffer",
     .takesValue = true,
     .apply =
         [](const Arg& a, HubOptions* o) {
             double d = 0;
             // From 1024 bytes to 1 GiB (1 << 30); outside that the table's number check fails the
             // option.
             if (!a.number(&d, 1024, 1 << 30)) return false;
             // The cast cuts a fraction off: 2048.7 becomes 2048.
             o->clientBuffer = static_cast<size_t>(d);
             return true;
         },
     .synopsis = "--client-buffer BYTES",
     .help = "how far a TCP client may fall behind  [262144]"},
    {.help = "\nCorrections\n"},
    {.name = "--ntrip",
     .takesValue = true,
     .apply = setNtrip,
     .synopsis = "--ntrip [USER:PASS@]HOST[:PORT]/MOUNT",
     .help = "RTCM 3 from an NTRIP caster to the receiver\n(port 2101)"},
    {.name = "--ntrip-v1",
     .apply = [](const Arg&, HubOptions* o) { return ntripOf(o).version = NtripVersion::V1, true; },
     .synopsis = "--ntrip-v1",
     .help = "speak Ntrip 1.0 (default: 2.0)"},
    {.name = "--ntrip-list",
     .apply = [](const Arg&, HubOptions* o) { return o->ntripList = true, true; },
     .synopsis = "--ntrip-list",
     .help = "print the caster's source table and exit"},
    {.name = "--ntrip-gga",
     .takesValue = true,
     .apply = setGga,
     .synopsis = "--ntrip-gga LAT,LON,H",
     .help = "position sent to the caster (default: the\nreceiver's latest fix)"},
    {.name = "--ntrip-send-gga",
     .apply = [](const Arg&, HubOptions* o) { return ntripOf(o).alwaysGga = true, true; },
     .synopsis = "--ntrip-send-gga",
     .help = "send GGA even when the source table does not ask"},
    {.name = "--ntrip-gga-every",
     .takesValue = true,
     .apply = [](const Arg& a, HubOptions* o) { return a.number(&ntripOf(o).ggaEvery, 0.1, 3600); },
     .synopsis = "--ntrip-gga-every S",
     .help = "seconds between GGA sentences  [10]"},
    {.name = "--ntrip-backoff",
     .takesValue = true,
     .apply = setBackoff,
     .synopsis = "--ntrip-backoff FIRST,LONGEST",
     .help = "waits before reconnecting, doubling  [1,60]"},
    {.help = "\nStatus\n"},
    {.name = "--metrics",
     .takesValue = true,
     .apply = setMetrics,
     .synopsis = "--metrics [ADDR:]PORT",
     .help = "serve /metrics for Prometheus over HTTP\n(loopback unless ADDR); the hub "
             "then\noutlives its source: it opens it again\nevery second until it is back"},
    {.name = "--label",
     .takesValue = true,
     .apply = setLabel,
     .synopsis = "--label NAME",
     .help = "the receiver label of the metrics\n(default: SOURCE as given)"},
    {.name = "--status-json",
     .takesValue = true,
     .apply = [](const Arg& a, HubOptions* o) { return o->statusJson = a.value, true; },
     .synopsis = "--status-json FILE",
     .help = "the counters as JSON, rewritten every second"},
    {.name = "--once",
     .apply = [](const Arg&, HubOptions* o) { return o->once = true, true; },
     .synopsis = "--once",
     .help = "end (status 3) when a tcp:// or gpsd:// source\ncloses, instead of connecting "
             "again"},
    {.name = "--quiet",
     .apply = [](const Arg&, HubOptions* o) { return o->quiet = true, true; },
     .synopsis = "--quiet",
     .help = "no status line on the terminal"},
    {.name = "--help",
     .apply = [](const Arg&, HubOptions* o) { return o->help = true, true; },
     .synopsis = "--help",
     .help = "this text"},
    {.help = R"(
The NTRIP password may be left out of --ntrip (USER@HOST...) and given in
STARVANE_NTRIP_PASSWORD instead; it is never printed.

Exit status
  0  stopped by Ctrl+C or SIGTERM, or the log was played to its end
  1  the source or an output could not be opened
  2  the command line is wrong
  3  the source went away (device unplugged; a tcp:// or gpsd:// connection
     closed, with --once); never with --metrics, which waits for it

A tcp:// or gpsd:// source that closes after it was connected is connected
again, after 1 s, then 2, 4 ... up to 60 s between tries (a connection that
lasted a minute starts again at 1 s); the readers stay connected meanwhile.
  4  the caster refused the user name or password (401) or has no such mount
     point (404); for --ntrip-list, the table could not be read
)"},
};

// Every argument that is not an option goes to setSource, which takes one only.
const cli::OptionTable<HubOptions> kTable{.rows = kRows, .helpColumn = 42, .operand = setSource};

// Rules between options, once all are read.
bool checkCombination(HubOptions* o, std::string* error) {
    auto fail = [error](const char* text) {
        *error = text;
        return false;
    };
    // --help skips every other rule, so it works on an otherwise incomplete command line.
    if (o->help) return true;
    // Listing the source table needs only a caster host: no mount point, source or output is
    // checked then.
    if (o->ntripList) {
        if (!o->ntrip || o->ntrip->target.host.empty())
            return fail("--ntrip-list needs --ntrip HOST[:PORT]/");
        o->ntrip->listOnly = true;
        return true;
    }
    // Settings without a host here come from other --ntrip-... options given without --ntrip.
    if (o->ntrip && o->ntrip->target.host.empty())
        return fail("the --ntrip-... options need --ntrip");
    if (o->ntrip && o->ntrip->target.mount.empty())
        return fail("--ntrip needs a mount point (HOST[:PORT]/MOUNT)");
    if (o->source.empty()) return fail("no source given (see --help)");
    // The source is required before this check, so a command line without a source reports that
    // first.
    if (!sys::hasVirtualPorts() && (!o->ports.empty() || !o->ptys.empty()))
        return fail("--port and --pty make virtual serial ports, which Windows does not have: "
                    "share the receiver with --tcp-server [ADDR:]PORT and open tcp://HOST:PORT "
                    "in each program (the program's \"Network:\" item)");
    if (!o->label.empty() && !o->metrics) return fail("--label needs --metrics");
    // --metrics counts as an output, so a hub that only watches the receiver is allowed.
    if (o->ports.empty() && o->ptys.empty() && o->tcpServers.empty() && !o->metrics)
        return fail("no output given: --port, --pty, --tcp-server or --metrics");
    return true;
}

} // namespace

const char* hubHelpText() {
    // Built on the first call only; the static string keeps the returned pointer valid for the
    // rest of the program.
    static const std::string text = cli::helpText(kTable);
    return text.c_str();
}

bool parseHubOptions(int argc, char** argv, HubOptions* o, std::string* error) {
    return cli::parseOptions(kTable, std::vector<std::string>(argv, argv + argc), o, error) &&
           checkCombination(o, error);
}

} // namespace hub
