// libFuzzer target for everything a received byte stream reaches: the bytes
// are cut into lines as the link's reader cuts them, and each line goes to the
// hidden main window as the reader sends it (WMU_SENTENCE), so the intake, the
// RMC/GSA/GSV decoders, the control panel items and the console all see it.
// The same lines also go, alternately to one receiver and the other, to a
// receiver comparison, which is closed and computed at the input's end.

#include "base/AppMessages.h"
#include "app/BaseWnd.h"
#include "nmea/LineAssembler.h"
#include "core/Platform.h"
#include "kernel/SleepControl.h"
#include "nmea/AccuracyObserver.h"
#include "nmea/FieldStore.h"
#include "nmea/ReceiverCompare.h"
#include "nmea/SignalObserver.h"
#include "res/Resources.h"

#include <richedit.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CBaseWnd* g_pWnd = nullptr;
CReceiverCompare g_Compare;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // No window is shown: the offscreen platform needs no display. Qt gets no
    // arguments of the fuzzer's.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static int qtArgc = 1;
    winapi::initialize(qtArgc, qtArgv);
    // A speed warning would pause a second per line.
    winapi::setSleepDisabled(true);

    static CBaseWnd wnd;
    if (!wnd.Create(winapi::mainInstance(), SW_HIDE)) {
        std::fputs("sentence fuzzer: cannot create the main window\n", stderr);
        std::abort();
    }
    g_pWnd = &wnd;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBaseWnd& wnd = *g_pWnd;
    HWND hwnd = wnd.m_hWnd;
    // Every input starts from a link just opened, with the first line already
    // stamped (so it is decoded), the field tables and the observers the
    // main window feeds empty, so that a crash reproduces from its input
    // alone (and the observers' points do not pile up over a long run).
    g_FieldStore = FieldStore{};
    g_SignalObserver.Reset(4800);
    g_AccuracyObserver.Reset();
    wnd.RestartFixMeasurement(TRUE);
    wnd.m_Session.m_dwStartTick = GetTickCount() | 1;
    wnd.m_Session.m_bFixTimeShown = 0;
    SetWindowTextW(wnd.m_ControlPanel.m_hConsole, TEXT(""));

    g_Compare.Reset();
    int lines = 0;
    CLineAssembler assembler;
    assembler.Feed(data, size, [hwnd, &lines](const WCHAR* line, int length) {
        SendMessageW(hwnd, WMU_SENTENCE, reinterpret_cast<WPARAM>(line), length);
        g_Compare.Observe(lines++ % 2 ? CMP_B : CMP_A, line, length);
    });
    g_Compare.Finish();
    CompareFigures figures;
    g_Compare.Compute(&figures);

    // With no message loop the console only gathers the appended text; asking
    // for the selection puts it into the document, so that path runs too.
    // Emptying the console afterwards keeps each input's memory its own.
    HWND hConsole = wnd.m_ControlPanel.m_hConsole;
    DWORD start = 0, end = 0;
    SendMessageW(hConsole, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    SetWindowTextW(hConsole, TEXT(""));
    return 0;
}
