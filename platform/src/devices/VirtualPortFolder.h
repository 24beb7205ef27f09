// Virtual ports, the layer's side: checking and making the port folder and
// listing the live registrations in it. The rule itself and the
// registration a program holds are public (starvane/VirtualPorts.h).
#pragma once

#include "starvane/VirtualPorts.h"

#include <string>
#include <vector>

namespace virtualports {

enum class FolderState { Private, Missing, Unsafe };

// Whether `dir` and its parent are this user's private directories; for
// Unsafe, `why` says what is wrong.
FolderState checkFolder(const std::string& dir, std::string* why);

// Creates the missing levels of `dir` (mode 0700) and checks the result.
bool makeFolder(const std::string& dir, std::string* error);

struct Port {
    std::string name;   // the link's name: the description
    std::string device; // the resolved device path
};

// The live registrations in `dir` whose target is a terminal device, in
// directory order. Stale links and orphaned lock files are removed. An
// unsafe folder lists nothing and `why` says why.
std::vector<Port> livePorts(const std::string& dir, std::string* why);

} // namespace virtualports
