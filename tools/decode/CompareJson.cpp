/*
 * Assembles the comparison object from a CReceiverCompare: the paired differences, the
 * per-satellite signal rows, signal means pooled by name, and each side's accuracy figures. The
 * accuracy part reuses AccuracyJson, cutting its closing brace off so more fields can follow. Side
 * A is measured about its own mean; that mean, once known, becomes the given reference for side B.
 */
#include "CompareJson.h"

#include "AccuracyJson.h"
#include "JsonOut.h"

#include "nmea/AccuracyFigures.h"
#include "nmea/SignalObserver.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string number(double v, const char* format, bool known = true) {
    if (!known) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, format, std::fabs(v) < 5e-7 ? 0.0 : v); // no "-0.000000"
    return buf;
}

// known blanks all three components; u also needs heights.
std::string triple(const double v[3], bool known, bool u) {
    return "{\"e\":" + number(v[0], "%.6f", known) + ",\"n\":" + number(v[1], "%.6f", known) +
           ",\"u\":" + number(v[2], "%.6f", known && u) + "}";
}

std::string diffJson(const CompareFigures& f) {
    // Without a single position pair every difference figure is null.
    const bool known = f.nDiff > 0;
    return "{\"mean\":" + triple(f.mean, known, f.bHeights) +
           ",\"sigma\":" + triple(f.sigma, known, f.bHeights) +
           ",\"cep50\":" + number(f.cep50, "%.6f", known) +
           ",\"cep95\":" + number(f.cep95, "%.6f", known) + "}";
}

std::string signalsJson(const CReceiverCompare& c) {
    std::string out = "[";
    for (int i = 0; i < c.SignalRowCount(); ++i) {
        // A signal value below 0 means that side never gave one and prints null; the diff needs at
        // least one pair.
        const CompareSignalRow& r = c.SignalRow(i);
        out += i ? "," : "";
        out += "{\"system\":" + jsonString(SignalSystemName(r.system)) +
               ",\"number\":" + std::to_string(r.number) +
               ",\"signal\":" + jsonString(SignalName(r.system, r.id)) +
               ",\"a\":" + (r.a >= 0 ? std::to_string(r.a) : "null") +
               ",\"b\":" + (r.b >= 0 ? std::to_string(r.b) : "null") +
               ",\"diff\":" + number(r.meanDiff, "%.3f", r.nPairs > 0) + "}";
    }
    return out + "]";
}

// Per system and signal name; id 0 (the system's main signal) and the
// main signal's own id share a name and are pooled under it.
std::string signalMeansJson(const CReceiverCompare& c) {
    struct Pool {
        std::string key;
        double sum;
        int count;
    };
    std::vector<Pool> pools;
    for (int system = 0; system < SIGSYS_COUNT; ++system)
        for (int id = 0; id < SIG_IDS; ++id) {
            double mean = 0;
            int count = 0;
            if (!c.SignalMeanDiff(system, id, &mean, &count)) continue;
            std::basic_string<WCHAR> name = SignalSystemName(system);
            name += ' ';
            name += SignalName(system, id);
            const std::string key = jsonString(name.c_str());
            Pool* pool = nullptr;
            // Keys are compared as their JSON text, so equal names from different ids land in one
            // pool.
            for (Pool& p : pools)
                if (p.key == key) pool = &p;
            if (!pool) {
                pools.push_back({key, 0, 0});
                pool = &pools.back();
            }
            // Means are weighted by their counts: 2.0 over 10 and -1.0 over 30 pool to -10 / 40 =
            // -0.25.
            pool->sum += mean * count;
            pool->count += count;
        }
    std::string out = "{";
    for (size_t i = 0; i < pools.size(); ++i)
        out += (i ? "," : "") + pools[i].key + ":" + number(pools[i].sum / pools[i].count, "%.3f");
    return out + "}";
}

// One side's figures about the shared reference, with its availability
// and time to first fix.
std::string sideJson(const CReceiverCompare& c, CompareSide side, const CompareFigures& f,
                     const AccuracySettings& settings, bool uKnown) {
    AccuracyFigures figures;
    std::string out;
    if (ComputeAccuracy(c.Accuracy(side), settings, &figures)) {
        // Clearing both height flags makes AccuracyJson print the up figures and the reference's h
        // as null.
        if (!uKnown) figures.bHeights = figures.bRefHeight = FALSE;
        out = AccuracyJson(figures);
        out.resize(out.size() - 2); // the closing brace and line feed
    } else {
        out = "{\"points\":0";
    }
    // 90 fix epochs of 100 give 0.9000; no epochs prints null.
    const double availability =
        f.epochs[side] ? static_cast<double>(f.fixEpochs[side]) / f.epochs[side] : 0;
    out += ",\"availability\":" + number(availability, "%.4f", f.epochs[side] > 0);
    // A negative ttff prints null; 12345 ms prints 12.345.
    out += ",\"ttff_s\":" + number(f.ttffMs[side] / 1000.0, "%.3f", f.ttffMs[side] >= 0);
    return out + "}";
}

} // namespace

std::string CompareJson(const CReceiverCompare& c) {
    CompareFigures f;
    c.Compute(&f);
    std::string out = "{\"pairs\":" + std::to_string(f.pairs) +
                      ",\"unpaired_a\":" + std::to_string(f.unpairedA) +
                      ",\"unpaired_b\":" + std::to_string(f.unpairedB);
    out += ",\"diff\":" + diffJson(f);
    out += ",\"signals\":" + signalsJson(c);
    out += ",\"signal_mean_diff\":" + signalMeansJson(c);
    // The reference of both: A's mean position. Without A's positions each
    // is about its own mean; without A's heights B's up figures are unknown.
    AccuracySettings settings;
    AccuracyFigures ofA;
    // Computed here only to learn A's reference point and whether it has a height.
    const bool aHasPoints = ComputeAccuracy(c.Accuracy(CMP_A), settings, &ofA) != FALSE;
    out += ",\"a\":" + sideJson(c, CMP_A, f, settings, true);
    if (aHasPoints) {
        settings.reference = ACCREF_GIVEN;
        settings.dLat = ofA.dRefLat;
        settings.dLon = ofA.dRefLon;
        settings.dHeight = ofA.dRefHeight;
    }
    // B's up figures are known when A had no points (B then uses its own mean) or A's mean has a
    // height.
    out += ",\"b\":" + sideJson(c, CMP_B, f, settings, !aHasPoints || ofA.bRefHeight);
    return out + "}\n";
}
