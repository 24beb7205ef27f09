/*
 * Runs a time-to-first-fix campaign. For each run, OneRun reopens the port if needed, resets the
 * session and the line cutter, drops pending input, writes the start command, then reads with
 * ReadUntil until the criterion is met or the time-out passes, and reads on through a settle
 * period. ReadUntil feeds the bytes through the line assembler to HandleLine, which hands each
 * line to the shared receiver session and writes times from its fix text into the record
 * m_pCurrent points at. A stop flag set by Stop is polled between reads. CProgress redraws one
 * status line on a console, or writes one line per finished run otherwise.
 */
#include "Campaign.h"

#include "CampaignPortIo.h"

#include "PortChoice.h"
#include "Stats.h"
#include "TtffText.h"

#include "nmea/NmeaText.h"

// Set by the console control handler; read by the campaign between reads.
static volatile LONG g_bStopAsked = 0;

// Progress is redrawn at most every 500 ms while reading, and a lost port is retried every 500 ms.
constexpr DWORD PROGRESS_EVERY_MS = 500;
constexpr DWORD REOPEN_EVERY_MS = 500;

void CCampaign::Stop() {
    InterlockedExchange(&g_bStopAsked, 1);
}

// The compare-exchange with equal values reads the flag atomically without changing it.
static BOOL StopAsked() {
    return InterlockedCompareExchange(&g_bStopAsked, 0, 0) != 0;
}

// Whether `tick` is at or past `deadline` (both from GetTickCount).
static BOOL Passed(DWORD tick, DWORD deadline) {
    // The signed difference keeps the test right across the wrap of GetTickCount; e.g. tick 5
    // against deadline 0xFFFFFFF0 gives a difference of 21, so the deadline counts as passed.
    return static_cast<LONG>(tick - deadline) >= 0;
}

CCampaign::CCampaign(const TtffOptions& options, CReceiverSession& session, CampaignPort& port,
                     LPCWSTR command)
    : m_Options(options), m_Session(session), m_Port(port), m_szCommand(command),
      m_Progress(options.runs) {}

std::vector<RunRecord> CCampaign::Run() {
    m_dwCampaignStart = GetTickCount();
    for (LONG run = 1; run <= m_Options.runs && !m_bInterrupted; run++) {
        RunRecord record = OneRun(run);
        if (record.failure == "stopped") break; // a start cut short is not counted
        m_Runs.push_back(record);
        m_Progress.RunEnded(run, ElapsedMs(), m_Runs);
    }
    m_Progress.Finish();
    return m_Runs;
}

// As the program's reset steps: the time measurement restarts, the fix
// record is emptied, and the first line after the command is only stamped.
void CCampaign::ResetIntake() {
    m_Session.Restart();
    m_bLastGsa3d = FALSE;
}

BOOL CCampaign::WriteCommand() {
    std::string bytes;
    for (LPCWSTR p = m_szCommand; *p; p++)
        bytes += static_cast<char>(*p & 0xFF); // each unit as its low byte
    // The command goes out terminated by CR LF.
    bytes += "\r\n";
    return WriteCampaignPort(m_Port, bytes);
}

static void ClosePort(CampaignPort& port) {
    CloseCampaignPort(port);
}

// Waits for the device of a lost port to come back, until `deadline`.
BOOL CCampaign::Reopen(DWORD deadline) {
    for (;;) {
        std::string error;
        // Each attempt opens the port by name afresh; the error text of a failed attempt is not
        // used.
        if (OpenCampaignPort(m_Port, &error)) return TRUE;
        // The deadline is checked only after a failed attempt, so at least one attempt is made
        // even when it has already passed.
        if (StopAsked() || Passed(GetTickCount(), deadline)) return FALSE;
        m_Progress.Show(m_pCurrent->nRun, ElapsedMs(), m_Runs, "port lost, waiting for it");
        Sleep(REOPEN_EVERY_MS);
    }
}

