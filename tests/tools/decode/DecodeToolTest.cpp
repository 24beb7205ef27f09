// The decoder: its received bytes and JSON text in-process, and the built
// starvane-decode run as a separate process on a hand-made log and on every
// receiver capture, each run bounded in time.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"

#include "JsonOut.h"
#include "ReceivedBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The plain bytes a record file holds: one UTF-16LE unit per received byte
// after FF FE. `signExtended` writes high bytes as the program's lines hold
// them (0xB0 as U+FFB0); otherwise as U+00B0.
std::string RecordOf(const std::string& bytes, bool signExtended) {
    std::string record = "\xFF\xFE";
    for (char c : bytes) {
        record += c;
        record += (signExtended && (c & 0x80)) ? '\xFF' : '\0';
    }
    return record;
}

std::string Received(const std::string& input, size_t chunk) {
    ReceivedBytes decoder;
    std::string out;
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    for (size_t i = 0; i < input.size(); i += chunk)
        decoder.feed(data + i, std::min(chunk, input.size() - i), &out);
    decoder.finish(&out);
    return out;
}

TEST(ReceivedBytesTest, PlainLogsPassAndRecordsGiveTheirBytesInAnyPieces) {
    const std::string line = std::string("$GPGSV,\xB0\0x*00\r\n", 15);
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"empty", "", ""},
        {"one plain byte", "A", "A"},
        {"a lone FF is plain", "\xFF", "\xFF"},
        {"FF then not FE is plain", "\xFF\xFD\n", "\xFF\xFD\n"},
        {"FE FF is plain", "\xFE\xFF", "\xFE\xFF"},
        {"plain line", line, line},
        {"record with only its mark", "\xFF\xFE", ""},
        {"record, high bytes as U+00xx", RecordOf(line, false), line},
        {"record, high bytes as U+FFxx", RecordOf(line, true), line},
        {"record cut inside its last unit", RecordOf("AB", false).substr(0, 5), "AB"},
    };
    for (const Case& c : cases)
        for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, c.in.size() + 1})
            EXPECT_EQ(Received(c.in, chunk), c.out) << c.name << " in pieces of " << chunk;
}

TEST(JsonOutTest, EscapesEverythingOutsidePrintableAscii) {
    EXPECT_EQ(jsonString(TEXT("a\"b\\c\r\n")), "\"a\\\"b\\\\c\\u000d\\u000a\"");
    EXPECT_EQ(jsonString(TEXT("48`07.0380'")), "\"48`07.0380'\"");
    const WCHAR high[] = {0xFFB0, 0x7F, 0};
    EXPECT_EQ(jsonString(high), "\"\\uffb0\\u007f\"");
    EXPECT_EQ(jsonString(nullptr), "\"\"");
}

// ---------------------------------------------------------------- the tool

using RunResult = testsupport::ChildResult;

fs::path TempPath(const std::string& name) {
    return fs::path(testing::TempDir()) / ("decode_" + std::to_string(getpid()) + "_" + name);
}

