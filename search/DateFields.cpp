/*
 * Pure date helpers shared by the search pages. They map a date order to the part each of three
 * labels shows, format the parts, build the value list a label opens, and write a chosen row back
 * into a DateSel. Month and day are zero-based everywhere; texts and lists add 1.
 */
#include "search/DateFields.h"

#include <algorithm>

DatePart ShownDatePart(int dateFormat, int position)
{
    // Rows are date orders 0, 1 and 2: year-month-day, month-day-year, day-month-year.
    static const DatePart kOrders[3][3] = {
        {DatePart::Year, DatePart::Month, DatePart::Day},
        {DatePart::Month, DatePart::Day, DatePart::Year},
        {DatePart::Day, DatePart::Month, DatePart::Year},
    };
    if (position < 0 || position > 2)
        return DatePart::None;
    // Any order outside 0-2 falls back to row 2, so the labels show day first.
    const int order = (dateFormat >= 0 && dateFormat <= 2) ? dateFormat : 2;
    return kOrders[order][position];
}

DatePart PickablePart(int dateFormat, int position)
{
    // An order outside 0-2 still shows labels, but they open no list.
    if (dateFormat < 0 || dateFormat > 2)
        return DatePart::None;
    return ShownDatePart(dateFormat, position);
}

DateSel DateSel::Today(int year, int month, int day)
{
    DateSel d;
    d.year = ClampSearchYear(year);
    d.month = std::clamp(month, 0, 11);
    // A negative day becomes 0. ClampDay then pulls a day past the month's end back, so day 30 in
    // a 30-day month becomes 29.
    d.day = std::max(day, 0);
    d.ClampDay();
    return d;
}

int DateSel::DaysInMonth() const
{
    int n = 31;
    // n stays 31 unless GetDaysInMonth writes it.
    GetDaysInMonth(year, month, &n);
    return n;
}

BOOL DateSel::ClampDay()
{
    // Days are zero-based, so the last valid day is one less than the count.
    const int last = DaysInMonth() - 1;
    if (day <= last)
        return FALSE;
    day = last;
    return TRUE;
}

CString DatePartText(const DateSel& d, DatePart part)
{
    CString t;
    switch (part) {
    case DatePart::Year:
        t.Format("%04d.", d.year);
        break;
    case DatePart::Month:
        t.Format("%02d.", d.month + 1);
        break;
    case DatePart::Day:
        t.Format("%02d.", d.day + 1);
        break;
    case DatePart::None:
        break;
    }
    return t;
}

CString TimeFieldText(int hour, int minute, int second)
{
    CString t;
    t.Format("%02d : %02d : %02d", hour, minute, second);
    return t;
}

ListPopupRequest DatePartRequest(const DateSel& d, DatePart part, BOOL* grid)
{
    ListPopupRequest r;
    int count = 0, first = 0;
    const char* format = "%02d";
    switch (part) {
    case DatePart::Year:
        count = kSearchYearCount;
        first = kFirstSearchYear;
        format = "%04d";
        r.nWidth = 210;
        *grid = TRUE;
        break;
    case DatePart::Month:
        count = 12;
        first = 1;
        r.nWidth = 50;
        *grid = FALSE;
        break;
    case DatePart::Day:
        // The day count follows the current year and month, so the list changes after the month
        // changes.
        count = d.DaysInMonth();
        first = 1;
        r.nWidth = 180;
        *grid = TRUE;
        break;
    case DatePart::None:
        *grid = FALSE;
        break;
    }
    for (int i = 0; i < count; ++i) {
        CString t;
        // Row i shows first+i. ApplyDatePart maps that row back, so year row 3 becomes
        // kFirstSearchYear + 3.
        t.Format(format, first + i);
        r.items.push_back(t);
    }
    return r;
}

BOOL ApplyDatePart(DateSel* d, DatePart part, int row)
{
    switch (part) {
    case DatePart::Year:
        if (row < 0 || row >= kSearchYearCount)
            return FALSE;
        d->year = kFirstSearchYear + row;
        return TRUE;
    case DatePart::Month:
        if (row < 0 || row > 11)
            return FALSE;
        d->month = row;
        return TRUE;
    case DatePart::Day:
        // Setting the month does not clamp the day; the caller runs ClampDay afterwards.
        if (row < 0 || row >= d->DaysInMonth())
            return FALSE;
        d->day = row;
        return TRUE;
    case DatePart::None:
        break;
    }
    return FALSE;
}
