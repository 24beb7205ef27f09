// The pseudo-terminal output on Windows, which has no pseudo-terminals: the
// same interface as ../PtyOutput.h (the Windows build finds this header
// first), never opened. The command line refuses --port and --pty there
// before any is made (sys::hasVirtualPorts), and points to --tcp-server.
#pragma once

#include "SysIo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

class PtyOutput {
  public:
    enum class Kind { Port, Link };
    PtyOutput(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    bool open(std::string* error) {
        *error = "no virtual serial ports on Windows: use --tcp-server";
        return false;
    }
    void send(std::string_view) {}
    sys::Handle handle() const { return sys::kNoHandle; }
    std::vector<std::string> readLines() { return {}; }
    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    std::string where() const { return name_; }
    const std::string& device() const { return name_; }
    uint64_t bytesOut() const { return 0; }
    uint64_t lost() const { return 0; }
    uint64_t linesIn() const { return 0; }
    uint64_t discardedIn() const { return 0; }

  private:
    Kind kind_;
    std::string name_;
};

} // namespace hub