// Runs starvane-decode with `args`, standard input from `input` (a path),
// the environment plus `extraEnv`, and kills it after `seconds`. Standard
// output goes to `output` when given (e.g. /dev/full), else it is captured.
RunResult RunTool(const std::vector<std::string>& args, const fs::path& input,
                  const std::vector<std::string>& extraEnv, int seconds,
                  const fs::path& output = {}) {
    std::vector<std::string> argv = {STARVANE_DECODE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunChild(argv, input, extraEnv, seconds, "decode", output);
}

// A command line the tool refuses: its exit code and a part of its message
// on standard error, with nothing on standard output.
struct RefusedCase {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

template <size_t N> void ExpectRefused(const RefusedCase (&cases)[N]) {
    for (const RefusedCase& c : cases) {
        const RunResult r = RunTool(c.args, "/dev/null", {}, 60);
        std::string name;
        for (const std::string& a : c.args)
            name += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
}

fs::path WriteInput(const std::string& name, const std::string& bytes) {
    const fs::path p = TempPath(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One JSON object per line; the second line is decoded (the first only
// stamps the start of the time to first fix), in a UTC+2 zone. Standard
// error stays empty, also with XDG_RUNTIME_DIR unset (root, cron, CI): Qt's
// note about the missing runtime folder is not the tool's to print.
TEST(DecodeToolTest, PrintsTheWholeResultOfAnRmcLine) {
    const std::string rmc =
        "$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60\r\n";
    const fs::path in = WriteInput("rmc.nmea", rmc + rmc);
    RunResult r = RunTool({}, in, {"TZ=Etc/GMT-2", "XDG_RUNTIME_DIR"}, 60);
    fs::remove(in);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[1],
              "{\"n\":2,\"result\":1,\"color\":\"0x000000\",\"title\":\"Trovix\",\"fix\":{"
              "\"date\":\"2023/06/15\",\"time\":\"10:15:30\",\"direction\":\"123.4\","
              "\"speed\":\"100 Km/hr\",\"status\":\"3D\",\"hdop\":\"\",\"pdop\":\"\","
              "\"ns\":\"N\",\"lat\":\"48`07.0380'\",\"ew\":\"E\",\"lon\":\"011`31.5678'\"},"
              "\"sats\":[]}");
}

// Each satellite carries the label it is shown with, right after its slot.
TEST(DecodeToolTest, SatellitesCarryTheirLabels) {
    const std::string lines = "$GPRMC,081530.000,V,,,,,,,150623,,,N*41\r\n"
                              "$GPGSV,1,1,01,05,90,000,45,1*6F\r\n"
                              "$GAGSV,1,1,01,05,,,30,7*70\r\n";
    const fs::path in = WriteInput("labels.nmea", lines);
    RunResult r = RunTool({"--final"}, in, {}, 60);
    fs::remove(in);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\"sats\":[{\"prn\":5,\"label\":\"05\",\"view\":1,\"used\":0,\"snr\":45,"
                         "\"x\":77,\"y\":77},{\"prn\":305,\"label\":\"E05\",\"view\":1,"
                         "\"used\":0,\"snr\":30,\"x\":null,\"y\":null}]"),
              std::string::npos)
        << r.out;
}

TEST(DecodeToolTest, RejectsUnknownOptionsAndMissingFiles) {
    const fs::path empty = WriteInput("empty.nmea", "");
    EXPECT_EQ(RunTool({"--bogus"}, empty, {}, 60).exitCode, 2);
    EXPECT_EQ(RunTool({"--final", "--stats"}, empty, {}, 60).exitCode, 2);
    EXPECT_EQ(RunTool({"/nonexistent/log.nmea"}, empty, {}, 60).exitCode, 1);
    fs::remove(empty);
}

// A short drive: a fix, the sky with a high byte in it, and a garbled line
// with a NUL byte.
const std::string kSmallLog =
    "$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60\r\n"
    "$GPGSV,1,1,02,05,40,083,46,12,10,200,\xB0*7F\r\n" +
    std::string("$GPGSA,A,1\0\x8F\xAA\r\n", 15) +
    "$GPRMC,081531.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*61\r\n";

TEST(DecodeToolTest, HelpGoesToStandardOutputAndUsageErrorsToStandardError) {
    const fs::path empty = WriteInput("empty.nmea", "");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool usageOnStdout;
        const char* reason; // on a line after the usage; nullptr: none
    } cases[] = {
        {{"--help"}, 0, true, nullptr},
        {{"-h"}, 0, true, nullptr},
        {{"--bogus"}, 2, false, "\nstarvane-decode: unknown option '--bogus' (see --help)\n"},
        {{"--raw", "--stats"}, 2, false, "\nstarvane-decode: --raw prints the bytes only"},
        {{"--raw", "--png", "x.png"}, 2, false, "\nstarvane-decode: --raw prints the bytes only"},
        {{"--png"}, 2, false, "\nstarvane-decode: --png needs a value\n"},
        {{"a.nmea", "b.nmea"}, 2, false, "\nstarvane-decode: unexpected argument 'b.nmea'"},
    };
    for (const Case& c : cases) {
        RunResult r = RunTool(c.args, empty, {}, 60);
        const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        const std::string& usage = c.usageOnStdout ? r.out : r.err;
        const std::string& silent = c.usageOnStdout ? r.err : r.out;
        EXPECT_EQ(usage.rfind("usage: starvane-decode", 0), 0u) << name << ": " << usage;
        if (c.reason)
            EXPECT_NE(usage.find(c.reason), std::string::npos) << name << ": " << usage;
        else
            EXPECT_EQ(usage.find("starvane-decode: "), std::string::npos) << name << ": " << usage;
        EXPECT_EQ(silent, "") << name;
    }
    fs::remove(empty);
}

// A log that cannot be read and output that cannot be written are failures
// named on standard error, never an empty success.
TEST(DecodeToolTest, ReportsUnreadableInputAndLostOutput) {
    const fs::path log = WriteInput("small.nmea", kSmallLog);
    const fs::path dir = TempPath("a-directory");
    fs::create_directory(dir);
    const std::string noSpace = "cannot write standard output: No space left on device";
    struct Case {
        std::vector<std::string> args;
        fs::path output; // empty: captured
        int exitCode;
        std::string message;
    } cases[] = {
        {{dir.string()}, {}, 1, "cannot read " + dir.string() + ": Is a directory"},
        {{"--stats", dir.string()}, {}, 1, "cannot read " + dir.string() + ": Is a directory"},
        {{"/nonexistent/log.nmea"}, {}, 1, "cannot open /nonexistent/log.nmea: No such file"},
        {{log.string()}, "/dev/full", 1, noSpace},
        {{"--final", log.string()}, "/dev/full", 1, noSpace},
        {{"--stats", log.string()}, "/dev/full", 1, noSpace},
        {{"--raw", log.string()}, "/dev/full", 1, noSpace},
        {{"--help"}, "/dev/full", 1, noSpace},
        {{"--stats", log.string()}, "/dev/null", 0, ""},
    };
    for (const Case& c : cases) {
        RunResult r = RunTool(c.args, log, {}, 60, c.output);
        const std::string name = c.args[0] + " > " + c.output.string();
        EXPECT_EQ(r.exitCode, c.exitCode) << name << ": " << r.err;
        const bool named = r.err.find("starvane-decode: " + c.message) != std::string::npos;
        const bool quiet = r.err.find("starvane-decode:") == std::string::npos;
        EXPECT_TRUE(c.message.empty() ? quiet : named) << name << ": " << r.err;
        // A failed run prints no result to be mistaken for a whole one.
        EXPECT_TRUE(!c.exitCode || r.out.empty()) << name << ": " << r.out;
    }
    fs::remove(dir);
    fs::remove(log);
}

// "-" and no file both read standard input, with the same result as the file.
TEST(DecodeToolTest, DashReadsStandardInput) {
    const fs::path log = WriteInput("small.nmea", kSmallLog);
    const fs::path empty = WriteInput("empty.nmea", "");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--final"}, {"--raw"}}) {
        std::vector<std::string> fromFile = options, fromDash = options;
        fromFile.push_back(log.string());
        fromDash.push_back("-");
        const RunResult file = RunTool(fromFile, empty, {"TZ=UTC"}, 60);
        const RunResult dash = RunTool(fromDash, log, {"TZ=UTC"}, 60);
        const RunResult none = RunTool(options, log, {"TZ=UTC"}, 60);
        const std::string name = options.empty() ? "every line" : options[0];
        ASSERT_EQ(file.exitCode, 0) << name << ": " << file.err;
        EXPECT_NE(file.out, "") << name;
        EXPECT_EQ(dash.exitCode, 0) << name << ": " << dash.err;
        EXPECT_EQ(dash.out, file.out) << name;
        EXPECT_EQ(none.out, file.out) << name;
    }
    fs::remove(empty);
    fs::remove(log);
}

// A recording made by the program decodes as the bytes it was made of.
TEST(DecodeToolTest, RecordFileDecodesLikeThePlainBytes) {
    const fs::path plain = WriteInput("plain.nmea", kSmallLog);
    const RunResult expected = RunTool({plain.string()}, plain, {"TZ=UTC"}, 60);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    ASSERT_EQ(Lines(expected.out).size(), 4u) << expected.out;
    for (bool signExtended : {false, true}) {
        const fs::path record = WriteInput("record_log.txt", RecordOf(kSmallLog, signExtended));
        const RunResult r = RunTool({record.string()}, plain, {"TZ=UTC"}, 60);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected.out) << (signExtended ? "U+FFxx" : "U+00xx") << " units";
        fs::remove(record);
    }
    fs::remove(plain);
}

