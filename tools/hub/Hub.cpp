/*
 * Ties one receiver source to its outputs and runs everything from a single wait loop. run opens
 * the source, the pseudo-terminal and port outputs, the TCP servers, the optional metrics server
 * and the optional caster client, then repeats serveOnce until a stop signal arrives or the run
 * ends. Each turn fans the source's bytes out to every output and passes lines from readers and
 * frames from the caster to the receiver through one write queue. A lost network source is
 * reopened after a growing wait. Counters feed a status line on stderr, a JSON status file and the
 * metrics snapshot.
 */
#include "Hub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hub {

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string num(uint64_t v) {
    return std::to_string(v);
}

void printLog(const std::string& text) {
    std::fprintf(stderr, "starvane-hub: %s\n", text.c_str());
}

} // namespace

Hub::Hub(const HubOptions& options) : opt_(options) {}

Hub::~Hub() = default;

// "\r\033[K" returns to the start of the line and erases it, so a message never runs into a
// half-drawn status line; the next status call draws it again.
void Hub::log(const std::string& text) {
    if (statusShown_) std::fputs("\r\033[K", stderr);
    statusShown_ = false;
    printLog(text);
}

// Opens the parts in a fixed order and stops at the first failure, logging its error. Port outputs
// come before link outputs in ptys_, and that order is also the order they appear in status and
// metrics.
bool Hub::openAll() {
    std::string error;
    const double now = sys::monotonicNow();
    if (!parseSourceAddress(opt_.source, &address_, &error) ||
        !source_.open(address_, now, &error)) {
        log(error);
        return false;
    }
    for (const auto& name : opt_.ports)
        ptys_.push_back(std::make_unique<PtyOutput>(PtyOutput::Kind::Port, name));
    for (const auto& path : opt_.ptys)
        ptys_.push_back(std::make_unique<PtyOutput>(PtyOutput::Kind::Link, path));
    for (auto& p : ptys_) {
        if (!p->open(&error)) {
            log(error);
            return false;
        }
        log("output " + p->device() + " at " + p->where());
    }
    for (const auto& t : opt_.tcpServers) {
        servers_.push_back(std::make_unique<TcpServer>(t.address, t.port, opt_.clientBuffer));
        if (!servers_.back()->open(&error)) {
            log(error);
            return false;
        }
        log("output tcp " + servers_.back()->where());
    }
    if (opt_.metrics) {
        metrics_ = std::make_unique<MetricsServer>(opt_.metrics->address, opt_.metrics->port);
        if (!metrics_->open(&error)) {
            log(error);
            return false;
        }
        log("metrics http://" + metrics_->where() + "/metrics");
    }
    if (opt_.ntrip) {
        // The caster's frames reach the receiver through toReceiver, and its messages go to the
        // same log. With a read-only source, every frame is counted as a refused write.
        ntrip_ = std::make_unique<NtripClient>(
            *opt_.ntrip, [this](std::string frame) { toReceiver(std::move(frame)); },
            [this](const std::string& text) { log(text); });
        if (!source_.acceptsWrites())
            log("warning: corrections cannot be written to " + address_.text);
    }
    log("source " + address_.text);
    std::fflush(stderr);
    return true;
}

int Hub::run() {
    // Signals are installed before opening, so a stop during a slow open ends the loop at its
    // first check.
    sys::installStopSignals();
    if (!openAll()) return kCannotOpen;
    terminal_ = !opt_.quiet && sys::stderrIsTerminal();
    started_ = sys::monotonicNow();
    sourceUpSince_ = started_;
    nextStatus_ = started_ + 1;
    // The receiver watch exists only when metrics are served; snapshot, its only reader here, runs
    // only from the metrics server.
    if (metrics_) watch_ = std::make_unique<ReceiverWatch>(started_);
    while (!sys::stopRequested() && !ended_)
        serveOnce();
    if (ended_ && source_.isLog()) drainClients();
    if (sys::stopRequested()) log("stopped");
    // The final call passes last=true, so it writes only the JSON file. The newline after it
    // leaves the status line in place and starts the shell's prompt on a fresh line.
    status(sys::monotonicNow(), true);
    if (terminal_ && statusShown_) std::fputc('\n', stderr);
    return exitCode_;
}