RunRecord CCampaign::OneRun(LONG run) {
    RunRecord record;
    record.nRun = run;
    // m_pCurrent points at this local record while the run lasts; Reopen, ReadUntil and HandleLine
    // reach the record through it, so it must be set before any of them is called.
    m_pCurrent = &record;
    // A stop during the wait marks the run "stopped", which Run drops, and ends the campaign.
    if (!CampaignPortOpen(m_Port) && !Reopen(GetTickCount() + m_Options.timeoutMs)) {
        record.failure = StopAsked() ? "stopped" : "port lost";
        m_bInterrupted = StopAsked();
        return record;
    }
    ResetIntake();
    DiscardReceived(m_Port); // what came before the start is not timed
    ResetCutter();
    // A failed write closes the port, so the next run begins by reopening it.
    if (!WriteCommand()) {
        ClosePort(m_Port);
        record.failure = "port lost";
        return record;
    }
    // The tick is taken after the write returns, and every ms value in the record is measured from
    // it.
    m_dwCommandTick = GetTickCount();
    m_bTiming = TRUE;
    // The predicate watches record.bFixed, which HandleLine sets through m_pCurrent.
    const Wait wait = ReadUntil(m_dwCommandTick + m_Options.timeoutMs,
                                [&record] { return record.bFixed != FALSE; });
    m_bTiming = FALSE; // a fix after the time-out does not make the start count
    if (wait == Wait::Stopped) {
        record.failure = "stopped";
        m_bInterrupted = TRUE;
        return record;
    }
    // A time-out still goes on to the settle period, so late first-line, RMC and 3D times are
    // recorded; a lost port returns at once without settling.
    if (wait == Wait::Timeout) record.failure = "timeout";
    if (wait == Wait::Lost) {
        record.failure = "port lost";
        return record;
    }
    // The receiver keeps talking while it settles; later measures of this
    // start (a 3D after the fix) are still taken.
    if (ReadUntil(GetTickCount() + m_Options.settleMs, [] { return false; }) == Wait::Stopped)
        m_bInterrupted = TRUE;
    return record;
}

template <typename Done> CCampaign::Wait CCampaign::ReadUntil(DWORD until, Done done) {
    // nextShow starts at the current tick, so the first pass shows progress at once.
    DWORD nextShow = GetTickCount();
    for (;;) {
        if (StopAsked()) return Wait::Stopped;
        if (done()) return Wait::Done;
        const DWORD now = GetTickCount();
        if (Passed(now, until)) return Wait::Timeout;
        if (!CampaignPortOpen(m_Port)) return Wait::Lost;
        if (Passed(now, nextShow)) {
            m_Progress.Show(m_pCurrent->nRun, ElapsedMs(), m_Runs, nullptr);
            nextShow = now + PROGRESS_EVERY_MS;
        }
        BYTE bytes[256];
        DWORD got = 0;
        const PortRead read = ReadCampaignPort(m_Port, bytes, sizeof bytes, &got);
        // The tick is taken once after the read returns, so every line completed from this batch
        // gets the same time.
        const DWORD tick = GetTickCount();
        if (read == PortRead::Lost) {
            ClosePort(m_Port);
            return Wait::Lost;
        }
        // A line error, or 100 ms of silence inside a line on a port, drops
        // the line, as in the program; a quiet connection keeps it.
        if (read == PortRead::LineError || read == PortRead::Silence) ResetCutter();
        if (got == 0) continue;
        m_Lines.Feed(bytes, got,
                     [&](const WCHAR* line, int length) { HandleLine(line, length, tick); });
    }
}

// The satellites marked used, and the mean signal of those that have one.
static void UsedSatellites(const SatTable& sats, LONG* used, double* meanSnr) {
    // A used satellite with nSnr 0 or less is counted but left out of the mean; e.g. used SNRs 40,
    // 30 and 0 give 3 used and a mean of 35, and no signal at all gives -1.
    LONG count = 0, withSignal = 0;
    double sum = 0;
    for (const SatSlot& slot : sats) {
        if (!slot.bUsed) continue;
        count++;
        if (slot.nSnr > 0) {
            withSignal++;
            sum += slot.nSnr;
        }
    }
    *used = count;
    *meanSnr = withSignal ? sum / withSignal : -1;
}

