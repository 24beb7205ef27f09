// --metrics: what the hub knows about its receiver and its readers, copied
// into plain numbers at one moment (a snapshot), and that snapshot written in
// the Prometheus text exposition format. A scrape formats a snapshot; it
// never reads the observers while they take the receiver's lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hub {

struct SystemFigures {
    std::string system; // "GPS", "GLONASS", ...
    int inView = 0;
    int used = 0;
};

// The mean C/N0 of the satellites in view with a value on one signal.
struct SignalFigures {
    std::string system;
    std::string signal; // "L1 C/A", "E5a", ...
    double meanDbHz = 0;
    int satellites = 0;
};

// The receiver as the hub's observer of its lines sees it. Counters run on
// from the hub's start, across restarts and reconnections of the source.
struct ReceiverFigures {
    uint64_t lines = 0;
    uint64_t badChecksums = 0;
    uint64_t cutLines = 0;
    uint64_t nonNmeaLines = 0;
    std::vector<std::pair<std::string, uint64_t>> sentences; // by type, right checksums only
    // "unknown" (nothing said yet), "none", "estimated", "2d", "3d", "dgps",
    // "rtk_float", "rtk_fixed".
    std::string fix = "unknown";
    bool hasFix = false;
    std::optional<double> hdop, pdop;
    std::vector<SystemFigures> systems;
    std::vector<SignalFigures> signals;
    // Seconds since the last line (fix), or since the hub started when none
    // came yet, so that a receiver that never spoke also shows as silent.
    double lastLineAge = 0;
    double lastFixAge = 0;
    // Seconds from the hub's start or the receiver's latest restart to the
    // first fix after it; none while that fix has yet to come.
    std::optional<double> timeToFirstFix;
    uint64_t restarts = 0; // restart commands that went to the receiver
};

// One output of the hub (a virtual port, a pseudo-terminal link, a TCP server).
struct OutputFigures {
    std::string name; // "port Hub receiver", "tcp 127.0.0.1:5000", ...
    uint64_t bytesOut = 0;
    uint64_t bytesDropped = 0; // the receiver's bytes its readers did not take in time
    uint64_t linesIn = 0;      // lines its readers wrote to the receiver
    uint64_t bytesDiscardedIn = 0;
    std::optional<int> clients; // TCP servers: clients connected now
};

struct NtripFigures {
    std::string state; // NtripClient::stateName()
    uint64_t connections = 0;
    uint64_t frames = 0;
    uint64_t badFrames = 0;
    uint64_t ggaSent = 0;
    std::vector<std::pair<int, uint64_t>> framesByType;
    std::optional<double> correctionAge; // seconds since the last frame
};

struct MetricsSnapshot {
    std::string receiver; // the receiver label
    double uptime = 0;
    bool sourceConnected = false;
    uint64_t sourceReconnects = 0;
    uint64_t bytesIn = 0;
    uint64_t linesToReceiver = 0;
    uint64_t framesToReceiver = 0;
    uint64_t unitsDropped = 0; // lines and frames dropped before the receiver took them
    uint64_t writesRefused = 0;
    ReceiverFigures rx;
    std::vector<OutputFigures> outputs;
    std::optional<NtripFigures> ntrip;
};

// The snapshot in the text exposition format (version 0.0.4).
std::string renderMetrics(const MetricsSnapshot& s);

// A label value as the format writes it between its quotes: backslash,
// double quote and line feed escaped.
std::string escapeLabelValue(const std::string& value);

constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

} // namespace hub