// --raw gives back the received bytes as plain NMEA, whatever the input form.
TEST(DecodeToolTest, RawWritesTheReceivedBytesBack) {
    const std::string unended = kSmallLog + "$GPGGA,cut";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", unended, unended},
        {"record", RecordOf(unended, true), unended},
        {"empty", "", ""},
        {"record without lines", "\xFF\xFE", ""},
    };
    for (const Case& c : cases) {
        const fs::path in = WriteInput("raw.in", c.in);
        const RunResult r = RunTool({"--raw", in.string()}, in, {}, 60);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        fs::remove(in);
    }
}

// ---------------------------------------------------------------- replay

fs::path LogDir() {
    return fs::path(STARVANE_CAPTURES_DIR);
}

std::vector<std::string> LogFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(LogDir(), ec))
        if (e.is_regular_file() && e.path().extension() == ".nmea")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) names.push_back(""); // reported as a failure
    return names;
}

long StatField(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\":(\\d+)"))) return -1;
    return std::stol(m[1]);
}

class ReplayTest : public testing::TestWithParam<std::string> {};

// Every capture goes through the whole intake without a crash, a sanitizer
// report or a hang, and the summary adds up.
TEST_P(ReplayTest, DecodesTheCaptureToASaneSummary) {
    ASSERT_FALSE(GetParam().empty()) << "no captures in " << LogDir();
    const fs::path log = LogDir() / GetParam();
    std::ifstream f(log, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const long lineFeeds = std::count(bytes.begin(), bytes.end(), '\n');

    const fs::path empty = WriteInput("stdin.nmea", "");
    RunResult r = RunTool({"--stats", log.string()}, empty, {}, 90);
    fs::remove(empty);
    ASSERT_FALSE(r.timedOut) << GetParam() << " did not finish in time";
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const long lines = StatField(r.out, "lines");
    EXPECT_GT(lines, 0) << r.out;
    // Lines of 511 characters without a line feed swallow the next byte, so
    // a capture can deliver fewer lines than it has line feeds, never more.
    EXPECT_LE(lines, lineFeeds) << r.out;
    EXPECT_EQ(StatField(r.out, "red") + StatField(r.out, "black") + StatField(r.out, "green"),
              lines)
        << r.out;
    EXPECT_LE(StatField(r.out, "rmc") + StatField(r.out, "gsa") + StatField(r.out, "gsv"), lines)
        << r.out;
}

std::string ParamName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? "none" : name;
}

