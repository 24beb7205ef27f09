// A watcher of every handled line, kept apart from the fix record that the
// main window shows: every satellite of every system with the value of each
// of its signals (NMEA 4.10 signal ids), a history of one sample per second
// over the last 15 minutes, and the health of the stream itself (lines by
// sentence type, bad checksums, cut lines, non-NMEA lines, bytes against the
// line speed, gaps in the receiver's time).
//
// Everything lives in fixed tables; a line costs one pass over its text and,
// for GSV, GSA, GGA, GNS and RMC, one walk over its fields. Nothing is
// allocated per line.
#pragma once

#include <windows.h>

#include "nmea/SatelliteSystem.h"
#include "nmea/sentences/SentenceTable.h"

enum FixKind {
    FIXKIND_UNKNOWN, // nothing said yet
    FIXKIND_NONE,
    FIXKIND_ESTIMATED, // dead reckoning
    FIXKIND_2D,
    FIXKIND_3D,
    FIXKIND_DGPS,
    FIXKIND_RTK_FLOAT,
    FIXKIND_RTK_FIXED,
    FIXKIND_COUNT
};

constexpr int SIG_SAT_NUMBERS = 256; // a system's own satellite numbers 1-255
constexpr int SIG_IDS = 16;          // signal ids 0-F (0: none given)
constexpr int SIG_HISTORY = 900;     // one sample per second, 15 minutes
constexpr int SIG_TYPES = 32;        // sentence types counted apart ("other" after)
constexpr int SIG_TYPE_CHARS = 20;
constexpr BYTE SIG_NO_VALUE = 0xFF; // a signal listed without a value
constexpr WORD SIG_NO_DOP = 0xFFFF;

struct SignalSat {
    DWORD dwViewCycle;          // GSV run that last listed it (0: never)
    DWORD dwUsedCycle;          // GSA run that last listed it as used
    DWORD dwSigCycle[SIG_IDS];  // GSV run that last listed it on each signal
    BYTE value[SIG_IDS];        // signal value (dB-Hz) or SIG_NO_VALUE
    short nElevation, nAzimuth; // degrees; -1 unknown
};

// One second of the history. The per-system counts are those of each
// system's last complete cycle (a whole GSV group run; the GSA set of an
// epoch), so a damaged or missing line does not throw them to zero; a system
// that sent nothing for three of its usual intervals reads 0.
struct SignalSample {
    DWORD dwTick;
    BYTE inView[SIGSYS_COUNT];
    BYTE used[SIGSYS_COUNT];
    BYTE meanSignal[SIGSYS_COUNT]; // mean best value of the system's satellites in view, 0 none
    WORD wHdop, wPdop;             // hundredths, SIG_NO_DOP when not known
    BYTE meanUsed;                 // mean signal of the used satellites with a value, 0 none
    BYTE fix;                      // FixKind
};

struct SentenceTypeCount {
    WCHAR szName[SIG_TYPE_CHARS];
    DWORD dwCount;
    DWORD dwAtSecond; // dwCount at the last second boundary
    DWORD dwPerSecond;
};

class CSignalObserver {
  public:
    CSignalObserver();
    // Forgets everything; `baudRate` is the line speed the stream arrives at
    // (0 when there is none, as for a replay file).
    void Reset(DWORD baudRate);
    // One received line of `length` characters (its line end included), as
    // the intake hands it, at tick `now`.
    void Observe(LPCWSTR line, int length, DWORD now);
    // The same for a line already read by the sentence table.
    void Observe(LPCWSTR line, int length, const NmeaLineRead& read, DWORD now);

    // Satellites.
    const SignalSat& Sat(int system, int number) const { return m_Sats[system][number]; }
    BOOL InView(int system, int number) const;
    BOOL Used(int system, int number) const;
    // The value of signal `id` of a satellite in view: 0-99, SIG_NO_VALUE when
    // listed without one, -1 when not listed in the current run.
    int SignalValue(int system, int number, int id) const;
    int CountInView(int system) const;
    int CountUsed(int system) const;
    // Signal ids listed for a system since the reset (bit per id).
    WORD SignalsSeen(int system) const { return m_wSignalsSeen[system]; }
    // GSV groups completed since the reset.
    DWORD GroupsCompleted() const { return m_dwGroups; }

    // Fix.
    WORD Hdop() const { return m_wHdop; }
    WORD Pdop() const { return m_wPdop; }
    int Fix() const;

    // History, oldest first: sample i of SampleCount(); SamplesTaken()
    // counts every sample since the reset, also those the ring has dropped.
    int SampleCount() const { return m_nSamples; }
    DWORD SamplesTaken() const { return m_dwSamplesTaken; }
    const SignalSample& Sample(int i) const;

