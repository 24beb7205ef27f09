// GetOpenFileNameW on Qt's file dialog. The dialog runs a nested Qt loop on
// the calling (UI) thread, in which the layer goes on serving messages sent
// from other threads. Paths go out as Windows paths on drive Z:.
#include "kernel/FileDialog.h"

#include "core/Window.h"
#include "kernel/PathMapping.h"

#include <commdlg.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstddef>
#include <mutex>

namespace winapi {

namespace {

// The full structure on 32-bit Windows; callers may give this size, and
// then no member beyond it is read or written.
constexpr DWORD kNarrowOpenFileNameSize = 88;

thread_local DWORD t_lastError = 0;

std::mutex g_hookMutex;
std::optional<std::string> g_answer;
FileDialogRequest g_lastRequest;

BOOL fail(DWORD error) {
    t_lastError = error;
    return FALSE;
}

// "Text\0*.txt;*.log\0All\0*\0\0" -> "Text (*.txt *.log);;All (*)".
QString qtFilters(LPCWSTR filter, DWORD index, QString* selected) {
    QStringList list;
    LPCWSTR p = filter;
    while (p && *p) {
        QString description = toQString(p);
        p += description.size() + 1;
        if (!*p) break; // a description without its pattern
        QString patterns = toQString(p);
        p += patterns.size() + 1;
        list << description + " (" + patterns.split(';', Qt::SkipEmptyParts).join(' ') + ")";
    }
    if (index >= 1 && index <= static_cast<DWORD>(list.size()))
        *selected = list[static_cast<int>(index - 1)];
    else if (!list.isEmpty())
        *selected = list.first();
    return list.join(";;");
}

} // namespace

void setFileDialogAnswer(std::optional<std::string> linuxPath) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_answer = std::move(linuxPath);
}

FileDialogRequest lastFileDialogRequest() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_lastRequest;
}

} // namespace winapi

// Whether `member` lies inside the structure the caller gave.
#define OFN_HAS(ofn, member)                                                                       \
    (offsetof(OPENFILENAMEW, member) + sizeof((ofn)->member) <= (ofn)->lStructSize)