INSTANTIATE_TEST_SUITE_P(Captures, ReplayTest, testing::ValuesIn(LogFiles()), ParamName);

// Per second of receiver time and per system: satellites in view and used,
// from starvane-decode --health --history.
using History = std::map<std::string, std::map<std::string, std::pair<int, int>>>;

History ReadHistory(const std::string& out) {
    History h;
    const std::regex sample("^\\{\"t\":\"([0-9:]+)\".*\"systems\":\\{(.*)\\}\\}$");
    const std::regex system("\"([A-Za-z]+)\":\\{\"in_view\":(\\d+),\"used\":(\\d+)");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, sample)) continue;
        const std::string systems = m[2];
        auto& at = h[m[1]];
        for (std::sregex_iterator it(systems.begin(), systems.end(), system), end; it != end; ++it)
            at[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    }
    return h;
}

// The simulator's stationary 10 Hz multi-GNSS stream for 300 s, with 2%
// garbled lines and 2% wrong checksums and without: each second's counts of
// the damaged run stay within what the clean run showed in the seconds around
// it (satellites rising or setting), and never drop to 0 where it had some.
TEST(HistoryTest, DamagedLinesNeverThrowACountToZero) {
    const std::vector<std::string> sim = {STARVANE_SIM_TOOL,
                                          "--stdout",
                                          "--no-pace",
                                          "--duration",
                                          "300",
                                          "--style",
                                          "gnss",
                                          "--nmea41",
                                          "--rate",
                                          "10",
                                          "--baud",
                                          "115200",
                                          "--stationary",
                                          "--start",
                                          "hot",
                                          "--seed",
                                          "11",
                                          "--start-time",
                                          "2024-05-01T12:00:00Z"};
    std::vector<std::string> faulty = sim;
    for (const char* f : {"--fault", "garble:0.02", "--fault", "checksum:0.02"})
        faulty.push_back(f);
    History runs[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path log = TempPath(i ? "faulty.nmea" : "clean.nmea");
        const RunResult made =
            testsupport::RunChild(i ? faulty : sim, "/dev/null", {}, 60, "sim", log);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const RunResult decoded =
            RunTool({"--health", "--history", log.string()}, "/dev/null", {}, 120);
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        runs[i] = ReadHistory(decoded.out);
        fs::remove(log);
    }
    const History& clean = runs[0];
    const History& damaged = runs[1];
    ASSERT_GE(clean.size(), 295u);
    ASSERT_EQ(damaged.size(), clean.size());
    std::vector<std::string> seconds;
    for (const auto& [t, systems] : clean)
        seconds.push_back(t);
    for (size_t k = 0; k < seconds.size(); ++k) {
        for (const char* name : {"GPS", "GLONASS", "Galileo", "BeiDou"}) {
            int low[2] = {1000, 1000}, high[2] = {0, 0};
            for (size_t j = k >= 2 ? k - 2 : 0; j <= k + 2 && j < seconds.size(); ++j) {
                const auto it = clean.at(seconds[j]).find(name);
                const std::pair<int, int> v =
                    it == clean.at(seconds[j]).end() ? std::make_pair(0, 0) : it->second;
                low[0] = std::min(low[0], v.first), high[0] = std::max(high[0], v.first);
                low[1] = std::min(low[1], v.second), high[1] = std::max(high[1], v.second);
            }
            const auto& at = damaged.at(seconds[k]);
            const auto it = at.find(name);
            const std::pair<int, int> got = it == at.end() ? std::make_pair(0, 0) : it->second;
            SCOPED_TRACE(seconds[k] + " " + name);
            EXPECT_GE(got.first, low[0]);
            EXPECT_LE(got.first, high[0]);
            EXPECT_GE(got.second, low[1]);
            EXPECT_LE(got.second, high[1]);
        }
    }
}

} // namespace

