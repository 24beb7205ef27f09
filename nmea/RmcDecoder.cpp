#include "app/BaseWnd.h"
#include "nmea/FieldStore.h"
#include "nmea/NmeaText.h"
#include "nmea/SentenceParsers.h"
#include "nmea/SentenceIntake.h"

// Speeds above this many km/h turn the line green in the console.
constexpr int SPEED_WARNING_KMH = 100;
// Time to first fix: fixes within this many ms of the first line are not shown.
constexpr DWORD FIX_TIME_MIN_MS = 3000;

// The date and time of an RMC as local time in m_stLastFix and the date and
// time texts. An invalid date or time (month 13, hour 24) fails the
// conversion and falls back to the last valid one; before any valid one the
// texts stay as they are rather than showing the zero file time.
static void ApplyRmcTime(const SYSTEMTIME& stUtc, SYSTEMTIME& lastFix, FixText& text) {
    FieldStore& fs = g_FieldStore;
    const BOOL valid = SystemTimeToFileTime(&stUtc, &fs.ftUtc);
    if (!valid && !fs.ftUtc.dwLowDateTime && !fs.ftUtc.dwHighDateTime) return;
    FileTimeToLocalFileTime(&fs.ftUtc, &fs.ftLocal);
    FileTimeToSystemTime(&fs.ftLocal, &lastFix);
    WCHAR szText[64];
    wsprintfW(szText, TEXT("%.4d/%.2d/%.2d"), lastFix.wYear, lastFix.wMonth, lastFix.wDay);
    CopyText(text.szDate, szText);
    wsprintfW(szText, TEXT("%.2d:%.2d:%.2d"), lastFix.wHour, lastFix.wMinute, lastFix.wSecond);
    CopyText(text.szTime, szText);
}

// Splits the line into the RMC table, reads it (ParseRmc) and applies it to
// the fix text, the time to first fix and the console colour.
void CBaseWnd::DecodeRmc(LPCWSTR line, HWND hwnd) {
    FieldStore& fs = g_FieldStore;
    FixText& text = m_DisplayPanel.m_FixText;

    // An RMC ends the output cycle: the next GSA and GSV groups start afresh.
    fs.bInViewCleared = FALSE;
    fs.bUsedCleared = FALSE;

    const RmcSentence rmc = ParseRmc(SplitSentenceInto(line, fs.RmcFields, SPLIT_COUNTED));
    CopyText(text.szStatus, rmc.bFix ? TEXT("3D") : TEXT("No Fix"));
    if (rmc.bFix) ShowFixTime(hwnd);

    if (rmc.bHasTime) ApplyRmcTime(rmc.stUtc, m_stLastFix, text);

    CopyText(text.szDirection, rmc.szCourse);
    WCHAR szSpeed[64];
    wsprintfW(szSpeed, TEXT("%d Km/hr"), rmc.nKmh);
    CopyText(text.szSpeed, szSpeed);
    // The warning is the colour alone: pausing here would hold up the reader
    // and lose the receiver's next sentences.
    if (rmc.nKmh > SPEED_WARNING_KMH) m_ControlPanel.SetConsoleColor(CONSOLE_GREEN);

    if (rmc.bHasPosition) {
        CopyText(text.szNS, rmc.szNS);
        CopyText(text.szEW, rmc.szEW);
        // The formatted positions replace the fields they were read from.
        CopyText(fs.RmcFields[3], FIELD_CHARS, rmc.szLatitude);
        CopyText(fs.RmcFields[5], FIELD_CHARS, rmc.szLongitude);
        CopyText(text.szLatitude, rmc.szLatitude);
        CopyText(text.szLongitude, rmc.szLongitude);
    }

    fs.bRepaintPending = TRUE;
}

// Shows the time to first fix in the title, once per link opening or reset,
// for the first fix more than 3 s after the first line.
void CBaseWnd::ShowFixTime(HWND hwnd) {
    if (m_bFixTimeShown) return;
    if (GetTickCount() - m_dwStartTick <= FIX_TIME_MIN_MS) return;
    m_bFixTimeShown = TRUE;
    const DWORD seconds = (GetTickCount() - m_dwStartTick) / 1000;
    wsprintfW(m_szTitle, TEXT("%s  %d Sec"), IDLE_TITLE, (int)seconds);
    SetWindowTextW(hwnd, m_szTitle);
    // The start tick stays: the lines that follow are decoded as before, and
    // m_bFixTimeShown keeps the title until the next link opening or reset.
}
