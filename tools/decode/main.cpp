// starvane-decode: runs the program's own sentence intake on a log, without
// showing a window, and prints what the program would show after each line.
//
//   starvane-decode [--final | --stats | --health [--history]] [--png FILE] [LOG | -]
//   starvane-decode --raw [LOG | -]
//   starvane-decode --accuracy [--reference LAT,LON,H] [--min-quality Q] [LOG | -]
//   starvane-decode --compare A B
//
// LOG (or standard input) is read as the bytes received: a plain log as is,
// one of the program's own record files (UTF-16LE with FF FE) as the byte of
// each unit. The bytes are cut into lines as the link's reader does; each
// line goes to the program's receiver session as the main window hands it
// over, and to the observers behind the Signals and Accuracy windows. With
// --png a hidden main window takes the lines instead (WMU_SENTENCE), so that
// it can be drawn. After each line one JSON object is printed. --raw prints the bytes instead.
// --compare reads two receivers' logs (one may be -) and prints how they
// differ (nmea/ReceiverCompare) as one object. A log that cannot be read,
// or output that cannot be written, ends the run with a message and exit
// status 1; so do two logs that cannot be compared.
#include "AccuracyJson.h"
#include "CompareJson.h"
#include "HistoryJson.h"
#include "JsonOut.h"
#include "OptionTable.h"
#include "ReceivedBytes.h"

#include "base/AppMessages.h"
#include "app/BaseWnd.h"
#include "nmea/AccuracyObserver.h"
#include "nmea/LineAssembler.h"
#include "nmea/NmeaText.h"
#include "nmea/ReceiverCompare.h"
#include "nmea/ReceiverSession.h"
#include "nmea/SatelliteSystem.h"
#include "nmea/SentenceIntake.h"
#include "nmea/SignalObserver.h"
#include "starvane/Harness.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Options {
    bool finalOnly = false;
    bool stats = false;
    bool health = false;
    bool history = false;
    bool raw = false;
    bool help = false;
    bool accuracy = false;
    AccuracySettings accuracySettings;
    bool accuracyOption = false; // --reference or --min-quality given
    bool compare = false;
    std::optional<std::string> png;
    std::optional<std::string> input;  // none: standard input
    std::optional<std::string> input2; // with --compare: B's log
};

using Arg = cli::OptionArg;

bool setFlag(bool Options::*member, Options* o) {
    o->*member = true;
    return true;
}

