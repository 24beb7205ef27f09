// A small modal dialog that asks for one line of text (an address, a name),
// from a template with an edit field, a hint line and OK and Cancel. The
// text is accepted only in the form its caller wants: OK on anything else
// keeps the dialog open with the hint shown.
#pragma once

#include <windows.h>

// The dialog's template and its edit field and hint line.
struct TextPromptIds {
    int templateId;
    int editId;
    int hintId;
};

// Turns the typed text into the caller's form in `out` (capacity characters);
// FALSE when it is not in that form.
typedef BOOL (*TextPromptAccept)(LPCWSTR typed, LPWSTR out, int capacity);

// Shows the dialog over `owner` until the operator cancels it or OK has a
// text that `accept` takes; then `out` holds what accept made of it.
// `hint` is shown below the field once a text was refused.
BOOL AskText(HWND owner, const TextPromptIds& ids, LPCWSTR hint, TextPromptAccept accept,
             LPWSTR out, int capacity);
