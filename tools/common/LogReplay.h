// Replays a recorded log: its lines, each with the moment it is due.
//
// At the original pace each line is due at its receiver time, by the rules
// the program's replay follows (nmea/ReplayPacer): the time of RMC, GGA,
// GNS, GLL and ZDA with a right checksum, run on across midnight; a line
// without a time goes with the last time before it and lines before the
// first time at once; a step back or forward by more than 10 s plays as
// 1 s; a log without any time goes at the line speed of `baud`. A fixed
// line rate sends the lines at a constant rate instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct ReplayLine {
    std::string bytes; // as in the file, line end included
    double at;         // seconds after the start of the replay
};

// Cuts the file contents into lines at each LF (the last line may lack it).
std::vector<std::string> splitLogLines(std::string_view contents);

// lineRate > 0 forces that many lines per second; baud paces a log without
// receiver times.
std::vector<ReplayLine> scheduleReplay(std::vector<std::string> lines, double lineRate,
                                       int baud = 9600);

// Reads a whole file ("-": standard input); false and an error text on failure.
bool readFile(const std::string& path, std::string* contents, std::string* error);

} // namespace tools
