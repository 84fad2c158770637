/*
 * Keeps one 20-byte search record, the lists from the latest search replies (kept), the copies of
 * those lists taken when a play starts (saved), and up to 2500 log item copies. KeepReply
 * refreshes the kept lists as replies arrive. SaveFromPlay or SaveFromLogRecord then sets the
 * record, and SaveFromPlay may also copy the kept lists into the saved ones. Each method holds
 * m_lock for its whole body, and the readers return copies, so callers never see the store's own
 * buffers.
 */
#include "session/SearchStore.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/ByteOrder.h"

void CSearchStore::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::memset(m_record, 0, sizeof m_record);
}

void CSearchStore::ClearWithSavedLists()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::memset(m_record, 0, sizeof m_record);
    m_savedYears.clear();
    m_savedSegments.clear();
}

void CSearchStore::SaveFromPlay(const BYTE (&record)[kRecordSize], BOOL copyKeptLists)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::memcpy(m_record, record, sizeof m_record);
    // When the kept segment list is empty, the earlier saved lists stay as they are, even if
    // copyKeptLists is set.
    if (copyKeptLists && !m_keptSegments.empty()) {
        m_savedYears = m_keptYears;
        m_savedSegments = m_keptSegments;
    }
}

void CSearchStore::KeepReply(SearchReply kind, const std::vector<BYTE>& bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    switch (kind) {
    case SearchReply::Month:
        m_keptYears = bytes;
        break;
    case SearchReply::Day:
    // Day and event replies share one kept list, so the later reply replaces the earlier one.
    case SearchReply::Event:
        m_keptSegments = bytes;
        break;
    default:
        break;
    }
}

void CSearchStore::SaveFromLogRecord(BYTE logKind, DWORD time, DWORD mask)
{
    // The record is laid out as the window reads it: flags at 0-4, then the
    // time at 8 and the mask at 16, little-endian.
    std::lock_guard<std::mutex> lock(m_lock);
    std::memset(m_record, 0, sizeof m_record);
    m_record[0] = 1;
    m_record[1] = 1;
    m_record[3] = logKind;
    StoreLE32(m_record + 8, time);
    StoreLE32(m_record + 16, mask);
}

void CSearchStore::SetEventIndex(DWORD index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Only bytes 12-15 change; the flags, time and mask already in the record are left alone.
    StoreLE32(m_record + 12, index);
}

void CSearchStore::KeepLogItems(const std::vector<LogItem>& items)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Input past the limit is silently cut off: with 3000 items, only the first 2500 are kept.
    const size_t n = std::min(items.size(), kMaxLogItems);
    m_keptLogItems.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
}

void CSearchStore::ClearLogItems()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_keptLogItems.clear();
}

std::vector<CSearchStore::LogItem> CSearchStore::KeptLogItems() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keptLogItems;
}

void CSearchStore::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_keptLogItems.clear();
    std::memset(m_record, 0, sizeof m_record);
    m_keptYears.clear();
    m_keptSegments.clear();
    m_savedYears.clear();
    m_savedSegments.clear();
}

CSearchStore::Snapshot CSearchStore::Get() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // All five parts are copied under one hold of the lock, so they match each other, which
    // separate calls to Record and KeptYears do not promise.
    Snapshot s;
    std::memcpy(s.record, m_record, sizeof m_record);
    s.savedYears = m_savedYears;
    s.savedSegments = m_savedSegments;
    s.keptYears = m_keptYears;
    s.keptSegments = m_keptSegments;
    return s;
}

void CSearchStore::Record(BYTE (&out)[kRecordSize]) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::memcpy(out, m_record, sizeof m_record);
}

std::vector<BYTE> CSearchStore::KeptYears() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keptYears;
}

std::vector<BYTE> CSearchStore::KeptSegments() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keptSegments;
}