const cli::OptionRow<Options> kRows[] = {
    {.help = "usage: starvane-decode [--final | --stats | --health [--history]] [--png FILE]\n"
             "                       [LOG | -]\n"
             "       starvane-decode --raw [LOG | -]\n"
             "       starvane-decode --accuracy [--reference LAT,LON,H] [--min-quality Q]\n"
             "                       [LOG | -]\n"
             "       starvane-decode --compare A B\n"
             "  Decodes an NMEA log with the program's own intake and prints, after each\n"
             "  line, a JSON object with the result, console colour, title, fix texts and\n"
             "  satellites. LOG is a plain log or one of the program's record files\n"
             "  (UTF-16LE with FF FE, one unit per received byte); without LOG or with -\n"
             "  standard input is read.\n"},
    {.name = "--final",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::finalOnly, o); },
     .synopsis = "--final",
     .help = "print only the object after the last line"},
    {.name = "--stats",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::stats, o); },
     .synopsis = "--stats",
     .help = "print only a closing summary"},
    {.name = "--health",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::health, o); },
     .synopsis = "--health",
     .help = "print only the stream's health and the satellites of each\n"
             "system after the last line, as one object"},
    {.name = "--history",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::history, o); },
     .synopsis = "--history",
     .help = "with --health: then one object per second of the receiver's\n"
             "time, each system's satellites in view and used and their mean\n"
             "signal as of its last complete cycle"},
    {.name = "--png",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             o->png = a.value;
             return true;
         },
     .synopsis = "--png FILE",
     .help = "after the last line, write the main window's client area as PNG"},
    {.name = "--raw",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::raw, o); },
     .synopsis = "--raw",
     .help = "print the received bytes as plain NMEA instead of decoding them"},
    {.name = "--accuracy",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::accuracy, o); },
     .synopsis = "--accuracy",
     .help = "print only the accuracy figures of the positions, as one\n"
             "object (points, reference, mean and sigma east/north/up,\n"
             "CEP50/95/99, DRMS, 2DRMS, V50, V95, max_h; metres, degrees)"},
    {.name = "--reference",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             AccuracySettings& s = o->accuracySettings;
             if (!ParseReference(a.value, &s.dLat, &s.dLon, &s.dHeight))
                 return a.fail("bad value for --reference: '" + a.value +
                               "' (LAT,LON,H: degrees north and east, metres)");
             s.reference = ACCREF_GIVEN;
             o->accuracyOption = true;
             return true;
         },
     .synopsis = "--reference LAT,LON,H",
     .help = "\nwith --accuracy: offsets about this point (degrees north\n"
             "and east, metres above the ellipsoid) instead of the mean"},
    {.name = "--min-quality",
     .takesValue = true,
     .apply =
         [](const Arg& a, Options* o) {
             double q = 0;
             if (!a.number(&q, 1, 9) || q != static_cast<int>(q))
                 return a.fail("bad value for --min-quality: '" + a.value +
                               "' (a GGA fix quality from 1 to 9)");
             o->accuracySettings.nMinQuality = static_cast<int>(q);
             o->accuracyOption = true;
             return true;
         },
     .synopsis = "--min-quality Q",
     .help = "\nwith --accuracy: only fixes of GGA quality Q or better\n"
             "(1 GPS, 2 DGPS, 4 RTK fixed, 5 RTK float; default 1)"},
    {.name = "--compare",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::compare, o); },
     .synopsis = "--compare A B",
     .help = "\ncompare two receivers' logs (A, B; one may be -): their\n"
             "epochs paired by receiver time, B - A east/north/up at\n"
             "A's position (mean, sigma, CEP50/95), the signal values\n"
             "per satellite and their mean difference per system and\n"
             "signal, each one's accuracy figures about A's mean, fix\n"
             "availability and time to first fix, as one object"},
    {.name = "--help",
     .alias = "-h",
     .apply = [](const Arg&, Options* o) { return setFlag(&Options::help, o); },
     .synopsis = "--help",
     .help = "this text"},
};

const cli::OptionTable<Options> kTable{
    .rows = kRows,
    .helpColumn = 14,
    .operand =
        [](const Arg& a, Options* o) {
            if (!o->input)
                o->input = a.value;
            else if (!o->input2)
                o->input2 = a.value;
            else
                return a.fail(cli::unexpectedArgumentText(a.value));
            return true;
        },
};

void usage(std::FILE* to) {
    static const std::string text = cli::helpText(kTable);
    std::fputs(text.c_str(), to);
}

bool parse(int argc, char** argv, Options* o, std::string* error) {
    if (!cli::parseOptions(kTable, std::vector<std::string>(argv, argv + argc), o, error))
        return false;
    const int summaries = (o->finalOnly ? 1 : 0) + (o->stats ? 1 : 0) + (o->health ? 1 : 0);
    if (summaries > 1) return *error = "--final, --stats and --health exclude each other", false;
    if (o->history && !o->health) return *error = "--history goes with --health", false;
    if (o->accuracyOption && !o->accuracy)
        return *error = "--reference and --min-quality go with --accuracy", false;
    if (o->accuracy && (summaries || o->raw || o->png))
        return *error = "--accuracy prints the figures only: no --final, --stats, --health, "
                        "--raw or --png",
               false;
    if (o->compare && (summaries || o->raw || o->png || o->accuracy || o->history))
        return *error = "--compare prints the comparison only: no --final, --stats, --health, "
                        "--raw, --png or --accuracy",
               false;
    if (o->compare && !o->input2) return *error = "--compare needs two logs, A and B", false;
    if (!o->compare && o->input2) return *error = cli::unexpectedArgumentText(*o->input2), false;
    if (o->raw && (summaries || o->png))
        return *error = "--raw prints the bytes only: no --final, --stats, --health or --png",
               false;
    return true;
}

// The log being read; "-" or none is standard input.
struct Input {
    std::FILE* file = nullptr;
    std::string name;
};

