#include "TtffOptions.h"

#include "TtffText.h"

const char* UsageText() {
    return "usage: starvane-ttff --port PORT [--baud N] [--start cold|warm|hot|factory]\n"
           "                     [--runs N] [--timeout S] [--settle S]\n"
           "                     [--criterion fix|3d|hdop:X|sats:N] [--protocol mtk|sirf]\n"
           "                     [--command TEXT] [--csv FILE] [--svg FILE] [--json]\n"
           "       starvane-ttff --list\n"
           "  Restarts the receiver on PORT again and again and measures the time to\n"
           "  first fix of each start, from the last byte of the start command to the\n"
           "  first line that meets the criterion; received lines are decoded as the\n"
           "  program decodes them.\n"
           "  --port PORT      a COM name (COM7), a device path (/dev/ttyUSB0, \\\\.\\COM7)\n"
           "                   or the start of a port's description, as --list shows them\n"
           "  --baud N         line speed                                        [9600]\n"
           "  --start MODE     cold, warm, hot or factory (full cold) start      [cold]\n"
           "  --runs N         number of starts                                    [10]\n"
           "  --timeout S      seconds a start may take before it counts as failed [300]\n"
           "  --settle S       seconds to wait after each start before the next     [5]\n"
           "  --criterion C    fix: RMC status A; 3d: GSA fix type 3; hdop:X: 3D with\n"
           "                   HDOP at most X; sats:N: N satellites used          [fix]\n"
           "  --protocol P     start commands: mtk ($PMTK101-104) or sirf ($PSRF101) [mtk]\n"
           "  --command TEXT   send TEXT as the start command instead (a checksum is\n"
           "                   added when it has none)\n"
           "  --csv FILE       write one row per start\n"
           "  --svg FILE       draw each start's time and their distribution\n"
           "  --json           print the summary and the starts as JSON instead of the table\n"
           "  --list           print the ports as the program lists them\n"
           "  --help           this text\n"
           "  Exit status: 0 every start fixed, 1 some failed, 2 a usage or port error.\n"
           "  Ctrl+C ends the campaign after writing what it has measured.\n";
}

const char* StartName(StartKind start) {
    switch (start) {
    case StartKind::Cold: return "cold";
    case StartKind::Warm: return "warm";
    case StartKind::Hot: return "hot";
    case StartKind::Factory: return "factory";
    }
    return "cold";
}

const char* ProtocolName(Protocol protocol) {
    return protocol == Protocol::Mtk ? "mtk" : "sirf";
}

std::string CriterionName(const Criterion& criterion) {
    switch (criterion.kind) {
    case CriterionKind::Fix: return "fix";
    case CriterionKind::ThreeD: return "3d";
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
    if (!ReadNumber(text, &seconds) || seconds > 86400) return false;
    *ms = static_cast<DWORD>(seconds * 1000 + 0.5);
    return true;
}

bool ParseOptions(int argc, WCHAR* argv[], TtffOptions* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        LPCWSTR a = argv[i];
        const std::string name = Utf8(a);
        if (SameNoCase(a, TEXT("--help")) || SameNoCase(a, TEXT("-h"))) {
            o->help = true;
            continue;
        }
        if (SameNoCase(a, TEXT("--list"))) {
            o->list = true;
            continue;
        }
        if (SameNoCase(a, TEXT("--json"))) {
            o->json = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = name.rfind("--", 0) == 0 ? name + " needs a value (see --help)"
                                              : "unexpected argument '" + name + "' (see --help)";
            return false;
        }
        LPCWSTR v = argv[++i];
        const std::string bad = "bad value for " + name + ": '" + Utf8(v) + "'";
        LONG count = 0;
        if (SameNoCase(a, TEXT("--port"))) {
            if (!*v) return *error = "--port needs a port (see --list)", false;
            o->port = v;
        } else if (SameNoCase(a, TEXT("--baud"))) {
            if (!ReadCount(v, &count) || count < 110) return *error = bad, false;
            o->baud = static_cast<DWORD>(count);
        } else if (SameNoCase(a, TEXT("--start"))) {
            if (!ParseStart(v, &o->start))
                return *error = "--start is cold, warm, hot or factory", false;
        } else if (SameNoCase(a, TEXT("--runs"))) {
            if (!ReadCount(v, &o->runs) || o->runs < 1 || o->runs > 100000)
                return *error = bad, false;
        } else if (SameNoCase(a, TEXT("--timeout"))) {
            if (!ParseSeconds(v, &o->timeoutMs) || o->timeoutMs == 0) return *error = bad, false;
        } else if (SameNoCase(a, TEXT("--settle"))) {
            if (!ParseSeconds(v, &o->settleMs)) return *error = bad, false;
        } else if (SameNoCase(a, TEXT("--criterion"))) {
            if (!ParseCriterion(v, &o->criterion))
                return *error = "--criterion is fix, 3d, hdop:X or sats:N", false;
        } else if (SameNoCase(a, TEXT("--protocol"))) {
            if (SameNoCase(v, TEXT("mtk")))
                o->protocol = Protocol::Mtk;
            else if (SameNoCase(v, TEXT("sirf")))
                o->protocol = Protocol::Sirf;
            else
                return *error = "--protocol is mtk or sirf", false;
        } else if (SameNoCase(a, TEXT("--command"))) {
            if (!*v) return *error = "--command needs a sentence", false;
            o->command = v;
        } else if (SameNoCase(a, TEXT("--csv"))) {
            o->csvPath = v;
        } else if (SameNoCase(a, TEXT("--svg"))) {
            o->svgPath = v;
        } else {
            *error = "unknown option '" + name + "' (see --help)";
            return false;
        }
    }
    if (!o->help && !o->list && !o->port) return *error = "--port is required (see --list)", false;
    return true;
}