// Long: one turn of the wait loop: the wait, then the source, the readers,
// the caster and the writes to the receiver in that order.
void Hub::serveOnce() {
    // The watch list is rebuilt every turn, and ptyIndex records where each output's watch sits so
    // readability can be matched back later. The source asks for writability only while bytes wait
    // for the receiver.
    std::vector<sys::Watch> watches;
    source_.addWatches(&watches, !toReceiver_.empty());
    std::vector<size_t> ptyIndex;
    for (auto& p : ptys_) {
        ptyIndex.push_back(watches.size());
        watches.push_back({p->handle(), true, false});
    }
    for (auto& s : servers_)
        s->addWatches(&watches);
    if (ntrip_) ntrip_->addWatches(&watches);
    if (metrics_) metrics_->addWatches(&watches);
    double due = std::min(nextStatus_, source_.nextDue());
    if (ntrip_) due = std::min(due, ntrip_->nextDue());
    if (sourceDown_) due = std::min(due, nextReopen_);
    const double wait = due - sys::monotonicNow();
    // The wait runs until the earliest deadline, capped at 0.5 s. The extra millisecond makes up
    // for truncation: 0.2004 s gives 200 + 1 = 201 ms, so the wake comes at or after the deadline
    // and never just before it.
    sys::waitFor(watches, wait <= 0 ? 0 : static_cast<int>(std::min(wait, 0.5) * 1000) + 1);
    const double now = sys::monotonicNow();

    std::string bytes;
    // If the source ended, it is retried when metrics are served (any non-log source, even one
    // that never connected), or when a retried network source had connected or was mid-reconnect.
    // Otherwise the run ends with kStopped for a log, kSourceGone if the source had connected, and
    // kCannotOpen if it never did.
    if (source_.read(watches, now, &bytes) == Source::Result::Ended) {
        // A network source that never connected is a wrong address, told at once.
        if ((metrics_ && !source_.isLog()) ||
            (retriesSource() && (reopening_ || source_.connected()))) {
            sourceLost(now);
        } else {
            ended_ = true;
            exitCode_ = source_.isLog()       ? kStopped
                        : source_.connected() ? kSourceGone
                                              : kCannotOpen;
        }
    }
    // Bytes read in the same turn as the end are still sent out before the run stops.
    if (!bytes.empty()) distribute(bytes, now);
    if (ended_) {
        log(source_.endText());
        return;
    }
    if (sourceDown_ && now >= nextReopen_) reopenSource(now);
    // A reconnect counts only once the reopened source reports it is connected. Resetting
    // sourceUpSince_ here is what lets sourceLost judge whether the new connection lasted.
    if (reopening_ && source_.connected()) {
        reopening_ = false;
        ++reconnects_;
        sourceUpSince_ = now;
        if (watch_) watch_->restart(now);
        log("source " + address_.text + " is back");
    }
    // Readers are read only when their watch fired, so a quiet output is never polled.
    for (size_t i = 0; i < ptys_.size(); ++i)
        if (watches[ptyIndex[i]].readable)
            for (auto& line : ptys_[i]->readLines())
                fromReader(std::move(line), now);
    for (auto& s : servers_)
        for (auto& line : s->service(watches))
            fromReader(std::move(line), now);
    if (ntrip_) {
        // The caster's frame count is taken before and after service, and the difference is what
        // this turn wrote toward the receiver.
        const uint64_t before = ntrip_->framer().frames();
        ntrip_->service(watches, now);
        framesToReceiver_ += ntrip_->framer().frames() - before;
        if (ntrip_->state() == NtripClient::State::Failed) {
            log(ntrip_->failure());
            ended_ = true;
            exitCode_ = kRefused;
        }
    }
    // A write is tried even without a writable event while the queue holds bytes. A write that
    // takes nothing just leaves the queue for the next turn.
    if (source_.writable(watches) || !toReceiver_.empty()) writeToReceiver();
    // After the receiver's bytes and the readers' lines: a scrape waits for
    // them, never they for a scrape.
    if (metrics_) metrics_->service(watches, now, [&] { return renderMetrics(snapshot(now)); });
    if (now >= nextStatus_) {
        if (watch_) watch_->fold();
        status(now, false);
        // Ticks stay one second apart without drifting: with nextStatus_ at 10 and now at 10.002,
        // the next tick is 11. After a stall to 13.5, the next one is 13.5, so status is shown
        // again on the following turn and then resumes at 14.5.
        nextStatus_ = std::max(nextStatus_ + 1, now);
    }
}

