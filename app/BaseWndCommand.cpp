// The receiver commands of the control panel's buttons and command field:
// written by link/CommandWriter, noted in the console here.
#include "app/BaseWnd.h"

#include <richedit.h>

#include "base/AppMessages.h"
#include "link/CommandWriter.h"
#include "resource.h"

constexpr int COMMAND_CHARS = SENTENCE_MAX_CHARS + 1;

// Console notes: the command, then how its write went.
static LPCWSTR const FIXED_COMMAND_NOTE = TEXT("$PSRF\r\n");
static LPCWSTR const SEND_COMMAND_NOTE = TEXT("Send Message\r\n");
static LPCWSTR const WRITTEN_NOTE = TEXT("...OK\r\n");
static LPCWSTR const NOT_WRITTEN_NOTE = TEXT("...FAILED\r\n");

// The fixed command each internal message stands for.
struct CommandMessage {
    UINT message;
    ReceiverCommand command;
};
static const CommandMessage COMMAND_MESSAGES[] = {
    {WMU_COLD_START, COMMAND_COLD_START},
    {WMU_FACTORY_RESET, COMMAND_FACTORY_RESET},
    {WMU_POWER_SAVE_ON, COMMAND_POWER_SAVE_ON},
    {WMU_POWER_SAVE_OFF, COMMAND_POWER_SAVE_OFF},
    {WMU_WAAS_ON, COMMAND_WAAS_ON},
    {WMU_WAAS_OFF, COMMAND_WAAS_OFF},
    {WMU_VTG_ON, COMMAND_VTG_ON},
    {WMU_VTG_OFF, COMMAND_VTG_OFF},
    {WMU_GET_VERSION, COMMAND_GET_VERSION},
};

static LPCWSTR FixedSentence(UINT message) {
    for (const CommandMessage& entry : COMMAND_MESSAGES)
        if (entry.message == message) return ReceiverCommandSentence(entry.command);
    return nullptr;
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
    m_Session.NoteResetSent();
    return 1;
}
