/*
 * Runs the backup day timeline: a chart of one day's recordings with a start and an end mark,
 * check boxes choosing which mark moves, and Calculate, Backup and Prev buttons. Chart clicks,
 * arrow keys and the time popup all end in SetMark, which redraws the marks, bumps the period
 * generation, clears the size label and tells the size component. Calculate and Backup turn the
 * marks into a RangeRecord through BackupPeriod, and a size answer comes back through
 * ShowBackupSize, kept only for the current generation. The chart subclass paints the chart image
 * only between the marks and ignores presses while the host is busy.
 */
#include "search/BackupTimelinePage.h"

#include <algorithm>

#include <QPainter>

#include "platform/sys/Trace.h"
#include "search/DateFields.h"
#include "search/DayTimelinePage.h"
#include "search/PageLook.h"
#include "ui/SkinDraw.h"

// ---- the chart ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBackupTimelineChart, CTimelineChart)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

QColor FromColorRef(COLORREF c)
{
    // COLORREF holds red in the low byte, green in the next and blue in the third, so 0x123456
    // gives red 0x56, green 0x34, blue 0x12.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Exposes the paint DC's BeginPaint so OnPaint can open a QPainter on the same surface after its
// DC drawing.
class CBandPaintDC : public CPaintDC {
public:
    using CPaintDC::CPaintDC;
    bool Begin(QPainter& p) const { return BeginPaint(p); }
};

constexpr UINT kBackground = 1762;
// 23:59:59 as seconds of the day, 86,399; BackupPeriod converts times up to this second and adds
// any excess past it.
constexpr int kEndOfDay = 23 * 3600 + 59 * 60 + 59;

}  // namespace

void CBackupTimelineChart::SetMarks(int start, int end)
{
    // OnPaint reads the first cursor as the start and the second as the end, so the order passed
    // here matters.
    SetCursors({{start, kStartMarkColour}, {end, kEndMarkColour}});
}

void CBackupTimelineChart::OnLButtonDown(UINT flags, CPoint point)
{
    // A size request is out: the marks stay where they were asked for.
    if (m_pPage && m_pPage->PageBusy()) {
        if (m_pHost)
            m_pHost->OnChartPopupsClose();
        return;
    }
    CTimelineChart::OnLButtonDown(flags, point);
}

void CBackupTimelineChart::OnPaint()
{
    CBandPaintDC dc(this);
    dc.SetWindowOrg(m_geo.left, m_geo.top);
    // With a page bitmap the background comes from it; otherwise a solid fill covers the chart's
    // inclusive rectangle, hence the +1 on width and height.
    if (m_hPage)
        DrawSkinBitmap(&dc, m_hPage, 0, 0, 403, 417, FALSE, 0);
    else
        dc.FillSolidRect(m_geo.left, m_geo.top, m_geo.right - m_geo.left + 1, m_geo.bottom - m_geo.top + 1,
                         0xE3DCD9);

    // The empty chart between the marks, cut to the chart.
    const int start = m_cursors.size() > 0 ? m_cursors[0].seconds : 0;
    // With only one cursor the end equals the start, and no image is drawn because xe must exceed
    // xs.
    const int end = m_cursors.size() > 1 ? m_cursors[1].seconds : start;
    const int xs = std::max(m_geo.TimeToX(start), m_geo.left);
    const int xe = std::min(m_geo.TimeToX(end), m_geo.right);
    const QImage* chart = m_hChart ? CBitmap::FromHandle(m_hChart)->GetImage() : nullptr;
    if (chart && xe > xs) {
        // The image starts at the chart's left edge, so its source column is xs - left, and the
        // width is cut to what the image holds: for left 10, marks at x 50 and 200 and an image
        // 300 wide, width = min(150, 300 - 40) = 150, read from column 40.
        const int width = std::min(xe - xs, chart->width() - (xs - m_geo.left));
        if (width > 0)
            dc.DrawImageOver(xs, m_geo.top, *chart, QRect(xs - m_geo.left, 0, width, chart->height()));
    }

    QPainter p;
    if (dc.Begin(p)) {
        // XOR drawing keeps each mark line visible over whatever background or image lies under
        // it.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (const Cursor& c : m_cursors) {
            const int cx = m_geo.TimeToX(c.seconds);
            if (cx < m_geo.left || cx > m_geo.right)
                continue;  // a mark outside the view is not drawn
            p.setPen(QPen(FromColorRef(c.colour), 1));
            p.drawLine(cx, m_geo.top, cx, m_geo.bottom);
        }
        p.end();
    }

    // Segment bars are drawn last, over the image and the mark lines; a bar's row sets its top as
    // rowTop plus rowPitch per row, and its kind picks the segment bitmap.
    LayoutSegments(m_geo, m_segments.data(), m_segments.size(), m_nYear, m_nMonth, m_nDay, m_nChannelMask,
                   [&](const SegmentBar& bar) {
                       const int top = m_geo.rowTop + m_geo.rowPitch * bar.row;
                       DrawSkinBitmap(&dc, m_hSegments[bar.kind], bar.span.x1, top, bar.span.x2,
                                      top + m_geo.barHeight, TRUE, 0);
                   });
}

