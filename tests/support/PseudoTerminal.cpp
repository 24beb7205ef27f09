/*
 * Gives tests byte-level access to the master side of a pseudo-terminal. send writes every byte,
 * receive polls in short slices until n bytes arrive or the deadline passes, and drain takes only
 * what is already waiting. The slave path is filled only when posix_openpt, grantpt and unlockpt
 * all succeed, so an empty path signals failure.
 */
#include "PseudoTerminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

PseudoTerminal::PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
}

void PseudoTerminal::closeMaster() {
    if (master >= 0) close(master);
    master = -1;
}

void PseudoTerminal::send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0) << errno;
        done += static_cast<size_t>(n);
    }
}

std::string PseudoTerminal::receive(size_t n, int ms) const {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string got;
    while (got.size() < n && Clock::now() < end) {
        pollfd p = {master, POLLIN, 0};
        // Polling in 50 ms slices checks the deadline often. Each read asks only for the bytes
        // still missing, so at most n bytes are taken from the master.
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t r = read(master, buf, std::min(sizeof buf, n - got.size()));
        if (r > 0) got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

std::string PseudoTerminal::drain() const {
    std::string got;
    pollfd p = {master, POLLIN, 0};
    char buf[4096];
    // A zero timeout lets drain return at once when nothing is waiting.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        ssize_t r = read(master, buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

} // namespace testsupport
