// The backup calendar: the playback calendar page over the backup search's
// year list, asking for a day's recordings with TRANS_INFO_DAY_REQ and
// leaving the saved playback search alone. Its dialog has no button 482.
#pragma once

#include "search/PlayCalendarPage.h"

constexpr UINT IDD_BACKUP_CALENDAR = 1022;

inline CalendarPageConfig BackupCalendarConfig()
{
    CalendarPageConfig c;
    c.dayRequestCode = kTransInfoDayReq;
    c.dayClickClearsSavedSearch = false;
    c.background = 1752;
    return c;
}

class CBackupCalendarPage : public CPlayCalendarPage {
public:
    explicit CBackupCalendarPage(ICalendarPageHost* host) : CPlayCalendarPage(host, BackupCalendarConfig()) {}
    // A child of the search window in dialog 1022.
    BOOL CreatePage(CWnd* parent) { return Create(IDD_BACKUP_CALENDAR, parent); }
};
