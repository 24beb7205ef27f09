#include "nmea/RmcDecoder.h"

#include "nmea/FieldStore.h"
#include "nmea/NmeaText.h"
#include "nmea/SentenceParsers.h"

// Speeds above this many km/h turn the line green in the console.
constexpr int SPEED_WARNING_KMH = 100;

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

// Splits the line into the RMC table, reads it (ParseRmc) and applies it.
RmcOutcome DecodeRmcInto(LPCWSTR line, FixText& text, SYSTEMTIME& lastFix) {
    FieldStore& fs = g_FieldStore;

    // An RMC ends the output cycle: the next GSA and GSV groups start afresh.
    fs.bInViewCleared = FALSE;
    fs.bUsedCleared = FALSE;

    const RmcSentence rmc = ParseRmc(SplitSentenceInto(line, fs.RmcFields, SPLIT_COUNTED));
    CopyText(text.szStatus, rmc.bFix ? TEXT("3D") : TEXT("No Fix"));

    if (rmc.bHasTime) ApplyRmcTime(rmc.stUtc, lastFix, text);

    CopyText(text.szDirection, rmc.szCourse);
    WCHAR szSpeed[64];
    wsprintfW(szSpeed, TEXT("%d Km/hr"), rmc.nKmh);
    CopyText(text.szSpeed, szSpeed);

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
    // The warning is the colour alone: pausing here would hold up the reader
    // and lose the receiver's next sentences.
    return RmcOutcome{rmc.bFix, rmc.nKmh > SPEED_WARNING_KMH};
}
