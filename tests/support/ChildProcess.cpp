/*
 * Runs a program as a forked child with its standard streams redirected to files, and keeps it
 * from outliving its test. The constructor forks and execs at once. Wait polls for the exit, kills
 * the child at the deadline and caches the result in done_ and status_, so later calls to Wait,
 * Signal and the destructor see the child as reaped. WaitFor, Out and Err read the capture files,
 * so they work while the child is still running. RunChild ties these together for one run and
 * removes its temporary files.
 */
#include "ChildProcess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& in,
                           const fs::path& out, const fs::path& err,
                           const std::vector<std::string>& extraEnv)
    : out_(out), err_(err) {
    // Everything the child needs is made before fork: only async-signal-safe
    // calls happen between fork and exec.
    std::vector<std::string> argStore = argv, envStore;
    // An entry's name is what comes before '='; with no '=', find gives npos and the whole entry
    // is the name.
    auto named = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> given; // names extraEnv sets or removes
    for (const std::string& e : extraEnv) {
        given.push_back(named(e));
        if (e.find('=') != std::string::npos) envStore.push_back(e);
    }
    // The test's environment minus every name extraEnv gives: {"TZ=UTC", "HOME"} replaces TZ and
    // drops HOME.
    for (char** e = environ; *e; ++e)
        if (std::find(given.begin(), given.end(), named(*e)) == given.end())
            envStore.emplace_back(*e);
    // These pointers point into argStore and envStore, which stay alive through execve.
    std::vector<char*> args, envp;
    for (auto& a : argStore)
        args.push_back(a.data());
    for (auto& e : envStore)
        envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string inPath = in.string(), outPath = out.string(), errPath = err.string();

    pid_ = fork();
    // The parent returns here, and so does a failed fork (pid_ -1, so Wait gives -1); only the
    // child goes on.
    if (pid_ != 0) return;
    const int i = open(inPath.c_str(), O_RDONLY);
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 when a stream file cannot be opened and 127 when execve fails; these are the codes Wait
    // reports.
    if (i < 0 || o < 0 || e < 0) _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int ChildProcess::Wait(int seconds) {
    if (pid_ <= 0) return -1;
    if (done_) return status_;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // Polls every 20 ms with WNOHANG so the deadline can be enforced.
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            // Reaped after the kill so no zombie is left and the destructor has nothing more to
            // do.
            waitpid(pid_, &status, 0);
            done_ = timedOut_ = true;
            return status_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done_ = true;
    return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Signal(int sig) {
    if (pid_ > 0 && !done_) kill(pid_, sig);
}

bool ChildProcess::WaitFor(const std::string& text, bool onStdout, int seconds) const {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (readBytes(onStdout ? out_ : err_).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ChildProcess::Out() const {
    return readBytes(out_);
}

std::string ChildProcess::Err() const {
    return readBytes(err_);
}

ChildResult RunChild(const std::vector<std::string>& argv, const fs::path& in,
                     const std::vector<std::string>& extraEnv, int seconds, const std::string& tag,
                     const fs::path& outFile) {
    // The process id keeps the file names of concurrent test processes with the same tag apart.
    const std::string stem = tag + "_" + std::to_string(getpid()) + "_";
    const fs::path out =
        outFile.empty() ? fs::path(testing::TempDir()) / (stem + "out.txt") : outFile;
    const fs::path err = fs::path(testing::TempDir()) / (stem + "err.txt");
    ChildResult r;
    {
        ChildProcess child(argv, in, out, err, extraEnv);
        r.exitCode = child.Wait(seconds);
        r.timedOut = child.TimedOut();
        r.err = child.Err();
        if (outFile.empty()) r.out = child.Out();
    }
    fs::remove(err);
    if (outFile.empty()) fs::remove(out);
    return r;
}

} // namespace testsupport