// ---- the page ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBackupTimelinePage, CSkinDialog)
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_BN_CLICKED(490, OnCheckStart)
ON_BN_CLICKED(491, OnCheckEnd)
ON_CONTROL_RANGE(STN_CLICKED, 816, 816, OnTimeLabel)
ON_CONTROL_RANGE(STN_CLICKED, 818, 818, OnTimeLabel)
ON_CONTROL_RANGE(STN_CLICKED, 815, 815, OnOtherLabel)
ON_CONTROL_RANGE(STN_CLICKED, 817, 817, OnOtherLabel)
ON_CONTROL_RANGE(STN_CLICKED, 819, 819, OnOtherLabel)
ON_BN_CLICKED(480, OnCalculate)
ON_BN_CLICKED(482, OnBackup)
ON_BN_CLICKED(483, OnPrev)
END_MESSAGE_MAP()

CBackupTimelinePage::CBackupTimelinePage(IBackupTimelineHost* host, int year, int month, int day)
    : CSkinDialog(IDD_BACKUP_TIMELINE, nullptr),
      m_chart(this, host),
      m_pHost(host),
      m_nYear(year),
      m_nMonth(month),
      m_nDay(day)
{
    // A child window at 197,83 sized 403x417, the same rectangle OnInitDialog moves it to.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CBackupTimelinePage::~CBackupTimelinePage() = default;

void CBackupTimelinePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Controls 790-829 fill m_labels in order, which is what Label(id) indexes with id - 790.
    for (int i = 0; i < 40; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, 490, m_checkStart, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
    DDX_Control(dx, 491, m_checkEnd, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
    DDX_Control(dx, 480, m_btnCalculate);
    DDX_Control(dx, 481, m_btnUnused, WS_CHILD);
    DDX_Control(dx, 482, m_btnBackup);
    DDX_Control(dx, 483, m_btnPrev);
}

BOOL CBackupTimelinePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const int dateFormat = m_pHost ? m_pHost->PageDateFormat() : 0;
    {
        // The host's resources are switched in only for this block, so every bitmap and text load
        // happens inside it.
        CResourceSwitch res(m_pHost ? m_pHost->PageResources() : nullptr);
        LoadBackground(kBackground);
        LoadDayChartBitmaps(m_chart, m_bmpBackground.GetHandle(), m_bmpChart, m_bmpSegments);
        m_chart.CreateChart(this, kBackupChartId);
        SetUpDayChartLabels(&Label(790), &Label(820), 5420, 5421);
        const CString date = TimelineDateText(m_nYear, m_nMonth, m_nDay, dateFormat);
        // Both date labels get the same date text, one on the start row (y 8) and one on the end
        // row (y 31), beside time labels 816 and 818.
        for (UINT id : {815u, 817u}) {
            SetUpDateLabel(Label(id), 130, id == 815 ? 8 : 31, 120);
            Label(id).SetText(date);
        }
        SetUpValueLabel(Label(816), 260, 8, 130);
        SetUpValueLabel(Label(818), 260, 31, 130);
        SetUpDateLabel(Label(819), 103, 400, 97);
        m_checkStart.SetBitmaps(1693, 1692, 1693, 1693, 1693, 1694, 0, 0, 0);
        m_checkEnd.SetBitmaps(1693, 1692, 1693, 1693, 1693, 1694, 0, 0, 0);
        m_checkStart.MoveWindow(105, 7, 15, 15);
        m_checkEnd.MoveWindow(105, 30, 15, 15);
        SetUpPageCaptionButton(m_btnCalculate, 2, 396, 5582);
        SetUpPageCaptionButton(m_btnPrev, 205, 396, 5583);
        SetUpPageCaptionButton(m_btnBackup, 304, 396, 5585);
    }
    m_btnUnused.ShowWindow(SW_HIDE);
    // Start checked matches m_nCurrent's initial 0; Backup stays off until a size reply enables
    // it.
    m_checkStart.SetCheck(1);
    m_checkEnd.SetCheck(0);
    m_btnBackup.EnableButton(FALSE);

    const BYTE* data = nullptr;
    size_t size = 0;
    // Without a host the chart gets no segments and the full mask 0xFFFF.
    if (m_pHost)
        m_pHost->BackupTimelineSegments(&data, &size);
    m_chart.SetDay(m_nYear, m_nMonth, m_nDay);
    m_chart.SetSegments(data, size);
    m_chart.SetChannelMask(m_pHost ? m_pHost->PageChannelMask() : 0xFFFF);
    // The marks begin at the member defaults, 0 and 23:59:59.
    m_chart.SetMarks(m_nStart, m_nEnd);
    Label(816).SetText(TimelineTimeText(m_nStart));
    Label(818).SetText(TimelineTimeText(m_nEnd));
    ShowScale();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CBackupTimelinePage::ShowScale()
{
    ShowHourScale(&Label(820), m_chart.Geometry());
}

void CBackupTimelinePage::SetMark(int mark, int seconds)
{
    if (mark == 0)
        m_nStart = seconds;
    else
        m_nEnd = seconds;
    Label(mark == 0 ? 816 : 818).SetText(TimelineTimeText(seconds));
    m_chart.SetMarks(m_nStart, m_nEnd);
    // A new period: any size on show, or on its way, is for the old one.
    ++m_nGeneration;
    Label(819).SetText("");
    m_btnCalculate.EnableButton(TRUE);
    m_btnBackup.EnableButton(FALSE);
    // The size component gets the new generation too, so an answer for the old marks is dropped
    // there as well as in ShowBackupSize.
    if (IBackupSizeComponent* size = m_pHost ? m_pHost->BackupSizeComponent() : nullptr)
        size->BackupPeriodChanged(this, m_nGeneration);
}

void CBackupTimelinePage::ChooseMark(int mark)
{
    // Only chooses which mark later clicks, arrow keys and popups move; neither time changes.
    m_nCurrent = mark;
    m_checkStart.SetCheck(mark == 0 ? 1 : 0);
    m_checkEnd.SetCheck(mark == 1 ? 1 : 0);
}

void CBackupTimelinePage::OnChartPopupsClose()
{
    if (m_pHost)
        m_pHost->PageClosePopups();
}

// A press or a move anywhere on the page closes the popups, as on the day
// timeline (a drag on the chart keeps its mouse, so it never reaches here).
void CBackupTimelinePage::OnLButtonDown(UINT, CPoint)
{
    OnChartPopupsClose();
    // Default lets the dialog's own handling run after the popups are closed.
    Default();
}

void CBackupTimelinePage::OnMouseMove(UINT, CPoint)
{
    OnChartPopupsClose();
    Default();
}

void CBackupTimelinePage::OnChartClick(int seconds)
{
    const TimelineGeometry& g = m_chart.Geometry();
    const int x = g.TimeToX(seconds);
    // The pixel test refuses a click on the wrong side of the other mark, but one pixel spans many
    // seconds: with the start at 600 and 60 s per pixel, an end click for 590 may land on the
    // start's column, pass, and be clamped to 600 below.
    if (m_nCurrent == 1 && x < g.TimeToX(m_nStart))
        return;  // the end would pass the start
    if (m_nCurrent == 0 && x > g.TimeToX(m_nEnd))
        return;
    // On the marks' own column the pixel allows it, but the seconds may not:
    // keep the order of the times too.
    if (m_nCurrent == 1 && seconds < m_nStart)
        seconds = m_nStart;
    if (m_nCurrent == 0 && seconds > m_nEnd)
        seconds = m_nEnd;
    SetMark(m_nCurrent, seconds);
}

void CBackupTimelinePage::OnChartViewChanged()
{
    ShowScale();
}

BOOL CBackupTimelinePage::StepMark(int direction)
{
    // Example: at 30 seconds per pixel with the start at 120, direction -1 gives 90; from 0 it
    // gives -30 and is refused.
    const int step = m_chart.Geometry().secondsPerPixel;
    const int t = (m_nCurrent == 0 ? m_nStart : m_nEnd) + (direction < 0 ? -step : step);
    // The start stays within 0..end and the end within start..kSecondsPerDay, so the end can reach
    // 24:00:00 this way.
    const bool ok = m_nCurrent == 0 ? (t >= 0 && t <= m_nEnd) : (t >= m_nStart && t <= kSecondsPerDay);
    if (!ok)
        return FALSE;
    SetMark(m_nCurrent, t);
    return TRUE;
}

BOOL CBackupTimelinePage::PreTranslateMessage(MSG* msg)
{
    if (const int direction = TimelineArrowKey(msg)) {
        // The arrow key is eaten even when StepMark refuses, so it never reaches the dialog.
        StepMark(direction);
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(msg);
}

void CBackupTimelinePage::OnTimeLabel(UINT id)
{
    if (!m_pHost)
        return;
    // Only 816 and 818 are routed here; 816 is the start's label, any other id the end's.
    const int mark = id == 816 ? 0 : 1;
    ChooseMark(mark);
    const int t = mark == 0 ? m_nStart : m_nEnd;
    TimePopupRequest request;
    request.nCount = 3;
    // 24:00:00 goes as it is: a popup closed untouched gives it back.
    request.nValue[0] = t / 3600;
    request.nValue[1] = (t / 60) % 60;
    request.nValue[2] = t % 60;
    Label(id).GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    // Field 1 or 3 tells which mark asked; OnTimeChosen maps it back to 0 or 1.
    m_pHost->PageOpenTimePopup(this, this, mark == 0 ? 1 : 3, request);
}

void CBackupTimelinePage::OnTimeChosen(int field, int hour, int minute, int second)
{
    // The answer belongs to the mark whose label opened the popup (field 1
    // the start, 3 the end), whichever mark has been made current since.
    if (field != 1 && field != 3)
        return;
    const int mark = field == 1 ? 0 : 1;
    // Example: 24, 0, 0 gives 86,400, accepted for the end unless the end is already there; 24, 0,
    // 1 gives 86,401 and is refused.
    const int t = hour * 3600 + minute * 60 + second;
    if (t < 0 || t > kSecondsPerDay)
        return;
    if (mark == 1 ? (t == m_nEnd || t < m_nStart) : (t == m_nStart || t > m_nEnd))
        return;  // refused: the marks would cross, or nothing moves
    SetMark(mark, t);
}

void CBackupTimelinePage::OnOtherLabel(UINT)
{
    // The date and size labels only close popups.
    if (m_pHost)
        m_pHost->PageClosePopups();
}

BOOL CBackupTimelinePage::BackupPeriod(RangeRecord* out)
{
    if (!out)
        return FALSE;
    // Converts seconds of the day through the 23:59:59 cap: for 86,400, s is 86,399, v is that
    // second's recorder time, and one second is added back; a date the converter rejects gives -1.
    auto at = [&](int seconds) -> std::int32_t {
        // 24:00:00 is the first second of the next day: the last second of
        // this one plus one (recorder times count wall-clock seconds).
        const int s = std::min(seconds, kEndOfDay);
        const UserTime t{m_nYear, m_nMonth, m_nDay, s / 3600, (s / 60) % 60, s % 60};
        const std::int32_t v = GetUsertimeToTime_t(&t);
        if (v < 0)
            return -1;
        return seconds > kEndOfDay ? v + (seconds - kEndOfDay) : v;
    };
    const std::int32_t start = at(m_nStart), end = at(m_nEnd);
    if (start < 0 || end < 0) {
        TRACE("BackupPeriod... %04d-%02d-%02d has no recorder time\n", m_nYear, m_nMonth + 1, m_nDay + 1);
        return FALSE;
    }
    *out = RangeRecord{};
    // Fields other than these four stay as RangeRecord{} left them; without a host the channel
    // mask is 0.
    out->mask = m_pHost ? m_pHost->PageChannelMask() : 0;
    out->kinds = kKindAll;
    out->start = static_cast<DWORD>(start);
    out->end = static_cast<DWORD>(end);
    return TRUE;
}

BOOL CBackupTimelinePage::ShowBackupSize(unsigned generation, DWORD kbyte, const char* text, BOOL enableCalculate,
                                         BOOL enableBackup)
{
    // A different generation means SetMark has moved a mark since the request; the reply changes
    // nothing.
    if (generation != m_nGeneration) {
        TRACE("ShowBackupSize... reply for an earlier period dropped\n");
        return FALSE;
    }
    m_nBackupKByte = kbyte;
    // Below 1024 KB the size stays in KB (unit 0); otherwise it is shifted down ten bits into MB:
    // 5,000 KB gives unit 1 and 4, the remainder dropped.
    m_nSizeUnit = kbyte < 1024 ? 0 : 1;
    m_nShownSize = static_cast<int>(kbyte < 1024 ? kbyte : kbyte >> 10);
    Label(819).SetText(text ? text : "");
    m_btnCalculate.EnableButton(enableCalculate);
    m_btnBackup.EnableButton(enableBackup);
    return TRUE;
}

void CBackupTimelinePage::OnCalculate()
{
    if (!m_pHost)
        return;
    m_pHost->PageClosePopups();
    IBackupSizeComponent* size = m_pHost->BackupSizeComponent();
    RangeRecord period;
    if (!size || !BackupPeriod(&period))
        return;
    // Calculate stays off while the request is out; the reply's flags or a later SetMark turn it
    // back on.
    m_btnCalculate.EnableButton(FALSE);
    // The current generation goes with the request so the answer can be matched to these marks.
    size->RequestBackupSize(this, period, m_nGeneration);
}

void CBackupTimelinePage::OnBackup()
{
    if (!m_pHost)
        return;
    m_pHost->PageClosePopups();
    IBackupSizeComponent* size = m_pHost->BackupSizeComponent();
    RangeRecord period;
    if (!size || !BackupPeriod(&period))
        return;
    TRACE("Send... TRANS_DATA_REQ...\n");
    // No generation is passed here; the size component reads it from the page through
    // PeriodGeneration.
    size->StartBackup(this, period);
}

void CBackupTimelinePage::OnPrev()
{
    // Prev does nothing while the host is busy.
    if (!m_pHost || m_pHost->PageBusy())
        return;
    m_pHost->PageClosePopups();
    m_pHost->BackupTimelinePrev();
    // The close is posted, so OnClose's DestroyWindow runs only after this handler has returned.
    PostMessage(WM_CLOSE);
}