    // Stream health.
    DWORD Lines() const { return m_dwLines; }
    DWORD Bytes() const { return m_dwBytes; }
    DWORD NmeaLines() const { return m_dwNmea; }
    DWORD NonNmeaLines() const { return m_dwNonNmea; }
    DWORD BadChecksums() const { return m_dwBadChecksum; }
    DWORD CutLines() const { return m_dwCut; }
    int TypeCount() const { return m_nTypes; }
    const SentenceTypeCount& Type(int i) const { return m_Types[i]; }
    DWORD BaudRate() const { return m_dwBaud; }
    // Rates over the last whole second(s) before `now`; 0 once no line has
    // come for two seconds.
    DWORD BytesPerSecond(DWORD now) const;
    DWORD LinesPerSecond(DWORD now) const;
    DWORD TypePerSecond(int i, DWORD now) const;
    // Bytes per second as a share (percent) of what the line speed carries
    // at 10 bits a byte; -1 without a line speed.
    int LinePercent(DWORD now) const;
    // Milliseconds since the last line, -1 before the first.
    LONG SinceLastLine(DWORD now) const;
    // The receiver's time: its usual step, the steps larger than that, the
    // largest, and the time it covered (all in milliseconds).
    DWORD UsualIntervalMs() const { return m_dwUsualStep; }
    DWORD Gaps() const { return m_dwGaps; }
    DWORD LargestGapMs() const { return m_dwLargestGap; }
    DWORD ReceiverSpanMs() const { return m_dwReceiverSpan; }

  private:
    void CountType(LPCWSTR name);
    // Both return the systems (bit per system) of the satellites listed.
    WORD OnGsv(const NmeaGsv& gsv, int talkerSystem);
    WORD OnGsa(const NmeaGsa& gsa, int talkerSystem);
    void OnGga(const NmeaGga& gga);
    void OnRmc(const NmeaRmc& rmc);
    void OnGns(const NmeaGns& gns);
    void OnReceiverTime(LONG timeOfDayMs);
    void Advance(DWORD now);
    void TakeSample(DWORD tick);
    // The completeness of the GSV groups and GSA sets of the current runs.
    // `gsv`: the line read (null for a GSV too short to name its group).
    void NoteGsvGroup(const NmeaGsv* gsv, WORD systems, DWORD now);
    void NoteDamagedGsv();
    void EndGsvRun(DWORD now);
    void EndGsaRun(DWORD now);
    // The usual time between a system's complete cycles: the median of the
    // last few, so that a burst (a receiver catching up after a stall, a
    // replay) does not make it look like a fast one.
    struct CycleInterval {
        DWORD steps[8];
        int count, next;
        void Add(DWORD step);
        DWORD Usual() const; // 0 while none is known
    };
    // Whether a system still counts: a complete cycle was taken, and a good
    // line of it came less than three of its usual intervals, and less than
    // 3 s (the history's samples are a second apart), before `tick`.
    static BOOL Fresh(DWORD run, DWORD seen, const CycleInterval& interval, DWORD tick);

    SignalSat m_Sats[SIGSYS_COUNT][SIG_SAT_NUMBERS];
    WORD m_wSignalsSeen[SIGSYS_COUNT];
    DWORD m_dwGsvCycle, m_dwGsvShown, m_dwGsaCycle, m_dwGsaShown;
    BOOL m_bLastGsv, m_bLastGsa;
    DWORD m_dwGroups;

    WORD m_wHdop, m_wPdop;
    int m_nGgaQuality; // -1 none yet
    int m_nGsaMode;    // 0 none yet
    int m_nModeFix;    // FixKind from an RMC or GNS mode indicator, 0 none
    BOOL m_bRmcVoid;

    // Per system, its last complete cycle: the GSV run whose groups of the
    // system all came whole, the GSA set that covered it; when each was
    // taken and the usual time between two (0: not known yet); when a good
    // line last listed the system (GSV) or covered it (GSA).
    struct SystemCycle {
        DWORD dwViewRun, dwUsedRun; // 0: none yet
        DWORD dwViewAt, dwUsedAt;
        CycleInterval viewInterval, usedInterval;
        DWORD dwViewSeen, dwUsedSeen;
    };
    SystemCycle m_Cycle[SIGSYS_COUNT];
    // The runs in progress (bits by system): listed in a good line, in a
    // group that broke or was left open; covered by a good GSA. The GSV
    // group being read: its messages and the one expected next (0 none
    // open, -1 broken).
    WORD m_wGsvListed, m_wGsvIncomplete, m_wGsaCovered;
    int m_nGroupTotal, m_nGroupNext;
    WORD m_wGroupSystems;

    SignalSample m_History[SIG_HISTORY];
    int m_nSamples, m_nFirst;
    DWORD m_dwSamplesTaken;

    DWORD m_dwBaud;
    DWORD m_dwLines, m_dwBytes, m_dwNmea, m_dwNonNmea, m_dwBadChecksum, m_dwCut;
    SentenceTypeCount m_Types[SIG_TYPES + 1];
    int m_nTypes;
    BOOL m_bAnyLine;
    DWORD m_dwLastLine;
    DWORD m_dwSecondTick; // start of the second being counted
    DWORD m_dwLinesAtSecond, m_dwBytesAtSecond;
    DWORD m_dwLinesPerSecond, m_dwBytesPerSecond;

    LONG m_nLastTimeMs; // receiver time of day, -1 none
    DWORD m_dwUsualStep, m_dwGaps, m_dwLargestGap, m_dwReceiverSpan;
};

// The one observer the intake feeds.
extern CSignalObserver g_SignalObserver;

// Names: "GPS"..., the label of a satellite ("G05", "E11", "C23", "R07",
// "J02", "I03", "S133"), the standard name of a signal of a system ("L1 C/A",
// "E5a", "B1I"; the system's main signal for id 0), a fix kind ("3D").
LPCWSTR SignalSystemName(int system);
void SignalSatLabel(int system, int number, LPWSTR out, int capacity);
LPCWSTR SignalName(int system, int id);
LPCWSTR FixKindName(int fix);
