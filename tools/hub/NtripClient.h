// Corrections from an NTRIP caster: one connection at a time, driven by the
// hub's wait loop. It first reads the source table to learn whether the
// mount point wants the receiver's position, then streams the mount point,
// sending GGA on connecting and every few seconds when wanted, and hands on
// the whole valid RTCM 3 frames. A refusal, a close or a silence of ten
// seconds is followed by a wait that doubles from the first to the longest
// (1, 2, 4 ... 60 s); a connection that stayed up that long starts the
// sequence again. 401 and 404 end the client with a message instead.
#pragma once

#include "NtripProtocol.h"
#include "Rtcm3.h"
#include "SysIo.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hub {

class Backoff {
  public:
    Backoff(double first, double longest) : first_(first), longest_(longest), next_(first) {}
    // The wait before the next attempt; each call doubles the one after.
    double take();
    void reset() { next_ = first_; }
    double longest() const { return longest_; }

  private:
    double first_, longest_, next_;
};

struct NtripSettings {
    NtripTarget target;
    NtripVersion version = NtripVersion::V2;
    double ggaEvery = 10;
    bool alwaysGga = false;
    std::optional<std::string> fixedGga; // "LAT,LON,H" turned into a position
    double fixedLat = 0, fixedLon = 0, fixedHeight = 0;
    double firstWait = 1;
    double longestWait = 60;
    double silence = 10;
    bool listOnly = false; // fetch the source table and stop
};

class NtripClient {
  public:
    using FrameSink = std::function<void(std::string frame)>;
    using Log = std::function<void(const std::string& text)>;

    NtripClient(NtripSettings settings, FrameSink sink, Log log);
    ~NtripClient();
    NtripClient(const NtripClient&) = delete;
    NtripClient& operator=(const NtripClient&) = delete;

    // The receiver's latest GGA with a fix, for the caster.
    void setReceiverGga(std::string line) { receiverGga_ = std::move(line); }

    // Adds the connection to the wait, if there is one.
    void addWatches(std::vector<sys::Watch>* watches);
    // Handles what the wait found and whatever is due by `now`.
    void service(const std::vector<sys::Watch>& watches, double now);
    // When service() must run next even if nothing happens.
    double nextDue() const;

    enum class State { Waiting, Connecting, Requesting, Head, Streaming, Finished, Failed };
    State state() const { return state_; }
    const char* stateName() const;
    // For Failed: why (never with the password).
    const std::string& failure() const { return failure_; }
    // For a listing: the source table as received.
    const std::string& table() const { return table_; }

    const Rtcm3Framer& framer() const { return framer_; }
    double lastFrameAt() const { return lastFrameAt_; }
    uint64_t connections() const { return connections_; }
    uint64_t ggaSent() const { return ggaSent_; }
    bool wantsGga() const { return wantsGga_; }

  private:
    void connect(double now);
    void handleReadable(double now);
    void handleWritable(double now);
    void handleHead(double now);
    void handleBody(std::string_view bytes, double now);
    void finishTable(double now);
    void sendGgaIfDue(double now);
    std::string currentGga() const;
    // Ends the connection; with `wait`, the next attempt follows the back-off.
    void drop(const std::string& why, double now);
    void fail(const std::string& why);
    void closeConnection();

    NtripSettings settings_;
    FrameSink sink_;
    Log log_;
    Backoff backoff_;
    State state_ = State::Waiting;
    bool tablePhase_ = true; // this connection asks for the source table
    bool wantsGga_ = false;
    sys::Handle handle_ = sys::kNoHandle;
    size_t watchIndex_ = static_cast<size_t>(-1);
    std::string out_;  // request and GGA lines not yet sent
    std::string head_; // the answer's head as it arrives
    std::string body_; // source table bytes
    std::unique_ptr<ChunkDecoder> chunks_;
    std::string table_;
    std::string failure_;
    std::string receiverGga_;
    Rtcm3Framer framer_;
    double retryAt_ = 0;
    double lastActivity_ = 0;
    double upSince_ = 0;
    double nextGgaAt_ = 0;
    double lastFrameAt_ = -1;
    uint64_t connections_ = 0;
    uint64_t ggaSent_ = 0;
};

} // namespace hub
