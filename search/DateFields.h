// The clickable date of the search pages: three labels showing year, month
// and day in the order of the DateFormat setting, each opening a value list
// of its part. The date and time page and the event search page share it;
// it is plain data and touches no widget.
#pragma once

#include "platform/sys/CString.h"
#include "search/PlaybackRecords.h"
#include "search/SearchPopupRequests.h"
#include "ui/TimeConv.h"

enum class DatePart { Year, Month, Day, None };

// Which part label `position` (0-2) shows in a date order; a date order
// above 2 shows day, month, year but its labels open nothing (None from
// PickablePart).
DatePart ShownDatePart(int dateFormat, int position);
DatePart PickablePart(int dateFormat, int position);

struct DateSel {
    int year = kFirstSearchYear;  // full year, 2000-2037
    int month = 0;                // 0-11
    int day = 0;                  // 0-30
    int hour = 0, minute = 0, second = 0;

    // Today from the PC, its year pulled into 2000-2037 and the day into
    // the month.
    static DateSel Today(int year, int month, int day);
    int DaysInMonth() const;
    // The day pulled back to the month's last day; TRUE when it moved.
    BOOL ClampDay();
    UserTime AsUserTime() const { return UserTime{year, month, day, hour, minute, second}; }
};

// "%04d." or "%02d." of the part (months and days counted from 1).
CString DatePartText(const DateSel& d, DatePart part);
// "%02d : %02d : %02d".
CString TimeFieldText(int hour, int minute, int second);

// The value list of a part: years 2000-2037 (210 wide, grid), months 01-12
// (50, one column), the days of the shown month (180, grid).
ListPopupRequest DatePartRequest(const DateSel& d, DatePart part, BOOL* grid);
// A row of a part's list: year 2000 + row, month row, day row. FALSE for a
// row outside the list.
BOOL ApplyDatePart(DateSel* d, DatePart part, int row);
