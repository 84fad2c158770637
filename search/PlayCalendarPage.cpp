/*
 * Shows a year's recordings as twelve month buttons and up to 31 day buttons, drawn from a
 * CalendarModel that works over the page's own copy of the window's year list. OnInitDialog styles
 * every control, copies the records, opens the model on the host's year and draws it. Each month,
 * day or year choice then goes to the model, and ShowModel redraws the page when the model reports
 * a change. A day click encodes a DayRequest and sends it through the host with the configured
 * code. Every host call is skipped when the page has no host.
 */
#include "search/PlayCalendarPage.h"

#include "platform/sys/Trace.h"
#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CPlayCalendarPage, CSkinDialog)
ON_WM_LBUTTONDOWN()
ON_WM_CLOSE()
ON_STN_CLICKED(kCalendarYearLabel, OnYearLabel)
ON_CONTROL_RANGE(BN_CLICKED, kCalendarFirstMonth, kCalendarFirstMonth + 11, OnMonthButton)
ON_CONTROL_RANGE(BN_CLICKED, kCalendarFirstDay, kCalendarFirstDay + 30, OnDayButton)
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kHeading = 0x785A5A;
constexpr COLORREF kValue = 0x783C3C;
constexpr COLORREF kValueHover = 0xE6D200;
constexpr UINT kValueLabelBitmap = 1700;
constexpr UINT kDayStrip = 1753;
constexpr UINT kMonthStrip = 2212;
}  // namespace

CPlayCalendarPage::CPlayCalendarPage(ICalendarPageHost* host, const CalendarPageConfig& config)
    : CSkinDialog(IDD_PLAY_CALENDAR, nullptr), m_pHost(host), m_config(config)
{
    // The template places the page as a child at 197,83, 403 x 417, which is the same rectangle
    // OnInitDialog moves it to at the end.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CPlayCalendarPage::~CPlayCalendarPage() = default;

void CPlayCalendarPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Labels 790-799: 0-1 are headings, 2-8 are weekday names and 9 is the year value label
    // (kCalendarYearLabel, 799).
    for (int i = 0; i < 10; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 12; ++i)
        DDX_Control(dx, kCalendarFirstMonth + i, m_months[i]);
    // Day buttons start without WS_VISIBLE; ShowModel shows only the days the model marks as
    // shown.
    for (int i = 0; i < 31; ++i)
        DDX_Control(dx, kCalendarFirstDay + i, m_days[i], WS_CHILD | WS_TABSTOP);
}

BOOL CPlayCalendarPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Texts are loaded with the host's resource module switched in; with no host the switch gets
    // nullptr.
    CResourceSwitch res(m_pHost ? m_pHost->CalendarResources() : nullptr);
    auto text = [](UINT id) { return CString(AfxLoadResString(id).c_str()); };
    // One text per selectable year, counting up from kFirstSearchYear. The year label and the year
    // list both read these, indexed by the model's yearIndex.
    for (int i = 0; i < kSearchYearCount; ++i)
        m_yearTexts[i].Format("%d", kFirstSearchYear + i);
    LoadBackground(m_config.background);

    for (int i = 0; i < 2; ++i) {
        m_labels[i].SetStyle(kHeading, kHeading, 0, 0, TRUE, 9, "Arial Bold");
        m_labels[i].SetText(text(5424 + i));
        m_labels[i].MoveWindow(15, 9 + 23 * i, 70, 14);
    }
    for (int i = 0; i < 7; ++i) {
        // Sunday in red.
        const COLORREF c = i == 0 ? 0x0000FF : kHeading;
        m_labels[2 + i].SetStyle(c, c, 0, 0, TRUE, 9, "Arial Bold");
        m_labels[2 + i].SetText(text(5426 + i));
        // Weekday headings sit in 57-pixel columns from x 14: Sunday at 14, Saturday at 14 + 57 x
        // 6 = 356.
        m_labels[2 + i].MoveWindow(14 + 57 * i, 89, 57, 14);
    }
    CSkinStatic& year = m_labels[9];
    year.SetBitmap(0, kValueLabelBitmap);
    year.SetStyle(kValueHover, kValue, 0, 1, TRUE, 9, "Arial Bold");
    year.SetNotify(TRUE);
    year.MoveWindow(140, 8, 70, 14);

    for (int i = 0; i < 12; ++i) {
        CSkinTextButton& b = m_months[i];
        b.LoadBitmap(kMonthStrip);
        b.SetTextFont(16, 400, "Arial");
        b.m_crNormal = kValue;
        b.m_crOn = b.m_crHover = 0xEFAE00;
        b.SetText(text(5290 + i));
        // Two rows of six: month i sits in column i % 6. So month index 6 starts the second row at
        // x 94, y 51, and index 11 ends it at x 94 + 51 x 5 = 349.
        b.MoveWindow(94 + 51 * (i % 6), i < 6 ? 28 : 51, 49, 19);
    }
    // Day buttons get their look and number text here but no position; ShowModel places them by
    // the month's first weekday.
    for (int j = 0; j < 31; ++j) {
        CSkinTextButton& b = m_days[j];
        b.LoadBitmap(kDayStrip);
        b.SetTextFont(9, 700, "Arial");
        b.m_crNormal = kValue;
        b.m_crOn = 0xFFFFFF;
        b.m_crHover = 0x0000FF;
        CString t;
        t.Format("%d", j + 1);
        b.SetText(t);
    }

    const BYTE* data = nullptr;
    size_t size = 0;
    if (m_pHost)
        m_pHost->CalendarYearRecords(&data, &size);
    // The page keeps its own copy: the window's list may be replaced while
    // the page is open, and every click reads the records.
    m_records.assign(data, data ? data + size : data);
    // The model points into m_records, so the vector must not be resized while the model uses it.
    // With no host or no data, both pointers are null and the copy is empty.
    m_model.records = m_records.data();
    m_model.openDayMask = m_config.openDayMask;
    m_model.size = m_records.size();
    // Without a host the model opens on kFirstSearchYear. The page is drawn before the
    // no-recordings notice is sent, and the notice goes out only when Open finds nothing.
    const BOOL found = m_model.Open(m_pHost ? m_pHost->CalendarPcYear() : kFirstSearchYear);
    ShowModel();
    if (!found && m_pHost)
        m_pHost->CalendarNoRecordings();
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CPlayCalendarPage::ShowModel()
{
    m_labels[9].SetText(m_yearTexts[m_model.yearIndex]);
    for (int m = 0; m < 12; ++m) {
        CSkinTextButton& b = m_months[m];
        const bool enabled = m_model.monthState[m] != kCalDisabled;
        // EnableButton is called only when the enabled state actually changes, and a disabled
        // month keeps the last state SetState gave it.
        if (b.IsButtonEnabled() != (enabled ? TRUE : FALSE))
            b.EnableButton(enabled);
        if (enabled)
            b.SetState(m_model.monthState[m]);
    }
    for (int j = 0; j < 31; ++j) {
        CSkinTextButton& b = m_days[j];
        if (!m_model.dayShown[j]) {
            b.ShowWindow(SW_HIDE);
            continue;
        }
        // The position comes from the month's first weekday and the day index, so every shown day
        // is moved again on each redraw.
        b.MoveWindow(CalendarDayX(m_model.firstWeekday, j), CalendarDayY(m_model.firstWeekday, j), 52, 25);
        b.SetState(m_model.dayState[j]);
        b.ShowWindow(SW_SHOW);
    }
}

