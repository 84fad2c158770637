/*
 * Adapts the shared date and time page to the local search window, taking resources, date format
 * and popups from the owner dialog and its host. Play is greyed out while the host session is busy
 * and refused while remote play is on. DateTimePlay first tries MoveRunningPlayback on a running
 * local player. Otherwise it stops any leftover player and posts a new play request from the
 * chosen time; in both cases it then closes the window.
 */
#include "localsearch/LocalDateTimePage.h"

#include <mutex>

#include "localplay/LocalPlayer.h"
#include "localsearch/LocalSearchDlg.h"
#include "ui/TimeConv.h"

namespace localsearch {

bool MoveRunningPlayback(ILocalSearchHost* host, DWORD time)
{
    localplay::CLocalPlayer* player = host->LocalPlayer();
    localplay::CLocalPlayList* list = host->PlayList();
    // A player whose reader has ended plays nothing more: a jump would be
    // lost.
    if (!player || !list || !player->IsRunning())
        return false;
    const WORD visible = host->VisibleChannelMask();
    const int32_t t = static_cast<int32_t>(time);
    int target = -1;
    {
        // The rewind, the node scan and the seek all happen under the list's lock; the jump is
        // requested only after the lock is released.
        std::lock_guard<std::mutex> lock(list->Lock());
        if (list->Empty())
            return false;
        list->RewindNodes();
        auto& nodes = list->Nodes();
        auto shows = [&](size_t i) { return (nodes[i].videoMask & visible) != 0; };
        auto firstShowingFrom = [&](size_t from) {
            for (size_t k = from; k < nodes.size(); ++k)
                if (shows(k))
                    return static_cast<int>(k);
            return -1;
        };
        // Times compare as signed. Example: for nodes 100-200 and 300-400 and time 250, node 0
        // ends at or before 250 and is passed. Node 1 starts after 250, so the gap search picks it
        // if it shows a visible channel. For time 150, node 0 is seeked to 150 instead. A time
        // past every node leaves target at -1.
        for (size_t i = 0; i < nodes.size(); ++i) {
            localplay::PlayListNode& n = nodes[i];
            const int32_t s = static_cast<int32_t>(n.start), e = static_cast<int32_t>(n.end);
            if (s > t) {
                // In a gap: the first node starting at or after the time,
                // then the first from there that shows a visible channel.
                size_t j = 0;
                // The gap search runs again from the first node, not from i.
                while (j < nodes.size() && static_cast<int32_t>(nodes[j].start) < t)
                    ++j;
                target = firstShowingFrom(j);
                break;
            }
            if (t >= e)
                continue;
            if (shows(i)) {
                if (!localplay::SeekNodeToTime(&n, time))
                    return false;  // nothing is played
                // The seeked node is told to begin from the chosen time itself.
                n.startAt = time;
                target = static_cast<int>(i);
            } else {
                target = firstShowingFrom(i + 1);
            }
            break;
        }
    }
    if (target < 0)
        return false;
    // A jump by time leaves the local event kind at 0, whereas the Event page sets it to its
    // filter kind.
    list->m_nLocalEventKind = 0;
    player->RequestJump(target);
    return true;
}

namespace {

CDateTimePage::Look LocalLook()
{
    CDateTimePage::Look look;
    // Narrower than the remote page's, and no hover colour.
    look.dateWidth = 50;
    look.dateHover = false;
    look.timeField = 1;
    return look;
}

}  // namespace

CLocalDateTimePage::CLocalDateTimePage(CLocalSearchDlg* owner, int year, int month, int day)
    : CDateTimePage(IDD_LOCAL_DATE_TIME, LocalLook(), year, month, day), m_pOwner(owner)
{
}

HINSTANCE CLocalDateTimePage::DateTimeResources() { return m_pOwner->Host()->Resources(); }

int CLocalDateTimePage::DateTimeDateFormat() { return m_pOwner->Host()->DateFormat(); }

// Play is greyed out while the host session is busy.
BOOL CLocalDateTimePage::DateTimePlayEnabled() { return m_pOwner->Host()->SessionBusy() ? FALSE : TRUE; }

void CLocalDateTimePage::DateTimeClosePopups() { m_pOwner->ClosePopups(); }

void CLocalDateTimePage::DateTimeOpenListPopup(int field, const ListPopupRequest& request, BOOL grid)
{
    m_pOwner->OpenListPopup(this, this, field, request, 0, grid);
}

void CLocalDateTimePage::DateTimeOpenTimePopup(int field, const TimePopupRequest& request)
{
    m_pOwner->OpenTimePopup(this, this, field, request);
}

// Play is refused while remote playback is on.
BOOL CLocalDateTimePage::DateTimePlayAllowed() { return m_pOwner->Host()->RemotePlayOn() ? FALSE : TRUE; }

void CLocalDateTimePage::DateTimePlay(std::int32_t t, const DateSel&)
{
    ILocalSearchHost* host = m_pOwner->Host();
    // A negative time is played from 0.
    const DWORD time = t < 0 ? 0 : static_cast<DWORD>(t);
    if (MoveRunningPlayback(host, time)) {
        m_pOwner->PostMessage(WM_CLOSE);
        return;
    }
    bool running = false;
    localplay::CLocalPlayer* player = host->LocalPlayer();
    if (localplay::CLocalPlayList* list = host->PlayList()) {
        std::lock_guard<std::mutex> lock(list->Lock());
        // Playback counts as running only when the player runs and its list has nodes, and this is
        // read under the list's lock.
        running = player && player->IsRunning() && !list->Empty();
    }
    if (!running) {
        // A player whose reader has ended goes with its list before the
        // new request is posted.
        if (player)
            host->StopLocalPlayback();
        if (localplay::CLocalPlayList* list = host->PlayList())
            list->m_nLocalEventKind = 0;
        // Only the start is set; the name and end keep LocalPlayRequest's defaults.
        LocalPlayRequest request;
        request.start = time;
        m_pOwner->PostPlayRequest(request);
    }
    // This page records no pending request: the one recorded before stays.
    m_pOwner->PostMessage(WM_CLOSE);
}

} // namespace localsearch
