/*
 * Renders a MetricsSnapshot as Prometheus text exposition: renderMetrics writes the receiver's
 * families and then the hub's through one Exposition. The Exposition writes each family's HELP and
 * TYPE lines once and then its samples, each sample line carrying the receiver label before its
 * own labels. A sample is written under the name of the family begun last, so family() or single()
 * must come before the samples of each family. Families whose optional figure is absent are left
 * out entirely, while a family with no samples still gets its HELP and TYPE lines.
 */
#include "Metrics.h"

#include <cmath>
#include <cstdio>

namespace hub {

namespace {

// Each kind gets one sample, 1 where it equals r.fix and 0 otherwise; a fix equal to none of them
// gives all zeros.
const char* const kFixKinds[] = {"unknown", "none", "estimated", "2d",
                                 "3d",      "dgps", "rtk_float", "rtk_fixed"};

// As with the fix kinds: one sample per state, only the current one at 1.
const char* const kNtripStates[] = {"waiting",   "connecting", "asking",
                                    "streaming", "finished",   "failed"};

using Labels = std::vector<std::pair<const char*, std::string>>;

// Writes families one after another: the HELP and TYPE lines once, then
// each sample with the receiver label first.
class Exposition {
  public:
    // The receiver label is escaped and formatted once, then copied into every sample line.
    explicit Exposition(const std::string& receiver)
        : receiver_("receiver=\"" + escapeLabelValue(receiver) + "\"") {}

    void family(const char* name, const char* type, const char* help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
        // Only the pointer is kept, so the name must live until the family's last sample, as the
        // string literals passed here do.
        name_ = name;
    }

    // One overload per value type: integers print exactly, a bool as 1 or 0, and only a double
    // goes through number().
    void sample(const Labels& labels, uint64_t value) { line(labels, std::to_string(value)); }
    void sample(const Labels& labels, double value) { line(labels, number(value)); }
    void sample(const Labels& labels, int value) { line(labels, std::to_string(value)); }
    void sample(const Labels& labels, bool value) { line(labels, value ? "1" : "0"); }

    // One family of one sample.
    template <typename T>
    void single(const char* name, const char* type, const char* help, T value) {
        family(name, type, help);
        sample({}, value);
    }

    // Moves the text out, so it is called once, after the last family.
    std::string take() { return std::move(out_); }

  private:
    static std::string number(double v) {
        // The exposition format's spellings for values printf would write otherwise.
        if (std::isnan(v)) return "NaN";
        if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
        char text[32];
        // Up to ten significant digits: 12.5 prints as "12.5", 0.12345678912 as "0.1234567891",
        // 1e12 as "1e+12".
        std::snprintf(text, sizeof text, "%.10g", v);
        return text;
    }

    // Braces are always written, since the receiver label is always there:
    // name{receiver="...",key="value"} value.
    void line(const Labels& labels, const std::string& value) {
        out_ += name_;
        out_ += '{';
        out_ += receiver_;
        for (const auto& [key, text] : labels) {
            out_ += ',';
            out_ += key;
            out_ += "=\"";
            out_ += escapeLabelValue(text);
            out_ += '"';
        }
        out_ += "} ";
        out_ += value;
        out_ += '\n';
    }

