/*
 * Runs an NTRIP client as a state machine stepped by the hub's wait loop. addWatches exposes the
 * one socket, service moves through Waiting, Connecting, Requesting, Head and Streaming, and
 * nextDue tells the loop when the next timed step is due. A connection first fetches the source
 * table (tablePhase_) to set wantsGga_, then reconnects for the mount point. RTCM frames go
 * through framer_ to sink_, and GGA lines are queued in out_. drop schedules a retry through
 * Backoff, while fail stops for good in Failed.
 */
#include "NtripClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hub {

// Each call returns the current wait and doubles the next one up to the cap. With 1 and 60 the
// waits run 1, 2, 4, 8, 16, 32, 60, 60 and so on, since 64 is capped to 60.
double Backoff::take() {
    const double wait = next_;
    next_ = std::min(next_ * 2, longest_);
    return wait;
}

NtripClient::NtripClient(NtripSettings settings, FrameSink sink, Log log)
    : settings_(std::move(settings)), sink_(std::move(sink)), log_(std::move(log)),
      backoff_(settings_.firstWait, settings_.longestWait) {
    // Asked to send GGA anyway, there is nothing to learn from the table.
    tablePhase_ = settings_.listOnly || !settings_.alwaysGga;
    wantsGga_ = settings_.alwaysGga;
}

NtripClient::~NtripClient() {
    closeConnection();
}

const char* NtripClient::stateName() const {
    switch (state_) {
    case State::Waiting: return "waiting";
    case State::Connecting: return "connecting";
    case State::Requesting:
    // Both request states report "asking".
    case State::Head: return "asking";
    case State::Streaming: return "streaming";
    case State::Finished: return "finished";
    case State::Failed: return "failed";
    }
    return "?";
}

void NtripClient::addWatches(std::vector<sys::Watch>* watches) {
    watchIndex_ = static_cast<size_t>(-1);
    if (handle_ == sys::kNoHandle) return;
    sys::Watch w;
    w.handle = handle_;
    w.read = state_ == State::Head || state_ == State::Streaming;
    w.write = state_ == State::Connecting || !out_.empty();
    watchIndex_ = watches->size();
    watches->push_back(w);
}

double NtripClient::nextDue() const {
    switch (state_) {
    case State::Waiting: return retryAt_;
    case State::Finished:
    // A far-off time means no timed step is ever due.
    case State::Failed: return 1e300;
    case State::Streaming:
        if (wantsGga_ && !tablePhase_)
            return std::min(nextGgaAt_, lastActivity_ + settings_.silence);
        return lastActivity_ + settings_.silence;
    default: return lastActivity_ + settings_.silence;
    }
}

void NtripClient::service(const std::vector<sys::Watch>& watches, double now) {
    if (state_ == State::Waiting && now >= retryAt_) connect(now);
    // Comparing handles discards a stale watch left from a connection that has since been
    // replaced.
    if (watchIndex_ < watches.size() && watches[watchIndex_].handle == handle_) {
        const auto& w = watches[watchIndex_];
        if (w.writable) handleWritable(now);
        // The writable step may have dropped the connection, so the handle is checked again before
        // reading.
        if (w.readable && handle_ != sys::kNoHandle) handleReadable(now);
    }
    watchIndex_ = static_cast<size_t>(-1);
    if (state_ == State::Streaming && !tablePhase_) sendGgaIfDue(now);
    const bool connected = state_ == State::Connecting || state_ == State::Requesting ||
                           state_ == State::Head || state_ == State::Streaming;
    // lastActivity_ is set on connect and on each read, so this covers a caster that never answers
    // as well as one that goes quiet.
    if (connected && now - lastActivity_ >= settings_.silence) {
        char text[48];
        std::snprintf(text, sizeof text, "no data for %g s", settings_.silence);
        drop(text, now);
    }
}

void NtripClient::connect(double now) {
    std::string error;
    // lastActivity_ is set even on failure, so the silence timer counts from this attempt.
    handle_ = sys::tcpConnect(settings_.target.host, settings_.target.port, &error);
    lastActivity_ = now;
    if (handle_ == sys::kNoHandle) {
        drop(error, now);
        return;
    }
    state_ = State::Connecting;
    ++connections_;
    head_.clear();
    body_.clear();
    chunks_.reset();
    out_ = ntripRequest(settings_.target, settings_.version,
                        tablePhase_ ? std::string() : settings_.target.mount);
}

