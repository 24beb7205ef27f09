// The receiver's side of a serial port in tests: the master of a
// pseudo-terminal pair, whose slave (/dev/pts/N) the code under test opens.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

class PseudoTerminal {
  public:
    // Opens a pair; `slave` stays empty when that fails.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Closes the master: the slave's reader sees the line hang up.
    void closeMaster();
    // Writes all of `bytes` (a test failure when the master will not take them).
    void send(const std::string& bytes) const;
    // What the other side wrote, once `n` bytes have come or `ms` have passed.
    std::string receive(size_t n, int ms = 2000) const;
    // Whatever the other side wrote that is waiting now.
    std::string drain() const;

    int master = -1;
    std::string slave;
};

} // namespace testsupport