// ------------------------------------------------------------ --accuracy

// A number after "key": in the tool's JSON, NAN when absent or null.
double JsonNumber(const std::string& json, const std::string& key) {
    const std::regex re("\"" + key + "\":(-?[0-9.]+|null)");
    std::smatch m;
    if (!std::regex_search(json, m, re) || m[1] == "null") return NAN;
    return std::stod(m[1]);
}

// The figures of a small log come out as one JSON object with every key;
// the u figures are null without heights.
TEST(AccuracyToolTest, PrintsOneObjectWithEveryFigure) {
    const std::string log = "$GPGGA,120000.00,6000.0006000,N,01000.0000000,E,1,08,0.9,82.5000,M,"
                            "18.5000,M,,*5C\r\n"
                            "$GPGGA,120001.00,5959.9988000,N,01000.0006000,E,1,08,0.9,80.0000,M,"
                            "18.5000,M,,*5C\r\n";
    const fs::path in = WriteInput("acc.nmea", log);
    RunResult r = RunTool({"--accuracy", in.string()}, "/dev/null", {}, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    for (const char* key : {"points", "source", "reference", "lat", "lon", "h",     "kind",
                            "mean",   "sigma",  "e",         "n",   "u",   "cep50", "cep95",
                            "cep99",  "drms",   "2drms",     "v50", "v95", "max_h"})
        EXPECT_NE(r.out.find("\"" + std::string(key) + "\":"), std::string::npos) << key;
    EXPECT_EQ(JsonNumber(r.out, "points"), 2);
    EXPECT_NE(r.out.find("\"source\":\"GGA\""), std::string::npos);
    EXPECT_NE(r.out.find("\"kind\":\"mean\""), std::string::npos);
    EXPECT_NEAR(JsonNumber(r.out, "h"), 99.75, 1e-6);
    EXPECT_NEAR(JsonNumber(r.out, "v50"), 1.25, 1e-5);

    r = RunTool({"--accuracy", "--reference", "60.0000060,10,100", in.string()}, "/dev/null", {},
                60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"kind\":\"given\""), std::string::npos);
    EXPECT_NEAR(JsonNumber(r.out, "lat"), 60.000006, 1e-10);

    const fs::path rmc = WriteInput(
        "rmc.nmea", "$GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60\r\n");
    r = RunTool({"--accuracy", rmc.string()}, "/dev/null", {}, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"source\":\"RMC\""), std::string::npos);
    for (const char* key : {"h", "u", "v50", "v95"})
        EXPECT_NE(r.out.find("\"" + std::string(key) + "\":null"), std::string::npos) << key;
    fs::remove(in);
    fs::remove(rmc);
}

