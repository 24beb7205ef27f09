// An output on a pseudo-terminal: registered as a virtual port (--port, the
// program lists it) or reached through a plain link (--pty, for gpsd or a
// terminal). What the reader writes back is cut into whole lines for the
// receiver. Bytes nobody read in time are discarded oldest first, counted.
// Pseudo-terminals and links are POSIX: a Windows build would offer a
// virtual COM pair here instead (SysIo.h covers the rest of the hub).
#pragma once

#include "LineGate.h"
#include "PortRegistry.h"
#include "Pty.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

class PtyOutput {
  public:
    enum class Kind { Port, Link };
    PtyOutput(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    ~PtyOutput() { close(); }
    PtyOutput(const PtyOutput&) = delete;
    PtyOutput& operator=(const PtyOutput&) = delete;

    bool open(std::string* error);
    void close();

    void send(std::string_view bytes);
    int handle() const { return pty_.masterFd(); }
    // Reads what the reader wrote; the whole lines it completed.
    std::vector<std::string> readLines();

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // Where the reader finds it: the registered link, or the --pty link.
    std::string where() const;
    const std::string& device() const { return pty_.slavePath(); }
    uint64_t bytesOut() const { return out_; }
    uint64_t lost() const { return pty_.discarded() + unwritten_; }
    uint64_t linesIn() const { return linesIn_; }
    uint64_t discardedIn() const { return gate_.discardedBytes(); }

  private:
    Kind kind_;
    std::string name_;
    tools::Pty pty_;
    tools::PortRegistry registry_;
    bool linked_ = false;
    LineGate gate_;
    uint64_t out_ = 0;
    uint64_t unwritten_ = 0;
    uint64_t linesIn_ = 0;
};

} // namespace hub
