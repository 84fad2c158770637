/*
 * Holds a backup period of a start and an end time and shows it on the page. The date labels
 * follow the host's date format, and the time labels show hours, minutes and seconds. A click on a
 * label asks the host to open a list or time popup, passing a field code: group × 4 + position for
 * dates, and 3 or 7 for the times. The host answers through OnListChosen or OnTimeChosen, which
 * update the period, rewrite the labels and tell `m_size` the period changed. A change that would
 * leave the start not strictly before the end is undone. OnInitDialog must run before any of this,
 * since it reads the date format and sets the period.
 */
#include "search/BackupDateTimePage.h"

#include <algorithm>

#include "platform/sys/Trace.h"
#include "search/DateTimePage.h"
#include "search/PageLook.h"
#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CBackupDateTimePage, CSkinDialog)
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_CONTROL_RANGE(STN_CLICKED, IDC_BACKUP_START_DATE, IDC_BACKUP_START_DATE + 2, OnDateLabel)
ON_CONTROL_RANGE(STN_CLICKED, IDC_BACKUP_END_DATE, IDC_BACKUP_END_DATE + 2, OnDateLabel)
ON_CONTROL_RANGE(STN_CLICKED, IDC_BACKUP_START_TIME, IDC_BACKUP_START_TIME, OnTimeLabel)
ON_CONTROL_RANGE(STN_CLICKED, IDC_BACKUP_END_TIME, IDC_BACKUP_END_TIME, OnTimeLabel)
ON_STN_CLICKED(IDC_BACKUP_DT_SIZE, OnSizeLabel)
ON_BN_CLICKED(IDC_BACKUP_CALCULATE, OnCalculate)
ON_BN_CLICKED(IDC_BACKUP_START, OnBackup)
END_MESSAGE_MAP()