TEST(AccuracyToolTest, BadOptionsAndLogsWithoutAPointFail) {
    const fs::path empty = WriteInput("empty.nmea", "");
    const fs::path nofix = WriteInput("nofix.nmea", "$GPRMC,081530.000,V,,,,,,,150623,,,N*41\r\n");
    const fs::path gps =
        WriteInput("gps.nmea", "$GPGGA,120000.00,6000.0006000,N,01000.0000000,E,1,08,0.9,82.5000,M,"
                               "18.5000,M,,*5C\r\n");
    const RefusedCase cases[] = {
        {{"--accuracy", "--reference", "60,10", gps.string()}, 2, "bad value for --reference"},
        {{"--accuracy", "--reference", "91,10,0", gps.string()}, 2, "bad value for --reference"},
        {{"--accuracy", "--reference", "60,10,0,1", gps.string()}, 2, "bad value for --reference"},
        {{"--accuracy", "--min-quality", "0", gps.string()}, 2, "bad value for --min-quality"},
        {{"--accuracy", "--min-quality", "1.5", gps.string()}, 2, "bad value for --min-quality"},
        {{"--min-quality", "2", gps.string()}, 2, "go with --accuracy"},
        {{"--accuracy", "--stats", gps.string()}, 2, "--accuracy prints the figures only"},
        {{"--accuracy", empty.string()}, 1, "no position in " + empty.string()},
        {{"--accuracy", nofix.string()}, 1, "no position in " + nofix.string()},
        {{"--accuracy", "--min-quality", "4", gps.string()}, 1, "no GGA of fix quality 4"},
    };
    ExpectRefused(cases);
    for (const fs::path& p : {empty, nofix, gps})
        fs::remove(p);
}

// 10,000 fixes of the simulator with Gaussian noise of 2 m east and north
// and 4 m up: sigma within 2 % of what was asked, CEP50 within 3 % of
// 1.1774 sigma (the median of a Rayleigh distribution); GST carries the
// sigmas asked.
TEST(AccuracyToolTest, SimulatorNoiseComesBackAsItsSigmaAndCep) {
    const fs::path log = TempPath("noise.nmea");
    const RunResult made =
        testsupport::RunChild({STARVANE_SIM_TOOL, "--stdout", "--no-pace", "--duration", "10001",
                               "--stationary", "--start", "hot", "--seed", "7", "--start-time",
                               "2024-05-01T12:00:00Z", "--noise", "2,2,4", "--gst"},
                              "/dev/null", {}, 120, "sim", log);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const RunResult r = RunTool({"--accuracy", log.string()}, "/dev/null", {}, 120);
    fs::remove(log);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(JsonNumber(r.out, "points"), 10000) << r.out;
    const std::smatch sigma = [&] {
        std::smatch m;
        std::regex_search(
            r.out, m, std::regex("\"sigma\":\\{\"e\":([0-9.]+),\"n\":([0-9.]+),\"u\":([0-9.]+)"));
        return m;
    }();
    ASSERT_EQ(sigma.size(), 4u) << r.out;
    EXPECT_NEAR(std::stod(sigma[1]), 2.0, 0.04) << r.out;
    EXPECT_NEAR(std::stod(sigma[2]), 2.0, 0.04) << r.out;
    EXPECT_NEAR(std::stod(sigma[3]), 4.0, 0.08) << r.out;
    EXPECT_NEAR(JsonNumber(r.out, "cep50"), 2.355, 0.03 * 2.355) << r.out;
    EXPECT_NE(r.out.find("\"gst\":{\"points\":"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"sigma\":{\"e\":2.000000,\"n\":2.000000,\"u\":4.000000}}"),
              std::string::npos)
        << r.out;
}

