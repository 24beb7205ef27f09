#include "link/CommandWriter.h"

#include <richedit.h>

#include "app/AppMessages.h"
#include "app/BaseWnd.h"
#include "link/Link.h"
#include "resource.h"

// The sentence's bytes, CR, LF and a NUL.
constexpr int SENTENCE_BYTES = SENTENCE_MAX_CHARS + 3;
constexpr int COMMAND_CHARS = SENTENCE_MAX_CHARS + 1;

// Console notes: the command, then how its write went.
static LPCWSTR const FIXED_COMMAND_NOTE = TEXT("$PSRF\r\n");
static LPCWSTR const SEND_COMMAND_NOTE = TEXT("Send Message\r\n");
static LPCWSTR const WRITTEN_NOTE = TEXT("...OK\r\n");
static LPCWSTR const NOT_WRITTEN_NOTE = TEXT("...FAILED\r\n");

// The receiver's fixed commands.
struct FixedCommand {
    UINT message;
    LPCWSTR sentence;
};
static const FixedCommand FIXED_COMMANDS[] = {
    {WMU_COLD_START, TEXT("$PMTK103*30")},
    {WMU_FACTORY_RESET, TEXT("$PMTK104*37")},
    {WMU_POWER_SAVE_ON, TEXT("$PSRF150,0,300,1000,1*10")},
    {WMU_POWER_SAVE_OFF, TEXT("$PSRF150,0,1000,1000,0*23")},
    {WMU_WAAS_ON, TEXT("$PSRF151,01*0F")},
    {WMU_WAAS_OFF, TEXT("$PSRF151,00*0E")},
    {WMU_VTG_ON, TEXT("$PSRF103,05,00,01,01*20")},
    {WMU_VTG_OFF, TEXT("$PSRF103,05,00,00,01*21")},
    {WMU_GET_VERSION, TEXT("$PMTK605*31")},
};

static LPCWSTR FixedSentence(UINT message) {
    for (const FixedCommand& command : FIXED_COMMANDS)
        if (command.message == message) return command.sentence;
    return nullptr;
}

int WriteSentence(LPCWSTR text) {
    BYTE bytes[SENTENCE_BYTES];
    int n = 0;
    // Each UTF-16 unit goes out as its low 8 bits.
    while (n < SENTENCE_MAX_CHARS && text[n]) {
        bytes[n] = static_cast<BYTE>(text[n] & 0xFF);
        n++;
    }
    bytes[n++] = 0x0D;
    bytes[n++] = 0x0A;
    bytes[n] = 0;
    // Without a link nothing is written; the command still takes its pause.
    // A replay file is open for reading only, so its write fails.
    const HANDLE hPort = g_hPort;
    DWORD written = 0;
    BOOL ok = FALSE;
    if (hPort != INVALID_HANDLE_VALUE)
        ok = WriteFile(hPort, bytes, static_cast<DWORD>(n), &written, nullptr);
    Sleep(100);
    // Drop what is still queued for sending. Received bytes are kept: a
    // receiver answers within these 100 ms while the reader waits for the UI
    // thread, so discarding them would throw away the reply (the version).
    if (hPort != INVALID_HANDLE_VALUE) PurgeComm(hPort, PURGE_TXCLEAR);
    return ok && written == static_cast<DWORD>(n) ? 1 : 0;
}

// Inserts a note at the console's selection (not undoable).
static void NoteInConsole(HWND hConsole, LPCWSTR note) {
    SendMessageW(hConsole, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(note));
}

// Writes the sentence and notes the command in the console: "...OK" only
// once the whole sentence was written. Returns WriteSentence's result.
static int WriteAndNote(HWND hConsole, LPCWSTR note, LPCWSTR sentence) {
    const int written = WriteSentence(sentence);
    NoteInConsole(hConsole, note);
    NoteInConsole(hConsole, written ? WRITTEN_NOTE : NOT_WRITTEN_NOTE);
    return written;
}

LRESULT CBaseWnd::OnSimpleCommand(UINT message) {
    LPCWSTR sentence = FixedSentence(message);
    if (!sentence) return 0;
    if (message == WMU_GET_VERSION)
        SetWindowTextW(GetDlgItem(m_ControlPanel.m_hWnd, IDC_CORE_VERSION), TEXT(""));
    return WriteAndNote(m_ControlPanel.m_hConsole, FIXED_COMMAND_NOTE, sentence);
}

LRESULT CBaseWnd::OnSendCommand() {
    WCHAR szCommand[COMMAND_CHARS] = {};
    GetWindowTextW(GetDlgItem(m_ControlPanel.m_hWnd, IDC_COMMAND), szCommand, COMMAND_CHARS);
    return WriteAndNote(m_ControlPanel.m_hConsole, SEND_COMMAND_NOTE, szCommand);
}

LRESULT CBaseWnd::OnResetCommand(UINT message) {
    const HWND hButton = GetDlgItem(m_ControlPanel.m_hWnd,
                                    message == WMU_COLD_START ? IDC_COLD_START : IDC_FACTORY_RESET);
    EnableWindow(hButton, FALSE);
    // The time to first fix is measured again from the next line.
    RestartFixMeasurement();
    const int written =
        WriteAndNote(m_ControlPanel.m_hConsole, FIXED_COMMAND_NOTE,
                     FixedSentence(message == WMU_COLD_START ? WMU_COLD_START : WMU_FACTORY_RESET));
    Sleep(500);
    if (!written) {
        // Nothing reached the receiver: no reply will enable the button again.
        EnableWindow(hButton, TRUE);
        return 0;
    }
    // The next received line enables the reset buttons again.
    g_bResetPending = 1;
    return 1;
}
