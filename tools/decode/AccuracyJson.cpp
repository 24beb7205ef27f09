/*
 * Builds the accuracy object by concatenating fixed-format numbers, metres at six decimals and
 * degrees at ten, and parses the --reference text with strtod.
 */
#include "AccuracyJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string metres(double v, bool known = true) {
    if (!known) return "null";
    char buf[48];
    // Values under half a micrometre, such as -4e-7, print as 0.000000.
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v); // no "-0.000000"
    return buf;
}

std::string degrees(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.10f", v);
    return buf;
}

// Only the up component can be null; east and north are always printed.
std::string triple(const double v[3], bool u) {
    return "{\"e\":" + metres(v[0]) + ",\"n\":" + metres(v[1]) + ",\"u\":" + metres(v[2], u) + "}";
}

} // namespace

std::string AccuracyJson(const AccuracyFigures& f) {
    const bool u = f.bHeights != 0;
    std::string out = "{\"points\":" + std::to_string(f.nPoints);
    out += ",\"source\":";
    out += f.source == ACCSRC_RMC ? "\"RMC\"" : f.source == ACCSRC_GGA ? "\"GGA\"" : "null";
    out += ",\"reference\":{\"lat\":" + degrees(f.dRefLat) + ",\"lon\":" + degrees(f.dRefLon) +
           ",\"h\":" + metres(f.dRefHeight, f.bRefHeight) +
           ",\"kind\":" + (f.reference == ACCREF_GIVEN ? "\"given\"" : "\"mean\"") + "}";
    out += ",\"mean\":" + triple(f.mean, u) + ",\"sigma\":" + triple(f.sigma, u);
    out += ",\"cep50\":" + metres(f.cep50) + ",\"cep95\":" + metres(f.cep95) +
           ",\"cep99\":" + metres(f.cep99) + ",\"drms\":" + metres(f.drms) +
           ",\"2drms\":" + metres(f.drms2) + ",\"v50\":" + metres(f.v50, u) +
           ",\"v95\":" + metres(f.v95, u) + ",\"max_h\":" + metres(f.maxHorizontal);
    if (f.nGst)
        out += ",\"gst\":{\"points\":" + std::to_string(f.nGst) +
               ",\"sigma\":" + triple(f.gstSigma, true) + "}";
    else
        out += ",\"gst\":null";
    return out + "}\n";
}

bool ParseReference(const std::string& text, double* lat, double* lon, double* height) {
    double v[3];
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        v[i] = std::strtod(p, &end);
        // No digits at all, or a NaN or infinity, rejects the text.
        if (end == p || !std::isfinite(v[i])) return false;
        // The first two numbers must end at a comma and the third at the string's end:
        // "48.1,11.5,520" passes, "48.1,11.5" fails at its second number.
        if (*end != (i < 2 ? ',' : '\0')) return false;
        p = end + 1;
    }
    if (v[0] < -90 || v[0] > 90 || v[1] < -180 || v[1] > 180) return false;
    *lat = v[0];
    *lon = v[1];
    *height = v[2];
    return true;
}
