#include "localsearch/LocalDateTimePage.h"

#include <mutex>

#include "localplay/LocalPlayer.h"
#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "search/PageLook.h"
#include "ui/TimeConv.h"

namespace localsearch {

namespace {
constexpr UINT kBackground = 1749;
constexpr COLORREF kValueColour = 0x783C3C;
}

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
        std::lock_guard<std::mutex> lock(list->Lock());
        if (list->Empty())
            return false;
        auto& nodes = list->Nodes();
        for (localplay::PlayListNode& n : nodes) {
            if (n.startAt != n.start) {
                n.startAt = n.start;
                n.vidStart = n.vidRangeStart;
                n.audStart = n.audRangeStart;
            }
        }
        auto shows = [&](size_t i) { return (nodes[i].videoMask & visible) != 0; };
        auto firstShowingFrom = [&](size_t from) {
            for (size_t k = from; k < nodes.size(); ++k)
                if (shows(k))
                    return static_cast<int>(k);
            return -1;
        };
        for (size_t i = 0; i < nodes.size(); ++i) {
            localplay::PlayListNode& n = nodes[i];
            const int32_t s = static_cast<int32_t>(n.start), e = static_cast<int32_t>(n.end);
            if (s > t) {
                // In a gap: the first node starting at or after the time,
                // then the first from there that shows a visible channel.
                size_t j = 0;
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
    list->m_nLocalEventKind = 0;
    player->RequestJump(target);
    return true;
}

BEGIN_MESSAGE_MAP(CLocalDateTimePage, CSkinDialog)
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_BN_CLICKED(482, OnPlay)
ON_CONTROL_RANGE(STN_CLICKED, 792, 794, OnDateField)
ON_STN_CLICKED(795, OnTimeField)
END_MESSAGE_MAP()

CLocalDateTimePage::CLocalDateTimePage(CLocalSearchDlg* owner, int year, int month, int day)
    : CSkinDialog(IDD_LOCAL_DATE_TIME, nullptr), m_pOwner(owner), m_sel(DateSel::Today(year, month, day))
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

void CLocalDateTimePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, 482, m_btnPlay);
    for (int i = 0; i < 6; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
}

BOOL CLocalDateTimePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSearchHost* host = m_pOwner->Host();
    m_nDateFormat = host->DateFormat();
    {
        CResourceSwitch res(host->Resources());
        LoadBackground(kBackground);
        SetUpPageCaptionButton(m_btnPlay, 304, 396, 5563);
        if (host->SessionBusy())
            m_btnPlay.EnableButton(FALSE);
        SetUpHeading(m_labels[0], 15, 9, 5422);
        SetUpHeading(m_labels[1], 15, 32, 5423);
        for (int i = 0; i < 3; ++i) {
            // Narrower than the remote page's, and no hover colour.
            SetUpValueLabel(m_labels[2 + i], 140 + 75 * i, 8, 50);
            m_labels[2 + i].SetStyle(kValueColour, kValueColour, 0, 1, TRUE, 9, "Arial Bold");
        }
        SetUpValueLabel(m_labels[5], 180, 31, 190);
    }
    ShowDate();
    m_labels[5].SetText(TimeFieldText(0, 0, 0));
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CLocalDateTimePage::ShowDate()
{
    for (int i = 0; i < 3; ++i)
        m_labels[2 + i].SetText(DatePartText(m_sel, ShownDatePart(m_nDateFormat, i)));
}

void CLocalDateTimePage::OnDateField(UINT id)
{
    const int field = static_cast<int>(id) - 792;
    const DatePart part = PickablePart(m_nDateFormat, field);
    if (part == DatePart::None)
        return;
    BOOL grid = FALSE;
    ListPopupRequest request = DatePartRequest(m_sel, part, &grid);
    m_labels[2 + field].GetWindowRect(&request.rcLabel);
    m_pOwner->OpenListPopup(this, this, field, request, 0, grid);
}

void CLocalDateTimePage::OnListChosen(int field, int index)
{
    if (field < 0 || field > 2)
        return;
    const DatePart part = PickablePart(m_nDateFormat, field);
    if (!ApplyDatePart(&m_sel, part, index))
        return;
    m_labels[2 + field].SetText(DatePartText(m_sel, part));
    // A day past the new month's end comes back to its last day.
    if (m_sel.ClampDay())
        ShowDate();
}

void CLocalDateTimePage::OnTimeField()
{
    TimePopupRequest request;
    request.nCount = 3;
    request.nValue[0] = m_sel.hour;
    request.nValue[1] = m_sel.minute;
    request.nValue[2] = m_sel.second;
    m_labels[5].GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    m_pOwner->OpenTimePopup(this, this, 1, request);
}

void CLocalDateTimePage::OnTimeChosen(int, int hour, int minute, int second)
{
    m_sel.hour = hour;
    m_sel.minute = minute;
    m_sel.second = second;
    m_labels[5].SetText(TimeFieldText(hour, minute, second));
}

void CLocalDateTimePage::OnMouseMove(UINT, CPoint)
{
    m_pOwner->ClosePopups();
    Default();
}

void CLocalDateTimePage::OnPlay()
{
    // An open time popup hands its sliders over as it closes.
    m_pOwner->ClosePopups();
    ILocalSearchHost* host = m_pOwner->Host();
    if (host->RemotePlayOn())
        return;
    const UserTime ut = m_sel.AsUserTime();
    const std::int32_t t = GetUsertimeToTime_t(&ut);
    const DWORD time = t < 0 ? 0 : static_cast<DWORD>(t);
    if (MoveRunningPlayback(host, time)) {
        m_pOwner->PostMessage(WM_CLOSE);
        return;
    }
    bool running = false;
    localplay::CLocalPlayer* player = host->LocalPlayer();
    if (localplay::CLocalPlayList* list = host->PlayList()) {
        std::lock_guard<std::mutex> lock(list->Lock());
        running = player && player->IsRunning() && !list->Empty();
    }
    if (!running) {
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
    m_pOwner->PostMessage(WM_CLOSE);
}

} // namespace localsearch
