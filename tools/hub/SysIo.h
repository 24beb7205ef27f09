// The hub's only contact with the operating system's sockets, serial lines,
// clock, signals and waiting: everything else in tools/hub is plain C++.
// SysIoPosix.cpp implements it for Linux, SysIoWin.cpp for Windows (Winsock,
// COM ports, and a wait on both).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hub::sys {

// A descriptor on Linux; a socket or the hub's own number of a COM port on Windows.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

double monotonicNow();
double wallNow();
bool stderrIsTerminal();

// Ctrl+C, SIGTERM and SIGHUP ask the hub to stop; a second one ends the
// process at once, removing the port registrations on the way.
void installStopSignals();
bool stopRequested();

// Whether the system has pseudo-terminals to offer as virtual serial ports
// (--port, --pty): Linux has, Windows has not.
bool hasVirtualPorts();

// A connection to host:port started without waiting (connectResult tells
// how it went once the handle is writable). kNoHandle and an error text when
// the name does not resolve or no socket can be made.
Handle tcpConnect(const std::string& host, int port, std::string* error);
// 0 once connected, else the error number of the failed connection.
int connectResult(Handle h);
// A listening socket on addr:port ("" : loopback); port 0 picks one, told
// in *boundPort.
Handle tcpListen(const std::string& addr, int port, int* boundPort, std::string* error);
// An accepted client (non-blocking), kNoHandle when none is waiting.
Handle tcpAccept(Handle listener, std::string* peer);

enum class PathKind { Missing, Device, File };
// What a path names: a character device (a serial port), anything else, or nothing.
PathKind pathKind(const std::string& path);

// A serial device opened for exclusive use, raw, at `baud`.
Handle openSerial(const std::string& path, int baud, std::string* error);

// Reads what is there: > 0 bytes read, 0 nothing now, -1 closed or failed.
long readSome(Handle h, char* buf, size_t size);
// Writes what fits now: the count written (0: would block), -1 failed.
long writeSome(Handle h, const char* data, size_t size);
void closeHandle(Handle h);

// Renames `from` to `to`, replacing a file of that name (a status file
// rewritten whole); false on failure.
bool replaceFile(const std::string& from, const std::string& to);

std::string errorText(int error);
int lastError();

struct Watch {
    Handle handle = kNoHandle;
    bool read = false;
    bool write = false;
    // Filled in by waitFor.
    bool readable = false;
    bool writable = false;
};

// Waits until a watched handle is ready, a signal arrives or timeoutMs passes.
void waitFor(std::vector<Watch>& watches, int timeoutMs);

} // namespace hub::sys
