// The Replay window: a modeless dialog that follows the open replay (its
// file, the receiver time and the position in the log) and drives its
// pacing: a Position track bar to seek, the Speed list, Pause/Play, Step
// and "Pause at". It reads and sets the open replay's gate (link/ReplayGate)
// four times a second; the speed chosen holds for later replays.
#pragma once

#include "base/ToolWnd.h"
#include "link/ReplayGate.h"

class CReplayWnd : public CToolWnd {
  public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window, or brings it to the front when it exists.
    void Open();
    // Shows the open replay's state (or that none is open).
    void Refresh();

  private:
    BOOL OnInitDialog(HWND hwnd);
    void OnCommand(WORD id, WORD code);
    void OnScroll(WORD code, int pos);
    LRESULT OnDestroy();
    void ShowState(const ReplayStatus* status);

    // The link last seen (OpenLinkId): a new replay gets the "Pause at" text.
    DWORD m_dwLinkSeen = 0;
    BOOL m_bDragging = FALSE;
    WCHAR m_szPauseAt[PAUSE_AT_CHARS] = {};
};

extern CReplayWnd g_ReplayWnd;

constexpr UINT_PTR TIMER_REPLAY = 4190;
constexpr UINT REPLAY_TIMER_MS = 250;

// "12:00:32" for a time of day in ms; "hh:mm:ss" of a duration likewise.
void FormatClock(ULONGLONG ms, LPWSTR text, int chars);
