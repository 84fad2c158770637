/*
 * Free helpers shared by the day chart pages handle the date text, arrow keys, label layout, hour
 * scale and chart bitmaps. CDayTimelinePage builds on them: it lays out 27 labels and 10 scale
 * labels, creates the CTimelineChart and feeds it what the subclass's TimelineOpening returns. The
 * chosen time lives in the chart. After each change, whether by click, arrow key or time popup,
 * the time label is rewritten from the chart's ChosenTime. The chart reports back through the
 * ITimelineChartHost calls, and popups go through the pure virtual hooks.
 */
#include "search/DayTimelinePage.h"

#include <QWidget>

#include "platform/sys/Resource.h"
#include "search/PageLook.h"
#include "ui/TimeConv.h"

namespace {

constexpr UINT IDB_TIMELINE_PAGE = 1757;
constexpr UINT IDB_TIMELINE_CHART = 1756;
constexpr UINT IDB_TIMELINE_SEGMENT = 1763;
constexpr UINT IDB_LEGEND_ICON = 1704;
constexpr UINT IDB_LEGEND_NAME = 2330;
constexpr UINT IDB_VALUE_LABEL = 1700;
constexpr COLORREF kHeading = 0x785A5A;
constexpr COLORREF kValue = 0x783C3C;
constexpr COLORREF kScale = 0x848484;
constexpr UINT kChannelHeading = 5350;
constexpr UINT kChannelName = 5152;
constexpr UINT kLegendTips[6] = {5208, 5130, 5131, 5209, 5132, 5210};
constexpr UINT kPrevText = 5583;
constexpr UINT kPlayText = 5563;

}  // namespace

// Example: year 2012, month 2, day 4 with order 1 gives "03 - 05 - 2012".
CString TimelineDateText(int year, int month, int day, int dateFormat)
{
    // 0 year first, 1 month first, any other value day first.
    CString s;
    if (dateFormat == 0)
        s.Format("%04d - %02d - %02d", year, month + 1, day + 1);
    else if (dateFormat == 1)
        s.Format("%02d - %02d - %04d", month + 1, day + 1, year);
    else
        s.Format("%02d - %02d - %04d", day + 1, month + 1, year);
    return s;
}

// A null message, any message other than a key press, or any other key gives 0.
int TimelineArrowKey(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return 0;
    if (msg->wParam == VK_LEFT)
        return -1;
    return msg->wParam == VK_RIGHT ? 1 : 0;
}

// from790 indexes: 0-1 headings, 2 channel heading, 3-18 channel rows, 19-24 legend icons. from820
// indexes: 0-3 hour labels, 4-9 legend names. Both arrays must be at least that long.
void SetUpDayChartLabels(CSkinStatic* from790, CSkinStatic* from820, UINT heading0, UINT heading1)
{
    SetUpHeading(from790[0], 15, 9, heading0);
    SetUpHeading(from790[1], 15, 32, heading1);
    SetUpHeading(from790[2], 32, 55, kChannelHeading);
    const CString channel(AfxLoadResString(kChannelName).c_str());
    for (int ch = 0; ch < 16; ++ch) {
        CSkinStatic& l = from790[3 + ch];
        l.SetStyle(kHeading, kHeading, 0, 0, TRUE, 9, "Arial Bold");
        CString t;
        t.Format("%s%02d", channel.GetString(), ch + 1);
        l.SetText(t);
        // Channel rows are 18 pixels apart from y 75, so channel 16 sits at y 345.
        l.MoveWindow(32, 75 + 18 * ch, 70, 14);
    }
    for (int i = 0; i < 6; ++i) {
        CSkinStatic& icon = from790[19 + i];
        // The six icons use consecutive bitmap ids from IDB_LEGEND_ICON.
        icon.SetBitmap(0, IDB_LEGEND_ICON + i);
        icon.MoveWindow(11 + 69 * i, 363, 36, 8);
        // The legend's names come as tooltips.
        if (QWidget* w = icon.GetWidget())
            w->setToolTip(QString::fromUtf8(AfxLoadResString(kLegendTips[i]).c_str()));
        CSkinStatic& name = from820[4 + i];
        name.SetBitmap(0, IDB_LEGEND_NAME + i);
        name.MoveWindow(69 * i, 375, 57, 12);
    }
    for (int k = 0; k < 4; ++k) {
        from820[k].SetStyle(kScale, kScale, 0, 0, TRUE, 9, "Arial Bold");
        // The four hour labels sit 72 pixels apart from x 109, above the chart.
        from820[k].MoveWindow(109 + 72 * k, 54, 55, 14);
    }
}

void SetUpDateLabel(CSkinStatic& l, int x, int y, int w)
{
    l.SetBitmap(0, IDB_VALUE_LABEL);
    l.SetStyle(kValue, kValue, 0, 0, TRUE, 9, "Arial Bold");
    l.SetNotify(TRUE);
    l.MoveWindow(x, y, w, 14);
}

void ShowHourScale(CSkinStatic* hourLabels, const TimelineGeometry& geometry)
{
    for (int k = 0; k < 4; ++k) {
        hourLabels[k].ShowWindow(SW_HIDE);
        // Each label's text comes from TimelineScaleText for the chart's current view and slot k.
        hourLabels[k].SetText(TimelineScaleText(geometry, k));
        hourLabels[k].ShowWindow(SW_SHOW);
    }
}

