#include "HubOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace hub {

namespace {

bool toNumber(const char* s, double lo, double hi, double* v) {
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(s, &end);
    return *s && !*end && !errno && std::isfinite(*v) && *v >= lo && *v <= hi;
}

// "A,B[,C]" as numbers.
bool toNumbers(const char* s, std::vector<double>* out) {
    out->clear();
    std::string text = s;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        double v = 0;
        if (!toNumber(text.substr(start, comma - start).c_str(), -1e9, 1e9, &v)) return false;
        out->push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

NtripSettings& ntripOf(HubOptions* o) {
    if (!o->ntrip) o->ntrip.emplace();
    return *o->ntrip;
}

using Apply = bool (*)(const char* value, HubOptions* o, std::string* error);

struct Row {
    const char* name;
    bool takesValue;
    Apply apply;
    const char* synopsis;
    const char* help;
};

bool setNtrip(const char* v, HubOptions* o, std::string* error) {
    NtripSettings& n = ntripOf(o);
    if (!parseNtripTarget(v, &n.target, error)) return false;
    // A user without a password on the command line: from the environment,
    // so that it need not show in the process list.
    if (n.target.hasCredentials && n.target.password.empty())
        if (const char* p = std::getenv("STARVANE_NTRIP_PASSWORD")) n.target.password = p;
    return true;
}

bool setGga(const char* v, HubOptions* o, std::string* error) {
    std::vector<double> f;
    if (!toNumbers(v, &f) || f.size() != 3 || std::fabs(f[0]) > 90 || std::fabs(f[1]) > 180) {
        *error = "--ntrip-gga takes LAT,LON,HEIGHT in degrees and metres";
        return false;
    }
    NtripSettings& n = ntripOf(o);
    n.fixedGga = v;
    n.fixedLat = f[0];
    n.fixedLon = f[1];
    n.fixedHeight = f[2];
    return true;
}

bool setBackoff(const char* v, HubOptions* o, std::string* error) {
    std::vector<double> f;
    if (!toNumbers(v, &f) || f.size() != 2 || f[0] <= 0 || f[1] < f[0]) {
        *error = "--ntrip-backoff takes FIRST,LONGEST in seconds";
        return false;
    }
    ntripOf(o).firstWait = f[0];
    ntripOf(o).longestWait = f[1];
    return true;
}

bool addTcpServer(const char* v, HubOptions* o, std::string* error) {
    TcpListen t;
    std::string text = v;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        t.address = text.substr(0, colon);
        if (t.address.size() > 2 && t.address.front() == '[')
            t.address = t.address.substr(1, t.address.size() - 2);
        text.erase(0, colon + 1);
    }
    double port = 0;
    if (!toNumber(text.c_str(), 0, 65535, &port) || port != std::floor(port)) {
        *error = "--tcp-server takes [ADDR:]PORT";
        return false;
    }
    t.port = static_cast<int>(port);
    o->tcpServers.push_back(t);
    return true;
}

const Row kRows[] = {
    {"--port", true,
     [](const char* v, HubOptions* o, std::string*) { return o->ports.push_back(v), true; },
     "--port NAME", "a virtual port named NAME, listed by the program"},
    {"--pty", true,
     [](const char* v, HubOptions* o, std::string*) { return o->ptys.push_back(v), true; },
     "--pty PATH", "a pseudo-terminal linked at PATH (for gpsd, a terminal)"},
    {"--tcp-server", true, addTcpServer, "--tcp-server [ADDR:]PORT",
     "raw NMEA to every TCP client (loopback unless ADDR)"},
    {"--client-buffer", true,
     [](const char* v, HubOptions* o, std::string* e) {
         double d = 0;
         if (!toNumber(v, 1024, 1 << 30, &d)) return *e = "bad --client-buffer", false;
         o->clientBuffer = static_cast<size_t>(d);
         return true;
     },
     "--client-buffer BYTES", "what a slow TCP client may fall behind  [262144]"},
    {"--ntrip", true, setNtrip, "--ntrip [USER:PASS@]HOST[:PORT]/MOUNT",
     "corrections from an NTRIP caster to the receiver"},
    {"--ntrip-v1", false,
     [](const char*, HubOptions* o, std::string*) {
         return ntripOf(o).version = NtripVersion::V1, true;
     },
     "--ntrip-v1", "speak Ntrip 1.0 (default: 2.0)"},
    {"--ntrip-list", false,
     [](const char*, HubOptions* o, std::string*) { return o->ntripList = true, true; },
     "--ntrip-list", "print the caster's source table and exit"},
    {"--ntrip-gga", true, setGga, "--ntrip-gga LAT,LON,H",
     "position sent to the caster (default: the receiver's fix)"},
    {"--ntrip-send-gga", false,
     [](const char*, HubOptions* o, std::string*) { return ntripOf(o).alwaysGga = true, true; },
     "--ntrip-send-gga", "send GGA even when the source table does not ask"},
    {"--ntrip-gga-every", true,
     [](const char* v, HubOptions* o, std::string* e) {
         double d = 0;
         if (!toNumber(v, 0.1, 3600, &d)) return *e = "bad --ntrip-gga-every", false;
         return ntripOf(o).ggaEvery = d, true;
     },
     "--ntrip-gga-every S", "seconds between GGA sentences  [10]"},
    {"--ntrip-backoff", true, setBackoff, "--ntrip-backoff FIRST,LONGEST",
     "waits before reconnecting, doubling  [1,60]"},
    {"--status-json", true,
     [](const char* v, HubOptions* o, std::string*) { return o->statusJson = v, true; },
     "--status-json FILE", "the counters as JSON, rewritten every second"},
    {"--quiet", false,
     [](const char*, HubOptions* o, std::string*) { return o->quiet = true, true; }, "--quiet",
     "no status line on the terminal"},
    {"--help", false, [](const char*, HubOptions* o, std::string*) { return o->help = true, true; },
     "--help", "this text"},
};

const char* kIntro = R"(starvane-hub: one receiver for every program

usage: starvane-hub [options] SOURCE
       starvane-hub --ntrip [USER:PASS@]HOST[:PORT]/ --ntrip-list

SOURCE is one of
  /dev/ttyUSB0[:BAUD]   a serial device, opened exclusively   [9600]
  tcp://HOST:PORT       raw NMEA over TCP (a serial server, a base station)
  gpsd://HOST[:PORT]    the NMEA of a gpsd                     [2947]
  FILE                  a recorded log, paced by its RMC times

Every output receives every byte of the source, in order. Lines written by
any reader (a cold start, a TCP client's command) reach the receiver whole,
never mixed with another reader's. A reader that falls behind loses its own
oldest bytes, counted in the status; nobody else waits for it.

options:
)";

const char* kOutro = R"(
The NTRIP password may be left out of --ntrip (USER@HOST...) and given in
STARVANE_NTRIP_PASSWORD instead; it is never printed.

exit status:
  0  stopped by Ctrl+C or SIGTERM, or the log was played to its end
  1  the source or an output could not be opened
  2  the command line is wrong
  3  the source went away (device unplugged, connection closed)
  4  the caster refused the user name or password (401) or has no such mount
     point (404); for --ntrip-list, the table could not be read
)";

} // namespace