// The log is over: the TCP clients still get what they were sent, for up to
// two seconds (the pseudo-terminals hold theirs already).
void Hub::drainClients() {
    // Each pass waits at most 100 ms. The loop ends when no server has pending bytes, a stop is
    // asked for, or the two seconds run out.
    const double end = sys::monotonicNow() + 2;
    auto pending = [this] {
        for (const auto& s : servers_)
            if (s->pending()) return true;
        return false;
    };
    while (pending() && !sys::stopRequested() && sys::monotonicNow() < end) {
        std::vector<sys::Watch> watches;
        for (auto& s : servers_)
            s->addWatches(&watches);
        sys::waitFor(watches, 100);
        for (auto& s : servers_)
            s->service(watches);
    }
}

void Hub::distribute(std::string_view bytes, double now) {
    // Every output receives the same bytes in the same order. GGA scanning runs only when there is
    // a caster to receive the position.
    bytesIn_ += bytes.size();
    for (auto& p : ptys_)
        p->send(bytes);
    for (auto& s : servers_)
        s->send(bytes);
    if (ntrip_) noteGga(bytes);
    if (watch_) watch_->feed(bytes, now);
}

// A whole line a reader wrote, for the receiver.
void Hub::fromReader(std::string line, double now) {
    // Every reader line is counted, even one later refused. The watch sees only lines that a
    // writable source will actually get.
    ++linesToReceiver_;
    if (watch_ && source_.acceptsWrites()) watch_->toReceiver(line, now);
    toReceiver(std::move(line));
}

bool Hub::retriesSource() const {
    // Only TCP and gpsd sources are retried, and never with the once option.
    return !opt_.once && (address_.kind == SourceAddress::Kind::Tcp ||
                          address_.kind == SourceAddress::Kind::Gpsd);
}

// The hub stays and its readers stay connected; a network source is tried
// again after a doubling wait, which starts over after a connection that
// lasted; with --metrics any other source every second. (A try that fails
// to connect again is not news: the status line shows the wait.)
void Hub::sourceLost(double now) {
    double wait = 1;
    if (retriesSource()) {
        // The backoff restarts only on a fresh loss (not while a reopen is still connecting) and
        // only when the connection held for at least the longest wait.
        if (!reopening_ && now - sourceUpSince_ >= sourceBackoff_.longest()) sourceBackoff_.reset();
        wait = sourceBackoff_.take();
    }
    // A loss during a reconnect attempt is not logged again; the status line already shows the
    // wait.
    if (!reopening_) {
        char again[64];
        std::snprintf(again, sizeof again, "; connecting again in %g s", wait);
        log(source_.endText() + (retriesSource() ? again : "; opening it again every second"));
    }
    source_.close();
    sourceDown_ = true;
    reopening_ = false;
    nextReopen_ = now + wait;
}

// A successful open only starts the attempt; serveOnce confirms it once connected() is true. A
// failed open schedules the next try with the same backoff, or after one second for a source that
// is not retried.
void Hub::reopenSource(double now) {
    std::string error;
    if (!source_.open(address_, now, &error)) {
        nextReopen_ = now + (retriesSource() ? sourceBackoff_.take() : 1);
        return;
    }
    sourceDown_ = false;
    reopening_ = true;
}

MetricsSnapshot Hub::snapshot(double now) {
    MetricsSnapshot s;
    s.receiver = opt_.label.empty() ? address_.text : opt_.label;
    s.uptime = now - started_;
    // The source counts as connected only when it is neither down nor still reconnecting. The JSON
    // status uses the same test.
    s.sourceConnected = !sourceDown_ && !reopening_ && source_.connected();
    s.sourceReconnects = reconnects_;
    s.bytesIn = bytesIn_;
    s.linesToReceiver = linesToReceiver_;
    s.framesToReceiver = framesToReceiver_;
    s.unitsDropped = toReceiver_.droppedUnits();
    s.writesRefused = refusedWrites_;
    s.rx = watch_->figures(now);
    for (const auto& p : ptys_)
        s.outputs.push_back({(p->kind() == PtyOutput::Kind::Port ? "port " : "pty ") + p->name(),
                             p->bytesOut(),
                             p->lost(),
                             p->linesIn(),
                             p->discardedIn(),
                             {}});
    for (const auto& t : servers_)
        s.outputs.push_back({"tcp " + t->where(), t->bytesOut(), t->lost(), t->linesIn(),
                             t->discardedIn(), static_cast<int>(t->clients())});
    if (ntrip_) {
        const Rtcm3Framer& f = ntrip_->framer();
        NtripFigures n;
        n.state = ntrip_->stateName();
        n.connections = ntrip_->connections();
        n.frames = f.frames();
        n.badFrames = f.badFrames();
        n.ggaSent = ntrip_->ggaSent();
        n.framesByType.assign(f.byType().begin(), f.byType().end());
        // lastFrameAt is negative until the first frame, so the correction age is left unset until
        // then.
        if (ntrip_->lastFrameAt() >= 0) n.correctionAge = now - ntrip_->lastFrameAt();
        s.ntrip = n;
    }
    return s;
}

