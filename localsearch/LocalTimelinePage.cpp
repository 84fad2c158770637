#include "localsearch/LocalTimelinePage.h"

#include <cstring>
#include <ctime>

#include <QWidget>

#include "localplay/LocalPlayList.h"
#include "localsearch/LocalDateTimePage.h"
#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/Resource.h"
#include "search/PlayTimelinePage.h"
#include "search/PlaybackRecords.h"
#include "ui/TimeConv.h"

namespace localsearch {

namespace {
constexpr UINT IDB_TIMELINE_PAGE = 1757;
constexpr UINT IDB_TIMELINE_CHART = 1756;
constexpr UINT IDB_TIMELINE_SEGMENT = 1763;
constexpr UINT IDB_LEGEND_ICON = 1704;
constexpr UINT IDB_LEGEND_NAME = 2330;
constexpr UINT IDB_VALUE_LABEL = 1700;
constexpr UINT IDB_CAPTION_BUTTON = 2258;
constexpr COLORREF kHeading = 0x785A5A;
constexpr COLORREF kValue = 0x783C3C;
constexpr COLORREF kValueHover = 0xE6D200;
constexpr COLORREF kScale = 0x848484;
constexpr UINT kLegendTips[6] = {5208, 5130, 5131, 5209, 5132, 5210};

CString Text(UINT id) { return CString(AfxLoadResString(id).c_str()); }
} // namespace

std::vector<BYTE> TimelineRecords(const std::vector<DaySegmentNode>& nodes)
{
    std::vector<BYTE> out;
    out.reserve(nodes.size() * RangeRecord::kSize);
    for (const DaySegmentNode& n : nodes) {
        RangeRecord r;
        r.mask = n.channels;
        r.kinds = static_cast<BYTE>(1u << (n.kind <= 5 ? n.kind : 0));
        r.start = n.start;
        r.end = n.end;
        BYTE b[RangeRecord::kSize];
        EncodeRangeRecord(r, b);
        out.insert(out.end(), b, b + RangeRecord::kSize);
    }
    return out;
}

BEGIN_MESSAGE_MAP(CLocalTimelinePage, CSkinDialog)
ON_WM_CLOSE()
ON_STN_CLICKED(IDC_TIMELINE_DATE, OnDateLabel)
ON_STN_CLICKED(IDC_TIMELINE_TIME, OnTimeLabel)
ON_BN_CLICKED(IDC_TIMELINE_PLAY, OnPlay)
ON_BN_CLICKED(IDC_TIMELINE_PREV, OnPrev)
END_MESSAGE_MAP()

CLocalTimelinePage::CLocalTimelinePage(CLocalSearchDlg* owner, int year, int month, int day,
                                       std::vector<DaySegmentNode> nodes)
    : CSkinDialog(IDD_LOCAL_TIMELINE, nullptr), m_pOwner(owner), m_nYear(year), m_nMonth(month), m_nDay(day),
      m_nodes(std::move(nodes))
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
    m_records = TimelineRecords(m_nodes);
}

CLocalTimelinePage::~CLocalTimelinePage() = default;

void CLocalTimelinePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < 27; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 10; ++i)
        DDX_Control(dx, 820 + i, m_scale[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_TIMELINE_PLAY, m_btnPlay);
    DDX_Control(dx, IDC_TIMELINE_PREV, m_btnPrev);
}