void NtripClient::handleWritable(double now) {
    if (state_ == State::Connecting) {
        // A nonzero result is the error of the non-blocking connect.
        if (int e = sys::connectResult(handle_)) {
            drop("cannot connect to " + settings_.target.host + ":" +
                     std::to_string(settings_.target.port) + ": " + sys::errorText(e),
                 now);
            return;
        }
        state_ = State::Requesting;
    }
    while (!out_.empty()) {
        const long n = sys::writeSome(handle_, out_.data(), out_.size());
        if (n < 0) {
            drop("the connection failed while sending", now);
            return;
        }
        if (n == 0) break;
        out_.erase(0, static_cast<size_t>(n));
    }
    // The state moves to Head even if part of the request is still in out_; the write watch stays
    // on while out_ holds bytes.
    if (state_ == State::Requesting) state_ = State::Head;
}

void NtripClient::handleReadable(double now) {
    char buf[16384];
    // At most eight reads per service call keep a busy caster from holding up the rest of the
    // loop.
    for (int rounds = 0; rounds < 8 && handle_ != sys::kNoHandle; ++rounds) {
        const long n = sys::readSome(handle_, buf, sizeof buf);
        // Zero means nothing more to read now; a negative count covers the caster closing.
        if (n == 0) return;
        if (n < 0) {
            // A table sent without an end marker ends with the close, which completes the table
            // instead of counting as a failure.
            if (tablePhase_ && state_ == State::Streaming) {
                finishTable(now);
                return;
            }
            drop("the caster closed the connection", now);
            return;
        }
        lastActivity_ = now;
        if (state_ == State::Head) {
            head_.append(buf, static_cast<size_t>(n));
            handleHead(now);
        } else {
            handleBody(std::string_view(buf, static_cast<size_t>(n)), now);
        }
    }
}

// Long: each kind of answer, for the source table and for the mount point,
// decides the next step here.
void NtripClient::handleHead(double now) {
    const NtripAnswer a = parseNtripAnswer(head_);
    if (a.kind == NtripAnswer::Incomplete) return;
    const std::string where = settings_.target.shown();
    if (a.kind == NtripAnswer::Garbled) {
        drop("not an NTRIP answer from " + settings_.target.host, now);
        return;
    }
    if (a.kind == NtripAnswer::Refused) {
        if (a.status == 401)
            fail("the caster refused the user name or password for " + where + " (" + a.statusLine +
                 ")");
        else if (a.status == 404 && !tablePhase_)
            fail("the caster has no mount point '" + settings_.target.mount + "' (" + a.statusLine +
                 ")");
        else if (tablePhase_ && !settings_.listOnly) {
            // A caster that keeps its table to itself: go on without it.
            log_("ntrip: no source table (" + a.statusLine + "); GGA only with --ntrip-send-gga");
            // The next connection goes straight to the mount point at the next service call, with
            // no back-off, and wantsGga_ stays as the settings made it.
            tablePhase_ = false;
            closeConnection();
            state_ = State::Waiting;
            // Setting retryAt_ to now makes service connect again on its next call.
            retryAt_ = now;
        } else
            drop("the caster refused: " + a.statusLine, now);
        return;
    }
    if (!tablePhase_ && a.kind == NtripAnswer::SourceTable) {
        // An Ntrip 1.0 caster answers an unknown mount point with its table.
        fail("the caster has no mount point '" + settings_.target.mount +
             "' (it sent its source table instead)");
        return;
    }
    state_ = State::Streaming;
    if (a.chunked) chunks_ = std::make_unique<ChunkDecoder>();
    // Bytes that arrived in the same read as the head are body bytes and are handled now.
    const std::string rest = head_.substr(a.headSize);
    head_.clear();
    if (!tablePhase_) {
        upSince_ = now;
        // nextGgaAt_ set to now sends the first GGA as soon as a position is available.
        nextGgaAt_ = now;
        log_("ntrip: streaming " + where + " (" + a.statusLine + ")" +
             (wantsGga_ ? ", sending GGA every " +
                              std::to_string(static_cast<int>(settings_.ggaEvery)) + " s"
                        : ""));
    }
    if (!rest.empty()) handleBody(rest, now);
}

