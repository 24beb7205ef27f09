// starvane-decode --accuracy: the accuracy figures of a log as one JSON
// object, and the reading of --reference LAT,LON,H.
#pragma once

#include <string>

#include "nmea/AccuracyFigures.h"

// {"points", "source": "GGA" | "RMC", "reference": {"lat", "lon", "h",
// "kind": "mean" | "given"}, "mean": {"e", "n", "u"}, "sigma": {"e", "n",
// "u"}, "cep50", "cep95", "cep99", "drms", "2drms", "v50", "v95", "max_h",
// "gst": {"points", "sigma": {"e", "n", "u"}}} in metres and degrees, with a
// line feed. Without heights the u figures (and a mean reference's h) are
// null; "gst" is null when the receiver sent none for the points taken.
std::string AccuracyJson(const AccuracyFigures& f);

// "LAT,LON,H": degrees (-90..90, -180..180) and metres; false when the text
// is not that.
bool ParseReference(const std::string& text, double* lat, double* lon, double* height);
