/*
 * Shared base of the date and time pages. It keeps one DateSel, shows it as three date labels in
 * the window's date order plus a time label, and opens list or time popups through the pure
 * virtual hooks. Results come back through OnListChosen and OnTimeChosen. The date order is read
 * once in OnInitDialog, so the labels and their clicks use the same order while the page is open.
 * Play closes the popups, asks the hook whether it may go on, and passes the selection as recorder
 * time.
 */
#include "search/DateTimePage.h"

#include "platform/sys/Resource.h"
#include "search/PageLook.h"
#include "ui/TimeConv.h"

BEGIN_MESSAGE_MAP(CDateTimePage, CSkinDialog)
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_DATETIME_PLAY, OnPlay)
ON_CONTROL_RANGE(STN_CLICKED, IDC_DATETIME_DATE, IDC_DATETIME_DATE + 2, OnDateField)
ON_STN_CLICKED(IDC_DATETIME_TIME, OnTimeField)
END_MESSAGE_MAP()

namespace {
constexpr UINT kBackground = 1749;
constexpr COLORREF kValue = 0x783C3C;
constexpr UINT kPlayText = 5563;
constexpr UINT kDateHeading = 5422;
constexpr UINT kTimeHeading = 5423;
}  // namespace

// rcLabel gets the label's screen rectangle, which places the popup under the label.
TimePopupRequest TimeLabelRequest(int hour, int minute, int second, const CWnd& label)
{
    TimePopupRequest request;
    request.nCount = 3;
    request.nValue[0] = hour;
    request.nValue[1] = minute;
    request.nValue[2] = second;
    label.GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    return request;
}

CDateTimePage::CDateTimePage(UINT dialogId, const Look& look, int year, int month, int day)
    : CSkinDialog(dialogId, nullptr), m_look(look), m_sel(DateSel::Today(year, month, day))
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CDateTimePage::~CDateTimePage() = default;

void CDateTimePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DATETIME_PLAY, m_btnPlay);
    // Labels 0 and 1 are headings, 2-4 are the date parts and 5 is the time.
    for (int i = 0; i < 6; ++i)
        DDX_Control(dx, IDC_DATETIME_FIRST_LABEL + i, m_labels[i], WS_CHILD | WS_VISIBLE);
}

BOOL CDateTimePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_nDateFormat = DateTimeDateFormat();
    {
        CResourceSwitch res(DateTimeResources());
        LoadBackground(kBackground);
        SetUpPageCaptionButton(m_btnPlay, 304, 396, kPlayText);
        if (!DateTimePlayEnabled())
            m_btnPlay.EnableButton(FALSE);
        SetUpHeading(m_labels[0], 15, 9, kDateHeading);
        SetUpHeading(m_labels[1], 15, 32, kTimeHeading);
        for (int i = 0; i < 3; ++i) {
            // The three date labels start at x 140 and sit 75 pixels apart.
            SetUpValueLabel(m_labels[2 + i], 140 + 75 * i, 8, m_look.dateWidth);
            if (!m_look.dateHover)
                m_labels[2 + i].SetStyle(kValue, kValue, 0, 1, TRUE, 9, "Arial Bold");
        }
        SetUpValueLabel(m_labels[5], 180, 31, 190);
    }
    ShowDate();
    m_labels[5].SetText(TimeFieldText(0, 0, 0));
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CDateTimePage::ShowDate()
{
    for (int i = 0; i < 3; ++i)
        m_labels[2 + i].SetText(DatePartText(m_sel, ShownDatePart(m_nDateFormat, i)));
}

void CDateTimePage::OnDateField(UINT id)
{
    // Ids 792-794 give fields 0-2, the label positions in date order.
    const int field = static_cast<int>(id) - static_cast<int>(IDC_DATETIME_DATE);
    const DatePart part = PickablePart(m_nDateFormat, field);
    // An order outside 0-2 or an empty label opens nothing.
    if (part == DatePart::None || m_labels[2 + field].GetWindowTextLength() == 0)
        return;
    BOOL grid = FALSE;
    ListPopupRequest request = DatePartRequest(m_sel, part, &grid);
    m_labels[2 + field].GetWindowRect(&request.rcLabel);
    // The field goes to the popup so that OnListChosen knows which label the chosen row belongs
    // to.
    DateTimeOpenListPopup(field, request, grid);
}

void CDateTimePage::OnListChosen(int field, int index)
{
    if (field < 0 || field > 2)
        return;
    const DatePart part = PickablePart(m_nDateFormat, field);
    if (!ApplyDatePart(&m_sel, part, index))
        return;
    CSkinStatic& label = m_labels[2 + field];
    label.ShowWindow(SW_HIDE);
    label.SetText(DatePartText(m_sel, part));
    label.ShowWindow(SW_SHOW);
    // A day past the new month's end comes back to its last day.
    if (m_sel.ClampDay())
        ShowDate();
}

void CDateTimePage::OnTimeField()
{
    DateTimeOpenTimePopup(m_look.timeField, TimeLabelRequest(m_sel.hour, m_sel.minute, m_sel.second, m_labels[5]));
}

void CDateTimePage::OnTimeChosen(int, int hour, int minute, int second)
{
    // The field argument is unused; the page has a single time label.
    m_sel.hour = hour;
    m_sel.minute = minute;
    m_sel.second = second;
    m_labels[5].SetText(TimeFieldText(hour, minute, second));
}

void CDateTimePage::OnMouseMove(UINT, CPoint)
{
    // Moving over the page closes any open popup before default handling.
    DateTimeClosePopups();
    Default();
}

void CDateTimePage::OnPlay()
{
    // An open time popup hands its sliders over as it closes.
    DateTimeClosePopups();
    // Popups are closed first so their values are in m_sel before the check and the conversion.
    if (!DateTimePlayAllowed())
        return;
    const UserTime t = m_sel.AsUserTime();
    // m_sel becomes a UserTime and then a recorder time; the hook also gets m_sel itself.
    DateTimePlay(GetUsertimeToTime_t(&t), m_sel);
}
