// Writing command sentences to the receiver.
#pragma once

#include <windows.h>

// Longest sentence text written: the command field's 1022 characters. A
// longer text is cut to this length.
constexpr int SENTENCE_MAX_CHARS = 1022;

// Writes the text's low bytes and CR LF to the link, pauses 100 ms and purges.
// Returns 1 when every byte was written; 0 when nothing or not all of it was
// (no link, a replay file as the link, a failed or short write).
int WriteSentence(LPCWSTR text);

// The receiver's fixed commands, behind the control panel's buttons.
enum ReceiverCommand {
    COMMAND_COLD_START,
    COMMAND_FACTORY_RESET,
    COMMAND_POWER_SAVE_ON,
    COMMAND_POWER_SAVE_OFF,
    COMMAND_WAAS_ON,
    COMMAND_WAAS_OFF,
    COMMAND_VTG_ON,
    COMMAND_VTG_OFF,
    COMMAND_GET_VERSION,
};

// The sentence of a fixed command, without its line end.
LPCWSTR ReceiverCommandSentence(ReceiverCommand command);
