// Start-up of the layer: the Qt application and the built-in window classes.
#pragma once

#include <windows.h>

namespace winapi {

// Creates the QApplication (once) and registers the built-in classes. Called
// by the layer's main() before the system's wWinMain, and by test mains.
void initialize(int& argc, char** argv);

// The same for console programs: no display (Qt's offscreen platform, unless
// QT_QPA_PLATFORM says otherwise), and standard error left to the program's
// own messages: Qt's notes about its standard folders (a missing
// XDG_RUNTIME_DIR under root, cron or CI) are dropped, other Qt messages pass.
void initializeConsole(int& argc, char** argv);

} // namespace winapi
