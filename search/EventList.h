// The recorder's event list as the event pages keep it: the items of an
// EVENT_INFO reply that meet the window's channels, counted per kind, and the
// helpers that fill the skinned list with their rows. The playback event
// list and the backup event list share all of it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/sys/CString.h"
#include "platform/sys/WinTypes.h"
#include "search/PlaybackRecords.h"
#include "ui/SkinListCtrl.h"

// Event kinds (the value in an event record, and the list's filter).
constexpr int kEventAlarm = 1;
constexpr int kEventMotion = 2;
constexpr int kEventAudio = 4;

// A reply holds at most 2,400,000 / 24 records; more items are never kept.
constexpr size_t kMaxEventItems = 100000;

struct EventItem {
    DWORD mask = 0;
    int kind = 0;
    int index = -1;     // within its kind (alarm, motion, audio), else -1
    BYTE wordA[4] = {}; // the recorder's words, as received
    BYTE wordB[4] = {};
    DWORD start = 0;
    DWORD end = 0;
};

struct EventItems {
    std::vector<EventItem> items;
    int alarmCount = 0, motionCount = 0, audioCount = 0;

    // The whole records of a reply whose mask meets `channelMask`, in reply
    // order, at most kMaxEventItems. A ragged tail is never read.
    void Build(const BYTE* data, size_t size, DWORD channelMask);
    int Count(int filter) const;
    // The first item of kind `filter` whose index within its kind is `row`.
    const EventItem* Find(int filter, int row) const;
};

// The saved filter 0, 1, 2 is alarm, motion, audio; anything else alarm.
int EventFilterFromSaved(int savedFilter);
// Back: alarm 0, motion 1, audio 2.
BYTE SavedFromEventFilter(int filter);
// The filter a list opens on without a saved search: the first kind with
// items, in the order alarm, motion, audio; alarm when none.
int FirstEventFilter(const EventItems& items);
// The kind bit of a request: 1 shifted left by the filter.
inline BYTE EventKindBit(int filter) { return static_cast<BYTE>(1u << filter); }

// A recorder time as the list shows it: negative counts as 0, split with
// gmtime, in the date order; any other date order gives an empty text.
CString FormatEventTime(DWORD time, int dateFormat);
// "%02d " of each of the 16 channels in the mask: channels 1, 3 and 16 give "01 03 16 ".
CString EventChannelsText(DWORD mask);

// The list with no header row that the event pages fill.
class CEventListCtrl : public CSkinListCtrl {};

// Up to five columns, left-aligned, no titles; all rows and columns go first.
void SetListColumns(CListCtrl& list, int count, const int widths[5]);
// Column 0 appends a row with the text (at most 127 characters); any other
// column sets that cell of the last row.
void SetListCell(CListCtrl& list, int column, const char* text);
// Rows of the items of kind `filter` in item order: start, end, channels.
void FillEventRows(CListCtrl& list, const EventItems& items, int filter, int dateFormat);
