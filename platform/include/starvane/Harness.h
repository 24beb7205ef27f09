// What a program that runs the system's code without an operator (the
// benchmarks, the companion tools) asks of the Linux layer beyond the Windows
// API: starting the layer, switching pauses and the open-file dialog off,
// and looking at the UI thread's loop, a window's paint and the console's
// text as they are. The program itself never calls any of it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace winapi {

// Creates the QApplication (once) and registers the built-in classes. Called
// by the layer's main() before the system's wWinMain, and by test mains.
void initialize(int& argc, char** argv);

// The same for console programs: no display (Qt's offscreen platform, unless
// QT_QPA_PLATFORM says otherwise), and standard error left to the program's
// own messages: Qt's notes about its standard folders (a missing
// XDG_RUNTIME_DIR under root, cron or CI) are dropped, other Qt messages pass.
void initializeConsole(int& argc, char** argv);

// Makes Sleep return at once (for a decoder or a benchmark that must not
// wait where the program would pause).
void setSleepDisabled(bool disabled);
bool sleepDisabled();

// Answers every following GetOpenFileNameW without showing a dialog: a Linux
// path is taken as the file chosen, an empty text as a cancel. std::nullopt
// shows the dialog again. For tests only; the program never sets it.
void setFileDialogAnswer(std::optional<std::string> linuxPath);

// How often the calling thread's event loop has woken from waiting since the
// first call on that thread (which starts the count and returns 0).
long long eventLoopWakeups();

// How many FlushFileBuffers calls on files have reached the disk (fsync
// succeeded) in this process so far.
long long fileFlushes();

// Handles the events the window system has waiting (the paints ShowWindow
// and UpdateWindow queued among them), then paints the top-level window
// `hwnd` whole, its frame and every child, before returning.
void paintNow(HWND hwnd);

// Shows the window `hwnd` and writes its client area, painted as it is now,
// to `path` as a PNG image. False when it cannot be written.
bool saveWindowPng(HWND hwnd, const char* path);

// The last `chars` characters of a RICHEDIT control's document as it is now
// (lines joined by '\n'); the text the control has gathered but not yet put
// into its document is not there. Empty for another window.
std::u16string consoleTail(HWND console, size_t chars);

} // namespace winapi