// The bitmaps live in the caller's CBitmap objects; the chart is given only their handles.
void LoadDayChartBitmaps(CTimelineChart& chart, HBITMAP pageBackground, CBitmap& empty, CBitmap (&bars)[6])
{
    empty.LoadBitmap(IDB_TIMELINE_CHART);
    HBITMAP handles[6];
    for (int i = 0; i < 6; ++i) {
        bars[i].LoadBitmap(IDB_TIMELINE_SEGMENT + i);
        handles[i] = bars[i].GetHandle();
    }
    chart.SetBitmaps(pageBackground, empty.GetHandle(), handles);
}

BEGIN_MESSAGE_MAP(CDayTimelinePage, CSkinDialog)
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_STN_CLICKED(IDC_TIMELINE_DATE, OnDateLabel)
ON_STN_CLICKED(IDC_TIMELINE_TIME, OnTimeLabel)
ON_BN_CLICKED(IDC_TIMELINE_PLAY, OnPlay)
ON_BN_CLICKED(IDC_TIMELINE_PREV, OnPrev)
END_MESSAGE_MAP()

CDayTimelinePage::CDayTimelinePage(UINT dialogId, int year, int month, int day)
    : CSkinDialog(dialogId, nullptr), m_nYear(year), m_nMonth(month), m_nDay(day)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CDayTimelinePage::~CDayTimelinePage() = default;

void CDayTimelinePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Labels 790-816 fill m_labels in id order, so the index is always the id minus 790.
    for (int i = 0; i < 27; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 10; ++i)
        DDX_Control(dx, 820 + i, m_scale[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_TIMELINE_PLAY, m_btnPlay);
    DDX_Control(dx, IDC_TIMELINE_PREV, m_btnPrev);
}

BOOL CDayTimelinePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The bitmaps and strings are loaded inside this block, and the chart gets its bitmaps
        // before CreateChart.
        CResourceSwitch res(TimelineResources());
        LoadBitmaps();
        m_chart.CreateChart(this, IDC_TIMELINE_CHART);
        SetUpDayChartLabels(m_labels, m_scale, 5422, 5423);
        // Index 25 is the date label and index 26 is the time label.
        SetUpDateLabel(m_labels[IDC_TIMELINE_DATE - 790], 150, 8, 210);
        SetUpValueLabel(m_labels[IDC_TIMELINE_TIME - 790], 150, 31, 210);
        SetUpPageCaptionButton(m_btnPrev, 2, 396, kPrevText);
        SetUpPageCaptionButton(m_btnPlay, 304, 396, kPlayText);
    }
    m_labels[IDC_TIMELINE_DATE - 790].SetText(TimelineDateText(m_nYear, m_nMonth, m_nDay, TimelineDateFormat()));
    // The day, records and mask go to the chart before SetChosen and UpdateScale, which read the
    // chart back.
    const Opening opening = TimelineOpening();
    m_chart.SetDay(m_nYear, m_nMonth, m_nDay);
    m_chart.SetSegments(opening.records, opening.size);
    m_chart.SetChannelMask(opening.channelMask);
    SetChosen(opening.chosen);
    UpdateScale();
    if (!opening.playEnabled)
        m_btnPlay.EnableButton(FALSE);
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

BOOL CDayTimelinePage::PreTranslateMessage(MSG* msg)
{
    // The arrows move the chosen time before the dialog's keys see them.
    if (const int direction = TimelineArrowKey(msg)) {
        StepTime(direction);
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(msg);
}

void CDayTimelinePage::LoadBitmaps()
{
    LoadBackground(IDB_TIMELINE_PAGE);
    LoadDayChartBitmaps(m_chart, m_bmpBackground.GetHandle(), m_bmpChart, m_bmpSegments);
}

void CDayTimelinePage::SetChosen(int seconds)
{
    m_chart.SetChosenTime(seconds);
    // The label shows the chart's time read back, not `seconds`, so both always agree.
    m_labels[IDC_TIMELINE_TIME - 790].SetText(TimelineTimeText(m_chart.ChosenTime()));
}

void CDayTimelinePage::StepTime(int direction)
{
    // Any negative direction steps back and anything else steps forward.
    m_chart.StepTime(direction < 0 ? -1 : 1);
    m_labels[IDC_TIMELINE_TIME - 790].SetText(TimelineTimeText(m_chart.ChosenTime()));
}

void CDayTimelinePage::UpdateScale() { ShowHourScale(m_scale, m_chart.Geometry()); }

void CDayTimelinePage::OnTimeChosen(int, int hour, int minute, int second)
{
    // Example: 1:02:03 becomes 3723 seconds.
    SetChosen(hour * 3600 + minute * 60 + second);
}

void CDayTimelinePage::OnChartPopupsClose() { TimelineClosePopups(); }

// A press or a move anywhere on the page closes the popups, as one on the
// chart does (a drag on the chart keeps its mouse, so it never reaches here).
void CDayTimelinePage::OnLButtonDown(UINT, CPoint)
{
    // Closing the popups comes before the default handling of the press.
    TimelineClosePopups();
    Default();
}

void CDayTimelinePage::OnMouseMove(UINT, CPoint)
{
    TimelineClosePopups();
    Default();
}

void CDayTimelinePage::OnChartClick(int seconds) { SetChosen(seconds); }

// A changed chart view only needs the hour labels redone.
void CDayTimelinePage::OnChartViewChanged() { UpdateScale(); }

void CDayTimelinePage::OnTimeLabel()
{
    TimePopupRequest request;
    request.nCount = 3;
    const int t = m_chart.ChosenTime();
    // Example: 3723 seconds splits into 1 hour, 2 minutes and 3 seconds.
    request.nValue[0] = t / 3600;
    request.nValue[1] = t / 60 % 60;
    request.nValue[2] = t % 60;
    m_labels[IDC_TIMELINE_TIME - 790].GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    TimelineOpenTimePopup(request);
}
