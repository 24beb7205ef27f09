// The built starvane-sim run as a separate process: what it says and how it
// ends when its output cannot be written, --help, and a replay from
// standard input. Every run is killed at a deadline if it hangs.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path TempPath(const std::string& name) {
    return fs::path(testing::TempDir()) / ("simtool_" + std::to_string(getpid()) + "_" + name);
}

using RunResult = testsupport::ChildResult;

// A command line with standard input from `input` and standard output to
// `output` (empty: captured), in the environment plus `env`.
struct SimRun {
    SimRun(std::vector<std::string> a, fs::path in = "/dev/null", fs::path out = {},
           std::vector<std::string> e = {})
        : args(std::move(a)), input(std::move(in)), output(std::move(out)), env(std::move(e)) {}
    std::vector<std::string> args;
    fs::path input;
    fs::path output;
    std::vector<std::string> env;
};

RunResult RunSim(const SimRun& run) {
    std::vector<std::string> argv = {STARVANE_SIM_TOOL};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    return testsupport::RunChild(argv, run.input, run.env, 60, "simtool", run.output);
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const std::vector<std::string> kSeeded = {"--seed", "3", "--start-time", "2024-05-01T12:00:00Z"};
const std::string kNoSpace = "No space left on device";

// A full output, tee or log stops the simulator with status 1 and a message
// naming the file and the error, whether it runs as fast as possible, paced
// on standard output or on a pseudo-terminal; a pseudo-terminal's link is
// removed on the way out.
TEST(SimToolTest, StopsNamingTheFileWhenItsOutputCannotBeWritten) {
    const fs::path runtime = TempPath("runtime");
    fs::create_directories(runtime);
    const auto fast = With(kSeeded, {"--stdout", "--no-pace", "--duration", "60"});
    const auto paced = With(kSeeded, {"--stdout", "--duration", "5"});
    const auto onPty = With(kSeeded, {"--duration", "5"});
    const std::string stdoutFull = "cannot write standard output: " + kNoSpace;
    const std::string fileFull = "cannot write /dev/full: " + kNoSpace;
    struct Case {
        const char* name;
        SimRun run;
        std::string message;
    } cases[] = {
        {"fast to a full standard output", {fast, "/dev/null", "/dev/full"}, stdoutFull},
        {"fast with a full tee",
         {With(fast, {"--tee", "/dev/full"}), "/dev/null", "/dev/null"},
         fileFull},
        {"fast with a full log",
         {With(fast, {"--log", "/dev/full"}), "/dev/null", "/dev/null"},
         fileFull},
        {"paced to a full standard output", {paced, "/dev/null", "/dev/full"}, stdoutFull},
        {"paced with a full tee",
         {With(paced, {"--tee", "/dev/full"}), "/dev/null", "/dev/null"},
         fileFull},
        {"pseudo-terminal with a full tee",
         {With(onPty, {"--tee", "/dev/full"}),
          "/dev/null",
          {},
          {"XDG_RUNTIME_DIR=" + runtime.string()}},
         fileFull},
    };
    for (const Case& c : cases) {
        const RunResult r = RunSim(c.run);
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("starvane-sim: " + c.message), std::string::npos)
            << c.name << ": " << r.err;
    }
    EXPECT_TRUE(fs::is_empty(runtime / "starvane" / "ports")) << "a link was left behind";
    fs::remove_all(runtime);
}

// The same run with a writable tee ends with status 0, and the tee holds
// exactly what went out.
TEST(SimToolTest, WritableTeeHoldsWhatWentOut) {
    const fs::path tee = TempPath("tee");
    const RunResult r = RunSim({With(kSeeded, {"--stdout", "--no-pace", "--duration", "20",
                                               "--fault", "garble:0.3", "--tee", tee.string()})});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(r.out.size(), 1000u);
    EXPECT_EQ(testsupport::readBytes(tee), r.out);
    fs::remove(tee);
}

TEST(SimToolTest, HelpGoesToStandardOutputAndUsageErrorsToStandardError) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* stdoutStart; // nullptr: nothing on standard output
        const char* stderrHas;   // nullptr: nothing on standard error
    } cases[] = {
        {{"--help"}, 0, "starvane-sim: a virtual GPS receiver", nullptr},
        {{"-h"}, 0, "starvane-sim: a virtual GPS receiver", nullptr},
        {{"--no-pace", "--help"}, 0, "starvane-sim: a virtual GPS receiver", nullptr},
        {{"--bogus"}, 2, nullptr, "starvane-sim: unknown option '--bogus'"},
        {{"--no-pace"}, 2, nullptr, "starvane-sim: --no-pace needs --stdout"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunSim({c.args});
        const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        const bool stdoutRight = c.stdoutStart ? r.out.rfind(c.stdoutStart, 0) == 0 : r.out.empty();
        const bool stderrRight =
            c.stderrHas ? r.err.find(c.stderrHas) != std::string::npos : r.err.empty();
        EXPECT_TRUE(stdoutRight) << name << ": " << r.out;
        EXPECT_TRUE(stderrRight) << name << ": " << r.err;
    }
}

// "--replay -" sends the log read from standard input, as "--replay FILE"
// sends the file; a replay that cannot be read is named with its error.
TEST(SimToolTest, ReplayFromStandardInput) {
    const std::string log = "$GPGGA,120000.000,,,,,0,00,,,M,,M,,*7A\r\n"
                            "$GPRMC,120000.000,V,,,,,,,010524,,,N*4C\r\n"
                            "$GPGGA,120001.000,,,,,0,00,,,M,,M,,*7B\r\n";
    const fs::path file = TempPath("replay.nmea");
    std::ofstream(file, std::ios::binary) << log;
    const fs::path dir = TempPath("a-directory");
    fs::create_directories(dir);
    const std::vector<std::string> fast = {"--stdout", "--no-pace"};
    struct Case {
        const char* name;
        SimRun run;
        int exitCode;
        std::string out;
        std::string message;
    } cases[] = {
        {"dash", {With(fast, {"--replay", "-"}), file}, 0, log, ""},
        {"file", {With(fast, {"--replay", file.string()})}, 0, log, ""},
        {"paced dash", {{"--stdout", "--line-rate", "1000", "--replay", "-"}, file}, 0, log, ""},
        {"directory",
         {With(fast, {"--replay", dir.string()})},
         2,
         "",
         "cannot read " + dir.string() + ": Is a directory"},
        {"directory as standard input",
         {With(fast, {"--replay", "-"}), dir},
         2,
         "",
         "cannot read standard input: Is a directory"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunSim(c.run);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        const bool named = r.err.find("starvane-sim: " + c.message) != std::string::npos;
        EXPECT_TRUE(c.message.empty() || named) << c.name << ": " << r.err;
    }
    fs::remove(dir);
    fs::remove(file);
}

} // namespace
