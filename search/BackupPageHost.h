// What the backup pages need of the remote search window: the size and
// start services of IBackupHost, the window's popups, its channel mask and
// date order, and for the event list the event reply and the way back to
// the event search. The pages have no socket and no session of their own.
#pragma once

#include <ctime>

#include "platform/sys/Resource.h"
#include "search/BackupSize.h"
#include "search/SearchPopups.h"

class CWnd;

class IBackupPageHost : public IBackupHost {
public:
    virtual HINSTANCE BackupResources() = 0;
    // The window's m_nChannelMask.
    virtual DWORD BackupChannelMask() = 0;
    // The DateFormat setting: 0 year-month-day, 1 month-day-year, 2 day-month-year.
    virtual int BackupDateFormat() = 0;
    virtual void BackupClosePopups() = 0;
    virtual void BackupOpenList(CWnd* page, ISearchPopupClient* client, int field, const ListPopupRequest& request,
                                BOOL grid) = 0;
    virtual void BackupOpenTime(CWnd* page, ISearchPopupClient* client, int field,
                                const TimePopupRequest& request) = 0;
    // A section marked on the playback sub-toolbar (m_bPresetSection): its
    // start and end recorder times. FALSE when none is marked.
    virtual BOOL BackupPresetSection(DWORD* from, DWORD* to)
    {
        (void)from;
        (void)to;
        return FALSE;
    }
    // The PC clock, for today's date.
    virtual std::time_t BackupNow() { return std::time(nullptr); }

    // The event list: the window's event records (24-byte records of the
    // event reply, m_pSegments), the event search page (Prev), and the saved
    // search's event index, set to 0 when its channel mask is not `mask`.
    virtual void BackupEventRecords(const BYTE** data, size_t* size)
    {
        *data = nullptr;
        *size = 0;
    }
    virtual void BackupOpenEventSearch() {}
    virtual void BackupResetSavedEventIndex(DWORD mask) { (void)mask; }
};