void CPlayCalendarPage::OnMonthButton(UINT id)
{
    // While the host reports busy, the model gets busy = true; ShowModel runs only when ClickMonth
    // returns TRUE.
    const bool busy = m_pHost && m_pHost->CalendarBusy();
    if (m_model.ClickMonth(static_cast<int>(id - kCalendarFirstMonth), busy))
        ShowModel();
}

void CPlayCalendarPage::OnDayButton(UINT id)
{
    // Open popups close before the click is handled, even when the model then refuses the click.
    if (m_pHost)
        m_pHost->CalendarClosePopups();
    const bool busy = m_pHost && m_pHost->CalendarBusy();
    DayRequest request;
    // Without a host the model still takes the click, but nothing is sent and the page is not
    // redrawn.
    if (!m_model.ClickDay(static_cast<int>(id - kCalendarFirstDay), busy, &request) || !m_pHost)
        return;
    BYTE payload[DayRequest::kSize];
    // The 8-byte payload holds the year big-endian in bytes 0-3 and the month and day in bytes 4
    // and 5, as the model gives them.
    EncodeDayRequest(request, payload);
    TRACE("Send... %s... %d %d %d\n",
          m_config.dayRequestCode == kPlayInfoDayReq ? "PLAY_INFO_DAY_REQ" : "TRANS_INFO_DAY_REQ", request.year,
          request.month, request.day);
    m_pHost->CalendarRequestDay(m_config.dayRequestCode, payload);
    // The saved search is dropped only when the page's configuration asks for it, and only after
    // the request has gone out.
    if (m_config.dayClickClearsSavedSearch)
        m_pHost->CalendarClearSavedSearch();
}

void CPlayCalendarPage::OnYearLabel()
{
    // The year list does not open while busy or before the year label has text.
    if (!m_pHost || m_pHost->CalendarBusy() || m_labels[9].GetWindowTextLength() == 0)
        return;
    ListPopupRequest request;
    for (const CString& y : m_yearTexts)
        request.items.push_back(y);
    m_labels[9].GetWindowRect(&request.rcLabel);
    request.nWidth = 210;
    // Field 0 marks this as the year list; the chosen row comes back through OnYearChosen.
    m_pHost->CalendarOpenYearList(this, 0, request);
}

void CPlayCalendarPage::OnYearChosen(int, int row)
{
    // A row the model rejects leaves the page unchanged; otherwise the year label is hidden while
    // ShowModel changes its text and then shown again.
    if (!m_model.ChooseYear(row))
        return;
    m_labels[9].ShowWindow(SW_HIDE);
    ShowModel();
    m_labels[9].ShowWindow(SW_SHOW);
}

void CPlayCalendarPage::OnLButtonDown(UINT, CPoint)
{
    if (m_pHost)
        m_pHost->CalendarClosePopups();
    // After the popups close, the click gets the default dialog handling.
    Default();
}