bool openInput(const char* path, Input* in) {
    if (!path || !std::strcmp(path, "-")) {
        in->file = stdin;
        in->name = "standard input";
        return true;
    }
    in->name = path;
    in->file = std::fopen(path, "rb");
    if (in->file) return true;
    std::fprintf(stderr, "starvane-decode: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
}

void closeInput(Input* in) {
    if (in->file && in->file != stdin) std::fclose(in->file);
    in->file = nullptr;
}

// Hands the input's received bytes to `sink` piece by piece until the end,
// or until `sink` returns false. A read error (a directory, a failing device)
// is reported and returns false.
bool readInput(Input& in, const std::function<bool(const std::string&)>& sink) {
    ReceivedBytes decoder;
    std::string bytes;
    unsigned char buf[65536];
    for (;;) {
        errno = 0;
        const size_t got = std::fread(buf, 1, sizeof buf, in.file);
        if (got == 0) break;
        bytes.clear();
        decoder.feed(buf, got, &bytes);
        if (!sink(bytes)) return true;
    }
    if (std::ferror(in.file)) {
        const int error = errno ? errno : EIO;
        std::fprintf(stderr, "starvane-decode: cannot read %s: %s\n", in.name.c_str(),
                     std::strerror(error));
        return false;
    }
    bytes.clear();
    decoder.finish(&bytes);
    sink(bytes);
    return true;
}

// Standard output. The first write error is kept, so that the end of the run
// reports it instead of claiming success with output lost.
class Output {
  public:
    bool put(const std::string& text) {
        if (m_error) return false;
        errno = 0;
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            m_error = errno ? errno : EIO;
        return !m_error;
    }
    bool failed() const { return m_error != 0; }
    // Flushes and closes; false, with a message, when anything was lost.
    bool close() {
        errno = 0;
        if (!m_error && std::fflush(stdout) != 0) m_error = errno ? errno : EIO;
        if (std::fclose(stdout) != 0 && !m_error) m_error = errno ? errno : EIO;
        if (!m_error) return true;
        std::fprintf(stderr, "starvane-decode: cannot write standard output: %s\n",
                     std::strerror(m_error));
        return false;
    }

  private:
    int m_error = 0;
};

std::string fixJson(const FixText& f) {
    struct {
        const char* key;
        const WCHAR* text;
    } items[] = {{"date", f.szDate},   {"time", f.szTime},     {"direction", f.szDirection},
                 {"speed", f.szSpeed}, {"status", f.szStatus}, {"hdop", f.szHdop},
                 {"pdop", f.szPdop},   {"ns", f.szNS},         {"lat", f.szLatitude},
                 {"ew", f.szEW},       {"lon", f.szLongitude}};
    std::string out = "{";
    for (size_t i = 0; i < sizeof items / sizeof items[0]; ++i) {
        if (i) out += ',';
        out += '"';
        out += items[i].key;
        out += "\":";
        out += jsonString(items[i].text);
    }
    return out + "}";
}

std::string satsJson(const SatTable& table) {
    std::string out = "[";
    bool first = true;
    for (int prn = 0; prn < SAT_TABLE_SIZE; ++prn) {
        const SatSlot& s = table[prn];
        if (!s.bInView && !s.bUsed) continue;
        WCHAR label[16];
        SatLabel(prn, label, 16);
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "{\"prn\":%d,\"label\":%s,\"view\":%d,\"used\":%d,\"snr\":%ld,", prn,
                      jsonString(label).c_str(), s.bInView, s.bUsed, static_cast<long>(s.nSnr));
        out += first ? "" : ",";
        first = false;
        out += buf;
        if (s.nX != SKY_NO_POSITION)
            std::snprintf(buf, sizeof buf, "\"x\":%ld,\"y\":%ld}", static_cast<long>(s.nX),
                          static_cast<long>(s.nY));
        else
            std::snprintf(buf, sizeof buf, "\"x\":null,\"y\":null}");
        out += buf;
    }
    return out + "]";
}

// What the intake made of the lines so far.
struct Counts {
    long lines = 0, red = 0, black = 0, green = 0, rmc = 0, gsa = 0, gsv = 0;
};