void CCampaign::HandleLine(const WCHAR* line, int length, DWORD tick) {
    RunRecord& r = *m_pCurrent;
    const LONG ms = static_cast<LONG>(tick - m_dwCommandTick);
    // The first line is timed before the session sees it, so even a line the session only stamps
    // counts as the receiver talking again.
    if (r.msFirstLine == NOT_REACHED) r.msFirstLine = ms;
    SessionLine taken;
    m_Session.Take(line, length, nullptr, &taken);
    const SessionShow show = m_Session.Decode(taken, tick);
    if (show.bStamped) return;

    const BOOL rmc = show.decoded == SENTENCE_RMC;
    const BOOL gsa = show.decoded == SENTENCE_GSA;
    const FixText& fix = m_Session.m_FixText;
    // threeD reads the session's fix status text as it stands after this line was decoded, so an
    // RMC counts while the last reported fix type is 3D.
    const BOOL threeD = lstrcmpW(fix.szStatus, TEXT("3D")) == 0;
    if (rmc && threeD && r.msFirstRmcA == NOT_REACHED) r.msFirstRmcA = ms;
    if (gsa) m_bLastGsa3d = threeD;
    if (gsa && threeD && r.msFirst3d == NOT_REACHED) r.msFirst3d = ms;
    // After the criterion is met, or outside the time-out window, only the first-time measures
    // above are taken.
    if (r.bFixed || !m_bTiming) return;

    LONG used = 0;
    double meanSnr = -1;
    UsedSatellites(m_Session.m_SatTable, &used, &meanSnr);
    const Criterion& c = m_Options.criterion;
    double hdop = 0;
    BOOL met = FALSE;
    // Fix needs an RMC while the status is 3D, ThreeD a GSA with 3D, Hdop also a readable HDOP at
    // most hdopMax (e.g. "1.2" against 2.0), and Sats a GSA with at least satsMin used satellites
    // whatever the fix type.
    switch (c.kind) {
    case CriterionKind::Fix: met = rmc && threeD; break;
    case CriterionKind::ThreeD: met = gsa && threeD; break;
    case CriterionKind::Hdop:
        met = gsa && threeD && ReadNumber(fix.szHdop, &hdop) && hdop <= c.hdopMax;
        break;
    case CriterionKind::Sats: met = gsa && used >= c.satsMin; break;
    }
    if (!met) return;
    r.bFixed = TRUE;
    r.msTtff = ms;
    r.nSatsUsed = used;
    r.dMeanSnr = meanSnr;
    r.hdop = Utf8(fix.szHdop);
    r.failure.clear();
}

// ------------------------------------------------------------------ progress

CProgress::CProgress(LONG runs) : m_nRuns(runs) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only when standard error is a console, so redirected output gets one
    // line per run instead of in-place redraws.
    m_bTerminal = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

static std::string Clock(DWORD ms) {
    const DWORD s = ms / 1000;
    std::string text = std::to_string(s / 60) + ":";
    // Minutes and zero-padded seconds; e.g. 125300 ms gives "2:05".
    if (s % 60 < 10) text += "0";
    return text + std::to_string(s % 60);
}

std::string CProgress::Line(LONG run, DWORD msElapsed, const std::vector<RunRecord>& done,
                            const char* note) const {
    std::vector<double> times;
    LONG failures = 0;
    for (const RunRecord& r : done) {
        if (r.bFixed)
            times.push_back(r.msTtff / 1000.0);
        else
            failures++;
    }
    std::string text = "run " + std::to_string(run) + " of " + std::to_string(m_nRuns) +
                       "  elapsed " + Clock(msElapsed);
    if (!done.empty())
        text +=
            "  last " + (done.back().bFixed ? Seconds(done.back().msTtff) + " s"
                                            : std::string("failed (") + done.back().failure + ")");
    if (!times.empty()) text += "  median " + Fixed(Median(times), 3) + " s";
    text += "  failures " + std::to_string(failures);
    if (note) text += "  " + std::string(note);
    return text;
}

void CProgress::Show(LONG run, DWORD msElapsed, const std::vector<RunRecord>& done,
                     const char* note) {
    if (!m_bTerminal) return;
    std::string text = Line(run, msElapsed, done, note);
    const size_t length = text.size();
    // Spaces pad the line to the previous one's length so that after "\r" no leftover characters
    // remain; e.g. 60 characters followed by 52 adds 8 spaces.
    if (length < m_nShown) text += std::string(m_nShown - length, ' ');
    m_nShown = length;
    PutErr("\r" + text);
}

void CProgress::RunEnded(LONG run, DWORD msElapsed, const std::vector<RunRecord>& done) {
    if (m_bTerminal) {
        Show(run, msElapsed, done, nullptr);
        return;
    }
    PutErr(Line(run, msElapsed, done, nullptr) + "\n");
}

void CProgress::Finish() {
    // The newline is written only when a line was drawn in place.
    if (m_bTerminal && m_nShown) PutErr("\n");
    m_nShown = 0;
}