const char* hubHelpText() {
    static const std::string text = [] {
        std::string s = kIntro;
        for (const Row& r : kRows) {
            std::string line = "  " + std::string(r.synopsis);
            line.resize(std::max<size_t>(line.size() + 2, 40), ' ');
            s += line + r.help + "\n";
        }
        return s + kOutro;
    }();
    return text.c_str();
}

bool parseHubOptions(int argc, char** argv, HubOptions* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || !std::strcmp(arg, "-")) {
            if (!o->source.empty()) return *error = "one source only: " + std::string(arg), false;
            o->source = arg;
            continue;
        }
        const Row* row = nullptr;
        for (const Row& r : kRows)
            if (!std::strcmp(r.name, arg)) row = &r;
        if (!row) return *error = std::string("unknown option ") + arg + " (see --help)", false;
        const char* value = nullptr;
        if (row->takesValue) {
            if (i + 1 >= argc) return *error = std::string(arg) + " needs a value", false;
            value = argv[++i];
        }
        if (!row->apply(value, o, error)) return false;
    }
    if (o->help) return true;
    if (o->ntripList) {
        if (!o->ntrip || o->ntrip->target.host.empty())
            return *error = "--ntrip-list needs --ntrip HOST[:PORT]/", false;
        o->ntrip->listOnly = true;
        return true;
    }
    if (o->ntrip && o->ntrip->target.host.empty())
        return *error = "the --ntrip-... options need --ntrip", false;
    if (o->ntrip && o->ntrip->target.mount.empty())
        return *error = "--ntrip needs a mount point (HOST[:PORT]/MOUNT)", false;
    if (o->source.empty()) return *error = "no source given (see --help)", false;
    if (o->ports.empty() && o->ptys.empty() && o->tcpServers.empty())
        return *error = "no output given: --port, --pty or --tcp-server", false;
    return true;
}

} // namespace hub
