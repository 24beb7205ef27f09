// The record file beside the program (every received line, UTF-16LE with a
// byte-order mark) and the interval of the periodic sending of the typed
// command. The main window calls these for its record and auto-send
// messages; the display panel is told the recording's signal offset by it.
#pragma once

#include <windows.h>

extern HANDLE g_hRecordFile; // open record file, INVALID_HANDLE_VALUE when none
extern BOOL g_bRecording;    // 1 from record start to stop
extern LONG g_nSnrOffset;    // added to shown signal values while recording

// The longest auto-send interval in seconds: its period in milliseconds must
// fit the largest timer period (0x7FFFFFFF ms, about 24.8 days).
constexpr int AUTO_SEND_MAX_SECONDS = 0x7FFFFFFF / 1000;

// What was written reaches the disk (FlushFileBuffers) at most this long
// after it was written, so a power cut or a hard reset loses at most the
// last second; the main window asks every RECORD_FLUSH_TIMER_MS while
// recording, and each written line asks too.
constexpr DWORD RECORD_FLUSH_MS = 600;
constexpr UINT RECORD_FLUSH_TIMER_MS = 200;

class CBackupDlg;

// Creates the record file anew ("<program folder>\<name>_log.txt", shared
// for reading so it can be watched while it grows) and takes the signal
// offset. A file that cannot be made is reported in the console and leaves
// the record controls ready for another try. Returns 1 when recording.
int StartRecordFile(CBackupDlg& panel);
// Flushes and closes an open record file; with none open nothing changes.
void StopRecordFile(CBackupDlg& panel);
// Flushes and closes an open record file without touching the controls
// (the main window going away, a new start over an open file).
void FinishRecordFile();
// Writes what the file holds through to the disk once the oldest line not
// yet flushed was written RECORD_FLUSH_MS before `now` (a tick count). A flush that fails (a full
// disk) ends the recording as a failed write does; the result is then 0.
int FlushRecordFileIfDue(CBackupDlg& panel, DWORD now);
// Appends one received line (`length` characters, line end included) as
// UTF-16LE with one write, while recording, and flushes the file when that
// is due. A write that fails or falls short (a full disk) ends the recording cleanly: the file
// keeps every line written before, the controls return to not recording, and the console says so;
// the result is then 0.
int WriteRecordLine(CBackupDlg& panel, LPCWSTR line, int length);
// The auto-send interval typed in the panel, in seconds. An interval that is
// not a positive number, or too long for a timer, unchecks the box: 0.
int AutoSendSeconds(CBackupDlg& panel);
