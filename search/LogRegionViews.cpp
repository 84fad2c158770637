/*
 * Two child views reached from a log record's detail page: a motion-region grid of 11 by 9 cells
 * over the camera's picture, and a week schedule of 7 days by 24 hours. Each looks up its record
 * by index in the host's copy list and, in OnInitDialog, decodes a before set and an after set of
 * values. Before and After switch which set the grid shows, and both views start on After. The
 * motion view refreshes its picture on a timer, which OnClose and OnDestroy both stop. Prev hands
 * control back to the host: the motion view reopens the detail page, and the schedule view stores
 * the selection and returns to its origin list.
 */
#include "search/LogRegionViews.h"

#include "search/LogDetail.h"
#include "search/LogListPage.h"

namespace {

constexpr UINT IDB_MOTION_BACKGROUND = 1662;
constexpr UINT IDB_SCHEDULE_BACKGROUND = 1673;
constexpr UINT kCaptionBefore = 5937;
constexpr UINT kCaptionAfter = 5936;
constexpr UINT kCaptionPrev = 5583;
constexpr UINT kFirstDayName = 5426;

constexpr int kMotionCellW = 33, kMotionCellH = 32, kMotionColumns = 11, kMotionRows = 9;
constexpr int kHourCellW = 50, kHourCellH = 15, kDays = 7, kHours = 24;

const LogCopy* RecordOf(ILogViewHost* host, int index)
{
    // A null host, a negative index or an index past the current copies gives null, and the view
    // then decodes nothing.
    if (!host || index < 0)
        return nullptr;
    const std::vector<LogCopy>& records = host->LogRecords();
    return static_cast<size_t>(index) < records.size() ? &records[static_cast<size_t>(index)] : nullptr;
}

void SetupViewButtons(CSkinCaptionButton& before, CSkinCaptionButton& after, CSkinCaptionButton& prev)
{
    // The three buttons sit side by side at x 2, 103 and 304.
    SetupLogButton(before, kCaptionBefore, 2);
    SetupLogButton(after, kCaptionAfter, 103);
    SetupLogButton(prev, kCaptionPrev, 304);
}

void ShowViewButtons(CSkinCaptionButton& before, CSkinCaptionButton& after, int view)
{
    // State 1 marks the button of the view shown and the other is set to 0; Prev keeps its state.
    before.SetState(view == 0 ? 1 : 0);
    after.SetState(view == 1 ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Motion region view

BEGIN_MESSAGE_MAP(CLogMotionRegionPage, CSkinDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_LOG_BEFORE, OnBefore)
ON_BN_CLICKED(IDC_LOG_AFTER, OnAfter)
ON_BN_CLICKED(IDC_LOG_PREV, OnPrev)
END_MESSAGE_MAP()

CLogMotionRegionPage::CLogMotionRegionPage(ILogViewHost* host, int origin, int record, int subKind)
    : CSkinDialog(IDD_LOG_MOTION_REGION, nullptr), m_nOrigin(origin), m_nRecord(record), m_nSubKind(subKind),
      m_pHost(host)
{
    // Both views take 403 by 417 pixels at (197, 83) of their parent.
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CLogMotionRegionPage::~CLogMotionRegionPage() = default;

void CLogMotionRegionPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_GRID, m_grid, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_LOG_BEFORE, m_btnBefore);
    DDX_Control(dx, IDC_LOG_AFTER, m_btnAfter);
    DDX_Control(dx, IDC_LOG_PREV, m_btnPrev);
}

BOOL CLogMotionRegionPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const HINSTANCE res = m_pHost ? m_pHost->LogResources() : nullptr;
    {
        // The background and button strips load from the host's resource module only while the
        // switch is alive.
        CResourceSwitch use(res);
        LoadBackground(IDB_MOTION_BACKGROUND);
        SetupViewButtons(m_btnBefore, m_btnAfter, m_btnPrev);
    }
    MoveWindow(197, 83, 403, 417);

    // The grid is 363 by 288 pixels, exactly 11 by 9 cells of 33 by 32.
    m_grid.MoveWindow(21, 72, kMotionCellW * kMotionColumns, kMotionCellH * kMotionRows);
    m_grid.LoadBitmaps(res);
    m_grid.m_bReadOnly = 1;
    // With no record, the decoded sets and the camera keep the values they already had.
    if (const LogCopy* record = RecordOf(m_pHost, m_nRecord)) {
        m_before = DecodeMotionCells(*record, false);
        m_after = DecodeMotionCells(*record, true);
        m_nCamera = LogMotionCamera(*record);
    }
    // The cells are made once; Before and After only set their values.
    for (int i = 0; i < kMotionRows; ++i)
        for (int j = 0; j < kMotionColumns; ++j)
            m_grid.AddCell(kMotionCellW * j, kMotionCellH * i, kMotionCellW * (j + 1), kMotionCellH * (i + 1));
    // OnAfter has to run after the cells exist, because Show walks them to set each one on or off.
    OnAfter();
    SetTimer(REGION_TIMER, kRegionRefreshMs);
    return TRUE;
}

void CLogMotionRegionPage::OnBefore()
{
    Show(0);
}

void CLogMotionRegionPage::OnAfter()
{
    Show(1);
}

void CLogMotionRegionPage::Show(int view)
{
    m_nView = view;
    // The grid is pointed at the member array itself, not a copy.
    std::array<BYTE, 99>& cells = view == 0 ? m_before : m_after;
    m_grid.SetGrid(cells.data(), cells.size());
    m_grid.m_bHasPicture = 0;
    if (m_pHost)
        m_pHost->LogGrabChannelPicture(&m_grid, m_nCamera);
    // The view's own 99 bytes: camera 0 of the control's address formula.
    m_grid.m_nCamera = 0;
    for (int i = 0; i < m_grid.GetCellCount(); ++i) {
        const RECT rc = m_grid.GetCell(i)->m_rcCell;
        // The cell index comes from the cell's rectangle: left 66, top 64 is row 2, column 2, so k
        // = 2 * 11 + 2 = 24. Only the value 1 turns a cell on.
        const size_t k = static_cast<size_t>(rc.top / kMotionCellH) * kMotionColumns + rc.left / kMotionCellW;
        if (k < cells.size() && cells[k] == 1)
            m_grid.SetCellOn(rc);
        else
            m_grid.SetCellOff(rc);
    }
    ShowViewButtons(m_btnBefore, m_btnAfter, view);
}

void CLogMotionRegionPage::OnTimer(UINT_PTR id)
{
    if (id == REGION_TIMER) {
        // Each tick clears the picture flag and grabs the camera's picture again, then repaints
        // without erasing.
        m_grid.m_bHasPicture = 0;
        if (m_pHost)
            m_pHost->LogGrabChannelPicture(&m_grid, m_nCamera);
        m_grid.Invalidate(FALSE);
    }
    Default();
}

void CLogMotionRegionPage::OnClose()
{
    KillTimer(REGION_TIMER);
    DestroyWindow();
}

void CLogMotionRegionPage::OnDestroy()
{
    // The window may end the view without closing it first: no refresh may
    // outlive it.
    KillTimer(REGION_TIMER);
    Default();
    m_grid.RemoveAllCells();
}

void CLogMotionRegionPage::OnPrev()
{
    // Origin, record and sub-kind are passed back so the host can reopen the same detail page.
    if (m_pHost)
        m_pHost->OpenLogDetailPage(m_nOrigin, m_nRecord, m_nSubKind);
}

// ---------------------------------------------------------------------------
// Schedule view

BEGIN_MESSAGE_MAP(CLogSchedulePage, CSkinDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_LOG_BEFORE, OnBefore)
ON_BN_CLICKED(IDC_LOG_AFTER, OnAfter)
ON_BN_CLICKED(IDC_LOG_PREV, OnPrev)
END_MESSAGE_MAP()

CLogSchedulePage::CLogSchedulePage(ILogViewHost* host, int origin, int record, int mode)
    : CSkinDialog(IDD_LOG_SCHEDULE, nullptr), m_nOrigin(origin), m_nRecord(record), m_nMode(mode), m_pHost(host)
{
    SetTemplate(WS_CHILD, CRect(197, 83, 197 + 403, 83 + 417));
}

CLogSchedulePage::~CLogSchedulePage() = default;

void CLogSchedulePage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG_GRID, m_grid, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_LOG_BEFORE, m_btnBefore);
    DDX_Control(dx, IDC_LOG_AFTER, m_btnAfter);
    DDX_Control(dx, IDC_LOG_PREV, m_btnPrev);
    for (int i = 0; i < kDays; ++i)
        DDX_Control(dx, static_cast<int>(IDC_LOG_FIRST_DAY) + i, m_dayLabels[i], WS_CHILD | WS_VISIBLE);
}

