#include "Session.h"

#include "StopSignals.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <random>
#include <unistd.h>

namespace sim {

namespace {

volatile sig_atomic_t g_toggleFaults = 0;
volatile sig_atomic_t g_unplugNow = 0;

void onUsr1(int) {
    g_toggleFaults = 1;
}
void onUsr2(int) {
    g_unplugNow = 1;
}

// The tools' stop signals, and SIGUSR1 (faults on and off) and SIGUSR2
// (unplug now).
void installSignals() {
    tools::installStopSignals();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onUsr1;
    sigaction(SIGUSR1, &sa, nullptr);
    sa.sa_handler = onUsr2;
    sigaction(SIGUSR2, &sa, nullptr);
}

double monoNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

size_t writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

// What a UART set to another baud rate makes of our bytes: a different
// number of bytes, mostly noise, framing errors showing as high bytes.
std::string wrongBaudBytes(size_t size, int programBaud, int ourBaud, Rng& rng, double* carry) {
    static const unsigned char kFraming[] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
    std::string out;
    double ratio = static_cast<double>(programBaud) / ourBaud;
    for (size_t i = 0; i < size; ++i) {
        *carry += ratio;
        while (*carry >= 1.0) {
            *carry -= 1.0;
            unsigned char c = rng.chance(0.6) ? kFraming[rng.range(0, 8)]
                                              : static_cast<unsigned char>(rng.range(0, 255));
            out += static_cast<char>(c);
        }
    }
    return out;
}

uint64_t seedOf(const Options& opt) {
    return opt.seed
               ? *opt.seed
               : (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
}

WriterConfig writerConfig(const Options& opt) {
    WriterConfig wc;
    wc.nmea41 = opt.nmea41;
    wc.beidouLegacyPrn = opt.beidouLegacyPrn;
    wc.beidouTalker = opt.beidouTalker;
    wc.enabled[static_cast<int>(Output::Vtg)] = opt.vtg;
    wc.gst = opt.gst;
    return wc;
}

ReceiverConfig receiverConfig(const Options& opt) {
    ReceiverConfig rc;
    rc.style = opt.style;
    rc.start = opt.start;
    rc.coldTtff = opt.ttff;
    rc.warmTtff = opt.ttffWarm;
    rc.hotTtff = opt.ttffHot;
    rc.ttffSpread = opt.ttffSpread;
    rc.maskDeg = opt.maskDeg;
    rc.rate = opt.rate;
    for (int i = 0; i < 3; ++i)
        rc.noiseM[i] = opt.noiseM[i];
    for (int i = 0; i < 3; ++i)
        rc.offsetM[i] = opt.offsetM[i];
    rc.cn0OffsetDb = opt.cn0OffsetDb;
    return rc;
}

const std::string kStdoutName = "standard output";

} // namespace

double Session::Source::nextAt() const {
    if (replay()) return next < lines->size() ? loopOffset + (*lines)[next].at : 1e300;
    return static_cast<double>(cycle) / rate;
}

std::vector<std::string> Session::Source::take() {
    std::vector<std::string> out;
    if (replay()) {
        if (next >= lines->size()) return out;
        out.push_back((*lines)[next].bytes);
        if (++next == lines->size() && loop) {
            double step = lines->size() > 1 ? (*lines)[1].at - (*lines)[0].at : 1.0;
            loopOffset += lines->back().at + std::max(step, 0.001);
            next = 0;
        }
        return out;
    }
    out = rx->cycle(startTime + static_cast<double>(cycle) / rate);
    ++cycle;
    return out;
}

void Session::Failure::set(const std::string& name, int error) {
    if (text.empty()) text = "cannot write " + name + ": " + std::strerror(error ? error : EIO);
}

// The receiver, its faults and the pacer are made here, in memory only:
// nothing reaches the line, the log or standard error before run().
Session::Session(const Options& options)
    : opt_(options), seed_(seedOf(options)), rng_(seed_), lineNoise_(seed_ ^ 0x5EEDBA0Dull),
      startTime_(options.startTime ? *options.startTime : std::ceil(wallNow())),
      route_({options.latDeg, options.lonDeg, options.altM}, options.stationary),
      rx_(receiverConfig(options), route_, writerConfig(options), rng_, startTime_), faults_(rng_),
      commands_(rx_, log_), programBaud_(options.baud),
      pacer_(options.baud, options.pace,
             [this](const char* data, size_t size) { return write(data, size); }) {
    for (const auto& f : opt_.faults)
        faults_.add(f);
    unplugAt_ = faults_.unplugAfter();
    // A gap inside a sentence that the simulator did not mean: a reader that
    // waits 100 ms for the next byte drops the bytes before it and takes the
    // rest as a line, so whoever compares what arrived with the tee can tell
    // why.
    pacer_.onStall([this](const Pacer::Stall& s) {
        log_.printf("line gap %.0f ms after %zu bytes of: %s", s.gap * 1000, s.sentBefore,
                    escapeBytes(s.bytes).c_str());
    });
}

int Session::run() {
    if (!openFiles() || !prepareSource()) return 2;
    installSignals();
    logStart();
    if (!openLine()) return 1;
    return opt_.pace ? runPaced() : runUnpaced();
}

bool Session::openFiles() {
    if (!opt_.logFile.empty() && !log_.openFile(opt_.logFile)) {
        std::fprintf(stderr, "starvane-sim: cannot open log file %s: %s\n", opt_.logFile.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (opt_.teeFile.empty()) return true;
    tee_.reset(std::fopen(opt_.teeFile.c_str(), "wb"));
    if (tee_) return true;
    std::fprintf(stderr, "starvane-sim: cannot open %s: %s\n", opt_.teeFile.c_str(),
                 std::strerror(errno));
    return false;
}

bool Session::prepareSource() {
    if (!opt_.replay.empty()) return prepareReplay();
    source_.rx = &rx_;
    source_.rate = opt_.rate;
    source_.startTime = startTime_;
    return !opt_.pace || lineCarriesReceiver();
}

bool Session::prepareReplay() {
    std::string contents, error;
    if (!tools::readFile(opt_.replay, &contents, &error)) {
        std::fprintf(stderr, "starvane-sim: %s\n", error.c_str());
        return false;
    }
    replayLines_ = tools::scheduleReplay(tools::splitLogLines(contents), opt_.lineRate, opt_.baud);
    if (replayLines_.empty()) {
        std::fprintf(stderr, "starvane-sim: %s is empty\n", opt_.replay.c_str());
        return false;
    }
    source_.lines = &replayLines_;
    source_.loop = opt_.loop;
    commands_.setRestartsAllowed(false);
    return true;
}

// A paced receiver whose busiest second does not fit the line is refused:
// the program would see a backlog no real receiver produces.
bool Session::lineCarriesReceiver() const {
    size_t worst = rx_.worstBytesPerSecond(startTime_);
    if (lineCarries(worst, opt_.baud)) return true;
    std::fprintf(stderr,
                 "starvane-sim: at %d Hz the receiver sends up to %zu bytes a second "
                 "(%zu bits with start and stop bits), more than %d baud can carry.\n"
                 "Choose a higher --baud or a lower --rate.\n",
                 opt_.rate, worst, worst * 10, opt_.baud);
    return false;
}

void Session::logStart() {
    time_t whole = static_cast<time_t>(std::floor(startTime_));
    std::tm tm;
    gmtime_r(&whole, &tm);
    char when[40];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    log_.printf("seed %llu, simulated start %s", static_cast<unsigned long long>(seed_), when);
    if (source_.rx)
        log_.printf("%s start, first fix due %.3f s after it", startModeName(rx_.startMode()),
                    rx_.currentTtff());
}

bool Session::openLine() {
    if (opt_.toStdout) {
        if (opt_.pace) inputFd_ = STDIN_FILENO;
        inputOpen_ = inputFd_ >= 0;
        std::fprintf(stderr, "Starvane GPS simulator on standard output\n");
        return true;
    }
    std::string error;
    pty_ = std::make_unique<tools::Pty>();
    if (!pty_->open(opt_.baud, &error) ||
        !registry_.registerPort(opt_.name, pty_->slavePath(), &error)) {
        std::fprintf(stderr, "starvane-sim: %s\n", error.c_str());
        return false;
    }
    inputFd_ = pty_->masterFd();
    inputOpen_ = inputFd_ >= 0;
    std::printf("Starvane GPS simulator on %s (registered as %s)\n", pty_->slavePath().c_str(),
                registry_.linkPath().c_str());
    std::fflush(stdout);
    return true;
}

// With --strict-baud and the program's port at another rate, the line carries
// what that UART would make of the bytes; the pacer counts them as sent.
size_t Session::write(const char* data, size_t size) {
    if (opt_.toStdout) return teed(data, toStdout(data, size));
    if (opt_.strictBaud && programBaud_ && programBaud_ != opt_.baud) {
        std::string noise = wrongBaudBytes(size, programBaud_, opt_.baud, lineNoise_, &noiseCarry_);
        teed(noise.data(), toPty(noise.data(), noise.size()));
        return size;
    }
    return teed(data, toPty(data, size));
}

// The tee gets what actually went out, flushed at once so that a reader of
// the file sees each byte as soon as the line has carried it.
size_t Session::teed(const char* data, size_t n) {
    if (tee_ && n && !failure_) {
        errno = 0;
        if (std::fwrite(data, 1, n, tee_.get()) != n || std::fflush(tee_.get()) != 0)
            failure_.set(opt_.teeFile, errno);
    }
    return n;
}

// Bytes the pseudo-terminal would not take because nobody reads are lost as
// a receiver's are; any other error is a failure.
size_t Session::toPty(const char* data, size_t size) {
    errno = 0;
    size_t n = pty_->write(data, size);
    if (n < size && errno && errno != EAGAIN && errno != EWOULDBLOCK)
        failure_.set(pty_->slavePath(), errno);
    return n;
}

size_t Session::toStdout(const char* data, size_t size) {
    errno = 0;
    size_t n = opt_.pace ? writeAll(STDOUT_FILENO, data, size) : std::fwrite(data, 1, size, stdout);
    if (n < size) failure_.set(kStdoutName, errno);
    return n;
}

// As fast as possible, in simulated time.
int Session::runUnpaced() {
    while (!tools::stopRequested() && !source_.exhausted() && !failed()) {
        double at = source_.nextAt();
        if (opt_.duration > 0 && at >= opt_.duration) break;
        if (unplugAt_ && at >= *unplugAt_) {
            unplug();
            break;
        }
        emit(source_.take());
        pacer_.pump(0);
    }
    return finish(0);
}

// In real time: each output when it is due, the bytes at the line's pace,
// commands answered as they come.
int Session::runPaced() {
    t0_ = monoNow();
    int exitCode = 0;
    while (!tools::stopRequested() && !failed()) {
        const double now = monoNow();
        const double elapsed = now - t0_;
        takeFaultToggle();
        if (g_unplugNow || (unplugAt_ && elapsed >= *unplugAt_)) {
            unplug();
            break;
        }
        bool finished = sourceFinished();
        if (finished && pacer_.idle()) break;
        finished = emitDue(elapsed, finished);
        warnIfBehind();
        const double due = pacer_.pump(now);
        checkPortBaud(elapsed);
        if (!serveInput(waitTimeout(finished, due))) {
            exitCode = 1;
            break;
        }
    }
    if (tools::stopRequested()) log_.printf("stopped");
    return finish(exitCode);
}

bool Session::sourceFinished() const {
    return source_.exhausted() || (opt_.duration > 0 && source_.nextAt() >= opt_.duration);
}

// Emits every output due by `elapsed`; whether the source has finished.
bool Session::emitDue(double elapsed, bool finished) {
    while (!finished && source_.nextAt() <= elapsed) {
        emit(source_.take());
        finished = sourceFinished();
    }
    return finished;
}

void Session::emit(std::vector<std::string> lines) {
    for (auto& line : lines)
        for (auto& piece : faults_.apply(std::move(line)))
            pacer_.enqueue(std::move(piece));
    // The epoch that fixed first since the last start tells when.
    if (!source_.rx) return;
    const double fixAfter = rx_.takeFirstFix();
    if (fixAfter >= 0)
        log_.printf("first fix %.3f s after the %s start", fixAfter,
                    startModeName(rx_.startMode()));
}

void Session::takeFaultToggle() {
    if (!g_toggleFaults) return;
    g_toggleFaults = 0;
    faults_.setEnabled(!faults_.enabled());
    log_.printf("line faults %s", faults_.enabled() ? "on" : "off");
}

void Session::warnIfBehind() {
    if (warnedBehind_ || pacer_.queuedBytes() <= static_cast<size_t>(opt_.baud) / 10 * 2) return;
    warnedBehind_ = true;
    log_.printf("the line cannot keep up: more than two seconds of output queued");
}

// Twice a second: the baud rate the program set the port to.
void Session::checkPortBaud(double elapsed) {
    if (!pty_ || elapsed < nextBaudCheck_) return;
    nextBaudCheck_ = elapsed + 0.5;
    int b = pty_->slaveBaud();
    if (!b || b == programBaud_) return;
    programBaud_ = b;
    if (b != opt_.baud)
        log_.printf("warning: the port is set to %d baud but the receiver sends at %d; "
                    "real hardware would deliver garbage%s",
                    b, opt_.baud, opt_.strictBaud ? " (and so do we)" : "");
    else
        log_.printf("the port is set to %d baud, as the receiver sends", b);
}

// Milliseconds to wait for input before the next thing is due (at most half
// a second, so that signals are seen soon).
int Session::waitTimeout(bool finished, double due) const {
    double wake = finished ? 1e300 : source_.nextAt();
    if (due >= 0) wake = std::min(wake, due - t0_);
    if (pty_) wake = std::min(wake, nextBaudCheck_);
    if (unplugAt_) wake = std::min(wake, *unplugAt_);
    double wait = wake - (monoNow() - t0_);
    return wait <= 0 ? 0 : static_cast<int>(std::min(wait, 0.5) * 1000.0) + 1;
}

// Waits for the program's commands; false when the pseudo-terminal failed.
// The end of standard input ends the commands, not the run.
bool Session::serveInput(int timeoutMs) {
    pollfd pfd{inputOpen_ ? inputFd_ : -1, POLLIN, 0};
    int r = poll(&pfd, 1, timeoutMs);
    if (r <= 0 || !(pfd.revents & (POLLIN | POLLHUP | POLLERR))) return true;
    char buf[512];
    long n = pty_ ? pty_->read(buf, sizeof buf) : ::read(inputFd_, buf, sizeof buf);
    if (n > 0) {
        handleCommands(std::string_view(buf, static_cast<size_t>(n)));
    } else if (!pty_) {
        if (n == 0) inputOpen_ = false;
    } else if (n < 0) {
        log_.printf("the pseudo-terminal failed: %s", std::strerror(errno));
        return false;
    }
    return true;
}

void Session::handleCommands(std::string_view bytes) {
    double simNow = startTime_ + (monoNow() - t0_);
    const double restartedAt = rx_.restartTime();
    std::vector<std::string> replies = commands_.feed(bytes, simNow);
    // A restart loses the sentences not yet sent.
    if (source_.rx && rx_.restartTime() != restartedAt) pacer_.dropUnstarted();
    for (auto& reply : replies)
        pacer_.enqueueNext({std::move(reply)});
}

void Session::unplug() {
    log_.printf("unplugged: link removed, device closed");
    registry_.unregister();
    if (pty_) pty_->close();
}

// Also the log file: a log that cannot be written stops the run too.
bool Session::failed() {
    if (!failure_ && log_.fileError()) failure_.set(opt_.logFile, log_.fileError());
    return static_cast<bool>(failure_);
}

// The exit status, once the run is over: a failed output is reported.
int Session::finish(int exitCode) {
    if (opt_.toStdout && !failure_ && std::fflush(stdout) != 0) failure_.set(kStdoutName, errno);
    if (tee_ && !failure_ && std::fclose(tee_.release()) != 0) failure_.set(opt_.teeFile, errno);
    registry_.unregister();
    if (!failed()) return exitCode;
    log_.setStderr(false);
    log_.printf("stopped: %s", failure_.text.c_str());
    std::fprintf(stderr, "starvane-sim: %s\n", failure_.text.c_str());
    return 1;
}

} // namespace sim
