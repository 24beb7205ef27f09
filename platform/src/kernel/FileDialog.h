// The open-file dialog (GetOpenFileNameW) on Qt's file dialog: internals that
// tests use to answer it without a person.
#pragma once

#include "starvane/Harness.h" // setFileDialogAnswer

#include <string>

namespace winapi {

// What the last GetOpenFileNameW asked of the dialog (UTF-8).
struct FileDialogRequest {
    std::string title;
    std::string filters;   // in Qt's form: "Text (*.txt);;All (*)"
    std::string directory; // where the dialog starts
    bool mustExist = false;
};
FileDialogRequest lastFileDialogRequest();

} // namespace winapi
