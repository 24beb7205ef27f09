/*
 * Opens a pseudo-terminal and exposes its slave side either through the port registry or through a
 * symbolic link, then moves bytes both ways. send writes to the master and counts what did not
 * fit, and readLines gathers what the reader wrote into whole lines through the line gate. Both do
 * nothing until open has succeeded, and close, also run by the destructor, undoes either exposure.
 */
#include "PtyOutput.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace hub {

bool PtyOutput::open(std::string* error) {
    if (!pty_.open(0, error)) return false;
    if (kind_ == Kind::Port) return registry_.registerPort(name_, pty_.slavePath(), error);
    // A link left by an earlier run may be replaced; any other file stays.
    struct stat st;
    // lstat looks at the link itself rather than its target, so a dangling link from an earlier
    // run is still found and replaced.
    if (lstat(name_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = name_ + " exists and is not a symbolic link";
            return false;
        }
        unlink(name_.c_str());
    }
    if (symlink(pty_.slavePath().c_str(), name_.c_str()) != 0) {
        *error = "cannot make the link " + name_ + ": " + std::strerror(errno);
        return false;
    }
    linked_ = true;
    return true;
}

void PtyOutput::close() {
    registry_.unregister();
    if (linked_) {
        // Only our own link: another run may have taken the name since.
        char target[PATH_MAX];
        // One byte of the buffer is left free, and the comparison uses the returned length because
        // readlink does not end the text with a zero.
        const ssize_t n = readlink(name_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == pty_.slavePath())
            unlink(name_.c_str());
        linked_ = false;
    }
    pty_.close();
}

std::string PtyOutput::where() const {
    return kind_ == Kind::Port ? registry_.linkPath() : name_;
}

void PtyOutput::send(std::string_view bytes) {
    if (!pty_.isOpen()) return;
    const size_t n = pty_.write(bytes.data(), bytes.size());
    out_ += n;
    // A short write is not retried here; the missing bytes only add to the figure that lost
    // reports.
    unwritten_ += bytes.size() - n;
}

std::vector<std::string> PtyOutput::readLines() {
    char buf[4096];
    std::vector<std::string> lines;
    for (int rounds = 0; rounds < 4; ++rounds) {
        const long n = pty_.read(buf, sizeof buf);
        if (n <= 0) break;
        for (auto& l : gate_.feed(std::string_view(buf, static_cast<size_t>(n))))
            lines.push_back(std::move(l));
    }
    linesIn_ += lines.size();
    return lines;
}

} // namespace hub
