/*
 * Binds the shared day timeline to CRemoteSearchDlg. The owner supplies the segments, channel
 * mask, saved search and popups, and Play builds a 24-byte PLAY_ON_REQ from the chosen second of
 * the day. BuildTimelinePlay does that conversion on its own, so a moment with no recorder time
 * stops Play before anything is sent. Prev returns to the calendar view and closes this page
 * through a queued WM_CLOSE.
 */
#include "search/PlayTimelinePage.h"

#include <ctime>

#include "platform/sys/Trace.h"
#include "search/RemoteSearchDlg.h"
#include "session/Commands.h"
#include "ui/TimeConv.h"

BOOL BuildTimelinePlay(DWORD mask, int year, int month, int day, int seconds, BYTE (&out)[24], DWORD* start)
{
    UserTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    // The second of the day is split into clock parts: 45296 gives 12:34:56.
    t.hour = seconds / 3600;
    t.minute = seconds / 60 % 60;
    t.second = seconds % 60;
    const std::int32_t time = GetUsertimeToTime_t(&t);
    // A negative result means the moment has no recorder time, and out and start are left
    // untouched.
    if (time < 0)
        return FALSE;
    RangeRecord r;
    r.mask = mask;
    r.start = static_cast<DWORD>(time);
    // Only mask and start are set here; the other fields keep whatever RangeRecord initialises
    // them to.
    EncodeRangeRecord(r, out);
    *start = r.start;
    return TRUE;
}

CPlayTimelinePage::CPlayTimelinePage(CRemoteSearchDlg* owner, int year, int month, int day)
    : CDayTimelinePage(IDD_PLAY_TIMELINE, year, month, day), m_pOwner(owner)
{
}

CPlayTimelinePage::~CPlayTimelinePage() = default;

HINSTANCE CPlayTimelinePage::TimelineResources() { return m_pOwner->Resources(); }

int CPlayTimelinePage::TimelineDateFormat()
{
    IRemoteSearchHost* host = m_pOwner->Host();
    return host ? host->SearchDateFormat() : 0;
}

void CPlayTimelinePage::TimelineClosePopups() { m_pOwner->ClosePopups(); }

void CPlayTimelinePage::TimelineOpenTimePopup(const TimePopupRequest& request)
{
    m_pOwner->OpenTimePopup(this, this, 1, request);
}

CDayTimelinePage::Opening CPlayTimelinePage::TimelineOpening()
{
    Opening o;
    // The opening points into the owner's segment list instead of copying it.
    o.records = m_pOwner->Segments().data();
    o.size = m_pOwner->Segments().size();
    o.channelMask = m_pOwner->ChannelMask();
    const SavedSearch saved = m_pOwner->Saved();
    if (saved.saved) {
        const std::time_t t = saved.TimeOrZero();
        // A saved search opens the chart on its time of day; without one, chosen keeps Opening's
        // default.
        o.chosen = static_cast<int>(t % kSecondsPerDay);
    }
    IRemoteSearchHost* host = m_pOwner->Host();
    // Play is disabled while the host reports the local player open; with no host it stays
    // enabled.
    o.playEnabled = host && host->IsLocalPlayerOpen() ? FALSE : TRUE;
    return o;
}

void CPlayTimelinePage::OnPlay()
{
    // A time being edited in the popup is taken over first.
    m_pOwner->ClosePopups();
    IRemoteSearchHost* host = m_pOwner->Host();
    // The click does nothing while the local player is open.
    if (host && host->IsLocalPlayerOpen())
        return;
    const int t = m_chart.ChosenTime();
    BYTE range[24];
    DWORD start = 0;
    if (!BuildTimelinePlay(m_pOwner->ChannelMask(), m_nYear, m_nMonth, m_nDay, t, range, &start)) {
        TRACE("PLAY_ON_REQ not sent: %04d-%02d-%02d %d s has no recorder time\n", m_nYear, m_nMonth + 1,
              m_nDay + 1, t);
        return;
    }
    TRACE("Send... PLAY_ON_REQ...%02d:%02d:%02d %02d:%02d:%02d\n", m_nYear, m_nMonth + 1, m_nDay + 1, t / 3600,
          t / 60 % 60, t % 60);
    SavedSearch saved;
    saved.saved = 1;
    saved.kind = static_cast<BYTE>(SavedKind::Calendar);
    // The saved time is the same start the request carries, saved under kind Calendar with the
    // same channel mask.
    saved.time = start;
    saved.mask = m_pOwner->ChannelMask();
    m_pOwner->StartPlay(ToRecorder::PLAY_ON_REQ, range, saved);
}

void CPlayTimelinePage::OnPrev()
{
    m_pOwner->ClosePopups();
    // If a calendar view still exists, it is shown again with the busy flag cleared; otherwise a
    // new one is made.
    if (CSkinDialog* calendar = m_pOwner->View(IDD_PLAY_CALENDAR)) {
        m_pOwner->SetBusy(FALSE);
        calendar->ShowWindow(SW_SHOW);
    } else {
        m_pOwner->MakeView(IDD_PLAY_CALENDAR);
    }
    // Queued, so this page is not destroyed inside its own handler.
    PostMessage(WM_CLOSE);
}