BOOL CLogSchedulePage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    const HINSTANCE res = m_pHost ? m_pHost->LogResources() : nullptr;
    {
        CResourceSwitch use(res);
        LoadBackground(IDB_SCHEDULE_BACKGROUND);
        for (int i = 0; i < kDays; ++i) {
            // Sunday in red.
            const COLORREF c = i == 0 ? 0x0000FF : 0x785A5A;
            m_dayLabels[i].SetStyle(c, c, 0, 0, TRUE, 9, "Arial Bold");
            // The seven labels take consecutive texts starting at kFirstDayName and sit 50 pixels
            // apart, the width of one day column.
            m_dayLabels[i].SetText(AfxLoadResString(kFirstDayName + static_cast<UINT>(i)).c_str());
            m_dayLabels[i].MoveWindow(56 + 50 * i, 14, 46, 14);
        }
        SetupViewButtons(m_btnBefore, m_btnAfter, m_btnPrev);
        if (const LogCopy* record = RecordOf(m_pHost, m_nRecord)) {
            m_before = DecodeScheduleHours(*record, m_nMode, false);
            m_after = DecodeScheduleHours(*record, m_nMode, true);
        }
    }
    MoveWindow(197, 83, 403, 417);
    // Without a session the grid is neither placed nor given data or cells.
    if (m_pHost && m_pHost->LogHasSession()) {
        m_grid.MoveWindow(53, 30, kHourCellW * kDays, kHourCellH * kHours);
        // A non-zero mode selects the second bitmap set.
        m_grid.LoadBitmaps(res, m_nMode != 0 ? 1 : 0);
        // The grid gets m_shown, a copy of the After hours; Show then sets the value of each cell
        // rather than pointing the grid at another array.
        m_shown = m_after;
        m_grid.SetGrid(m_shown.data(), m_shown.size());
        m_grid.m_bReadOnly = 1;
        for (int i = 0; i < kHours; ++i)
            for (int j = 0; j < kDays; ++j)
                m_grid.AddCell(kHourCellW * j, kHourCellH * i, kHourCellW * (j + 1), kHourCellH * (i + 1));
    }
    OnAfter();
    return TRUE;
}