void NtripClient::handleBody(std::string_view bytes, double now) {
    std::string decoded;
    if (chunks_) {
        if (!chunks_->feed(bytes, &decoded)) {
            drop("malformed chunked data from the caster", now);
            return;
        }
        bytes = decoded;
    }
    if (tablePhase_) {
        body_.append(bytes);
        // A table ends at ENDSOURCETABLE, or at the end of a chunked body.
        if (body_.find("ENDSOURCETABLE") != std::string::npos || (chunks_ && chunks_->finished()))
            finishTable(now);
        return;
    }
    for (auto& frame : framer_.feed(bytes)) {
        lastFrameAt_ = now;
        sink_(std::move(frame));
    }
    // A finished chunked stream counts as the caster closing, so a retry is scheduled.
    if (chunks_ && chunks_->finished()) drop("the caster ended the stream", now);
}

void NtripClient::finishTable(double now) {
    table_ = body_;
    closeConnection();
    if (settings_.listOnly) {
        state_ = State::Finished;
        return;
    }
    tablePhase_ = false;
    for (const auto& e : parseSourceTable(table_))
        if (e.mount == settings_.target.mount) wantsGga_ = e.wantsGga;
    state_ = State::Waiting;
    retryAt_ = now;
}

std::string NtripClient::currentGga() const {
    if (settings_.fixedGga)
        return makeGga(settings_.fixedLat, settings_.fixedLon, settings_.fixedHeight,
                       sys::wallNow());
    return receiverGga_;
}

// On connecting and then on a fixed schedule; without a position yet, the
// first GGA goes as soon as the receiver has one.
void NtripClient::sendGgaIfDue(double now) {
    if (!wantsGga_ || now < nextGgaAt_) return;
    std::string gga = currentGga();
    if (gga.empty()) return;
    // GGA lines end with CRLF whatever the source gave: "...*5A" gains "\r\n", and "...\r" gains
    // "\n".
    if (gga.back() != '\n') gga += gga.back() == '\r' ? "\n" : "\r\n";
    out_ += gga;
    ++ggaSent_;
    nextGgaAt_ += settings_.ggaEvery;
    // Adding the interval keeps a steady schedule; a schedule that fell behind restarts from now.
    // For example, with 10 s, nextGgaAt_ at 100 and now at 135, 110 is already past, so the next
    // send is at 145.
    if (nextGgaAt_ <= now) nextGgaAt_ = now + settings_.ggaEvery;
    // This writes the line at once rather than waiting for the next writable report.
    handleWritable(now);
}

void NtripClient::drop(const std::string& why, double now) {
    const bool streamed = state_ == State::Streaming && !tablePhase_;
    closeConnection();
    // A mount-point stream that stayed up at least the longest wait restarts the sequence, so
    // after 75 s with a 60 s cap the next wait is the first one again.
    if (streamed && now - upSince_ >= backoff_.longest()) backoff_.reset();
    const double wait = backoff_.take();
    retryAt_ = now + wait;
    state_ = State::Waiting;
    char text[64];
    std::snprintf(text, sizeof text, "; trying again in %g s", wait);
    log_("ntrip: " + why + text);
}

void NtripClient::fail(const std::string& why) {
    closeConnection();
    failure_ = why;
    state_ = State::Failed;
}

void NtripClient::closeConnection() {
    if (handle_ != sys::kNoHandle) sys::closeHandle(handle_);
    handle_ = sys::kNoHandle;
    // Frames the framer still holds are delivered on close; with no `now` passed in, the monotonic
    // clock stamps them.
    for (auto& frame : framer_.finish()) {
        lastFrameAt_ = sys::monotonicNow();
        sink_(std::move(frame));
    }
    // Clearing out_ keeps an unsent request or GGA line from going out on the next connection.
    out_.clear();
    chunks_.reset();
}

} // namespace hub
