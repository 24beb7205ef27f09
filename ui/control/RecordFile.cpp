// The record file beside the program (every received line, UTF-16LE with a
// byte-order mark) and the periodic sending of the typed command.
#include "ui/control/RecordFile.h"

#include "ui/control/BackupDlg.h"
#include "nmea/NmeaText.h"
#include "resource.h"

HANDLE g_hRecordFile = INVALID_HANDLE_VALUE;
BOOL g_bRecording = 0;
LONG g_nSnrOffset = 0;

// Written and not yet flushed, since the tick s_dwUnflushedSince.
static BOOL s_bUnflushed = FALSE;
static DWORD s_dwUnflushedSince = 0;

// Texts read from the panel's edit fields, terminator included.
constexpr int FIELD_TEXT_CHARS = 255;
static const WCHAR RECORD_SUFFIX[] = TEXT("_log.txt");
static const WCHAR RECORD_ERROR[] = TEXT("Log File ERROR!!");

// The record controls as they are while no file is open; the operator can
// pick another name and check the box again.
static void ShowNotRecording(HWND hPanel) {
    SendMessageW(GetDlgItem(hPanel, IDC_LOG_FILE), BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(GetDlgItem(hPanel, IDC_LOG_NAME), TRUE);
    EnableWindow(GetDlgItem(hPanel, IDC_SNR_OFFSET), TRUE);
}

// Closes the open record file; what was written stays in it.
static void CloseRecordFile() {
    g_bRecording = 0;
    s_bUnflushed = FALSE;
    if (g_hRecordFile != INVALID_HANDLE_VALUE) CloseHandle(g_hRecordFile);
    g_hRecordFile = INVALID_HANDLE_VALUE;
}

// Whether a record name names a file in the program's folder and nowhere
// else: no path separator, no drive colon and no "..".
static BOOL IsPlainFileName(LPCWSTR name) {
    for (LPCWSTR p = name; *p; p++) {
        if (*p == '\\' || *p == '/' || *p == ':') return FALSE;
        if (p[0] == '.' && p[1] == '.') return FALSE;
    }
    return TRUE;
}

// Builds "<program folder>\<name>_log.txt" into `path` (MAX_PATH characters).
// Returns 0 when the program path has no folder, the name is not a plain
// file name or the result would not fit.
static int BuildRecordPath(HWND hPanel, LPWSTR path, int* pNoFolder) {
    *pNoFolder = 0;
    for (int i = 0; i < MAX_PATH; i++)
        path[i] = 0;
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0; // truncated: the folder is unknown
    LPWSTR slash = nullptr;
    for (LPWSTR p = path; *p; p++)
        if (*p == '\\') slash = p;
    if (!slash) {
        *pNoFolder = 1;
        return 0;
    }
    *slash = 0;
    WCHAR szName[FIELD_TEXT_CHARS];
    GetWindowTextW(GetDlgItem(hPanel, IDC_LOG_NAME), szName, FIELD_TEXT_CHARS);
    if (!IsPlainFileName(szName)) return 0;
    const int total = lstrlenW(path) + 1 + lstrlenW(szName) + lstrlenW(RECORD_SUFFIX);
    if (total >= MAX_PATH) return 0;
    lstrcatW(path, TEXT("\\"));
    lstrcatW(path, szName);
    lstrcatW(path, RECORD_SUFFIX);
    return 1;
}

int StartRecordFile(CBackupDlg& panel) {
    const HWND hPanel = panel.m_hWnd;
    if (g_hRecordFile != INVALID_HANDLE_VALUE) FinishRecordFile(); // never two files open

    WCHAR szOffset[FIELD_TEXT_CHARS];
    GetWindowTextW(GetDlgItem(hPanel, IDC_SNR_OFFSET), szOffset, FIELD_TEXT_CHARS);
    BOOL bHasDigits = FALSE;
    const int nOffset = ReadFieldInt(szOffset, 0, &bHasDigits);

    WCHAR szPath[MAX_PATH];
    int bNoFolder = 0;
    if (!BuildRecordPath(hPanel, szPath, &bNoFolder)) {
        if (!bNoFolder) panel.SetConsoleText(RECORD_ERROR);
        ShowNotRecording(hPanel);
        return 0;
    }
    if (bHasDigits) g_nSnrOffset = nOffset; // text that is not a number keeps the value

    HANDLE hFile =
        CreateFileW(szPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    static const BYTE BOM[2] = {0xFF, 0xFE};
    DWORD written = 0;
    if (hFile == INVALID_HANDLE_VALUE || !WriteFile(hFile, BOM, sizeof BOM, &written, nullptr) ||
        written != sizeof BOM) {
        if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
        panel.SetConsoleText(RECORD_ERROR);
        ShowNotRecording(hPanel);
        return 0;
    }
    g_hRecordFile = hFile;
    g_bRecording = 1;
    s_bUnflushed = TRUE; // the byte-order mark
    s_dwUnflushedSince = GetTickCount();
    EnableWindow(GetDlgItem(hPanel, IDC_LOG_NAME), FALSE);
    EnableWindow(GetDlgItem(hPanel, IDC_SNR_OFFSET), FALSE);
    return 1;
}

// The record-failure path: the file keeps what was written, the controls
// return to not recording and the console says so.
static void FailRecording(CBackupDlg& panel) {
    CloseRecordFile();
    ShowNotRecording(panel.m_hWnd);
    panel.SetConsoleText(RECORD_ERROR);
}

void StopRecordFile(CBackupDlg& panel) {
    if (g_hRecordFile == INVALID_HANDLE_VALUE) return;
    // The lines written reach the disk before the file is let go; a flush
    // that fails can lose nothing more than closing does.
    if (s_bUnflushed) FlushFileBuffers(g_hRecordFile);
    CloseRecordFile();
    EnableWindow(GetDlgItem(panel.m_hWnd, IDC_LOG_NAME), TRUE);
    EnableWindow(GetDlgItem(panel.m_hWnd, IDC_SNR_OFFSET), TRUE);
}

int WriteRecordLine(CBackupDlg& panel, LPCWSTR line, int length) {
    if (!g_bRecording || g_hRecordFile == INVALID_HANDLE_VALUE || length <= 0) return 1;
    const DWORD bytes = (DWORD)length * sizeof(WCHAR);
    DWORD written = 0;
    if (!WriteFile(g_hRecordFile, line, bytes, &written, nullptr) || written != bytes) {
        FailRecording(panel);
        return 0;
    }
    const DWORD now = GetTickCount();
    if (!s_bUnflushed) {
        s_bUnflushed = TRUE;
        s_dwUnflushedSince = now;
    }
    return FlushRecordFileIfDue(panel, now);
}

int FlushRecordFileIfDue(CBackupDlg& panel, DWORD now) {
    if (g_hRecordFile == INVALID_HANDLE_VALUE || !s_bUnflushed) return 1;
    if (now - s_dwUnflushedSince < RECORD_FLUSH_MS) return 1;
    if (!FlushFileBuffers(g_hRecordFile)) {
        FailRecording(panel);
        return 0;
    }
    s_bUnflushed = FALSE;
    return 1;
}

void FinishRecordFile() {
    if (g_hRecordFile == INVALID_HANDLE_VALUE) return;
    if (s_bUnflushed) FlushFileBuffers(g_hRecordFile);
    CloseRecordFile();
}

int AutoSendSeconds(CBackupDlg& panel) {
    WCHAR szInterval[FIELD_TEXT_CHARS];
    GetWindowTextW(GetDlgItem(panel.m_hWnd, IDC_AUTO_INTERVAL), szInterval, FIELD_TEXT_CHARS);
    const int nSeconds = ReadFieldInt(szInterval, 0);
    if (nSeconds <= 0 || nSeconds > AUTO_SEND_MAX_SECONDS) {
        SendMessageW(GetDlgItem(panel.m_hWnd, IDC_AUTO), BM_SETCHECK, BST_UNCHECKED, 0);
        return 0;
    }
    return nSeconds;
}
