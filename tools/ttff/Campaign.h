// One campaign: start the receiver, time what it says until the criterion is
// met or the time-out passes, settle, and again, for every run. Received
// lines go to the program's own receiver session, and each run's measures
// are read from its fix record.
#pragma once

#include "TtffOptions.h"

#include <windows.h>

#include "link/NetworkLink.h"
#include "nmea/LineAssembler.h"
#include "nmea/ReceiverSession.h"

#include <string>
#include <vector>

constexpr LONG NOT_REACHED = -1;

// The measures of one start; times in ms from the start command's last byte.
struct RunRecord {
    LONG nRun = 0;                  // 1, 2, ...
    BOOL bFixed = FALSE;            // the criterion was met in time
    LONG msTtff = NOT_REACHED;      // the criterion
    LONG msFirstLine = NOT_REACHED; // any line: the receiver talks again
    LONG msFirstRmcA = NOT_REACHED; // the first RMC with status A
    LONG msFirst3d = NOT_REACHED;   // the first GSA with fix type 3
    LONG nSatsUsed = NOT_REACHED;   // at the criterion
    double dMeanSnr = -1;           // of the used satellites with a signal, at the criterion
    std::string hdop;               // the HDOP text at the criterion
    std::string failure;            // why it did not fix: "timeout", "port lost", ...
};

// The port a campaign talks to, reopened by name when its device comes back.
struct CampaignPort {
    HANDLE hPort = INVALID_HANDLE_VALUE;
    LinkSocket socket = NO_LINK_SOCKET; // a receiver on the network (szLinkName "tcp://...")
    WCHAR szLinkName[MAX_PATH] = {};
    std::string name; // as messages name it: COM7 (description)
    DWORD baud = 9600;
};

// Progress shown while the campaign runs.
class CProgress {
  public:
    explicit CProgress(LONG runs);
    // Redrawn in place on a terminal, otherwise written once per finished run.
    void Show(LONG run, DWORD msElapsed, const std::vector<RunRecord>& done, const char* note);
    void RunEnded(LONG run, DWORD msElapsed, const std::vector<RunRecord>& done);
    void Finish();

  private:
    std::string Line(LONG run, DWORD msElapsed, const std::vector<RunRecord>& done,
                     const char* note) const;
    LONG m_nRuns;
    BOOL m_bTerminal;
    size_t m_nShown = 0; // characters of the line on the terminal
};

class CCampaign {
  public:
    CCampaign(const TtffOptions& options, CReceiverSession& session, CampaignPort& port,
              LPCWSTR command);
    // Runs every start, or until Stop was asked for. Returns the finished runs.
    std::vector<RunRecord> Run();
    BOOL Interrupted() const { return m_bInterrupted; }
    DWORD ElapsedMs() const { return GetTickCount() - m_dwCampaignStart; }

    // Asks the running campaign to end (from the console control handler).
    static void Stop();

  private:
    enum class Wait { Done, Timeout, Lost, Stopped };
    struct Line;

    RunRecord OneRun(LONG run);
    BOOL Reopen(DWORD deadline);
    BOOL WriteCommand();
    // Reads and handles lines until `done` says so, `until` passes, the port
    // is lost or a stop is asked for.
    template <typename Done> Wait ReadUntil(DWORD until, Done done);
    void HandleLine(const WCHAR* line, int length, DWORD tick);
    void ResetIntake();
    void ResetCutter() { m_Lines.Drop(); }

    const TtffOptions& m_Options;
    CReceiverSession& m_Session;
    CampaignPort& m_Port;
    LPCWSTR m_szCommand;
    CProgress m_Progress;
    std::vector<RunRecord> m_Runs;
    RunRecord* m_pCurrent = nullptr;
    DWORD m_dwCommandTick = 0;
    DWORD m_dwCampaignStart = 0;
    BOOL m_bInterrupted = FALSE;
    BOOL m_bLastGsa3d = FALSE;
    BOOL m_bTiming = FALSE; // within a start's time-out: the criterion is looked for
    CLineAssembler m_Lines;
};
