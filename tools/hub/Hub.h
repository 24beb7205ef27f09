// One run of starvane-hub: the source, the outputs, the corrections and the
// status, served by one wait loop. The receiver's bytes go to every output
// as soon as they arrive; what readers and the caster send goes back to the
// receiver a whole line or frame at a time.
#pragma once

#include "HubOptions.h"
#include "LineGate.h"
#include "Metrics.h"
#include "MetricsServer.h"
#include "NtripClient.h"
// Found on the include path: on Windows win/PtyOutput.h comes first.
#include <PtyOutput.h>
#include "ReceiverWatch.h"
#include "Source.h"
#include "TcpServer.h"

#include <memory>
#include <string>
#include <vector>

namespace hub {

enum ExitCode { kStopped = 0, kCannotOpen = 1, kUsage = 2, kSourceGone = 3, kRefused = 4 };

class Hub {
  public:
    explicit Hub(const HubOptions& options);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    int run();

  private:
    bool openAll();
    void serveOnce();
    void drainClients();
    void distribute(std::string_view bytes, double now);
    void fromReader(std::string line, double now);
    void sourceLost(double now);
    void reopenSource(double now);
    MetricsSnapshot snapshot(double now);
    void noteGga(std::string_view bytes);
    void toReceiver(std::string unit);
    void writeToReceiver();
    void status(double now, bool last);
    std::string statusLine(double now) const;
    std::string statusJson(double now) const;
    void log(const std::string& text);

    const HubOptions& opt_;
    SourceAddress address_;
    Source source_;
    std::vector<std::unique_ptr<PtyOutput>> ptys_;
    std::vector<std::unique_ptr<TcpServer>> servers_;
    std::unique_ptr<NtripClient> ntrip_;
    std::unique_ptr<MetricsServer> metrics_;
    std::unique_ptr<ReceiverWatch> watch_; // with --metrics only
    // A network source that closed is connected again after a doubling wait
    // (unless --once); with --metrics any other source that went away is
    // opened again every second.
    bool retriesSource() const;
    bool sourceDown_ = false;
    bool reopening_ = false; // opened again, not yet connected
    double nextReopen_ = 0;
    double sourceUpSince_ = 0;
    Backoff sourceBackoff_{1, 60};
    uint64_t reconnects_ = 0;
    WriteQueue toReceiver_{256 * 1024};
    std::string ggaScan_;
    bool ended_ = false;
    int exitCode_ = kStopped;
    uint64_t bytesIn_ = 0;
    uint64_t linesToReceiver_ = 0;
    uint64_t framesToReceiver_ = 0;
    uint64_t refusedWrites_ = 0;
    double started_ = 0;
    double nextStatus_ = 0;
    bool statusShown_ = false;
    bool terminal_ = false;
};

// --ntrip-list: prints the source table; the exit status.
int listSourceTable(const NtripSettings& settings);

} // namespace hub
