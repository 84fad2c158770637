/*
 * Turns the event records of a recorder reply into EventItems and writes them as rows of a list
 * control. Build decodes each record with DecodeRangeRecord, keeps those sharing a channel bit
 * with the window's mask, and numbers each kept item within its kind. Count and Find answer from
 * those counters and indices, so Build must run first. The filter helpers convert between the
 * saved byte 0/1/2 and the kind constants. FillEventRows goes through SetListCell, which appends a
 * row only on column 0, so each row must start there.
 */
#include "search/EventList.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/sys/TextCodec.h"

void EventItems::Build(const BYTE* data, size_t size, DWORD channelMask)
{
    // Both the items and the three counters are reset, so a second Build never adds to the counts
    // of the first.
    items.clear();
    alarmCount = motionCount = audioCount = 0;
    // The count is taken from size alone and capped at kMaxEventItems, so records beyond the cap
    // are never decoded.
    const size_t count = std::min(RangeRecordCount(size), kMaxEventItems);
    // With null data nothing is reserved, because the count above does not depend on data.
    items.reserve(data ? count : 0);
    for (size_t i = 0; i < count; ++i) {
        RangeRecord r;
        // A record that fails to decode ends the loop rather than being skipped, so no later
        // record is read either.
        if (!DecodeRangeRecord(data, size, i, &r))
            break;
        // Any shared bit is enough: a record with mask 0x5 is kept under channelMask 0x4, and its
        // full mask is stored.
        if (!(r.mask & channelMask))
            continue;
        EventItem item;
        item.mask = r.mask;
        item.kind = r.kinds;
        // Numbering is per kind in reply order: kept records alarm, motion, alarm get indices 0,
        // 0, 1. That index equals the item's row in the list filtered to its kind, which Find
        // relies on.
        switch (item.kind) {
        case kEventAlarm:
            item.index = alarmCount++;
            break;
        case kEventMotion:
            item.index = motionCount++;
            break;
        case kEventAudio:
            item.index = audioCount++;
            break;
        default:
            // A kind other than the three, such as 3 or 0, is kept but counts in none and is never
            // shown by FillEventRows.
            item.index = -1;
            break;
        }
        std::memcpy(item.wordA, r.wordA, 4);
        std::memcpy(item.wordB, r.wordB, 4);
        item.start = r.start;
        item.end = r.end;
        items.push_back(item);
    }
}

int EventItems::Count(int filter) const
{
    // Any filter other than the three kinds, such as a combined value, gives 0.
    switch (filter) {
    case kEventAlarm:
        return alarmCount;
    case kEventMotion:
        return motionCount;
    case kEventAudio:
        return audioCount;
    default:
        return 0;
    }
}

const EventItem* EventItems::Find(int filter, int row) const
{
    // A negative row is rejected first, so the -1 index of unknown kinds can never match.
    if (row < 0)
        return nullptr;
    // The scan is linear and returns the first item of that kind and index.
    for (const EventItem& item : items)
        if (item.kind == filter && item.index == row)
            return &item;
    return nullptr;
}

int EventFilterFromSaved(int savedFilter)
{
    switch (savedFilter) {
    case 1:
        return kEventMotion;
    case 2:
        return kEventAudio;
    default:
        return kEventAlarm;
    }
}

BYTE SavedFromEventFilter(int filter)
{
    // Inverse of EventFilterFromSaved for the three kinds; any other filter saves 0, which reads
    // back as alarm.
    return filter == kEventMotion ? 1 : filter == kEventAudio ? 2 : 0;
}

int FirstEventFilter(const EventItems& items)
{
    if (items.alarmCount > 0)
        return kEventAlarm;
    if (items.motionCount > 0)
        return kEventMotion;
    if (items.audioCount > 0)
        return kEventAudio;
    return kEventAlarm;
}

CString FormatEventTime(DWORD time, int dateFormat)
{
    CString text;
    const std::time_t t = static_cast<std::time_t>(RecorderTimeOrZero(time));
    std::tm tm{};
    // If the time cannot be split, the text stays empty.
    if (!gmtime_r(&t, &tm))
        return text;
    // std::tm counts years from 1900 and months from 0, hence the offsets.
    const int y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday;
    switch (dateFormat) {
    // Format 0 is year first, 1 is month first, 2 is day first. Any other value falls to default
    // and the text stays empty.
    case 0:
        text.Format("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case 1:
        text.Format("%02d-%02d-%04d %02d:%02d:%02d", mo, d, y, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    case 2:
        text.Format("%02d-%02d-%04d %02d:%02d:%02d", d, mo, y, tm.tm_hour, tm.tm_min, tm.tm_sec);
        break;
    default:
        break;
    }
    return text;
}

CString EventChannelsText(DWORD mask)
{
    CString text;
    // Only bits 0-15 are read, so higher mask bits never show.
    for (int ch = 0; ch < 16; ++ch) {
        if (!((mask >> ch) & 1u))
            continue;
        // "%02d " without a format per channel: a list of thousands of
        // events makes this text for each row.
        const char one[4] = {static_cast<char>('0' + (ch + 1) / 10), static_cast<char>('0' + (ch + 1) % 10), ' ', 0};
        // The shown number is the bit position plus one, so bit 15 appends "16 " and bit 0 appends
        // "01 ".
        text += one;
    }
    return text;
}

void SetListColumns(CListCtrl& list, int count, const int widths[5])
{
    // Column 0 is deleted each time because the remaining columns shift left. At most five are
    // removed.
    for (int i = 0; i < 5 && list.GetColumnCount() > 0; ++i)
        list.DeleteColumn(0);
    list.DeleteAllItems();
    if (auto* skin = dynamic_cast<CSkinListCtrl*>(&list))
        skin->SetTextColor(0x783C3C);
    list.ModifyStyle(0, LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    // The count is held within 1-5, so widths is never read past index 4.
    count = std::clamp(count, 1, 5);
    for (int i = 0; i < count; ++i)
        list.InsertColumn(i, "", LVCFMT_LEFT, widths[i]);
}

void SetListCell(CListCtrl& list, int column, const char* text)
{
    // A cell holds 127 bytes; a longer text is cut where a character ends.
    const CString cell(CutUtf8(text ? text : "", 127).c_str());
    // Column 0 appends a new last row. Other columns write into that last row, so a caller must
    // set column 0 first for each row.
    if (column == 0) {
        list.InsertItem(list.GetItemCount(), cell);
        return;
    }
    const int last = list.GetItemCount() - 1;
    // Without any row, a cell for another column is dropped.
    if (last >= 0)
        list.SetItemText(last, column, cell);
}

void FillEventRows(CListCtrl& list, const EventItems& items, int filter, int dateFormat)
{
    // Rows follow item order within one kind, so row r shows the item whose index is r.
    // CPlayEventListPage::OnPlay maps a selected row back to its item through Find on this basis.
    for (const EventItem& item : items.items) {
        if (item.kind != filter)
            continue;
        SetListCell(list, 0, FormatEventTime(item.start, dateFormat));
        SetListCell(list, 1, FormatEventTime(item.end, dateFormat));
        SetListCell(list, 2, EventChannelsText(item.mask));
    }
}
