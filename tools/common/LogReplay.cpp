/*
 * Turns a recorded log into timed lines. splitLogLines cuts the contents into lines and keeps each
 * LF. scheduleReplay then gives every line a time in seconds, either evenly from a fixed line rate
 * or from a CReplayPacer that is started once and then fed every line in file order. readFile
 * loads the contents from a path, or from standard input for "-".
 */
#include "LogReplay.h"

#include "nmea/ReplayPacer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

std::vector<std::string> splitLogLines(std::string_view contents) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t lf = contents.find('\n', start);
        // A last piece without an LF runs to the end, so "a\nb" gives "a\n" and "b", and an empty
        // input gives no lines.
        size_t end = lf == std::string_view::npos ? contents.size() : lf + 1;
        lines.emplace_back(contents.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::vector<ReplayLine> scheduleReplay(std::vector<std::string> lines, double lineRate, int baud) {
    std::vector<ReplayLine> out;
    out.reserve(lines.size());
    if (lineRate > 0) {
        for (size_t i = 0; i < lines.size(); ++i)
            out.push_back({std::move(lines[i]), static_cast<double>(i) / lineRate});
        return out;
    }
    // Whether the log holds receiver times is read off its first bytes, as
    // the program's reader does.
    std::string head;
    // Whole lines are joined until the head reaches REPLAY_PEEK_BYTES, so it can run past that by
    // up to one line.
    for (size_t i = 0; i < lines.size() && head.size() < REPLAY_PEEK_BYTES; ++i)
        head += lines[i];
    CReplayPacer pacer;
    pacer.Start(
        BytesHoldTimes(reinterpret_cast<const BYTE*>(head.data()), static_cast<DWORD>(head.size())),
        static_cast<DWORD>(baud > 0 ? baud : 9600));
    for (std::string& line : lines) {
        // The pacer keeps state from line to line, so the lines must be fed in file order.
        const PacedLine paced = pacer.TakeBytes(line.data(), static_cast<int>(line.size()));
        out.push_back({std::move(line), static_cast<double>(paced.atMs) / 1000.0});
    }
    return out;
}

bool readFile(const std::string& path, std::string* contents, std::string* error) {
    const bool standardInput = path == "-";
    std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    contents->clear();
    char buf[65536];
    size_t n;
    // errno is cleared first, so a nonzero errno after a failed fread comes from the read; EIO
    // stands in when the failure left errno at zero.
    errno = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        contents->append(buf, n);
    const int bad = std::ferror(f) ? (errno ? errno : EIO) : 0;
    // Standard input stays open for the caller.
    if (!standardInput) std::fclose(f);
    if (bad) {
        *error = "cannot read " + (standardInput ? std::string("standard input") : path) + ": " +
                 std::strerror(bad);
        return false;
    }
    return true;
}

} // namespace tools
