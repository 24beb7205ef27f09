// The process entry of console programs on Linux: start the layer without a
// display (a console program shows no window), then call the program's
// wmain with its arguments as UTF-16, as a Windows console program gets them.
#include "core/Platform.h"
#include "kernel/PathMapping.h"

#include <string>
#include <vector>

extern "C" int wmain(int argc, WCHAR* argv[]);

int main(int argc, char** argv) {
    int qtArgc = 1;
    winapi::initializeConsole(qtArgc, argv);
    std::vector<std::u16string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(winapi::kernel::utf8ToUtf16(argv[i]));
    std::vector<WCHAR*> wargv;
    for (auto& a : args)
        wargv.push_back(a.data());
    wargv.push_back(nullptr);
    return wmain(argc, wargv.data());
}
