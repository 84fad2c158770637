#include "search/PlayDateTimePage.h"

#include "platform/sys/Trace.h"
#include "search/PageLook.h"

BEGIN_MESSAGE_MAP(CPlayDateTimePage, CSkinDialog)
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_BN_CLICKED(482, OnPlay)
ON_CONTROL_RANGE(STN_CLICKED, 792, 794, OnDateField)
ON_STN_CLICKED(795, OnTimeField)
END_MESSAGE_MAP()

namespace {
constexpr UINT kBackground = 1749;
}  // namespace

CPlayDateTimePage::CPlayDateTimePage(IPlayDateTimeHost* host) : CSkinDialog(IDD_PLAY_DATETIME, nullptr), m_pHost(host)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
    int y = kFirstSearchYear, m = 0, d = 0;
    if (m_pHost)
        m_pHost->PageToday(&y, &m, &d);
    m_sel = DateSel::Today(y, m, d);
}

CPlayDateTimePage::~CPlayDateTimePage() = default;

void CPlayDateTimePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, 482, m_btnPlay);
    for (int i = 0; i < 6; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
}

BOOL CPlayDateTimePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (m_pHost)
        m_nDateFormat = m_pHost->PageDateFormat();
    {
        CResourceSwitch res(m_pHost ? m_pHost->PageResources() : nullptr);
        LoadBackground(kBackground);
        SetUpPageCaptionButton(m_btnPlay, 304, 396, 5563);
        if (m_pHost && m_pHost->PageLocalPlayRunning())
            m_btnPlay.EnableButton(FALSE);
        SetUpHeading(m_labels[0], 15, 9, 5422);
        SetUpHeading(m_labels[1], 15, 32, 5423);
        for (int i = 0; i < 3; ++i)
            SetUpValueLabel(m_labels[2 + i], 140 + 75 * i, 8, 70);
        SetUpValueLabel(m_labels[5], 180, 31, 190);
    }
    ShowDate();
    m_labels[5].SetText(TimeFieldText(0, 0, 0));
    MoveWindow(197, 83, 403, 417);
    return TRUE;
}

void CPlayDateTimePage::ShowDate()
{
    for (int i = 0; i < 3; ++i)
        m_labels[2 + i].SetText(DatePartText(m_sel, ShownDatePart(m_nDateFormat, i)));
}

void CPlayDateTimePage::OnDateField(UINT id)
{
    const int field = static_cast<int>(id) - 792;
    const DatePart part = PickablePart(m_nDateFormat, field);
    if (!m_pHost || part == DatePart::None || m_labels[2 + field].GetWindowTextLength() == 0)
        return;
    BOOL grid = FALSE;
    ListPopupRequest request = DatePartRequest(m_sel, part, &grid);
    m_labels[2 + field].GetWindowRect(&request.rcLabel);
    m_pHost->PageOpenListPopup(this, this, field, request, 0, grid);
}

void CPlayDateTimePage::OnListChosen(int field, int index)
{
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

void CPlayDateTimePage::OnTimeField()
{
    if (!m_pHost)
        return;
    TimePopupRequest request;
    request.nCount = 3;
    request.nValue[0] = m_sel.hour;
    request.nValue[1] = m_sel.minute;
    request.nValue[2] = m_sel.second;
    m_labels[5].GetWindowRect(&request.rcLabel);
    request.nWidth = 358;
    m_pHost->PageOpenTimePopup(this, this, 0, request);
}

void CPlayDateTimePage::OnTimeChosen(int, int hour, int minute, int second)
{
    m_sel.hour = hour;
    m_sel.minute = minute;
    m_sel.second = second;
    m_labels[5].SetText(TimeFieldText(hour, minute, second));
}

void CPlayDateTimePage::OnMouseMove(UINT, CPoint)
{
    if (m_pHost)
        m_pHost->PageClosePopups();
    Default();
}

void CPlayDateTimePage::OnPlay()
{
    if (!m_pHost)
        return;
    // An open time popup hands its sliders over as it closes.
    m_pHost->PageClosePopups();
    if (m_pHost->PageLocalPlayRunning())
        return;
    const UserTime t = m_sel.AsUserTime();
    const std::int32_t start = GetUsertimeToTime_t(&t);
    if (start < 0) {
        // Sending it would ask for 0xFFFFFFFF; nothing goes out.
        TRACE("OnPlay... %04d-%02d-%02d %02d:%02d:%02d has no recorder time\n", t.year, t.month + 1, t.day + 1,
              t.hour, t.minute, t.second);
        return;
    }
    PagePlayRequest play;
    play.code = ToRecorder::PLAY_ON_REQ;
    play.range.mask = m_pHost->PageChannelMask();
    play.range.kinds = kKindAll;
    play.range.start = static_cast<DWORD>(start);
    play.range.end = 0;
    play.saved.saved = 1;
    play.saved.kind = static_cast<BYTE>(SavedKind::DateTime);
    play.saved.time = play.range.start;
    play.saved.mask = play.range.mask;
    TRACE("Send... PLAY_ON_REQ...\n");
    m_pHost->DateTimeStartPlay(play);
}