namespace {

// A COLORREF is 0x00BBGGRR, so this is RGB(0x3C, 0x3C, 0x78), the dark blue used for value text.
constexpr COLORREF kValue = 0x783C3C;
constexpr UINT kValueLabelBitmap = 1700;

struct LabelPlace {
    int x, y, width;
};
// 790-804 in id order.
constexpr LabelPlace kLabelPlaces[15] = {
    {15, 9, 70},   {15, 32, 70},   {15, 55, 70},   {15, 80, 70},   {15, 103, 70},
    {15, 126, 70}, {140, 30, 70},  {215, 30, 70},  {290, 30, 70},  {180, 53, 190},
    {140, 103, 70}, {215, 103, 70}, {290, 103, 70}, {180, 126, 190}, {103, 400, 97},
};
// The captions of the six heading labels; the start and end groups share the second and third
// caption.
constexpr UINT kCaptionTexts[6] = {5420, 5422, 5423, 5421, 5422, 5423};

// Days since 1970-01-01 of a proleptic Gregorian date; a day beyond its
// month runs on into the next, as mktime would take it.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Counts years from March so the leap day falls last in the year. Worked case 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t Seconds(const UserTime& t)
{
    // UserTime keeps month and day zero-based, so the day index is added to the 1st of month
    // `month + 1`. No time zone is applied; the result only serves to compare two UserTimes in
    // StartBeforeEnd.
    return (DaysFromCivil(t.year, t.month + 1, 1) + t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The part (year, month, day) the label at `position` of a group shows.
DatePart PartAt(int position, int dateFormat)
{
    // Turns the int from BackupPeriod::DatePart back into the enum that DatePartText and
    // DatePartRequest take.
    return static_cast<DatePart>(BackupPeriod::DatePart(position, dateFormat));
}

DateSel DateOf(const UserTime& t) { return DateSel{t.year, t.month, t.day, t.hour, t.minute, t.second}; }

}  // namespace

// ---- the period ----------------------------------------------------------------

void BackupPeriod::SetToday(std::time_t now)
{
    // Uses local time. The day is stored zero-based, the start is midnight and the end is 23:59:59
    // of the same day. The year is clamped into the years the search lists offer.
    std::tm local{};
    localtime_r(&now, &local);
    start = UserTime{};
    start.year = ClampSearchYear(local.tm_year + 1900);
    start.month = local.tm_mon;
    start.day = local.tm_mday - 1;
    end = start;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
}

// Runs after SetToday, so a missing or unusable preset value keeps today's start or end.
void BackupPeriod::SetPreset(DWORD from, DWORD to)
{
    // The split leaves its fields alone for a time it cannot take.
    if (from < 0x80000000u)
        GetTime_tToUsertime(static_cast<std::int32_t>(from), &start);
    // Only values that fit a non-negative 32-bit time are passed on.
    if (to < 0x80000000u)
        GetTime_tToUsertime(static_cast<std::int32_t>(to), &end);
}

int BackupPeriod::DatePart(int position, int dateFormat)
{
    // The date order of every page: 0 and 1 as set, any other day first.
    return static_cast<int>(ShownDatePart(dateFormat, std::clamp(position, 0, 2)));
}

bool BackupPeriod::StartBeforeEnd() const { return Seconds(start) < Seconds(end); }

BOOL BackupPeriod::ChooseListValue(int code, int index, int dateFormat, bool* dayClamped)
{
    if (dayClamped)
        *dayClamped = false;
    // Codes 0–2 are the start date labels and 4–6 the end date labels. Code 3 is the start time,
    // which goes to ChooseTime instead. `code % 4` gives the label position, e.g. 5 → position 1.
    if (code < 0 || code > 6 || code == 3 || index < 0)
        return FALSE;
    UserTime& t = code < 3 ? start : end;
    const UserTime old = t;
    switch (DatePart(code % 4, dateFormat)) {
    case 0:
        if (index >= kSearchYearCount)
            return FALSE;
        // The index counts from the first search year, matching the year list the popup offers.
        t.year = kFirstSearchYear + index;
        break;
    case 1:
        if (index >= 12)
            return FALSE;
        t.month = index;
        break;
    default:
        if (index >= 31)
            return FALSE;
        t.day = index;
        break;
    }
    // The day comes into the new month before the two ends are compared:
    // pulling it back afterwards could put the end before the start.
    bool clamped = false;
    int days = 31;
    // Example: the start is 31 March (day index 30) and February 2023 is chosen. GetDaysInMonth
    // gives 28, so the day becomes 27. If GetDaysInMonth fails, the day is left as it is.
    if (GetDaysInMonth(t.year, t.month, &days) && t.day > days - 1) {
        t.day = days - 1;
        clamped = true;
    }
    if (!StartBeforeEnd()) {
        // Restores the whole field, the clamped day included, so a refused choice changes nothing.
        t = old;
        return FALSE;
    }
    // The clamp flag is reported only when the choice is kept.
    if (dayClamped)
        *dayClamped = clamped;
    return TRUE;
}

BOOL BackupPeriod::ChooseTime(int code, int hour, int minute, int second)
{
    // Code 3 is the start time; any other code edits the end. Out-of-range parts are clamped, not
    // refused.
    UserTime& t = code == 3 ? start : end;
    const UserTime old = t;
    t.hour = std::clamp(hour, 0, 23);
    t.minute = std::clamp(minute, 0, 59);
    t.second = std::clamp(second, 0, 59);
    if (!StartBeforeEnd()) {
        t = old;
        return FALSE;
    }
    return TRUE;
}

// ---- the page ------------------------------------------------------------------

CBackupDateTimePage::CBackupDateTimePage(IBackupPageHost* host)
    : CSkinDialog(IDD_BACKUP_DATETIME, nullptr), m_pHost(host), m_size(this, host)
{
    // The same child rectangle that OnInitDialog moves the page to at the end.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CBackupDateTimePage::~CBackupDateTimePage() = default;

void CBackupDateTimePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // The 15 labels sit on consecutive ids from IDC_BACKUP_FIRST_LABEL, in the order of
    // kLabelPlaces.
    for (int i = 0; i < 15; ++i)
        DDX_Control(dx, IDC_BACKUP_FIRST_LABEL + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_BACKUP_CALCULATE, m_btnCalculate);
    DDX_Control(dx, IDC_BACKUP_START, m_btnBackup);
}

BOOL CBackupDateTimePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    CResourceSwitch res(m_pHost->BackupResources());
    m_nDateFormat = m_pHost->BackupDateFormat();
    // Today comes first so that a preset replaces only the ends it can give.
    m_period.SetToday(m_pHost->BackupNow());
    DWORD from = 0, to = 0;
    if (m_pHost->BackupPresetSection(&from, &to))
        m_period.SetPreset(from, to);

    LoadBackground(kBackupDateTimeBackground);
    for (int i = 0; i < 15; ++i) {
        CSkinStatic& l = m_labels[i];
        const UINT id = IDC_BACKUP_FIRST_LABEL + i;
        const LabelPlace& at = kLabelPlaces[i];
        // The first six labels are headings; the rest show values, and the size label among them
        // is set up apart.
        if (i < 6) {
            SetUpHeading(l, at.x, at.y, kCaptionTexts[i]);
        } else if (id != IDC_BACKUP_DT_SIZE) {
            SetUpValueLabel(l, at.x, at.y, at.width);
        } else {
            // The size is shown, not picked: no hover colour, no edge.
            l.SetBitmap(0, kValueLabelBitmap);
            l.SetStyle(kValue, kValue, 0, 0, TRUE, 9, "Arial Bold");
            l.SetNotify(TRUE);
            l.MoveWindow(at.x, at.y, at.width, 14);
        }
    }
    SetUpPageCaptionButton(m_btnCalculate, 2, 396, IDS_BACKUP_CALCULATE);
    SetUpPageCaptionButton(m_btnBackup, 304, 396, IDS_BACKUP_START);
    // Written only after the period is settled, so the labels show today or the preset.
    WriteDateLabels(0);
    WriteDateLabels(1);
    WriteTimeLabels();
    m_size.Open(TRUE);
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CBackupDateTimePage::WriteDateLabels(int group)
{
    const UserTime& t = group == 0 ? m_period.start : m_period.end;
    const UINT first = group == 0 ? IDC_BACKUP_START_DATE : IDC_BACKUP_END_DATE;
    for (int pos = 0; pos < 3; ++pos) {
        CSkinStatic& l = Label(first + pos);
        // Hidden around the change, so the new text repaints whole.
        l.ShowWindow(SW_HIDE);
        l.SetText(DatePartText(DateOf(t), PartAt(pos, m_nDateFormat)));
        l.ShowWindow(SW_SHOW);
    }
}

void CBackupDateTimePage::WriteTimeLabels()
{
    for (int group = 0; group < 2; ++group) {
        const UserTime& t = group == 0 ? m_period.start : m_period.end;
        const UINT id = group == 0 ? IDC_BACKUP_START_TIME : IDC_BACKUP_END_TIME;
        Label(id).SetText(TimeFieldText(t.hour, t.minute, t.second));
    }
}

void CBackupDateTimePage::OnDateLabel(UINT id)
{
    CSkinStatic& label = Label(id);
    // A click does nothing while a backup runs or on a label that shows no text.
    if (m_pHost->BackupBusy() || label.GetWindowTextLength() == 0)
        return;
    const int group = id >= IDC_BACKUP_END_DATE ? 1 : 0;
    // The position within the group, so `group * 4 + position` is the code ChooseListValue
    // expects, e.g. the end group's third label gives 6.
    const int position = static_cast<int>(id - (group ? IDC_BACKUP_END_DATE : IDC_BACKUP_START_DATE));
    const UserTime& t = group == 0 ? m_period.start : m_period.end;
    BOOL grid = TRUE;
    ListPopupRequest request = DatePartRequest(DateOf(t), PartAt(position, m_nDateFormat), &grid);
    label.GetWindowRect(&request.rcLabel);
    m_pHost->BackupOpenList(this, this, group * 4 + position, request, grid);
}

void CBackupDateTimePage::OnTimeLabel(UINT id)
{
    if (m_pHost->BackupBusy())
        return;
    const int group = id == IDC_BACKUP_END_TIME ? 1 : 0;
    const UserTime& t = group == 0 ? m_period.start : m_period.end;
    const TimePopupRequest request = TimeLabelRequest(t.hour, t.minute, t.second, Label(id));
    // 3 and 7 keep the time codes in line with the date codes of each group; ChooseTime treats 3
    // as the start.
    m_pHost->BackupOpenTime(this, this, group == 0 ? 3 : 7, request);
}

void CBackupDateTimePage::OnSizeLabel()
{
    // The size label opens nothing; a click on it only closes open popups when no backup runs.
    if (!m_pHost->BackupBusy())
        m_pHost->BackupClosePopups();
}

void CBackupDateTimePage::OnMouseMove(UINT, CPoint)
{
    // Any mouse move over the page closes open popups before the default handling.
    m_pHost->BackupClosePopups();
    Default();
}

void CBackupDateTimePage::OnListChosen(int field, int index)
{
    bool clamped = false;
    // The labels are rewritten only when the choice is kept; `m_size` hears of the change either
    // way.
    if (m_period.ChooseListValue(field, index, m_nDateFormat, &clamped))
        WriteDateLabels(field < 4 ? 0 : 1);
    m_size.PeriodChanged(TRUE);
}

void CBackupDateTimePage::OnTimeChosen(int field, int hour, int minute, int second)
{
    // The result is ignored, but the time labels are rewritten anyway, so a refused time shows its
    // restored value.
    m_period.ChooseTime(field, hour, minute, second);
    WriteTimeLabels();
    m_size.PeriodChanged(TRUE);
}

BOOL CBackupDateTimePage::BuildBackupRequest(BOOL, RangeRecord* out)
{
    *out = RangeRecord{};
    // The BOOL argument is not used and the request is always built: all kinds, the host's channel
    // mask and both ends converted to time_t.
    out->mask = m_pHost->BackupChannelMask();
    out->kinds = kKindAll;
    out->start = static_cast<DWORD>(GetUsertimeToTime_t(&m_period.start));
    out->end = static_cast<DWORD>(GetUsertimeToTime_t(&m_period.end));
    return TRUE;
}

void CBackupDateTimePage::SetSizeText(const CString& text) { Label(IDC_BACKUP_DT_SIZE).SetText(text); }

void CBackupDateTimePage::EnableCalculate(BOOL enable) { m_btnCalculate.EnableButton(enable); }

void CBackupDateTimePage::EnableBackup(BOOL enable) { m_btnBackup.EnableButton(enable); }

void CBackupDateTimePage::ClosePopups() { m_pHost->BackupClosePopups(); }

void CBackupDateTimePage::TraceDataRequest(const RangeRecord&)
{
    const UserTime& s = m_period.start;
    const UserTime& e = m_period.end;
    // Prints the period as stored, so month and day appear zero-based.
    TRACE("Send...s TRANS_DATA_REQ...%02d:%02d:%02d %02d:%02d:%02d\n", s.year, s.month, s.day, s.hour, s.minute,
          s.second);
    TRACE("Send...e TRANS_DATA_REQ...%02d:%02d:%02d %02d:%02d:%02d\n", e.year, e.month, e.day, e.hour, e.minute,
          e.second);
}
