// One run of starvane-sim: the receiver (or a replayed log), the line it
// talks on (a pseudo-terminal registered as a virtual port, or standard
// output), the pacing, the faults and the commands the program sends back.
#pragma once

#include "CommandHandler.h"
#include "Faults.h"
#include "LogReplay.h"
#include "Options.h"
#include "Pacer.h"
#include "PortRegistry.h"
#include "Pty.h"
#include "Receiver.h"
#include "Rng.h"
#include "Route.h"
#include "SimLog.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Session {
  public:
    explicit Session(const Options& options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs until the end, a signal or a failure; the process exit status.
    int run();

  private:
    // Where the next output comes from: the simulated receiver, or the lines
    // of a recorded log.
    struct Source {
        // Simulation.
        Receiver* rx = nullptr;
        int rate = 1;
        double startTime = 0;
        long cycle = 0;
        // Replay.
        std::vector<tools::ReplayLine>* lines = nullptr;
        size_t next = 0;
        double loopOffset = 0;
        bool loop = false;

        bool replay() const { return lines != nullptr; }
        bool exhausted() const { return replay() && next >= lines->size() && !loop; }
        // Time (seconds after the start) of the next output.
        double nextAt() const;
        // The lines of the next output, and advances.
        std::vector<std::string> take();
    };

    // The first output that could not be written: the simulator stops, names
    // it and exits with status 1 rather than carrying on with bytes lost.
    struct Failure {
        std::string text;
        explicit operator bool() const { return !text.empty(); }
        void set(const std::string& name, int error);
    };

    // Setup; each false has been reported on standard error.
    bool openFiles();
    bool prepareSource();
    bool prepareReplay();
    bool lineCarriesReceiver() const;
    void logStart();
    bool openLine();

    // The line: what the pacer writes goes to the pseudo-terminal or standard
    // output, and to the tee file.
    size_t write(const char* data, size_t size);
    size_t teed(const char* data, size_t size);
    size_t toPty(const char* data, size_t size);
    size_t toStdout(const char* data, size_t size);

    // The run.
    int runUnpaced();
    int runPaced();
    bool sourceFinished() const;
    bool emitDue(double elapsed, bool finished);
    void emit(std::vector<std::string> lines);
    void takeFaultToggle();
    void warnIfBehind();
    void checkPortBaud(double elapsed);
    int waitTimeout(bool finished, double due) const;
    bool serveInput(int timeoutMs);
    void handleCommands(std::string_view bytes);
    void unplug();
    bool failed();
    int finish(int exitCode);

    const Options& opt_;
    SimLog log_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> tee_{nullptr, std::fclose};
    uint64_t seed_;
    Rng rng_;
    Rng lineNoise_; // wrong-baud noise, apart from the receiver's
    double startTime_;
    Route route_;
    Receiver rx_;
    Faults faults_;
    CommandHandler commands_;
    Source source_;
    std::vector<tools::ReplayLine> replayLines_;
    std::unique_ptr<tools::Pty> pty_;
    tools::PortRegistry registry_;
    int inputFd_ = -1;
    bool inputOpen_ = false;
    int programBaud_;
    double noiseCarry_ = 0;
    Failure failure_;
    Pacer pacer_;
    std::optional<double> unplugAt_;
    double t0_ = 0;
    double nextBaudCheck_ = 0;
    bool warnedBehind_ = false;
};

} // namespace sim