// ------------------------------------------------------------ --compare

namespace {

// A simulator log of one seed and start time, with more options.
fs::path SimLog(const std::string& name, const std::vector<std::string>& more) {
    std::vector<std::string> argv = {STARVANE_SIM_TOOL,
                                     "--stdout",
                                     "--no-pace",
                                     "--start",
                                     "hot",
                                     "--seed",
                                     "7",
                                     "--start-time",
                                     "2024-05-01T12:00:00Z"};
    argv.insert(argv.end(), more.begin(), more.end());
    const fs::path log = TempPath(name);
    const RunResult made = testsupport::RunChild(argv, "/dev/null", {}, 60, "sim", log);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return log;
}

// The e, n, u of the first "key":{"e":..} after `from` in the JSON.
std::vector<double> Triple(const std::string& json, const std::string& key, size_t from = 0) {
    std::smatch m;
    const std::string tail = json.substr(from);
    const std::regex re("\"" + key + "\":\\{\"e\":(-?[0-9.]+),\"n\":(-?[0-9.]+),\"u\":(-?[0-9.]+)");
    if (!std::regex_search(tail, m, re)) return {};
    return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
}

} // namespace

// Two runs of one seed, B moved 2 m east and 3 dB up: the mean difference
// is that, on every system and signal; the two receivers' own figures,
// both about A's mean, differ by it too; read the other way round the sign
// turns.
TEST(CompareToolTest, OffsetsOfOneSeedComeBackAsTheDifference) {
    const std::vector<std::string> gnss = {"--style", "gnss", "--nmea41", "--duration", "300"};
    std::vector<std::string> moved = gnss;
    for (const char* o : {"--offset", "2,0,0", "--cn0-offset", "3"})
        moved.push_back(o);
    const fs::path a = SimLog("cmp_a.nmea", gnss), b = SimLog("cmp_b.nmea", moved);
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "B A" : "A B");
        const RunResult r =
            RunTool({"--compare", (swapped ? b : a).string(), (swapped ? a : b).string()},
                    "/dev/null", {}, 60);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
        EXPECT_EQ(JsonNumber(r.out, "pairs"), 300);
        EXPECT_EQ(JsonNumber(r.out, "unpaired_a"), 0);
        EXPECT_EQ(JsonNumber(r.out, "unpaired_b"), 0);
        const double sign = swapped ? -1 : 1;
        const std::vector<double> mean = Triple(r.out, "mean");
        ASSERT_EQ(mean.size(), 3u) << r.out;
        EXPECT_NEAR(mean[0], 2.0 * sign, 0.01);
        EXPECT_NEAR(mean[1], 0, 0.01);
        EXPECT_NEAR(mean[2], 0, 0.01);
        // Both figures are about A's mean: their means differ by the offset.
        const std::vector<double> ofA = Triple(r.out, "mean", r.out.find("\"a\":{"));
        const std::vector<double> ofB = Triple(r.out, "mean", r.out.find("\"b\":{"));
        ASSERT_EQ(ofA.size(), 3u) << r.out;
        ASSERT_EQ(ofB.size(), 3u) << r.out;
        EXPECT_NEAR(ofB[0] - ofA[0], 2.0 * sign, 0.01) << "B about A's mean";
        std::smatch block;
        ASSERT_TRUE(
            std::regex_search(r.out, block, std::regex("\"signal_mean_diff\":\\{([^}]*)\\}")));
        const std::string means = block[1];
        const std::regex entry("\"([^\"]+)\":(-?[0-9.]+)");
        int systems = 0;
        for (std::sregex_iterator it(means.begin(), means.end(), entry), end; it != end;
             ++it, ++systems)
            EXPECT_NEAR(std::stod((*it)[2]), 3.0 * sign, 0.1) << (*it)[1];
        EXPECT_GE(systems, 4) << means;
        EXPECT_NE(r.out.find("{\"system\":\"Galileo\",\"number\":"), std::string::npos);
    }
    fs::remove(a);
    fs::remove(b);
}

