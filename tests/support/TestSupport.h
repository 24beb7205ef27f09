// Helpers shared by the test binaries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

// Dispatches queued messages until none is left (or `ms` have passed).
void pumpMessages(int ms = 0);

// A top-level window of a class of its own with procedure `proc` (the class
// is registered on first use).
HWND makeWindowOfClass(LPCWSTR className, WNDPROC proc, DWORD style, int width, int height);

// Runs the message loop until WM_QUIT; returns its exit code.
int runUntilQuit();

// UTF-16 text from UTF-8, for comparisons with window text.
std::u16string u16(const char* utf8);
std::string utf8(LPCWSTR text);

// CPU time this process has used (user and system), in milliseconds.
int64_t cpuMs();

// The whole content of a file as bytes (empty when it cannot be read).
std::string readBytes(const std::filesystem::path& path);

// The top-level window whose title is `title`, or null.
HWND findTopLevelWindow(const std::u16string& title);

} // namespace testsupport