BOOL CLocalTimelinePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSearchHost* host = m_pOwner->Host();
    {
        CResourceSwitch res(host->Resources());
        LoadBackground(IDB_TIMELINE_PAGE);
        m_bmpChart.LoadBitmap(IDB_TIMELINE_CHART);
        HBITMAP segments[6];
        for (int i = 0; i < 6; ++i) {
            m_bmpSegments[i].LoadBitmap(IDB_TIMELINE_SEGMENT + i);
            segments[i] = m_bmpSegments[i].GetHandle();
        }
        m_chart.CreateChart(this, IDC_TIMELINE_CHART);
        m_chart.SetBitmaps(m_bmpBackground.GetHandle(), m_bmpChart.GetHandle(), segments);
        auto heading = [](CSkinStatic& l, const CString& text, int x, int y) {
            l.SetStyle(kHeading, kHeading, 0, 0, TRUE, 9, "Arial Bold");
            l.SetText(text);
            l.MoveWindow(x, y, 70, 14);
        };
        heading(m_labels[0], Text(5422), 15, 9);
        heading(m_labels[1], Text(5423), 15, 32);
        heading(m_labels[2], Text(5350), 32, 55);
        const CString channel = Text(5152);
        for (int ch = 0; ch < 16; ++ch) {
            CString t;
            t.Format("%s%02d", channel.GetString(), ch + 1);
            heading(m_labels[3 + ch], t, 32, 75 + 18 * ch);
        }
        for (int i = 0; i < 6; ++i) {
            CSkinStatic& icon = m_labels[19 + i];
            icon.SetBitmap(0, IDB_LEGEND_ICON + i);
            icon.MoveWindow(11 + 69 * i, 363, 36, 8);
            if (QWidget* w = icon.GetWidget())
                w->setToolTip(QString::fromUtf8(AfxLoadResString(kLegendTips[i]).c_str()));
            CSkinStatic& name = m_scale[4 + i];
            name.SetBitmap(0, IDB_LEGEND_NAME + i);
            name.MoveWindow(69 * i, 375, 57, 12);
        }
        CSkinStatic& date = m_labels[25];
        date.SetBitmap(0, IDB_VALUE_LABEL);
        date.SetStyle(kValue, kValue, 0, 0, TRUE, 9, "Arial Bold");
        date.SetNotify(TRUE);
        date.MoveWindow(150, 8, 210, 14);
        CSkinStatic& time = m_labels[26];
        time.SetBitmap(0, IDB_VALUE_LABEL);
        time.SetStyle(kValueHover, kValue, 0, 1, TRUE, 9, "Arial Bold");
        time.SetNotify(TRUE);
        time.MoveWindow(150, 31, 210, 14);
        for (int k = 0; k < 4; ++k) {
            m_scale[k].SetStyle(kScale, kScale, 0, 0, TRUE, 9, "Arial Bold");
            m_scale[k].MoveWindow(109 + 72 * k, 54, 55, 14);
        }
        static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
        CSkinCaptionButton* buttons[2] = {&m_btnPrev, &m_btnPlay};
        const UINT captions[2] = {5583, 5563};
        for (int i = 0; i < 2; ++i) {
            CSkinCaptionButton& b = *buttons[i];
            b.LoadBitmap(IDB_CAPTION_BUTTON);
            b.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
            std::memcpy(b.m_crText, colours, sizeof colours);
            b.SetCaption(0, Text(captions[i]), TRUE);
        }
        m_btnPrev.MoveWindow(2, 396, 97, 22);
        m_btnPlay.MoveWindow(304, 396, 97, 22);
    }
    m_labels[25].SetText(TimelineDateText(m_nYear, m_nMonth, m_nDay, host->DateFormat()));
    m_chart.SetDay(m_nYear, m_nMonth, m_nDay);
    m_chart.SetSegments(m_records.data(), m_records.size());
    m_chart.SetChannelMask(0xFFFFFFFF);
    if (host->SessionBusy())
        m_btnPlay.EnableButton(FALSE);
    int chosen = 0;
    const PendingPlayRequest& pending = host->Pending();
    if (pending.active == 1) {
        // The time of day that played last (a negative time counts as 0).
        const int32_t t = static_cast<int32_t>(pending.time);
        chosen = t < 0 ? 0 : static_cast<int>(t % 86400);
    }
    SetChosen(chosen);
    UpdateScale();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CLocalTimelinePage::SetChosen(int seconds)
{
    m_chart.SetChosenTime(seconds);
    m_labels[26].SetText(TimelineTimeText(m_chart.ChosenTime()));
}

void CLocalTimelinePage::UpdateScale()
{
    const TimelineGeometry& g = m_chart.Geometry();
    for (int k = 0; k < 4; ++k) {
        m_scale[k].ShowWindow(SW_HIDE);
        m_scale[k].SetText(TimelineScaleText(g, k));
        m_scale[k].ShowWindow(SW_SHOW);
    }
}

void CLocalTimelinePage::OnTimeChosen(int, int hour, int minute, int second)
{
    SetChosen(hour * 3600 + minute * 60 + second);
}

void CLocalTimelinePage::OnChartPopupsClose() { m_pOwner->ClosePopups(); }

void CLocalTimelinePage::OnDateLabel() { m_pOwner->ClosePopups(); }

void CLocalTimelinePage::OnTimeLabel()
{
    TimePopupRequest request;
    request.nCount = 3;
    const int t = m_chart.ChosenTime();
    request.nValue[0] = t / 3600;
    request.nValue[1] = t / 60 % 60;
    request.nValue[2] = t % 60;
    m_labels[26].GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    m_pOwner->OpenTimePopup(this, this, 1, request);
}

void CLocalTimelinePage::OnPlay()
{
    m_pOwner->ClosePopups();
    ILocalSearchHost* host = m_pOwner->Host();
    if (host->RemotePlayOn())
        return;
    const int seconds = m_chart.ChosenTime();
    UserTime ut{m_nYear, m_nMonth, m_nDay, seconds / 3600, seconds / 60 % 60, seconds % 60};
    const std::int32_t t = GetUsertimeToTime_t(&ut);
    const DWORD time = t < 0 ? 0 : static_cast<DWORD>(t);
    bool running = false;
    if (localplay::CLocalPlayList* list = host->PlayList()) {
        std::lock_guard<std::mutex> lock(list->Lock());
        running = host->LocalPlayer() && !list->Empty();
    }
    if (running) {
        MoveRunningPlayback(host, time);
    } else {
        if (localplay::CLocalPlayList* list = host->PlayList())
            list->m_nLocalEventKind = 0;
        LocalPlayRequest request;
        request.start = time;
        m_pOwner->PostPlayRequest(request);
    }
    PendingPlayRequest& pending = host->Pending();
    pending.Clear();
    pending.active = 1;
    pending.mode = kPendingTimeline;
    pending.time = time;
    pending.nodes = m_nodes;
    m_pOwner->PostMessage(WM_CLOSE);
}

void CLocalTimelinePage::OnPrev()
{
    m_pOwner->ClosePopups();
    // Queued: this page goes when the calendar opens, not inside its handler.
    m_pOwner->PostMessage(WM_LOCAL_OPEN_CALENDAR);
}

} // namespace localsearch
