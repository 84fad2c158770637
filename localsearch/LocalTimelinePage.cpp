/*
 * Adapts the shared day timeline page to the local search window. The day list becomes chart
 * records, and resources, date format and popups come from the owning dialog. Play either moves a
 * running local playback or posts a new play request. TimelineOpening hands the base page a
 * pointer into m_records, which is filled once in the constructor and must stay unchanged while
 * the page lives. OnPlay stores the chosen time in the host's pending record, and the next
 * TimelineOpening reads it back as the starting time of day.
 */
#include "localsearch/LocalTimelinePage.h"

#include "localplay/LocalPlayList.h"
#include "localplay/LocalPlayer.h"
#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalSearchDlg.h"
#include "search/PlaybackRecords.h"
#include "ui/TimeConv.h"

namespace localsearch {

std::vector<BYTE> TimelineRecords(const std::vector<DaySegmentNode>& nodes)
{
    std::vector<BYTE> out;
    out.reserve(nodes.size() * RangeRecord::kSize);
    for (const DaySegmentNode& n : nodes) {
        RangeRecord r;
        r.mask = n.channels;
        // One bit per kind: kind 3 sets 0x08, while a kind of 6 or more falls back to bit 0
        // (0x01).
        r.kinds = static_cast<BYTE>(1u << (n.kind <= 5 ? n.kind : 0));
        r.start = n.start;
        r.end = n.end;
        BYTE b[RangeRecord::kSize];
        EncodeRangeRecord(r, b);
        out.insert(out.end(), b, b + RangeRecord::kSize);
    }
    return out;
}

CLocalTimelinePage::CLocalTimelinePage(CLocalSearchDlg* owner, int year, int month, int day,
                                       std::vector<DaySegmentNode> nodes)
    : CDayTimelinePage(IDD_LOCAL_TIMELINE, year, month, day), m_pOwner(owner), m_nodes(std::move(nodes))
{
    m_records = TimelineRecords(m_nodes);
}

CLocalTimelinePage::~CLocalTimelinePage() = default;

HINSTANCE CLocalTimelinePage::TimelineResources() { return m_pOwner->Host()->Resources(); }

int CLocalTimelinePage::TimelineDateFormat() { return m_pOwner->Host()->DateFormat(); }

void CLocalTimelinePage::TimelineClosePopups() { m_pOwner->ClosePopups(); }

void CLocalTimelinePage::TimelineOpenTimePopup(const TimePopupRequest& request)
{
    m_pOwner->OpenTimePopup(this, this, 1, request);
}

CDayTimelinePage::Opening CLocalTimelinePage::TimelineOpening()
{
    ILocalSearchHost* host = m_pOwner->Host();
    Opening o;
    // Every channel of the day list is drawn: the list itself says which.
    o.records = m_records.data();
    o.size = m_records.size();
    o.channelMask = 0xFFFFFFFF;
    const PendingPlayRequest& pending = host->Pending();
    if (pending.active == 1) {
        // The time of day that played last (a negative time counts as 0).
        const int32_t t = static_cast<int32_t>(pending.time);
        // Only the time of day is kept: 90061 seconds gives 3661, that is 01:01:01.
        o.chosen = t < 0 ? 0 : static_cast<int>(t % 86400);
    }
    o.playEnabled = host->SessionBusy() ? FALSE : TRUE;
    return o;
}

void CLocalTimelinePage::OnPlay()
{
    m_pOwner->ClosePopups();
    ILocalSearchHost* host = m_pOwner->Host();
    // With remote play on, Play does nothing else and the dialog stays open.
    if (host->RemotePlayOn())
        return;
    const int seconds = m_chart.ChosenTime();
    // The seconds of the day are split into hours, minutes and seconds: 3725 gives 1, 2 and 5.
    UserTime ut{m_nYear, m_nMonth, m_nDay, seconds / 3600, seconds / 60 % 60, seconds % 60};
    const std::int32_t t = GetUsertimeToTime_t(&ut);
    const DWORD time = t < 0 ? 0 : static_cast<DWORD>(t);
    bool running = false;
    localplay::CLocalPlayer* player = host->LocalPlayer();
    if (localplay::CLocalPlayList* list = host->PlayList()) {
        // The list lock keeps the running check consistent with the list's contents. Without a
        // list, running stays false and a new request is posted.
        std::lock_guard<std::mutex> lock(list->Lock());
        running = player && player->IsRunning() && !list->Empty();
    }
    if (running) {
        MoveRunningPlayback(host, time);
    } else {
        // A player whose reader has ended goes with its list before the
        // new request is posted.
        if (player)
            host->StopLocalPlayback();
        if (localplay::CLocalPlayList* list = host->PlayList())
            list->m_nLocalEventKind = 0;
        LocalPlayRequest request;
        request.start = time;
        m_pOwner->PostPlayRequest(request);
    }
    // Recorded whichever branch ran, so reopening the timeline starts at this time and with this
    // day list.
    PendingPlayRequest& pending = host->Pending();
    pending.Clear();
    pending.active = 1;
    pending.mode = kPendingTimeline;
    pending.time = time;
    pending.nodes = m_nodes;
    // Posted rather than sent, so the dialog closes only after this handler has returned.
    m_pOwner->PostMessage(WM_CLOSE);
}

void CLocalTimelinePage::OnPrev()
{
    m_pOwner->ClosePopups();
    // Queued: this page goes when the calendar opens, not inside its handler.
    m_pOwner->PostMessage(WM_LOCAL_OPEN_CALENDAR);
}

} // namespace localsearch