void CLogSchedulePage::OnBefore()
{
    Show(0);
}

void CLogSchedulePage::OnAfter()
{
    Show(1);
}

void CLogSchedulePage::Show(int view)
{
    std::array<BYTE, 168>& hours = view == 0 ? m_before : m_after;
    for (int i = 0; i < kHours; ++i) {
        for (int j = 0; j < kDays; ++j) {
            // Hours are stored day first, at index j * 24 + i, so day 2, hour 5 is 53; each value
            // is cut for the mode and written back into the set before it is shown.
            BYTE& v = hours[static_cast<size_t>(j * kHours + i)];
            v = CutScheduleValue(v, m_nMode);
            m_grid.SetCellValue(RECT(kHourCellW * j, kHourCellH * i, kHourCellW * (j + 1), kHourCellH * (i + 1)), v);
        }
    }
    m_nView = view;
    ShowViewButtons(m_btnBefore, m_btnAfter, view);
    Invalidate(TRUE);
}

void CLogSchedulePage::OnDestroy()
{
    Default();
    m_grid.RemoveAllCells();
}

void CLogSchedulePage::OnPrev()
{
    if (!m_pHost)
        return;
    if (const LogCopy* record = RecordOf(m_pHost, m_nRecord))
        m_pHost->SetLogSelection(record->Number());
    // From All the log is requested again, and from Operation page 3 is opened; for any other
    // origin only the selection is stored.
    if (m_nOrigin == kLogFromAll)
        m_pHost->SendLogInfoReq();
    else if (m_nOrigin == kLogFromOperation)
        m_pHost->OpenLogPage(3);
}
