// Virtual ports: what a program that offers a pseudo-terminal as a receiver
// shares with the layer, which lists such ports beside the serial ones.
//
// A program that makes a pseudo-terminal act as a receiver registers it as a
// symbolic link in the port folder, $XDG_RUNTIME_DIR/starvane/ports (or
// /tmp/starvane-<uid>/ports when that variable is unset): the link's name is
// the port's description, its target the device path.
//
// The folder counts only when it and its parent are real directories (not
// symbolic links) that belong to the user and that neither group nor others
// may write; otherwise another local user could place ports in it.
//
// A registration proves that its program is alive: the program holds an
// exclusive flock() on the lock file "<name>.lock" beside its link for as
// long as it runs. A link whose lock nobody holds, or that has no lock file,
// is stale (the kernel reuses pseudo-terminal numbers, so its target may be
// someone else's device by now): it is not listed and is removed. Link names
// never end in ".lock".
//
// Plain C++ and POSIX, a public part of the Linux layer (library
// virtualports): the simulator, the hub and the benchmarks register ports
// through it; the layer's device list reads the folder by the same rule.
#pragma once

#include <string>

namespace virtualports {

constexpr const char* kLockSuffix = ".lock";

// The port folder for this user and environment.
std::string folder();

// A name that can be a link's: "" when `name` is empty, ".", "..", holds a
// '/' or ends in ".lock".
bool isPortName(const std::string& name);

// One registration held by this process: the lock and the link.
class Registration {
  public:
    Registration() = default;
    ~Registration() { remove(); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Makes the folder if needed and registers `device` under the first of
    // `name`, "<name> 2", "<name> 3", ... that no live program holds; a stale
    // link of that name is replaced. False and an error text on failure.
    bool add(const std::string& dir, const std::string& name, const std::string& device,
             std::string* error);
    // Removes the link (when it is still ours) and the lock file, and
    // releases the lock.
    void remove();

    bool active() const { return lockFd_ >= 0; }
    const std::string& linkPath() const { return link_; }
    const std::string& lockPath() const { return lock_; }

  private:
    int lockFd_ = -1;
    std::string link_;
    std::string lock_;
    std::string device_;
};

} // namespace virtualports