// A 10 Hz receiver against a 1 Hz one, both standing without noise: every
// second pairs, each of the nine epochs between counts unpaired, and no
// epoch pairs with the wrong one (every difference is zero).
TEST(CompareToolTest, TenHertzAgainstOneHertzPairsOnWholeSeconds) {
    const std::vector<std::string> still = {"--stationary", "--noise", "0,0,0", "--duration", "60"};
    std::vector<std::string> fast = still, slow = still;
    fast.insert(fast.end(), {"--rate", "10"});
    const fs::path a = SimLog("cmp_10hz.nmea", fast), b = SimLog("cmp_1hz.nmea", slow);
    const RunResult r = RunTool({"--compare", a.string(), b.string()}, "/dev/null", {}, 60);
    fs::remove(a);
    fs::remove(b);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(JsonNumber(r.out, "pairs"), 60);
    EXPECT_EQ(JsonNumber(r.out, "unpaired_a"), 540);
    EXPECT_EQ(JsonNumber(r.out, "unpaired_b"), 0);
    for (const char* key : {"mean", "sigma"}) {
        const std::vector<double> v = Triple(r.out, key);
        ASSERT_EQ(v.size(), 3u) << r.out;
        for (double x : v)
            EXPECT_NEAR(x, 0, 0.01) << key;
    }
    EXPECT_NEAR(JsonNumber(r.out, "cep95"), 0, 0.01);
}

TEST(CompareToolTest, LogsThatCannotBeComparedFailWithTheirReason) {
    const fs::path timed = SimLog("cmp_noon.nmea", {"--duration", "5"});
    const fs::path later = TempPath("cmp_later.nmea");
    {
        std::vector<std::string> argv = {
            STARVANE_SIM_TOOL,      "--stdout",   "--no-pace", "--seed", "7", "--start-time",
            "2024-05-01T13:00:00Z", "--duration", "5"};
        ASSERT_EQ(testsupport::RunChild(argv, "/dev/null", {}, 60, "sim", later).exitCode, 0);
    }
    // Satellites only, and a GGA whose checksum is wrong: no receiver time.
    const fs::path untimed =
        WriteInput("cmp_untimed.nmea", "$GPGSV,1,1,00*79\r\n"
                                       "$GPGGA,120000.00,6000.0006000,N,01000.0000000,E,1,08,0.9,"
                                       "82.5000,M,18.5000,M,,*5D\r\n");
    const RefusedCase cases[] = {
        {{"--compare", untimed.string(), timed.string()},
         1,
         "A: no receiver time in " + untimed.string()},
        {{"--compare", timed.string(), untimed.string()},
         1,
         "B: no receiver time in " + untimed.string()},
        {{"--compare", timed.string(), later.string()}, 1, "no common epoch"},
        {{"--compare", timed.string(), TempPath("none.nmea").string()}, 1, "cannot open"},
        {{"--compare", timed.string()}, 2, "--compare needs two logs"},
        {{"--compare", "--final", timed.string(), timed.string()},
         2,
         "--compare prints the comparison only"},
        {{timed.string(), timed.string()}, 2, "unexpected"},
    };
    ExpectRefused(cases);
    for (const fs::path& p : {timed, later, untimed})
        fs::remove(p);
}
