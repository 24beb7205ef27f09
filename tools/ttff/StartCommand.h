// The sentence that starts the receiver: the protocol's command for the
// chosen start, or the operator's own with its checksum completed.
#pragma once

#include "TtffOptions.h"

#include <windows.h>

// Longest sentence text written, as the program's command writer takes it.
constexpr int START_COMMAND_CHARS = 1023;

// MediaTek: $PMTK101 hot, $PMTK102 warm, $PMTK103 cold, $PMTK104 full cold.
// SiRF: $PSRF101 with reset configuration 1 hot, 2 warm, 4 cold, 8 clear memory.
LPCWSTR ProtocolStartCommand(Protocol protocol, StartKind start);

// `text` ready to send (out holds START_COMMAND_CHARS): a sentence that
// begins with '$' or '!' and does not end in '*' and two hex digits gets
// its checksum; anything else is sent unchanged. Returns 0 when it does
// not fit.
int CompleteSentence(LPCWSTR text, LPWSTR out);