    std::string receiver_;
    std::string out_;
    const char* name_ = "";
};

// Long: the receiver's families, one after another in a fixed order, each
// with its help text; splitting it would only scatter that list.
void renderReceiver(const ReceiverFigures& r, Exposition& e) {
    e.single("starvane_receiver_lines_total", "counter", "Lines received from the receiver.",
             r.lines);
    e.single("starvane_receiver_bad_checksums_total", "counter",
             "NMEA lines whose checksum is missing or wrong.", r.badChecksums);
    e.single("starvane_receiver_cut_lines_total", "counter",
             "Lines cut at 255 characters before their end.", r.cutLines);
    e.single("starvane_receiver_non_nmea_lines_total", "counter",
             "Lines that are not NMEA sentences.", r.nonNmeaLines);
    e.family("starvane_receiver_sentences_total", "counter",
             "Sentences with a right checksum, by sentence type.");
    // One sample per sentence type counted, in the order r.sentences holds them.
    for (const auto& [type, count] : r.sentences)
        e.sample({{"type", type}}, count);

    e.family("starvane_receiver_fix", "gauge",
             "The receiver's fix kind: 1 for the current one, 0 for the others.");
    for (const char* kind : kFixKinds)
        e.sample({{"kind", kind}}, r.fix == kind);
    e.single("starvane_receiver_has_fix", "gauge",
             "1 while the receiver reports a 2D fix or better.", r.hasFix);
    // Without a value the whole family is left out, not written as zero.
    if (r.hdop)
        e.single("starvane_receiver_hdop", "gauge", "Horizontal dilution of precision.", *r.hdop);
    if (r.pdop)
        e.single("starvane_receiver_pdop", "gauge", "Position dilution of precision.", *r.pdop);

    e.family("starvane_receiver_satellites_in_view", "gauge", "Satellites in view, by system.");
    // The systems are walked once per family, so both families list the same systems in the same
    // order.
    for (const auto& s : r.systems)
        e.sample({{"system", s.system}}, s.inView);
    e.family("starvane_receiver_satellites_used", "gauge",
             "Satellites used in the fix, by system.");
    for (const auto& s : r.systems)
        e.sample({{"system", s.system}}, s.used);
    e.family("starvane_receiver_cn0_mean_dbhz", "gauge",
             "Mean C/N0 of the satellites in view with a value, by system and signal, in dB-Hz.");
    for (const auto& s : r.signals)
        e.sample({{"system", s.system}, {"signal", s.signal}}, s.meanDbHz);
    e.family("starvane_receiver_cn0_satellites", "gauge",
             "Satellites in view with a C/N0 value, by system and signal.");
    for (const auto& s : r.signals)
        e.sample({{"system", s.system}, {"signal", s.signal}}, s.satellites);

    // Both ages count from the hub's start until a first line or fix arrives, so they are never
    // missing.
    e.single("starvane_receiver_last_line_age_seconds", "gauge",
             "Seconds since the last line (since the hub started when none came yet).",
             r.lastLineAge);
    e.single("starvane_receiver_last_fix_age_seconds", "gauge",
             "Seconds since the last line with a fix (since the hub started when none came yet).",
             r.lastFixAge);
    if (r.timeToFirstFix)
        e.single("starvane_receiver_time_to_first_fix_seconds", "gauge",
                 "Seconds from the hub's start or the receiver's latest restart to its first fix.",
                 *r.timeToFirstFix);
    e.single("starvane_receiver_restart_commands_total", "counter",
             "Restart commands (hot, warm, cold) the hub passed to the receiver.", r.restarts);
}

// Long: the hub's own families (source, outputs, corrections) in a fixed
// order, each with its help text.
void renderHub(const MetricsSnapshot& s, Exposition& e) {
    e.single("starvane_hub_uptime_seconds", "gauge", "Seconds since the hub started.", s.uptime);
    e.single("starvane_source_connected", "gauge",
             "1 while the source (device, connection) is open, 0 while the hub waits for it.",
             s.sourceConnected);
    e.single("starvane_source_reconnects_total", "counter",
             "Times the source was opened again after it went away.", s.sourceReconnects);
    e.single("starvane_source_bytes_total", "counter", "Bytes received from the source.",
             s.bytesIn);
    e.single("starvane_hub_lines_to_receiver_total", "counter",
             "Lines the readers wrote to the receiver.", s.linesToReceiver);
    e.single("starvane_hub_frames_to_receiver_total", "counter",
             "RTCM 3 frames passed to the receiver.", s.framesToReceiver);
    e.single("starvane_hub_writes_dropped_total", "counter",
             "Lines and frames dropped because the receiver took less than arrived.",
             s.unitsDropped);
    e.single("starvane_hub_writes_refused_total", "counter",
             "Lines and frames not written because the source takes no writes.", s.writesRefused);

    e.family("starvane_hub_output_bytes_total", "counter", "Bytes sent to the readers, by output.");
    for (const auto& o : s.outputs)
        e.sample({{"output", o.name}}, o.bytesOut);
    e.family("starvane_hub_output_dropped_bytes_total", "counter",
             "The receiver's bytes dropped because a reader did not take them in time, by output.");
    for (const auto& o : s.outputs)
        e.sample({{"output", o.name}}, o.bytesDropped);
    e.family("starvane_hub_output_lines_in_total", "counter",
             "Lines the readers of an output wrote towards the receiver.");
    for (const auto& o : s.outputs)
        e.sample({{"output", o.name}}, o.linesIn);
    e.family("starvane_hub_output_discarded_bytes_in_total", "counter",
             "Bytes from the readers discarded as overlong or unfinished lines, by output.");
    for (const auto& o : s.outputs)
        e.sample({{"output", o.name}}, o.bytesDiscardedIn);
    e.family("starvane_hub_output_clients", "gauge", "Clients connected to a TCP output.");
    // Outputs without a client count, the non-TCP ones, get no sample, while the family's header
    // is still written.
    for (const auto& o : s.outputs)
        if (o.clients) e.sample({{"output", o.name}}, *o.clients);

    // Without NTRIP settings no starvane_ntrip family appears at all.
    if (!s.ntrip) return;
    const NtripFigures& n = *s.ntrip;
    e.family("starvane_ntrip_state", "gauge",
             "The NTRIP client's state: 1 for the current one, 0 for the others.");
    for (const char* state : kNtripStates)
        e.sample({{"state", state}}, n.state == state);
    e.single("starvane_ntrip_connections_total", "counter", "Connections made to the caster.",
             n.connections);
    e.single("starvane_ntrip_frames_total", "counter", "Valid RTCM 3 frames from the caster.",
             n.frames);
    e.single("starvane_ntrip_bad_frames_total", "counter",
             "RTCM 3 frames from the caster with a wrong CRC.", n.badFrames);
    e.single("starvane_ntrip_gga_sent_total", "counter", "GGA sentences sent to the caster.",
             n.ggaSent);
    e.family("starvane_ntrip_messages_total", "counter",
             "Valid RTCM 3 frames from the caster, by message type.");
    // The numeric RTCM message type becomes the label text, for example "1005".
    for (const auto& [type, count] : n.framesByType)
        e.sample({{"message_type", std::to_string(type)}}, count);
    if (n.correctionAge)
        e.single("starvane_ntrip_correction_age_seconds", "gauge",
                 "Seconds since the last valid RTCM 3 frame.", *n.correctionAge);
}

} // namespace

// Only backslash, double quote and newline are escaped, as the exposition format asks for label
// values; other bytes pass unchanged.
std::string escapeLabelValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Receiver families come first, then the hub's, in the fixed order of the two renderers.
std::string renderMetrics(const MetricsSnapshot& s) {
    Exposition e(s.receiver);
    renderReceiver(s.rx, e);
    renderHub(s, e);
    return e.take();
}

} // namespace hub
