#include "search/PlayTimelinePage.h"

#include <cstring>
#include <ctime>

#include <QWidget>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "search/RemoteSearchDlg.h"
#include "session/Commands.h"
#include "ui/TimeConv.h"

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

}  // namespace

CString TimelineDateText(int year, int month, int day, int dateFormat)
{
    CString s;
    if (dateFormat == 1)
        s.Format("%02d - %02d - %04d", month + 1, day + 1, year);
    else if (dateFormat == 2)
        s.Format("%02d - %02d - %04d", day + 1, month + 1, year);
    else
        s.Format("%04d - %02d - %02d", year, month + 1, day + 1);
    return s;
}

BOOL BuildTimelinePlay(DWORD mask, int year, int month, int day, int seconds, BYTE (&out)[24], DWORD* start)
{
    UserTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = seconds / 3600;
    t.minute = seconds / 60 % 60;
    t.second = seconds % 60;
    const std::int32_t time = GetUsertimeToTime_t(&t);
    if (time < 0)
        return FALSE;
    RangeRecord r;
    r.mask = mask;
    r.start = static_cast<DWORD>(time);
    EncodeRangeRecord(r, out);
    *start = r.start;
    return TRUE;
}

BEGIN_MESSAGE_MAP(CPlayTimelinePage, CSkinDialog)
ON_WM_CLOSE()
ON_STN_CLICKED(IDC_TIMELINE_DATE, OnDateLabel)
ON_STN_CLICKED(IDC_TIMELINE_TIME, OnTimeLabel)
ON_BN_CLICKED(IDC_TIMELINE_PLAY, OnPlay)
ON_BN_CLICKED(IDC_TIMELINE_PREV, OnPrev)
END_MESSAGE_MAP()

CPlayTimelinePage::CPlayTimelinePage(CRemoteSearchDlg* owner, int year, int month, int day)
    : CSkinDialog(IDD_PLAY_TIMELINE, nullptr), m_pOwner(owner), m_nYear(year), m_nMonth(month), m_nDay(day)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CPlayTimelinePage::~CPlayTimelinePage() = default;

void CPlayTimelinePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < 27; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 10; ++i)
        DDX_Control(dx, 820 + i, m_scale[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_TIMELINE_PLAY, m_btnPlay);
    DDX_Control(dx, IDC_TIMELINE_PREV, m_btnPrev);
}

BOOL CPlayTimelinePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    IRemoteSearchHost* host = m_pOwner->Host();
    {
        CResourceSwitch res(m_pOwner->Resources());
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
            // The legend's names come as tooltips.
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
    m_labels[25].SetText(TimelineDateText(m_nYear, m_nMonth, m_nDay, host ? host->SearchDateFormat() : 0));
    m_chart.SetDay(m_nYear, m_nMonth, m_nDay);
    m_chart.SetSegments(m_pOwner->Segments().data(), m_pOwner->Segments().size());
    m_chart.SetChannelMask(m_pOwner->ChannelMask());

    int chosen = 0;
    const SavedSearch saved = m_pOwner->Saved();
    if (saved.saved) {
        const std::time_t t = saved.TimeOrZero();
        chosen = static_cast<int>(t % kSecondsPerDay);
    }
    SetChosen(chosen);
    UpdateScale();
    if (host && host->IsLocalPlayerOpen())
        m_btnPlay.EnableButton(FALSE);
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

BOOL CPlayTimelinePage::PreTranslateMessage(MSG* msg)
{
    // The arrows move the chosen time before the dialog's keys see them.
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT)) {
        StepTime(msg->wParam == VK_LEFT ? -1 : 1);
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(msg);
}

void CPlayTimelinePage::SetChosen(int seconds)
{
    m_chart.SetChosenTime(seconds);
    m_labels[26].SetText(TimelineTimeText(m_chart.ChosenTime()));
}

void CPlayTimelinePage::StepTime(int direction)
{
    m_chart.StepTime(direction < 0 ? -1 : 1);
    m_labels[26].SetText(TimelineTimeText(m_chart.ChosenTime()));
}

void CPlayTimelinePage::UpdateScale()
{
    const TimelineGeometry& g = m_chart.Geometry();
    for (int k = 0; k < 4; ++k) {
        m_scale[k].ShowWindow(SW_HIDE);
        m_scale[k].SetText(TimelineScaleText(g, k));
        m_scale[k].ShowWindow(SW_SHOW);
    }
}

void CPlayTimelinePage::OnTimeChosen(int, int hour, int minute, int second)
{
    SetChosen(hour * 3600 + minute * 60 + second);
}

void CPlayTimelinePage::OnChartPopupsClose() { m_pOwner->ClosePopups(); }

void CPlayTimelinePage::OnChartClick(int seconds) { SetChosen(seconds); }

void CPlayTimelinePage::OnChartViewChanged() { UpdateScale(); }

void CPlayTimelinePage::OnDateLabel() { m_pOwner->ClosePopups(); }

void CPlayTimelinePage::OnTimeLabel()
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

void CPlayTimelinePage::OnPlay()
{
    // A time being edited in the popup is taken over first.
    m_pOwner->ClosePopups();
    IRemoteSearchHost* host = m_pOwner->Host();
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
    saved.time = start;
    saved.mask = m_pOwner->ChannelMask();
    m_pOwner->StartPlay(ToRecorder::PLAY_ON_REQ, range, saved);
}

void CPlayTimelinePage::OnPrev()
{
    m_pOwner->ClosePopups();
    if (CSkinDialog* calendar = m_pOwner->View(IDD_PLAY_CALENDAR)) {
        m_pOwner->SetBusy(FALSE);
        calendar->ShowWindow(SW_SHOW);
    } else {
        m_pOwner->MakeView(IDD_PLAY_CALENDAR);
    }
    // Queued, so this page is not destroyed inside its own handler.
    PostMessage(WM_CLOSE);
}