// `decoded`: the decoder the line went to (SENTENCE_OTHER for none, for a
// line turned away and for the first line, which only starts the clock).
void count(Counts* c, LRESULT result, COLORREF color, SentenceKind decoded) {
    ++c->lines;
    if (color == CONSOLE_RED)
        ++c->red;
    else if (color == CONSOLE_GREEN)
        ++c->green;
    else if (color == CONSOLE_BLACK)
        ++c->black;
    if (result != 1) return;
    if (decoded == SENTENCE_RMC)
        ++c->rmc;
    else if (decoded == SENTENCE_GSA)
        ++c->gsa;
    else if (decoded == SENTENCE_GSV)
        ++c->gsv;
}

std::string statsJson(const Counts& c, double seconds) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"lines\":%ld,\"red\":%ld,\"black\":%ld,\"green\":%ld,\"rmc\":%ld,"
                  "\"gsa\":%ld,\"gsv\":%ld,\"seconds\":%.3f}\n",
                  c.lines, c.red, c.black, c.green, c.rmc, c.gsa, c.gsv, seconds);
    return buf;
}

std::string lineJson(const CReceiverSession& session, long n, LRESULT result, COLORREF color) {
    char head[96];
    std::snprintf(head, sizeof head, "{\"n\":%ld,\"result\":%ld,\"color\":\"0x%06X\",\"title\":", n,
                  static_cast<long>(result), static_cast<unsigned>(color & 0xFFFFFF));
    return head + jsonString(session.Title()) + ",\"fix\":" + fixJson(session.m_FixText) +
           ",\"sats\":" + satsJson(session.m_SatTable) + "}\n";
}

bool savePng(HWND hwnd, const char* path) {
    if (winapi::saveWindowPng(hwnd, path)) return true;
    std::fprintf(stderr, "starvane-decode: cannot write %s\n", path);
    return false;
}

// The observer's view of the whole log: the stream's health and, per system,
// the satellites in view and used in the last cycle and every signal listed.
// The rates are per second of the receiver's own time, the log having no
// other clock.
std::string healthJson(const CSignalObserver& obs) {
    std::string out = "{";
    char buf[512];
    const double seconds = obs.ReceiverSpanMs() / 1000.0;
    const double nmea = obs.NmeaLines() ? obs.NmeaLines() : 1;
    std::snprintf(buf, sizeof buf,
                  "\"lines\":%lu,\"bytes\":%lu,\"nmea_lines\":%lu,\"non_nmea_lines\":%lu,"
                  "\"bad_checksums\":%lu,\"bad_checksum_share\":%.4f,\"cut_lines\":%lu,"
                  "\"receiver_seconds\":%.3f,\"usual_interval_ms\":%lu,\"gaps\":%lu,"
                  "\"largest_gap_ms\":%lu,",
                  (unsigned long)obs.Lines(), (unsigned long)obs.Bytes(),
                  (unsigned long)obs.NmeaLines(), (unsigned long)obs.NonNmeaLines(),
                  (unsigned long)obs.BadChecksums(), obs.BadChecksums() / nmea,
                  (unsigned long)obs.CutLines(), seconds, (unsigned long)obs.UsualIntervalMs(),
                  (unsigned long)obs.Gaps(), (unsigned long)obs.LargestGapMs());
    out += buf;
    if (seconds > 0)
        std::snprintf(buf, sizeof buf, "\"lines_per_second\":%.2f,\"bytes_per_second\":%.1f,",
                      obs.Lines() / seconds, obs.Bytes() / seconds);
    else
        std::snprintf(buf, sizeof buf, "\"lines_per_second\":null,\"bytes_per_second\":null,");
    out += buf;
    out += "\"types\":{";
    for (int i = 0; i < obs.TypeCount(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%s:%lu", i ? "," : "",
                      jsonString(obs.Type(i).szName).c_str(), (unsigned long)obs.Type(i).dwCount);
        out += buf;
    }
    out += "},\"fix\":" + jsonString(FixKindName(obs.Fix()));
    auto dop = [](WORD v) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%02d", v / 100, v % 100);
        return v == SIG_NO_DOP ? std::string("null") : std::string(text);
    };
    out += ",\"hdop\":" + dop(obs.Hdop()) + ",\"pdop\":" + dop(obs.Pdop()) + ",\"systems\":{";
    bool first = true;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        const int inView = obs.CountInView(system), used = obs.CountUsed(system);
        if (!inView && !used && !obs.SignalsSeen(system)) continue;
        std::snprintf(buf, sizeof buf, "%s%s:{\"in_view\":%d,\"used\":%d,\"signals\":[",
                      first ? "" : ",", jsonString(SignalSystemName(system)).c_str(), inView, used);
        first = false;
        out += buf;
        std::string names;
        for (int id = 0; id < SIG_IDS; ++id) {
            if (!(obs.SignalsSeen(system) & (1u << id))) continue;
            const std::string name = jsonString(SignalName(system, id));
            if (names.find(name) != std::string::npos)
                continue; // id 0 and the main id share a name
            names += (names.empty() ? "" : ",") + name;
        }
        out += names + "],\"satellites\":[";
        bool firstSat = true;
        for (int n = 1; n < SIG_SAT_NUMBERS; ++n) {
            if (!obs.InView(system, n)) continue;
            WCHAR label[16];
            SignalSatLabel(system, n, label, 16);
            out += (firstSat ? "" : ",") + jsonString(label);
            firstSat = false;
        }
        out += "]}";
    }
    return out + "}}\n";
}