namespace winapi {

namespace {

// What the caller asks for, in Qt's terms.
struct OpenRequest {
    QString title;
    QString filters;
    QString selectedFilter;
    QString directory;
    QString initialName;
    bool mustExist = false;
};

// Start in the initial folder, else beside a file name already in the buffer.
void startPlace(const OPENFILENAMEW& ofn, OpenRequest* request) {
    DWORD ignored = 0;
    if (OFN_HAS(&ofn, lpstrInitialDir) && ofn.lpstrInitialDir && *ofn.lpstrInitialDir) {
        if (auto dir = kernel::linuxPathFromWindows(ofn.lpstrInitialDir, &ignored))
            request->directory = QString::fromStdString(*dir);
    }
    std::u16string initial;
    for (DWORD i = 0; i < ofn.nMaxFile && ofn.lpstrFile[i]; i++)
        initial += ofn.lpstrFile[i];
    if (!initial.empty()) {
        if (auto file = kernel::linuxPathFromWindows(initial.c_str(), &ignored)) {
            QFileInfo info(QString::fromStdString(*file));
            if (request->directory.isEmpty() && info.path() != ".")
                request->directory = info.path();
            request->initialName = info.fileName();
        }
    }
    if (request->directory.isEmpty()) request->directory = QDir::currentPath();
}

OpenRequest readRequest(const OPENFILENAMEW& ofn) {
    OpenRequest request;
    const DWORD flags = OFN_HAS(&ofn, Flags) ? ofn.Flags : 0;
    request.mustExist = (flags & OFN_FILEMUSTEXIST) != 0;
    request.title = OFN_HAS(&ofn, lpstrTitle) && ofn.lpstrTitle ? toQString(ofn.lpstrTitle)
                                                                : QStringLiteral("Open");
    if (ofn.lpstrFilter)
        request.filters = qtFilters(ofn.lpstrFilter, ofn.nFilterIndex, &request.selectedFilter);
    startPlace(ofn, &request);
    return request;
}

// Shows Qt's file dialog over the owner; the chosen file (empty when
// cancelled) and the index of the filter in use.
QString askUser(const OpenRequest& request, HWND hwndOwner, int* chosenFilter) {
    QWidget* parent = nullptr;
    if (Window* owner = findWindow(hwndOwner))
        parent = owner->frame ? owner->frame.data() : owner->client.data();
    QFileDialog dialog(parent, request.title, request.directory, request.filters);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.selectedFilter.isEmpty()) dialog.selectNameFilter(request.selectedFilter);
    if (!request.initialName.isEmpty()) dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    *chosenFilter =
        static_cast<int>(request.filters.split(";;").indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().first();
}

// The file chosen: the answer set by a test, else the user's.
QString chooseFile(const OpenRequest& request, HWND owner, int* chosenFilter) {
    std::optional<std::string> answer;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        g_lastRequest = {request.title.toStdString(), request.filters.toStdString(),
                         request.directory.toStdString(), request.mustExist};
        answer = g_answer;
    }
    if (answer) return QString::fromStdString(*answer);
    return askUser(request, owner, chosenFilter);
}

// Writes the chosen Windows path and its parts into the caller's structure.
BOOL giveAnswer(OPENFILENAMEW& ofn, const std::u16string& path, int chosenFilter) {
    if (path.size() + 1 > ofn.nMaxFile) {
        // The first unit tells the size needed, in characters.
        ofn.lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
        return fail(FNERR_BUFFERTOOSMALL);
    }
    std::copy(path.begin(), path.end(), ofn.lpstrFile);
    ofn.lpstrFile[path.size()] = 0;

    size_t nameStart = path.rfind(u'\\') + 1; // a Z: path always holds one
    size_t dot = path.rfind(u'.');
    if (OFN_HAS(&ofn, nFileOffset)) ofn.nFileOffset = static_cast<WORD>(nameStart);
    if (OFN_HAS(&ofn, nFileExtension))
        ofn.nFileExtension = static_cast<WORD>(
            dot != std::u16string::npos && dot > nameStart ? dot + 1 : path.size());
    if (chosenFilter >= 0) ofn.nFilterIndex = static_cast<DWORD>(chosenFilter + 1);
    if (OFN_HAS(&ofn, nMaxFileTitle) && ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        std::u16string name = path.substr(nameStart);
        size_t n = std::min<size_t>(name.size(), ofn.nMaxFileTitle - 1);
        std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), ofn.lpstrFileTitle);
        ofn.lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

} // namespace

} // namespace winapi

using namespace winapi;

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) {
    t_lastError = 0;
    if (!lpofn) return fail(CDERR_INITIALIZATION);
    const DWORD size = lpofn->lStructSize;
    if (size != sizeof(OPENFILENAMEW) && size != kNarrowOpenFileNameSize)
        return fail(CDERR_STRUCTSIZE);
    if (!lpofn->lpstrFile || lpofn->nMaxFile == 0) return fail(FNERR_INVALIDFILENAME);
    if (!QApplication::instance() || QThread::currentThread() != QApplication::instance()->thread())
        return fail(CDERR_DIALOGFAILURE); // only the UI thread can show a dialog

    const OpenRequest request = readRequest(*lpofn);
    int chosenFilter = -1;
    const QString chosen = chooseFile(request, lpofn->hwndOwner, &chosenFilter);
    if (chosen.isEmpty()) return FALSE; // cancelled: CommDlgExtendedError answers 0
    return giveAnswer(
        *lpofn, kernel::windowsPathFromLinux(QFileInfo(chosen).absoluteFilePath().toStdString()),
        chosenFilter);
}

DWORD WINAPI CommDlgExtendedError(void) {
    return t_lastError;
}