// The receiver's latest GGA with a fix, for the caster.
void Hub::noteGga(std::string_view bytes) {
    // Lines can be split across reads, so characters build up in ggaScan_ until a newline. The
    // finished line, newline included, is offered to the caster only if it is a GGA with a fix. A
    // line longer than 512 bytes is thrown away before that.
    for (char c : bytes) {
        ggaScan_ += c;
        if (c != '\n') {
            if (ggaScan_.size() > 512) ggaScan_.clear();
            continue;
        }
        if (isFixedGga(ggaScan_)) ntrip_->setReceiverGga(ggaScan_);
        ggaScan_.clear();
    }
}

void Hub::toReceiver(std::string unit) {
    // Lines and frames for a read-only source are counted and dropped, without being queued.
    if (!source_.acceptsWrites()) {
        ++refusedWrites_;
        return;
    }
    toReceiver_.push(std::move(unit));
    // At once: a burst from the caster then waits in the receiver's line,
    // not in the queue, which drops what a slow line cannot carry.
    writeToReceiver();
}

void Hub::writeToReceiver() {
    while (!toReceiver_.empty()) {
        const auto front = toReceiver_.front();
        // A partial write removes only the accepted bytes from the front of the queue. The loop
        // ends on zero or on a failure, and the rest waits for the next writable turn.
        const long n = source_.write(front.data(), front.size());
        if (n <= 0) return; // a failed source shows as its end when read
        toReceiver_.consume(static_cast<size_t>(n));
    }
}

void Hub::status(double now, bool last) {
    if (terminal_ && !last) {
        std::fprintf(stderr, "\r%s\033[K", statusLine(now).c_str());
        std::fflush(stderr);
        statusShown_ = true;
    }
    if (opt_.statusJson.empty()) return;
    // The JSON goes to a .tmp file first and replaces the real file only if every byte was written
    // and the close succeeded. A reader of the status file therefore sees either the old or the
    // new content, never half of one.
    const std::string tmp = opt_.statusJson + ".tmp";
    if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
        const std::string json = statusJson(now);
        const bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
        if (std::fclose(f) == 0 && ok) sys::replaceFile(tmp, opt_.statusJson);
    }
}

// The remaining reopen wait is rounded up and never shown below zero: 2.3 s left shows as "again
// in 3 s".
std::string Hub::statusLine(double now) const {
    std::string s = "in " + num(bytesIn_) + " B";
    if (sourceDown_) {
        char wait[64];
        std::snprintf(wait, sizeof wait, " (source down, again in %.0f s)",
                      std::max(0.0, std::ceil(nextReopen_ - now)));
        s += wait;
    } else if (reopening_) {
        s += " (source connecting)";
    }
    for (const auto& p : ptys_) {
        s += " | " + p->name() + ": " + num(p->bytesOut()) + " B";
        if (p->lost()) s += ", lost " + num(p->lost());
    }
    for (const auto& t : servers_) {
        s += " | tcp " + std::to_string(t->port()) + ": " + std::to_string(t->clients()) +
             " clients, " + num(t->bytesOut()) + " B";
        if (t->lost()) s += ", lost " + num(t->lost());
    }
    if (ntrip_) {
        s += " | ntrip " + std::string(ntrip_->stateName()) + ", " +
             num(ntrip_->framer().frames()) + " frames";
        if (ntrip_->lastFrameAt() >= 0) {
            char age[32];
            std::snprintf(age, sizeof age, ", age %.1f s", now - ntrip_->lastFrameAt());
            s += age;
        }
        if (ntrip_->framer().badFrames()) s += ", bad " + num(ntrip_->framer().badFrames());
    }
    return s;
}