// --accuracy: the figures of the points the intake's accuracy observer took.
bool printAccuracy(const Options& opt, const Input& in, Output& out) {
    AccuracyFigures figures;
    if (!ComputeAccuracy(g_AccuracyObserver, opt.accuracySettings, &figures)) {
        std::fprintf(stderr,
                     "starvane-decode: no position in %s: no GGA of fix quality %d or better, "
                     "nor an RMC with status A, with a right checksum, latitude and longitude\n",
                     in.name.c_str(), opt.accuracySettings.nMinQuality);
        return false;
    }
    out.put(AccuracyJson(figures));
    return true;
}

// --raw: the received bytes as they are, for tools that replay plain NMEA.
int copyRaw(Input& in, Output& out) {
    return readInput(in, [&](const std::string& bytes) { return out.put(bytes); }) ? 0 : 1;
}

// --compare: both logs through one comparison, A wholly before B (every
// epoch of A waits for B's), then one object; a log without a receiver
// time, or two without an epoch in common, is reported instead.
int compareLogs(const Options& opt, Output& out) {
    const std::string paths[2] = {*opt.input, *opt.input2};
    const char* sides[2] = {"A", "B"};
    CReceiverCompare compare;
    compare.SetPendingLimit(0x7FFFFFFF);
    std::string names[2];
    for (int side = 0; side < 2; ++side) {
        Input in;
        if (!openInput(paths[side].c_str(), &in)) return 1;
        names[side] = in.name;
        CLineAssembler assembler;
        const CompareSide which = side ? CMP_B : CMP_A;
        const bool read = readInput(in, [&](const std::string& bytes) {
            assembler.Feed(
                reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                [&](const WCHAR* line, int length) { compare.Observe(which, line, length); });
            return true;
        });
        closeInput(&in);
        if (!read) return 1;
    }
    compare.Finish();
    CompareFigures f;
    compare.Compute(&f);
    for (int side = 0; side < 2; ++side)
        if (f.epochs[side] == 0) {
            std::fprintf(stderr,
                         "starvane-decode: %s: no receiver time in %s (no RMC, GGA, GNS, GLL or "
                         "ZDA with a time and a right checksum)\n",
                         sides[side], names[side].c_str());
            return 1;
        }
    if (f.pairs == 0) {
        std::fprintf(stderr,
                     "starvane-decode: no common epoch: no receiver time of A (%s) equals one of "
                     "B (%s)\n",
                     names[0].c_str(), names[1].c_str());
        return 1;
    }
    out.put(CompareJson(compare));
    return 0;
}

// A hidden main window in the state of a link just opened, for --png: the
// window is drawn after the last line.
std::unique_ptr<CBaseWnd> openWindow(char** argv) {
    // No window is shown: the offscreen platform needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    winapi::initializeConsole(qtArgc, argv);
    // The intake pauses a second on a speed warning; a decoder has no one to
    // warn, so pauses return at once.
    winapi::setSleepDisabled(true);
    auto wnd = std::make_unique<CBaseWnd>();
    if (!wnd->Create(GetModuleHandleW(nullptr), SW_HIDE)) {
        std::fputs("starvane-decode: cannot create the main window\n", stderr);
        return nullptr;
    }
    wnd->RestartFixMeasurement(TRUE);
    return wnd;
}

