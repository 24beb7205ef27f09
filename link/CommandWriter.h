// Writing command sentences to the receiver.
#pragma once

#include <windows.h>

// g_bResetPending, which a sent reset command sets, lives with the intake.
#include "nmea/SentenceIntake.h"

// Longest sentence text written: the command field's 1022 characters. A
// longer text is cut to this length.
constexpr int SENTENCE_MAX_CHARS = 1022;

// Writes the text's low bytes and CR LF to the link, pauses 100 ms and purges.
// Returns 1 when every byte was written; 0 when nothing or not all of it was
// (no link, a replay file as the link, a failed or short write).
int WriteSentence(LPCWSTR text);
