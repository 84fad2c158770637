/*
 * Derives the calendar's month and day states from the year records: MarkMonths fills the month
 * flags for `year`, LayoutDays the day flags for `month`. Open, ClickMonth, ChooseYear and
 * ClickDay change the year, month or day and then call these, always setting `month` before
 * LayoutDays reads it.
 */
#include "search/CalendarModel.h"

int CalendarModel::MarkMonths()
{
    const BYTE* rec = FindYearRecord(records, size, year);
    int last = -1;
    for (int m = 0; m < 12; ++m) {
        bool has = false;
        int f = 0, len = 0;
        // A month counts when any of its own days has recordings; the inner loop stops at the
        // first such day.
        if (rec && GetMonthStartAndLength(year, m, &f, &len)) {
            for (int d = 0; d < len && !has; ++d)
                has = YearRecordHasDay(rec, m, d);
        }
        monthHas[m] = has;
        monthState[m] = has ? kCalNormal : kCalDisabled;
        if (has)
            last = m;
    }
    return last;
}

void CalendarModel::LayoutDays()
{
    for (int j = 0; j < 31; ++j) {
        dayShown[j] = false;
        dayHas[j] = false;
        dayState[j] = kCalNormal;
    }
    if (!GetMonthStartAndLength(year, month, &firstWeekday, &length)) {
        length = 0;
        return;
    }
    const BYTE* rec = FindYearRecord(records, size, year);
    for (int j = 0; j < length; ++j) {
        dayShown[j] = true;
        // A day opens only when its byte shares a bit with openDayMask; with the default 0xFF any
        // nonzero byte does.
        if (YearRecordDay(rec, month, j) & openDayMask) {
            dayHas[j] = true;
            dayState[j] = kCalOn;
        }
    }
}

BOOL CalendarModel::Open(int pcYear)
{
    const int start = ClampSearchYear(pcYear);
    year = start;
    noRecordings = false;
    int last = MarkMonths();
    // From a start of 2005 the search tries 2004, 2003 down to 2000, then wraps to 2037, stopping
    // after kSearchYearCount years in all.
    for (int step = 1; last < 0 && step < kSearchYearCount; ++step) {
        year = (year == kFirstSearchYear) ? kLastSearchYear : year - 1;
        last = MarkMonths();
    }
    if (last < 0) {
        // Nothing anywhere: back to the starting year, no days shown.
        year = start;
        yearIndex = year - kFirstSearchYear;
        MarkMonths();
        month = 0;
        length = 0;
        for (int j = 0; j < 31; ++j)
            dayShown[j] = dayHas[j] = false;
        noRecordings = true;
        return FALSE;
    }
    month = last;
    monthState[month] = kCalOn;
    LayoutDays();
    yearIndex = year - kFirstSearchYear;
    return TRUE;
}

BOOL CalendarModel::ClickMonth(int index, bool busy)
{
    // A click on the shown month, on a month without recordings, or while busy is refused.
    if (index < 0 || index > 11 || index == month || !monthHas[index] || busy)
        return FALSE;
    for (int m = 0; m < 12; ++m) {
        if (monthHas[m])
            monthState[m] = (m == index) ? kCalOn : kCalNormal;
    }
    month = index;
    LayoutDays();
    return TRUE;
}

BOOL CalendarModel::ChooseYear(int row)
{
    if (row < 0 || row >= kSearchYearCount || row == yearIndex)
        return FALSE;
    yearIndex = row;
    year = kFirstSearchYear + row;
    const int last = MarkMonths();
    if (last < 0) {
        month = 0;
    } else {
        month = last;
        monthState[month] = kCalOn;
    }
    LayoutDays();
    return TRUE;
}

BOOL CalendarModel::ClickDay(int index, bool busy, DayRequest* request)
{
    // The day is recorded only for a click that is taken: the window opens
    // the timeline on it when the pending day's reply comes.
    if (index < 0 || index > 30 || !dayShown[index] || !dayHas[index] || busy)
        return FALSE;
    day = index;
    if (request) {
        request->year = year;
        // The request is one-based: month 0 and day 4 become 1 and 5.
        request->month = month + 1;
        request->day = day + 1;
    }
    return TRUE;
}
