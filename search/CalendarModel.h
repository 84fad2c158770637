// The month calendar's state as plain data: which months and days of a year
// hold recordings, the month shown, and what a click on a month, a year or a
// day does. The playback calendar, the backup calendar and local playback's
// calendar draw this state and act on its answers; the model itself touches
// no widget and no socket.
#pragma once

#include <cstddef>

#include "platform/sys/WinTypes.h"
#include "search/PlaybackRecords.h"

// Skinned button states the calendar uses.
constexpr int kCalNormal = 0;
constexpr int kCalOn = 1;
constexpr int kCalDisabled = 3;

// Position of day j of a month starting on weekday f, in page coordinates.
inline int CalendarDayX(int f, int j) { return ((f + j) % 7) * 57 + 4; }
inline int CalendarDayY(int f, int j) { return ((f + j) / 7) * 30 + 107; }

struct CalendarModel {
    // The year list it reads: whole 376-byte records only; a ragged tail is
    // never touched. The model does not own the bytes.
    const BYTE* records = nullptr;
    size_t size = 0;

    int year = kFirstSearchYear;  // shown, 2000-2037
    int month = 0;                // shown, 0-11
    int day = 0;                  // last clicked, 0-30
    int yearIndex = 0;            // year - 2000
    bool noRecordings = false;    // the opening search found nothing
    // A day whose byte has none of these bits makes its month selectable
    // but cannot itself be opened.
    BYTE openDayMask = 0xFF;

    bool monthHas[12] = {};
    int monthState[12] = {};
    int firstWeekday = 0;
    int length = 0;               // day buttons shown
    bool dayShown[31] = {};
    bool dayHas[31] = {};
    int dayState[31] = {};

    // Sets the months of `year` from its first record; returns the last
    // month with recordings or -1. Only the month's own days are read.
    int MarkMonths();
    // Shows the days of `month`, marking those with recordings on.
    void LayoutDays();
    // Opening: from the PC's year (clamped to 2000-2037) back, wrapping from
    // 2000 to 2037, to the last month with recordings; 38 years at most.
    // FALSE (and noRecordings set) when no year has one.
    BOOL Open(int pcYear);
    // A month button; TRUE when the shown month changed.
    BOOL ClickMonth(int index, bool busy);
    // A row of the year list (0 = 2000); TRUE when the year changed.
    BOOL ChooseYear(int row);
    // A day button: when the day has recordings and nothing is pending,
    // records the day, fills the request and returns TRUE; any other click
    // changes nothing.
    BOOL ClickDay(int index, bool busy, DayRequest* request);
};