// Feeds every line to a receiver session in the state of a link just opened
// (or, for --png, to a hidden main window), printing what the options ask for.
int decode(char** argv, const Options& opt, Input& in, Output& out) {
    std::unique_ptr<CBaseWnd> wnd;
    if (opt.png && !(wnd = openWindow(argv))) return 1;
    CReceiverSession own;
    CReceiverSession& session = wnd ? wnd->m_Session : own;
    session.Restart(TRUE);
    g_SignalObserver.Reset(0);
    g_AccuracyObserver.Reset();

    // One line as the main window handles it: the result, the console
    // colour and the decoder the line went to.
    auto handle = [&](const WCHAR* line, int length, COLORREF* color,
                      SentenceKind* decoded) -> LRESULT {
        if (wnd) {
            const BOOL stampOnly = session.AwaitsFirstLine();
            const LRESULT result =
                SendMessageW(wnd->m_hWnd, WMU_SENTENCE, reinterpret_cast<WPARAM>(line),
                             static_cast<LPARAM>(length));
            *color = wnd->m_ControlPanel.m_cfConsole.crTextColor;
            ReceivedLine received;
            ReadReceivedLine(line, length, received);
            *decoded = stampOnly ? SENTENCE_OTHER : received.kind;
            return result;
        }
        SessionLine taken;
        session.Take(line, length, nullptr, &taken);
        const DWORD now = GetTickCount();
        g_SignalObserver.Observe(line, length, taken.read, now);
        g_AccuracyObserver.Observe(taken.read.sentence);
        const SessionShow show = session.Decode(taken, now);
        *color = show.color;
        *decoded = show.decoded;
        return 1;
    };

    Counts counts;
    std::string last;
    auto start = std::chrono::steady_clock::now();
    CLineAssembler assembler;
    CHistoryJson history;
    auto handleLine = [&](const WCHAR* line, int length) {
        if (opt.history) history.Line(line, length);
        COLORREF color = 0;
        SentenceKind decoded = SENTENCE_OTHER;
        const LRESULT result = handle(line, length, &color, &decoded);
        count(&counts, result, color, decoded);
        if (opt.stats || opt.health || opt.accuracy) return;
        std::string obj = lineJson(session, counts.lines, result, color);
        if (opt.finalOnly)
            last = std::move(obj);
        else
            out.put(obj);
    };
    const bool read = readInput(in, [&](const std::string& bytes) {
        assembler.Feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), handleLine);
        return !out.failed();
    });
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int rc = read ? 0 : 1;
    if (read && opt.finalOnly) out.put(last);
    if (read && opt.stats) out.put(statsJson(counts, seconds));
    if (read && opt.health) out.put(healthJson(g_SignalObserver));
    if (read && opt.history)
        for (const std::string& sample : history.Samples())
            out.put(sample);
    if (read && opt.accuracy && !printAccuracy(opt, in, out)) rc = 1;
    if (wnd) {
        if (read && !savePng(wnd->m_hWnd, opt.png->c_str())) rc = 1;
        DestroyWindow(wnd->m_hWnd);
    }
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    std::string error;
    if (!parse(argc, argv, &opt, &error)) {
        // The reason last, where the eye is after the usage.
        usage(stderr);
        std::fprintf(stderr, "starvane-decode: %s\n", error.c_str());
        return 2;
    }
    Output out;
    if (opt.help) {
        usage(stdout);
        return out.close() ? 0 : 1;
    }
    if (opt.compare) {
        int rc = compareLogs(opt, out);
        if (!out.close()) rc = 1;
        return rc;
    }
    Input in;
    if (!openInput(opt.input ? opt.input->c_str() : nullptr, &in)) return 1;
    int rc = opt.raw ? copyRaw(in, out) : decode(argv, opt, in, out);
    closeInput(&in);
    if (!out.close()) rc = 1;
    return rc;
}
