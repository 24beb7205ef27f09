/*
 * Builds a campaign's outputs from its CampaignInfo and its RunRecord starts: a fixed-width text
 * table, CSV rows, JSON, and an SVG with two plots. The MEASURES table drives the table, the CSV
 * and the JSON alike. Each entry's get function either yields one start's value or reports it
 * missing, and Values and Summarize turn those results into counts and statistics. For the SVG,
 * FixTimesOf first gathers the fixed starts' times and a time axis that both plots share. SvgHead,
 * OrderPlot and FixedWithinPlot then append their elements in that order before the closing tag.
 */
#include "Report.h"

#include "Stats.h"
#include "TtffText.h"

#include <algorithm>
#include <cmath>

namespace {

// One measured quantity of a start.
struct Measure {
    const char* label; // in the table
    const char* key;   // in CSV and JSON
    int decimals;      // in the summary
    int runDecimals;   // for one start
    // Returns false when this start has no value for the measure. Callers count such a start as
    // missing, or leave its cell empty or null.
    bool (*get)(const RunRecord&, double*);
};

bool Time(LONG ms, double* value) {
    // NOT_REACHED marks a moment the start never saw. Otherwise milliseconds become seconds, so
    // 2500 becomes 2.5.
    if (ms == NOT_REACHED) return false;
    *value = ms / 1000.0;
    return true;
}

// The order here is the row order of the table and the column order of the CSV and JSON. Time to
// fix requires a fixed start, while the first-line, RMC and 3D times count for failed starts too,
// whenever those starts reached them.
const Measure MEASURES[] = {
    {"time to fix (s)", "ttff_s", 3, 3,
     [](const RunRecord& r, double* v) { return r.bFixed && Time(r.msTtff, v); }},
    {"first line (s)", "first_line_s", 3, 3,
     [](const RunRecord& r, double* v) { return Time(r.msFirstLine, v); }},
    {"first RMC A (s)", "first_rmc_a_s", 3, 3,
     [](const RunRecord& r, double* v) { return Time(r.msFirstRmcA, v); }},
    {"first 3D (s)", "first_3d_s", 3, 3,
     [](const RunRecord& r, double* v) { return Time(r.msFirst3d, v); }},
    {"satellites used", "sats_used", 1, 0,
     [](const RunRecord& r, double* v) {
         *v = r.nSatsUsed;
         // The value is written before the test, but it is only used when the test passes.
         return r.bFixed && r.nSatsUsed != NOT_REACHED;
     }},
    {"mean signal (dB-Hz)", "mean_snr", 1, 1,
     [](const RunRecord& r, double* v) {
         *v = r.dMeanSnr;
         // A negative mean signal counts as no value.
         return r.bFixed && r.dMeanSnr >= 0;
     }},
};

// runs.size() minus the result's size is the "missing" count that the table and the JSON report.
std::vector<double> Values(const Measure& m, const std::vector<RunRecord>& runs) {
    std::vector<double> values;
    for (const RunRecord& r : runs) {
        double v = 0;
        if (m.get(r, &v)) values.push_back(v);
    }
    return values;
}

// Counts starts that did not fix, whatever milestones they reached.
LONG Failures(const std::vector<RunRecord>& runs) {
    LONG n = 0;
    for (const RunRecord& r : runs)
        if (!r.bFixed) n++;
    return n;
}

std::string Pad(const std::string& text, size_t width, bool left = false) {
    // Text at or beyond the width is returned whole. A long label therefore pushes the rest of its
    // row to the right instead of being cut.
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return left ? text + fill : fill + text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string XmlText(const std::string& text) {
    std::string out;
    // Escapes the characters that would break SVG text content or an attribute value. Every other
    // byte passes unchanged.
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string Headline(const CampaignInfo& info, const std::vector<RunRecord>& runs) {
    // Gives, for example, "10 cold starts on COM7 at 9600 baud, criterion fix, 2 failed", with the
    // description in parentheses after the port when there is one.
    std::string text = std::to_string(runs.size()) + " " + info.start + " start" +
                       (runs.size() == 1 ? "" : "s") + " on " + info.port;
    if (!info.description.empty()) text += " (" + info.description + ")";
    text += " at " + std::to_string(info.baud) + " baud, criterion " + info.criterion + ", " +
            std::to_string(Failures(runs)) + " failed";
    return text;
}

} // namespace

std::string SummaryTable(const CampaignInfo& info, const std::vector<RunRecord>& runs) {
    std::string out = Headline(info, runs) + "\n";
    out += "command " + info.command + ", time-out " + Seconds(info.msTimeout) + " s, settle " +
           Seconds(info.msSettle) + " s, elapsed " + Seconds(info.msElapsed) + " s";
    if (info.interrupted)
        out += ", interrupted after " + std::to_string(runs.size()) + " of " +
               std::to_string(info.runsAsked);
    out += "\n\n";
    static const char* COLUMNS[] = {"runs", "failed", "min", "median",
                                    "mean", "p95",    "max", "stddev"};
    // A blank 21-character label column comes first. Each heading is then right-aligned in 9
    // characters, the same widths the rows use.
    out += Pad("", 21, true);
    for (const char* c : COLUMNS)
        out += Pad(c, 9);
    out += "\n";
    for (const Measure& m : MEASURES) {
        const std::vector<double> values = Values(m, runs);
        const Summary s = Summarize(values);
        // Here "failed" is the number of starts with no value for this measure. For milestone
        // times it can differ from the headline's count of failed starts.
        out += Pad(m.label, 21, true) + Pad(std::to_string(runs.size()), 9) +
               Pad(std::to_string(runs.size() - values.size()), 9);
        // Without values, six dashes keep the columns aligned.
        if (s.count) {
            for (double v : {s.min, s.median, s.mean, s.p95, s.max, s.stddev})
                out += Pad(Fixed(v, m.decimals), 9);
        } else {
            for (int i = 0; i < 6; i++)
                out += Pad("-", 9);
        }
        out += "\n";
    }
    return out;
}

std::string CsvText(const std::vector<RunRecord>& runs) {
    std::string out = "run,fixed";
    for (const Measure& m : MEASURES)
        out += std::string(",") + m.key;
    // Lines end in CRLF. hdop and failure are appended as stored, with no quoting.
    out += ",hdop,failure\r\n";
    for (const RunRecord& r : runs) {
        out += std::to_string(r.nRun) + (r.bFixed ? ",1" : ",0");
        for (const Measure& m : MEASURES) {
            double v = 0;
            out += ",";
            // A missing value leaves an empty field, so every row keeps the header's column count.
            if (m.get(r, &v)) out += Fixed(v, m.runDecimals);
        }
        out += "," + r.hdop + "," + r.failure + "\r\n";
    }
    return out;
}

std::string JsonText(const CampaignInfo& info, const std::vector<RunRecord>& runs) {
    // Durations are written through Seconds, and strings through JsonString, so quotes and control
    // characters in them are escaped.
    std::string out =
        "{\"port\":" + JsonString(info.port) + ",\"description\":" + JsonString(info.description) +
        ",\"baud\":" + std::to_string(info.baud) + ",\"start\":" + JsonString(info.start) +
        ",\"protocol\":" + JsonString(info.protocol) + ",\"command\":" + JsonString(info.command) +
        ",\"criterion\":" + JsonString(info.criterion) +
        ",\"timeout_s\":" + Seconds(info.msTimeout) + ",\"settle_s\":" + Seconds(info.msSettle) +
        ",\"runs_asked\":" + std::to_string(info.runsAsked) +
        ",\"runs\":" + std::to_string(runs.size()) +
        ",\"failures\":" + std::to_string(Failures(runs)) +
        ",\"interrupted\":" + (info.interrupted ? "true" : "false") +
        ",\"elapsed_s\":" + Seconds(info.msElapsed) + ",\"summary\":{";
    // first suppresses the comma before the first measure's object.
    bool first = true;
    for (const Measure& m : MEASURES) {
        const std::vector<double> values = Values(m, runs);
        const Summary s = Summarize(values);
        out += std::string(first ? "" : ",") + JsonString(m.key) +
               ":{\"count\":" + std::to_string(s.count) +
               ",\"missing\":" + std::to_string(runs.size() - values.size());
        first = false;
        const char* names[] = {"min", "median", "mean", "p95", "max", "stddev"};
        const double stats[] = {s.min, s.median, s.mean, s.p95, s.max, s.stddev};
        // The JSON always uses 3 decimals, whatever the measure's table decimals. All six
        // statistics become null when the measure has no values.
        for (int i = 0; i < 6; i++)
            out += std::string(",\"") + names[i] + "\":" + (s.count ? Fixed(stats[i], 3) : "null");
        out += "}";
    }
    out += "},\"starts\":[";
    for (size_t i = 0; i < runs.size(); i++) {
        const RunRecord& r = runs[i];
        out += std::string(i ? "," : "") + "{\"run\":" + std::to_string(r.nRun) +
               ",\"fixed\":" + (r.bFixed ? "true" : "false");
        for (const Measure& m : MEASURES) {
            double v = 0;
            out += std::string(",\"") + m.key +
                   "\":" + (m.get(r, &v) ? Fixed(v, m.runDecimals) : "null");
        }
        // Empty hdop and failure texts become null rather than "".
        out += ",\"hdop\":" + (r.hdop.empty() ? std::string("null") : JsonString(r.hdop));
        out += ",\"failure\":" + (r.failure.empty() ? std::string("null") : JsonString(r.failure));
        out += "}";
    }
    return out + "]}\n";
}

// ----------------------------------------------------------------------- SVG

namespace {

// A round axis end at or above `value`, and its tick step: 1, 2 or 5 times a
// power of ten, about five ticks.
double NiceStep(double value) {
    // Zero or a negative value gets a step of 1.
    if (value <= 0) return 1;
    // Aims at five ticks. For 37, raw is 7.4 and power is 1, giving a step of 10; 12 gives 5; 1
    // gives raw 0.2, power 0.1 and a step of 0.2.
    const double raw = value / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * power) return f * power;
    return 10 * power;
}

struct Frame {
    double left, top, width, height; // the plot area, in pixels
    double xMin, xMax, yMax;         // the data range; y starts at 0
    // X maps xMin..xMax linearly onto left..left+width. Y is flipped because SVG y grows downward,
    // so 0 lands at top+height and yMax at top.
    double X(double x) const { return left + (x - xMin) / (xMax - xMin) * width; }
    double Y(double y) const { return top + height - y / yMax * height; }
};

// Every coordinate is written with one decimal.
std::string P(double v) {
    return Fixed(v, 1);
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "middle",
                 const char* extra = "") {
    return "<text x=\"" + P(x) + "\" y=\"" + P(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
           ">" + XmlText(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* style) {
    return "<line x1=\"" + P(x1) + "\" y1=\"" + P(y1) + "\" x2=\"" + P(x2) + "\" y2=\"" + P(y2) +
           "\" " + style + "/>\n";
}

// The frame, its grid and the numbers along both axes.
std::string Axes(const Frame& f, double xStep, double yStep, int yDecimals, const char* yUnit,
                 const std::string& xLabel, const std::string& title) {
    std::string out = "<rect x=\"" + P(f.left) + "\" y=\"" + P(f.top) + "\" width=\"" + P(f.width) +
                      "\" height=\"" + P(f.height) + "\" fill=\"#ffffff\" stroke=\"#888888\"/>\n";
    // The 1e-9 slack keeps the last grid line at yMax despite rounding in the repeated additions.
    for (double y = 0; y <= f.yMax + 1e-9; y += yStep) {
        out += Line(f.left, f.Y(y), f.left + f.width, f.Y(y), "stroke=\"#e4e4e4\"");
        out += Text(f.left - 6, f.Y(y) + 4, Fixed(y, yDecimals) + yUnit, "end");
    }
    // The first x tick is the first multiple of xStep at or above xMin. With xMin 0.5 and a step
    // of 1, that is 1.
    for (double x = std::ceil(f.xMin / xStep - 1e-9) * xStep; x <= f.xMax + 1e-9; x += xStep) {
        out += Line(f.X(x), f.top + f.height, f.X(x), f.top + f.height + 4, "stroke=\"#888888\"");
        // Tick labels get one decimal only when the step is below 1.
        out += Text(f.X(x), f.top + f.height + 17, Fixed(x, xStep < 1 ? 1 : 0));
    }
    out += Text(f.left + f.width / 2, f.top + f.height + 34, xLabel);
    out += Text(f.left + f.width / 2, f.top - 10, title, "middle", " font-weight=\"bold\"");
    return out;
}

// A dashed marker line across the plot with its label.
std::string Mark(double x1, double y1, double x2, double y2, const char* colour,
                 const std::string& label, double lx, double ly, const char* anchor) {
    // Dashes 6 px long with 4 px gaps. The label takes the line's colour.
    const std::string style = std::string("stroke=\"") + colour + "\" stroke-dasharray=\"6 4\"";
    return Line(x1, y1, x2, y2, style.c_str()) +
           Text(lx, ly, label, anchor, (std::string(" fill=\"") + colour + "\"").c_str());
}

// The two frames sit at x 70 and x 510, each 360 wide and 270 high, inside this canvas.
const double SVG_WIDTH = 900, SVG_HEIGHT = 400;
const char* const BLUE = "#1f5fa8";
const char* const MEDIAN = "#2a8a3e";
const char* const P95 = "#c0661a";

// The times of the fixed starts, which both plots show, and the time axis
// they share.
struct FixTimes {
    std::vector<double> sorted; // seconds
    Summary summary;
    double step = 1; // of the time axis
    double axisMax = 1;
};

FixTimes FixTimesOf(const std::vector<RunRecord>& runs) {
    std::vector<double> times;
    // Only fixed starts are gathered. Summarize receives the unsorted copy and sorts its own; the
    // sorted copy draws the curve.
    for (const RunRecord& r : runs)
        if (r.bFixed) times.push_back(r.msTtff / 1000.0);
    FixTimes f;
    f.sorted = times;
    std::sort(f.sorted.begin(), f.sorted.end());
    f.summary = Summarize(times);
    // With no fixed start, the axis is scaled as if the longest time were 1 s.
    const double longest = f.sorted.empty() ? 1 : f.sorted.back();
    f.step = NiceStep(longest);
    // Rounds the longest time up to whole steps: 37 s gives a step of 10 and an axis of 40. The
    // max keeps at least one step.
    f.axisMax = std::max(f.step, std::ceil(longest / f.step) * f.step);
    return f;
}

// The picture's element, its background and the two title lines.
std::string SvgHead(const CampaignInfo& info, const std::vector<RunRecord>& runs) {
    const double width = SVG_WIDTH, height = SVG_HEIGHT;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + P(width) +
                      "\" height=\"" + P(height) + "\" viewBox=\"0 0 " + P(width) + " " +
                      P(height) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                      "<rect width=\"" +
                      P(width) + "\" height=\"" + P(height) + "\" fill=\"#fafafa\"/>\n";
    out +=
        Text(width / 2, 22,
             "Time to first fix: " + std::to_string(runs.size()) + " " + info.start + " starts, " +
                 std::to_string(Failures(runs)) + " failed, criterion " + info.criterion,
             "middle", " font-size=\"15\" font-weight=\"bold\"");
    out += Text(width / 2, 40,
                info.port + (info.description.empty() ? "" : " (" + info.description + ")") +
                    " at " + std::to_string(info.baud) + " baud, command " + info.command,
                "middle", " fill=\"#555555\"");
    return out;
}

// Left: each start in order; a failed start is a red cross at the top.
std::string OrderPlot(const std::vector<RunRecord>& runs, const FixTimes& fixes) {
    // n is at least 1, so an empty campaign still gets a 0.5..1.5 start axis.
    const double n = static_cast<double>(std::max<size_t>(runs.size(), 1));
    const Frame order{70, 70, 360, 270, 0.5, n + 0.5, fixes.axisMax};
    // Start numbers are whole, so steps below 1 are raised to 1. Ten starts give 2; one start
    // gives 0.2, raised to 1.
    const double runStep = NiceStep(n) < 1 ? 1 : NiceStep(n);
    std::string out = Axes(order, runStep, fixes.step, fixes.step < 1 ? 1 : 0, " s", "start",
                           "Each start in order");
    std::string path;
    for (const RunRecord& r : runs) {
        // The x position comes from the start's own number, not from its place in the vector.
        const double x = order.X(static_cast<double>(r.nRun));
        if (!r.bFixed) {
            // A failed start has no time, so its cross sits 8 px below the frame top at its
            // start's x.
            const double y = order.top + 8;
            out += Line(x - 5, y - 5, x + 5, y + 5, "stroke=\"#c62828\" stroke-width=\"2\"");
            out += Line(x - 5, y + 5, x + 5, y - 5, "stroke=\"#c62828\" stroke-width=\"2\"");
            continue;
        }
        const double y = order.Y(r.msTtff / 1000.0);
        // The line joins fixed starts only, so it runs straight across a failed start between its
        // neighbours.
        path += (path.empty() ? "M" : " L") + P(x) + " " + P(y);
        out +=
            "<circle cx=\"" + P(x) + "\" cy=\"" + P(y) + "\" r=\"3.5\" fill=\"" + BLUE + "\"/>\n";
    }
    if (!path.empty())
        out += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + BLUE +
               "\" stroke-opacity=\"0.45\"/>\n";
    const Summary& s = fixes.summary;
    if (s.count) {
        const double right = order.left + order.width;
        out += Mark(order.left, order.Y(s.median), right, order.Y(s.median), MEDIAN,
                    "median " + Fixed(s.median, 2) + " s", right - 4, order.Y(s.median) - 4, "end");
        out += Mark(order.left, order.Y(s.p95), right, order.Y(s.p95), P95,
                    "95% " + Fixed(s.p95, 2) + " s", right - 4, order.Y(s.p95) - 4, "end");
    }
    return out;
}

// The curve of the share of all starts fixed within each time: a step up at
// each fixed start's time.
std::string FixedWithinCurve(const Frame& cdf, const std::vector<double>& sorted, double total) {
    std::string steps = "M" + P(cdf.X(0)) + " " + P(cdf.Y(0));
    for (size_t i = 0; i < sorted.size(); i++) {
        // The total counts every start, so failures keep the curve below 100%. With 4 starts and 3
        // of them fixed at 10, 20 and 30 s, it rises to 25, 50 and 75% and stays at 75% to the
        // axis end.
        const double before = 100.0 * static_cast<double>(i) / total;
        const double after = 100.0 * static_cast<double>(i + 1) / total;
        // Two points at the same x make each step a vertical riser.
        steps += " L" + P(cdf.X(sorted[i])) + " " + P(cdf.Y(before));
        steps += " L" + P(cdf.X(sorted[i])) + " " + P(cdf.Y(after));
    }
    steps += " L" + P(cdf.X(cdf.xMax)) + " " +
             P(cdf.Y(100.0 * static_cast<double>(sorted.size()) / total));
    return "<path d=\"" + steps + "\" fill=\"none\" stroke=\"" + BLUE + "\" stroke-width=\"2\"/>\n";
}

// Right: the share of all starts fixed within each time, with the median and
// the 95th percentile marked.
std::string FixedWithinPlot(const std::vector<RunRecord>& runs, const FixTimes& fixes) {
    const Frame cdf{510, 70, 360, 270, 0, fixes.axisMax, 100};
    std::string out =
        Axes(cdf, fixes.step, 20, 0, "%", "time to first fix (s)", "Starts fixed within a time");
    if (!fixes.sorted.empty()) {
        const Summary& s = fixes.summary;
        out += FixedWithinCurve(cdf, fixes.sorted, static_cast<double>(runs.size()));
        const double bottom = cdf.top + cdf.height;
        out +=
            Mark(cdf.X(s.median), cdf.top, cdf.X(s.median), bottom, MEDIAN,
                 "median " + Fixed(s.median, 2) + " s", cdf.X(s.median) - 4, cdf.top + 14, "end");
        // The label goes to the side with room.
        const bool roomRight = cdf.X(s.p95) < cdf.left + cdf.width - 90;
        // 90 px is the room kept for the label to the right of the line. Closer to the frame's
        // right edge, the label is anchored on the left side instead.
        out +=
            Mark(cdf.X(s.p95), cdf.top, cdf.X(s.p95), bottom, P95, "95% " + Fixed(s.p95, 2) + " s",
                 cdf.X(s.p95) + (roomRight ? 4 : -4), cdf.top + 30, roomRight ? "start" : "end");
    }
    // The note appears only when some start failed, and gives their number.
    if (fixes.sorted.size() < runs.size())
        out += Text(cdf.left + cdf.width, SVG_HEIGHT - 12,
                    std::to_string(runs.size() - fixes.sorted.size()) +
                        " failed (red crosses on the left) are not on the curve",
                    "end", " fill=\"#c62828\"");
    return out;
}

} // namespace

std::string SvgText(const CampaignInfo& info, const std::vector<RunRecord>& runs) {
    const FixTimes fixes = FixTimesOf(runs);
    // The head comes first, then the left plot and the right plot, and the closing tag last.
    return SvgHead(info, runs) + OrderPlot(runs, fixes) + FixedWithinPlot(runs, fixes) + "</svg>\n";
}
