/*
 * Builds the seekable epoch index of a replay log, either on a thread of its own (Start) or at
 * once from a buffer (Build). Both paths start the pacer from the log's first bytes, feed the
 * bytes through Add, which cuts lines and passes each epoch's start to Hold, and end with Finish,
 * which sets the ready flag. Find, TotalMs and Epochs look only once Ready is true, when the
 * vector no longer changes. With Start, the thread and the owner each hold one reference, and the
 * second Release deletes the index.
 */
#include "link/ReplayIndex.h"

#include <new>

constexpr DWORD INDEX_CHUNK_BYTES = 65536;

CReplayIndex* CReplayIndex::Start(LPCWSTR path, DWORD baudRate) {
    CReplayIndex* index = new (std::nothrow) CReplayIndex;
    if (!index) return nullptr;
    lstrcpynW(index->m_szPath, path, MAX_PATH);
    index->m_dwBaud = baudRate;
    // One reference for the caller and one that IndexThread releases when it ends; if the thread
    // cannot start, the index is deleted at once.
    index->m_nRefs = 2;
    HANDLE hThread = CreateThread(nullptr, 0, IndexThread, index, 0, nullptr);
    if (!hThread) {
        delete index;
        return nullptr;
    }
    CloseHandle(hThread);
    return index;
}

CReplayIndex* CReplayIndex::Build(const BYTE* data, DWORD size, DWORD baudRate, size_t limit) {
    CReplayIndex* index = new CReplayIndex;
    index->m_dwBaud = baudRate;
    index->m_nLimit = limit > 2 ? limit : 2;
    index->m_Pacer.Start(BytesHoldTimes(data, size), baudRate);
    index->Add(data, size);
    index->Finish();
    return index;
}

void CReplayIndex::Release() {
    if (InterlockedDecrement(&m_nRefs) == 0) delete this;
}

ULONGLONG CReplayIndex::TotalMs() const {
    return Ready() && !m_Epochs.empty() ? m_Epochs.back().atMs : 0;
}

const ReplayEpoch* CReplayIndex::Find(ULONGLONG atMs) const {
    if (!Ready() || m_Epochs.empty()) return nullptr;
    size_t lo = 0, hi = m_Epochs.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (m_Epochs[mid].atMs < atMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Past the last held epoch lo equals the size, so the last epoch is returned: with epochs at
    // 0, 1000 and 2000 ms, 1500 gives 2000 and 5000 also gives 2000.
    return &m_Epochs[lo < m_Epochs.size() ? lo : m_Epochs.size() - 1];
}

// Holds the epoch when it falls on the stride; a full index keeps every
// other epoch it holds and takes every other one from then on. The last
// epoch of the log is held whatever the stride, for the log's length.
void CReplayIndex::Hold(const ReplayEpoch& epoch) {
    const ULONGLONG number = m_ullSeen++;
    if (number % m_dwStride != 0) {
        // Kept aside so that Finish appends it when no later epoch is held, giving the log's
        // length.
        m_Last = epoch;
        m_bLastPending = TRUE;
        return;
    }
    // Halving keeps the held epochs on the new stride. With a limit of 4, epochs 0 to 3 are held;
    // epoch 4 keeps 0 and 2, the stride becomes 2, and 4 is added; epoch 8 keeps 0 and 4, the
    // stride becomes 4, and 8 is added.
    if (m_Epochs.size() >= m_nLimit) {
        size_t kept = 0;
        for (size_t i = 0; i < m_Epochs.size(); i += 2)
            m_Epochs[kept++] = m_Epochs[i];
        m_Epochs.resize(kept);
        m_dwStride *= 2;
        // The epoch that filled the index may be off the doubled stride, as epoch 6 is when the
        // stride goes from 2 to 4, and then it only waits as the pending last.
        if (number % m_dwStride != 0) {
            m_Last = epoch;
            m_bLastPending = TRUE;
            return;
        }
    }
    m_Epochs.push_back(epoch);
    m_bLastPending = FALSE;
}

// Cuts the bytes into lines as the reader does and notes where each epoch
// begins; a line may begin in one call and end in a later one.
void CReplayIndex::Add(const BYTE* data, DWORD size) {
    for (DWORD i = 0; i < size; ++i, ++m_llOffset) {
        const CLineAssembler::Step step = m_Assembler.Add(data[i]);
        if (step == CLineAssembler::LINE_OPEN) continue;
        if (step == CLineAssembler::LINE_DONE) {
            // Copied before Take, so the epoch stores the pacer from just before its first line,
            // and a replay resumed at llOffset with it times its lines the same way.
            const CReplayPacer before = m_Pacer;
            const PacedLine paced = m_Pacer.Take(m_Assembler.Line(), m_Assembler.Length());
            if (paced.bNewEpoch) Hold({m_llLineStart, paced.atMs, before});
        }
        // Reached for every byte that does not leave a line open, so the next line starts just
        // after the byte that ended or broke the previous one.
        m_llLineStart = m_llOffset + 1;
    }
}

DWORD WINAPI CReplayIndex::IndexThread(LPVOID param) {
    CReplayIndex* index = static_cast<CReplayIndex*>(param);
    HANDLE hFile = CreateFileW(index->m_szPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        static_assert(INDEX_CHUNK_BYTES >= REPLAY_PEEK_BYTES, "the first chunk decides");
        BYTE* chunk = new (std::nothrow) BYTE[INDEX_CHUNK_BYTES];
        DWORD got = 0;
        BOOL first = TRUE;
        BOOL ok = chunk != nullptr;
        // The flag is read atomically between chunks, since compare-exchange of 1 with 1 never
        // changes it; cancelling stops the read after the chunk in hand.
        while (ok && !InterlockedCompareExchange(&index->m_bCancel, 1, 1) &&
               ReadFile(hFile, chunk, INDEX_CHUNK_BYTES, &got, nullptr) && got > 0) {
            // Only the first chunk decides whether the log holds times, as the reader decides from
            // its first bytes; the static_assert keeps that chunk at least as long as those bytes.
            if (first) {
                index->m_Pacer.Start(BytesHoldTimes(chunk, got), index->m_dwBaud);
                first = FALSE;
            }
            index->Add(chunk, got);
        }
        delete[] chunk;
        CloseHandle(hFile);
        // A cancelled run, or one without a buffer, skips Finish and never becomes ready; a failed
        // read only ends the loop, so the index still finishes with what was read.
        if (ok && !InterlockedCompareExchange(&index->m_bCancel, 1, 1)) index->Finish();
    }
    // The thread's reference goes even when the file did not open.
    index->Release();
    return 0;
}
