// starvane-decode --compare: two receivers' logs compared as one JSON object.
#pragma once

#include <string>

#include "nmea/ReceiverCompare.h"

// {"pairs", "unpaired_a", "unpaired_b", "diff": {"mean": {"e", "n", "u"},
// "sigma": {"e", "n", "u"}, "cep50", "cep95"}, "signals": [{"system",
// "number", "signal", "a", "b", "diff"}...], "signal_mean_diff": {"<system>
// <signal name>": dB, ...}, "a": {...}, "b": {...}} with a line feed.
// Metres east, north and up of B - A at A's position; null where a value is
// not known (no pair with positions on both sides, no heights, a signal one
// side never gave a value for). "a" and "b" are each receiver's accuracy
// figures (as --accuracy prints them) about one reference, A's mean
// position, with "availability" (share of its epochs with a fix) and
// "ttff_s" (receiver seconds from its first epoch to its first fix); a
// receiver without positions has only "points": 0 and those two.
std::string CompareJson(const CReceiverCompare& compare);
