// Small helpers shared by the simulator tests.
#pragma once

#include "CommandHandler.h"
#include "NmeaWriter.h"
#include "Receiver.h"
#include "Route.h"
#include "SimLog.h"

#include <memory>
#include <string>
#include <vector>

namespace simtest {

// 2024-05-01 12:00:00 UTC
constexpr double kStart = 1714564800.0;

// A receiver with everything it refers to.
struct Rig {
    // Declared before rx, which is built from rng and route, so both exist first and are destroyed
    // after it.
    sim::Rng rng;
    sim::Route route;
    std::unique_ptr<sim::Receiver> rx;

    // Every Rig uses the same route start and starts the receiver at kStart, so only cfg, the seed
    // and the writer settings differ between tests.
    explicit Rig(sim::ReceiverConfig cfg = {}, uint64_t seed = 1, sim::WriterConfig w = {})
        : rng(seed), route({48.1173, 11.5167, 520}) {
        rx = std::make_unique<sim::Receiver>(cfg, route, w, rng, kStart);
    }
    // Times are seconds after kStart as a double, so cycles within a second can be asked for at
    // high rates.
    std::vector<std::string> cycle(double secondsAfterStart) {
        return rx->cycle(kStart + secondsAfterStart);
    }
};

// A receiver that answers commands, with its log kept in memory.
struct CommandRig {
    Rig rig;
    sim::SimLog log;
    // The handler is given rig.rx and log at construction, and declaration order makes sure both
    // are built before it.
    sim::CommandHandler handler{*rig.rx, log};

    explicit CommandRig(const sim::ReceiverConfig& cfg) : rig(cfg) {
        // The log is switched off standard error and set to keep its entries for the tests.
        log.setStderr(false);
        log.setKeep(true);
    }
};

inline std::vector<std::string> fields(const std::string& sentence) {
    // The body runs from after "$" up to the "*"; with no "*", find gives npos and the rest of the
    // line, CR LF included, is taken.
    std::string body = sentence.substr(1, sentence.find('*') - 1);
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = body.find(',', start);
        // Empty fields keep their place, so an index matches the NMEA field number, with field 0
        // being the talker and type.
        out.push_back(body.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

inline const std::string* find(const std::vector<std::string>& lines, const char* type) {
    for (const auto& l : lines)
        if (l.compare(3, 3, type) == 0) return &l;
    return nullptr;
}

} // namespace simtest
