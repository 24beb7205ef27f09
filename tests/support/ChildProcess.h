// A built program run as a child process by the tool tests: standard input
// from a file, standard output and error into files, the test's environment
// with some variables set ("NAME=value") or removed ("NAME"). A child that
// outlives its deadline, or the object, is killed, so a hanging tool fails its
// test instead of the whole run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
  public:
    // argv[0] is the program's path. Does not wait.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& in,
                 const std::filesystem::path& out, const std::filesystem::path& err,
                 const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status; -1 when the child ended by a signal or was killed
    // after `seconds`, or could not start.
    int Wait(int seconds);
    bool TimedOut() const { return timedOut_; }
    void Signal(int sig);
    // Waits up to `seconds` until standard output (or error) holds `text`.
    bool WaitFor(const std::string& text, bool onStdout, int seconds) const;
    std::string Out() const;
    std::string Err() const;

  private:
    pid_t pid_ = -1;
    bool done_ = false;
    bool timedOut_ = false;
    int status_ = -1;
    std::filesystem::path out_, err_;
};

// A run to its end: the exit status as Wait gives it, and what the child
// wrote (`out` empty when standard output went to a file the caller named).
struct ChildResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs `argv` with standard input from `in` and kills it after `seconds`.
// Standard output goes to `outFile` when given (/dev/full, say), else it is
// captured; temporary files are named after `tag`.
ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& in,
                     const std::vector<std::string>& extraEnv, int seconds, const std::string& tag,
                     const std::filesystem::path& outFile = {});

} // namespace testsupport