// Long: every counter of the run, one JSON object.
std::string Hub::statusJson(double now) const {
    // The JSON is built by hand; std::to_string prints fractional seconds with six decimals.
    // bytes_to_receiver is the count actually written to the receiver, while lines and frames
    // count what was handed to the queue.
    std::string j = "{\"uptime_s\":" + std::to_string(now - started_) +
                    ",\"source\":{\"name\":" + jsonString(address_.text) + ",\"connected\":" +
                    (!sourceDown_ && !reopening_ && source_.connected() ? "true" : "false") +
                    ",\"reconnects\":" + num(reconnects_) + ",\"bytes_in\":" + num(bytesIn_) +
                    ",\"lines_to_receiver\":" + num(linesToReceiver_) +
                    ",\"frames_to_receiver\":" + num(framesToReceiver_) +
                    ",\"bytes_to_receiver\":" + num(toReceiver_.written()) +
                    ",\"units_dropped\":" + num(toReceiver_.droppedUnits()) +
                    ",\"writes_refused\":" + num(refusedWrites_) + "},\"outputs\":[";
    bool first = true;
    for (const auto& p : ptys_) {
        j += std::string(first ? "" : ",") + "{\"kind\":\"" +
             (p->kind() == PtyOutput::Kind::Port ? "port" : "pty") +
             "\",\"name\":" + jsonString(p->name()) + ",\"device\":" + jsonString(p->device()) +
             ",\"bytes_out\":" + num(p->bytesOut()) + ",\"lost\":" + num(p->lost()) +
             ",\"lines_in\":" + num(p->linesIn()) + ",\"discarded_in\":" + num(p->discardedIn()) +
             "}";
        first = false;
    }
    for (const auto& t : servers_) {
        j += std::string(first ? "" : ",") +
             "{\"kind\":\"tcp\",\"name\":" + jsonString(t->where()) +
             ",\"port\":" + std::to_string(t->port()) +
             ",\"clients\":" + std::to_string(t->clients()) +
             ",\"accepted\":" + num(t->accepted()) + ",\"bytes_out\":" + num(t->bytesOut()) +
             ",\"lost\":" + num(t->lost()) + ",\"lines_in\":" + num(t->linesIn()) +
             ",\"discarded_in\":" + num(t->discardedIn()) + "}";
        first = false;
    }
    j += "]";
    if (ntrip_) {
        const Rtcm3Framer& f = ntrip_->framer();
        j += ",\"ntrip\":{\"mount\":" + jsonString(opt_.ntrip->target.shown()) + ",\"state\":\"" +
             ntrip_->stateName() + "\",\"connections\":" + num(ntrip_->connections()) +
             ",\"frames\":" + num(f.frames()) + ",\"bad_frames\":" + num(f.badFrames()) +
             ",\"cut_frames\":" + num(f.cutFrames()) +
             ",\"skipped_bytes\":" + num(f.skippedBytes()) +
             ",\"gga_sent\":" + num(ntrip_->ggaSent()) + ",\"last_correction_age_s\":" +
             (ntrip_->lastFrameAt() < 0 ? std::string("null")
                                        : std::to_string(now - ntrip_->lastFrameAt())) +
             ",\"by_type\":{";
        bool firstType = true;
        for (const auto& [type, count] : f.byType()) {
            j += std::string(firstType ? "" : ",") + "\"" + std::to_string(type) +
                 "\":" + num(count);
            firstType = false;
        }
        j += "}}";
    }
    return j + "}\n";
}

int listSourceTable(const NtripSettings& settings) {
    // Frames are discarded, because only the caster's source table is wanted.
    NtripClient client(
        settings, [](std::string) {}, [](const std::string& text) { printLog(text); });
    sys::installStopSignals();
    // One try and at most one retry of a silent or closing caster.
    while (!sys::stopRequested() && client.state() != NtripClient::State::Finished &&
           client.state() != NtripClient::State::Failed && client.connections() <= 2) {
        // Waiting after the second connection means the retry also failed, so the loop stops
        // without a third attempt.
        if (client.state() == NtripClient::State::Waiting && client.connections() == 2) break;
        std::vector<sys::Watch> watches;
        client.addWatches(&watches);
        const double wait = client.nextDue() - sys::monotonicNow();
        sys::waitFor(watches, wait <= 0 ? 0 : static_cast<int>(std::min(wait, 0.5) * 1000) + 1);
        client.service(watches, sys::monotonicNow());
    }
    // The table goes to stdout unchanged. A failed flush returns kCannotOpen; a failure or missing
    // table is logged and returns kRefused.
    if (client.state() == NtripClient::State::Finished) {
        std::fwrite(client.table().data(), 1, client.table().size(), stdout);
        return std::fflush(stdout) == 0 ? kStopped : kCannotOpen;
    }
    printLog(client.state() == NtripClient::State::Failed
                 ? client.failure()
                 : "no source table from " + settings.target.shown());
    return kRefused;
}

} // namespace hub
