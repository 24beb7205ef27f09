// How a tool that runs until it is stopped takes the signals: Ctrl+C, SIGTERM
// and SIGHUP ask it to stop (stopRequested turns true, and a wait on
// descriptors returns early); a second one ends the process at once with
// status 130, removing its port registrations on the way (a tool stuck in a
// write leaves no link behind). SIGPIPE is ignored: a reader gone away shows
// as a failed write. POSIX.
#pragma once

namespace tools {

void installStopSignals();
bool stopRequested();

} // namespace tools
