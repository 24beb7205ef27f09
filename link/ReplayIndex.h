// The epochs of a replay file, found by a thread of its own while the replay
// plays: where each epoch starts in the file, its log time, and the pacer
// as it was just before it, so that a replay can go on from any epoch.
#pragma once

#include <windows.h>

#include <vector>

#include "nmea/LineAssembler.h"
#include "nmea/ReplayPacer.h"

// Epochs the index holds at most (about 100 bytes each). A longer log keeps
// one epoch in 2, 4, 8 ... (a week at 10 Hz one in 128, 12.8 s apart), so a
// seek lands on the first epoch held at or after the time asked.
constexpr size_t REPLAY_INDEX_EPOCHS = 65536;

struct ReplayEpoch {
    LONGLONG llOffset;   // the epoch's first byte in the file
    ULONGLONG atMs;      // its log time
    CReplayPacer before; // the pacer before its first line
};

class CReplayIndex {
  public:
    // Starts indexing the file at `path` (opened shared for reading) on a
    // thread of its own. The index is shared by its thread and its owner:
    // each calls Release once. Returns null when the thread cannot start.
    static CReplayIndex* Start(LPCWSTR path, DWORD baudRate);
    // Builds the index of `size` bytes at once (tests, tools), holding at
    // most `limit` epochs.
    static CReplayIndex* Build(const BYTE* data, DWORD size, DWORD baudRate,
                               size_t limit = REPLAY_INDEX_EPOCHS);
    void Release();
    // Asks the thread to stop early; the index then never becomes ready.
    void Cancel() { InterlockedExchange(&m_bCancel, 1); }

    // Once ready the index no longer changes.
    BOOL Ready() const { return InterlockedCompareExchange(&m_bReady, 1, 1) != 0; }
    // Log time of the last epoch; 0 before ready.
    ULONGLONG TotalMs() const;
    // The first epoch at or after atMs (the last epoch when none is), null
    // when not ready or empty.
    const ReplayEpoch* Find(ULONGLONG atMs) const;
    size_t Epochs() const { return Ready() ? m_Epochs.size() : 0; }
    // One epoch of the log in this many is held.
    DWORD Stride() const { return m_dwStride; }

  private:
    CReplayIndex() = default;
    static DWORD WINAPI IndexThread(LPVOID param);
    void Add(const BYTE* data, DWORD size);
    void Finish() {
        if (m_bLastPending) m_Epochs.push_back(m_Last);
        m_bLastPending = FALSE;
        InterlockedExchange(&m_bReady, 1);
    }
    void Hold(const ReplayEpoch& epoch);

    WCHAR m_szPath[MAX_PATH] = {};
    DWORD m_dwBaud = 0;
    CReplayPacer m_Pacer;
    CLineAssembler m_Assembler;
    LONGLONG m_llOffset = 0;    // bytes added so far
    LONGLONG m_llLineStart = 0; // where the open line began
    std::vector<ReplayEpoch> m_Epochs;
    size_t m_nLimit = REPLAY_INDEX_EPOCHS;
    DWORD m_dwStride = 1;    // m_Epochs holds one epoch in this many
    ULONGLONG m_ullSeen = 0; // epochs found so far
    ReplayEpoch m_Last = {}; // the latest epoch found, when not held
    BOOL m_bLastPending = FALSE;
    mutable volatile LONG m_bReady = 0;
    volatile LONG m_bCancel = 0;
    volatile LONG m_nRefs = 1;
};
