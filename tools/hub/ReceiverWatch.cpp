#include "ReceiverWatch.h"

#include <windows.h>

#include "nmea/LineAssembler.h"
#include "nmea/SignalObserver.h"

#include <algorithm>
#include <cmath>

namespace hub {

namespace {

// The observer's clock: milliseconds since the hub started, wrapping at 32
// bits as a tick count does.
DWORD tickOf(double now, double start) {
    return static_cast<DWORD>(static_cast<uint64_t>(std::llround((now - start) * 1000)));
}

// A name the observer made (a sentence type, a system or signal name) as
// label text: printable ASCII only, anything else as '?', so that a damaged
// byte cannot make the exposition invalid UTF-8.
std::string labelText(LPCWSTR text) {
    std::string out;
    for (; *text; ++text)
        out += *text >= 0x20 && *text < 0x7F ? static_cast<char>(*text) : '?';
    return out;
}

const char* fixName(int fix) {
    switch (fix) {
    case FIXKIND_NONE: return "none";
    case FIXKIND_ESTIMATED: return "estimated";
    case FIXKIND_2D: return "2d";
    case FIXKIND_3D: return "3d";
    case FIXKIND_DGPS: return "dgps";
    case FIXKIND_RTK_FLOAT: return "rtk_float";
    case FIXKIND_RTK_FIXED: return "rtk_fixed";
    }
    return "unknown";
}

bool isFix(int fix) {
    return fix >= FIXKIND_2D;
}

// Adds what a 32-bit counter gained since it was last seen.
void carry(DWORD count, uint32_t* seen, uint64_t* total) {
    *total += static_cast<uint32_t>(count - *seen);
    *seen = count;
}

} // namespace

bool isRestartCommand(std::string_view line) {
    if (line.size() >= 8 && line.substr(0, 7) == "$PMTK10" && line[7] >= '1' && line[7] <= '4')
        return line.size() == 8 || line[8] == '*' || line[8] == ',' || line[8] == '\r' ||
               line[8] == '\n';
    return line.substr(0, 9) == "$PSRF101,";
}

ReceiverWatch::ReceiverWatch(double now)
    : observer_(std::make_unique<CSignalObserver>()),
      assembler_(std::make_unique<CLineAssembler>()), start_(now), startedAt_(now) {
    observer_->Reset(0);
}

ReceiverWatch::~ReceiverWatch() = default;

void ReceiverWatch::feed(std::string_view bytes, double now) {
    const DWORD tick = tickOf(now, start_);
    assembler_->Feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                     [&](LPCWSTR line, int length) {
                         observer_->Observe(line, length, tick);
                         lastLine_ = now;
                         if (skipNext_) {
                             skipNext_ = false;
                             return;
                         }
                         if (!isFix(observer_->Fix())) return;
                         lastFix_ = now;
                         if (ttff_ < 0) ttff_ = now - startedAt_;
                     });
}

void ReceiverWatch::restart(double now) {
    fold();
    observer_->Reset(0);
    assembler_->Drop();
    seenLines_ = seenBad_ = seenCut_ = seenNonNmea_ = 0;
    seenSentences_.clear();
    startedAt_ = now;
    ttff_ = -1;
    skipNext_ = true;
}

void ReceiverWatch::toReceiver(std::string_view line, double now) {
    if (!isRestartCommand(line)) return;
    ++restarts_;
    restart(now);
}

void ReceiverWatch::fold() {
    const CSignalObserver& o = *observer_;
    carry(o.Lines(), &seenLines_, &lines_);
    carry(o.BadChecksums(), &seenBad_, &badChecksums_);
    carry(o.CutLines(), &seenCut_, &cutLines_);
    carry(o.NonNmeaLines(), &seenNonNmea_, &nonNmea_);
    // Two types the label text makes alike count as one.
    std::map<std::string, DWORD> counts;
    for (int i = 0; i < o.TypeCount(); ++i)
        counts[labelText(o.Type(i).szName)] += o.Type(i).dwCount;
    for (const auto& [name, count] : counts)
        carry(count, &seenSentences_[name], &sentences_[name]);
}

// Long: every figure of the snapshot from the observer, in the order of the
// struct; the per-signal means need the walk over the satellites in view.
ReceiverFigures ReceiverWatch::figures(double now) {
    fold();
    const CSignalObserver& o = *observer_;
    ReceiverFigures r;
    r.lines = lines_;
    r.badChecksums = badChecksums_;
    r.cutLines = cutLines_;
    r.nonNmeaLines = nonNmea_;
    r.sentences.assign(sentences_.begin(), sentences_.end());
    r.lastLineAge = now - (lastLine_ < 0 ? start_ : lastLine_);
    r.lastFixAge = now - (lastFix_ < 0 ? start_ : lastFix_);
    // What a receiver said holds while it speaks: once no line came for
    // three of its usual intervals (at least 3 s) its fix and satellites are
    // unknown, so that an unplugged receiver does not count as fixed.
    const double staleAfter = std::max(3.0, 3 * o.UsualIntervalMs() / 1000.0);
    const bool speaking = lastLine_ >= 0 && r.lastLineAge <= staleAfter;
    r.fix = speaking ? fixName(o.Fix()) : "unknown";
    r.hasFix = speaking && isFix(o.Fix()) && r.lastFixAge <= staleAfter;
    if (speaking && o.Hdop() != SIG_NO_DOP) r.hdop = o.Hdop() / 100.0;
    if (speaking && o.Pdop() != SIG_NO_DOP) r.pdop = o.Pdop() / 100.0;
    for (int sys = 0; sys < SIGSYS_COUNT; ++sys) {
        const std::string system = labelText(SignalSystemName(sys));
        if (!speaking) {
            r.systems.push_back({system, 0, 0});
            continue;
        }
        r.systems.push_back({system, o.CountInView(sys), o.CountUsed(sys)});
        const WORD seen = o.SignalsSeen(sys);
        if (!seen) continue;
        // Signal ids that share a name (0, the main signal, and its own id)
        // make one series.
        std::map<std::string, std::pair<int, int>> byName; // sum, count
        for (int id = 0; id < SIG_IDS; ++id) {
            if (!(seen & (1u << id))) continue;
            auto& [sum, count] = byName[labelText(SignalName(sys, id))];
            for (int n = 1; n < SIG_SAT_NUMBERS; ++n) {
                if (!o.InView(sys, n)) continue;
                const int v = o.SignalValue(sys, n, id);
                if (v < 0 || v > 99) continue;
                sum += v;
                ++count;
            }
        }
        for (const auto& [name, sc] : byName)
            if (sc.second)
                r.signals.push_back(
                    {system, name, static_cast<double>(sc.first) / sc.second, sc.second});
    }
    if (ttff_ >= 0) r.timeToFirstFix = ttff_;
    r.restarts = restarts_;
    return r;
}

} // namespace hub
