// The hub's view of its receiver for --metrics: the receiver's bytes cut into
// lines as the program's reader cuts them and handed to the program's own
// signal observer (satellites, signals, fix, stream health), with what the
// observer does not keep itself: counters that run on across restarts of the
// receiver and reconnections of the source, the time of the last fix, and
// the time to first fix since the hub started or the receiver restarted.
#pragma once

#include "Metrics.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class CSignalObserver;
class CLineAssembler;

namespace hub {

class ReceiverWatch {
  public:
    // `now`: the hub's start, in the clock of every later call (seconds).
    explicit ReceiverWatch(double now);
    ~ReceiverWatch();
    ReceiverWatch(const ReceiverWatch&) = delete;
    ReceiverWatch& operator=(const ReceiverWatch&) = delete;

    // Bytes as the source delivered them.
    void feed(std::string_view bytes, double now);
    // The receiver starts again (a restart command went to it, or its source
    // was opened again): what it said before no longer holds, and its time
    // to first fix is measured anew. The counters keep their totals.
    void restart(double now);
    // A line on its way to the receiver: a restart command restarts it.
    void toReceiver(std::string_view line, double now);
    // Called now and then (the hub's status tick): carries the observer's
    // 32-bit counters into the totals before they could wrap.
    void fold();

    ReceiverFigures figures(double now);

  private:
    std::unique_ptr<CSignalObserver> observer_;
    std::unique_ptr<CLineAssembler> assembler_;
    double start_;
    double startedAt_; // the hub's start or the latest restart
    double lastLine_ = -1;
    double lastFix_ = -1;
    bool skipNext_ = false; // the line after a restart is stamped, not judged
    double ttff_ = -1;
    uint64_t restarts_ = 0; // restart commands

    // Totals and the observer's counts already in them.
    uint64_t lines_ = 0, badChecksums_ = 0, cutLines_ = 0, nonNmea_ = 0;
    uint32_t seenLines_ = 0, seenBad_ = 0, seenCut_ = 0, seenNonNmea_ = 0;
    std::map<std::string, uint64_t> sentences_;
    std::map<std::string, uint32_t> seenSentences_;
};

// Whether a line for the receiver restarts it: $PMTK101-104 (hot, warm, cold,
// full cold) or $PSRF101 (a restart with a reset configuration).
bool isRestartCommand(std::string_view line);

} // namespace hub
