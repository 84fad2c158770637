// What the session remembers for the remote search window between its runs:
// the 20-byte record of the search behind the last remote play, the lists of
// the last replies (kept) and the copies taken when a play started from them
// (saved). The window, the rights handler and the receive thread all reach
// it, so every operation takes the store's own lock and hands out copies.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "session/SessionHost.h"

class CSearchStore {
public:
    static constexpr size_t kRecordSize = 20;
    // The log pages' record copies: 256 bytes each, at most 2500.
    static constexpr size_t kLogItemSize = 256;
    static constexpr size_t kMaxLogItems = 2500;
    using LogItem = std::array<BYTE, kLogItemSize>;

    struct Snapshot {
        BYTE record[kRecordSize] = {};
        std::vector<BYTE> savedYears;
        std::vector<BYTE> savedSegments;
        std::vector<BYTE> keptYears;
        std::vector<BYTE> keptSegments;
    };

    // The record only (all 20 bytes to zero); the lists stay.
    void Clear();
    // The record and both saved lists.
    void ClearWithSavedLists();
    // A play has started: the record becomes `record`; with copyKeptLists
    // and a kept segment list that is not empty, the saved lists become
    // copies of the kept ones (the earlier copies go).
    void SaveFromPlay(const BYTE (&record)[kRecordSize], BOOL copyKeptLists);
    // A whole reply of the window's requests: a month reply's year records,
    // or a day or event reply's range records, replace the kept list.
    void KeepReply(SearchReply kind, const std::vector<BYTE>& bytes);
    // A play started from a log record: the record is cleared, then marked
    // saved and from a log record, with the log page (0 All, 1 Event), the
    // record's time and the channel mask. The lists stay.
    void SaveFromLogRecord(BYTE logKind, DWORD time, DWORD mask);
    // The event list's remembered row (bytes 12-15 of the record).
    void SetEventIndex(DWORD index);
    // The log record copies kept for the window's next run (at most 2500;
    // more are not kept), and forgetting them.
    void KeepLogItems(const std::vector<LogItem>& items);
    void ClearLogItems();
    std::vector<LogItem> KeptLogItems() const;
    // Everything, as a new connection has it.
    void Reset();

    Snapshot Get() const;
    void Record(BYTE (&out)[kRecordSize]) const;
    std::vector<BYTE> KeptYears() const;
    std::vector<BYTE> KeptSegments() const;

private:
    mutable std::mutex m_lock;
    BYTE m_record[kRecordSize] = {};
    std::vector<BYTE> m_keptYears;
    std::vector<BYTE> m_keptSegments;
    std::vector<BYTE> m_savedYears;
    std::vector<BYTE> m_savedSegments;
    std::vector<LogItem> m_keptLogItems;
};
