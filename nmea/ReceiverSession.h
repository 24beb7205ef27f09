// The receiver session: what the program makes of the lines one receiver
// sends, from a link opening (or a reset) on. It owns the fix record the
// display panel paints and the time-to-first-fix measurement, reads each
// line once, and says what to show for it; it draws nothing and holds no
// window, so a tool decodes through it without one.
//
// A line is handled in two steps, because a window applies some of a line
// (its record, its replies) even when it turns the line away as busy:
//   Take    reads the line: the copy shown, its checksum colour, the
//           receiver's replies, the sentence table's reading, the reset
//           buttons to enable again, a replay seek that restarts the
//           measurement;
//   Decode  applies it to the fix record: the first line after a restart
//           only starts the clock, then RMC, GSA and GSV are decoded; it
//           says the console colour, whether the title changed and whether
//           a sentence group is complete (repaint).
#pragma once

#include <windows.h>

#include "nmea/FixRecord.h"
#include "nmea/ReplayPacer.h"
#include "nmea/SentenceIntake.h"
#include "nmea/sentences/SentenceTable.h"

// The main window's title while no time to first fix is shown; the fix time
// is shown after it ("Trovix  12 Sec").
inline constexpr WCHAR IDLE_TITLE[] = TEXT("Trovix");

// Where a replayed line comes from: the replay's seeks so far (a new seek
// restarts the measurement) and whether it plays at the log's own pace (the
// time to first fix is then measured in the log's time).
struct ReplayPlace {
    DWORD dwSeeks;
    BOOL bPaced;
};

// One line as the session took it. The caller keeps it (on its stack): a
// line handled in between, while this one is still being shown, takes its
// own.
struct SessionLine {
    ReceivedLine received; // the copy shown, checksum colour, replies, decoder
    NmeaLineRead read;     // the sentence table's reading of the whole line
    BOOL bRestarted;       // a replay seek restarted the measurement
    BOOL bResetsEnabled;   // a reset was pending: enable the reset buttons again
    BOOL bLogTime;         // a paced replay: fix time in the log's own time
};

// What decoding a line asks the window to show.
struct SessionShow {
    BOOL bStamped;        // first line since a restart: the clock started, not decoded
    SentenceKind decoded; // the decoder the line went to
    COLORREF color;       // console colour: the checksum's, or green for a speed warning
    BOOL bTitle;          // the time to first fix was just composed in Title()
    BOOL bRepaint;        // a sentence group is complete: refresh the display
};

class CReceiverSession {
  public:
    CReceiverSession();

    // Restarts the time-to-first-fix measurement: an empty fix record, the
    // idle title, and the next line only starts the clock. For a link
    // opened (bLinkOpened: a new replay, no seek seen yet), a reset sent and
    // a replay seek.
    void Restart(BOOL bLinkOpened = FALSE);
    // A cold start or factory reset was sent: the next line, whatever it
    // holds, enables the reset buttons again.
    void NoteResetSent() { m_bResetPending = TRUE; }

    // Reads a received line of n characters (line end included). `replay`
    // is null for a port.
    void Take(LPCWSTR line, int n, const ReplayPlace* replay, SessionLine* out);
    // Applies a line taken last to the fix record; `now` is the tick count.
    SessionShow Decode(const SessionLine& line, DWORD now);

    // The decoders Decode calls, each given a line copy as shown: RMC
    // returns its speed warning (the line shows green); RMC with status A
    // and a 3D GSA show the time to first fix.
    BOOL DecodeRmc(LPCWSTR line, DWORD now);
    void DecodeGsa(LPCWSTR line, DWORD now);
    void DecodeGsv(LPCWSTR line);

    // The title to show: the idle title, or the one with the fix time.
    LPCWSTR Title() const { return m_bFixTimeShown ? m_szTitle : IDLE_TITLE; }
    // Whether the next line only starts the clock.
    BOOL AwaitsFirstLine() const { return m_dwStartTick == 0; }

    // The fix record the display panel paints.
    FixText m_FixText;
    SatTable m_SatTable;
    // Local date and time of the last RMC; all zero before the first, which
    // SetLocalTime refuses.
    SYSTEMTIME m_stLastFix;
    WCHAR m_szTitle[64];
    // The tick of the first line after a restart; 0: the next line stamps it.
    DWORD m_dwStartTick;
    BYTE m_bFixTimeShown;
    BOOL m_bResetPending;

  private:
    // Shows the time to first fix once per restart, for the first fix more
    // than 3 s after the first line.
    void ShowFixTime(DWORD now);

    // During a replay: the log's own time of each line taken, the log time
    // of the first line measured from, and the replay's seeks seen.
    CReplayPacer m_ReplayTime;
    ULONGLONG m_ullStartLogMs = 0;
    DWORD m_dwReplaySeeks = 0;
    BOOL m_bLogTime = FALSE; // the line being decoded measures in log time
    BOOL m_bTitleNew = FALSE;
};
