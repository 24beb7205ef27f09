/*
 * Formats each message with a local-time stamp to the millisecond and sends it to standard error,
 * to an append-mode log file and to an in-memory list, each only when switched on. Once a file
 * write fails, fileError_ keeps its error and later messages skip the file until openFile is
 * called again, which clears it.
 */
#include "SimLog.h"

#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <sys/time.h>

namespace sim {

SimLog::~SimLog() {
    if (file_) std::fclose(file_);
}

bool SimLog::openFile(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "a");
    fileError_ = 0;
    return file_ != nullptr;
}

void SimLog::write(std::string_view message) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::tm tm;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    char stamp[40];
    // The milliseconds come from the microseconds of gettimeofday; e.g. 14:03:07 with 250123 µs
    // gives "14:03:07.250".
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    if (toStderr_) {
        std::fprintf(stderr, "[%s] %.*s\n", stamp, static_cast<int>(message.size()),
                     message.data());
        std::fflush(stderr);
    }
    if (file_ && !fileError_) {
        // errno is zeroed first so that a failure which sets no errno is still recorded, as EIO,
        // keeping fileError_ nonzero.
        errno = 0;
        if (std::fprintf(file_, "[%s] %.*s\n", stamp, static_cast<int>(message.size()),
                         message.data()) < 0 ||
            std::fflush(file_) != 0)
            fileError_ = errno ? errno : EIO;
    }
    if (keep_) kept_.emplace_back(message);
}

void SimLog::printf(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // A message longer than 1023 characters is cut short by vsnprintf.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    write(buf);
}

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Bytes outside 0x20 to 0x7E become uppercase \xHH, e.g. 0x1B gives "\x1B", and a
        // backslash is doubled so it cannot be read as the start of an escape.
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

} // namespace sim
