/*
 * Builds three setup pages over the setup image: a motion page that shows one camera's 11 x 9 cell
 * grid over its picture, refreshed by a timer; a record schedule page that shows the week
 * read-only; and a schedule profile page, a popup window that edits the slots of profiles 1-8 and
 * paints a profile onto the week by day, by hour or over the whole week. Each page takes a fresh
 * image from the frame when it needs one and leaves the load and write rules to the recgrid
 * functions. Grid controls write cells back through a writer lambda that captures only the frame.
 * Page changes go through the frame, which destroys the current page, so each such call is
 * followed straight by a return.
 */
#include "setup/RecordGridPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "setup/RecordGridModel.h"
#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

namespace {

constexpr UINT IDB_MOTION_PAGE = 1662;
constexpr UINT IDB_SCHEDULE_PAGE = 1673;
constexpr UINT IDB_PROFILE_PAGE = 2359;
constexpr UINT IDB_CAMERA_BUTTON = 2084;
constexpr UINT IDB_PAGE_BUTTON = 2258;
constexpr UINT IDB_RADIO_CHECKED = 2340, IDB_RADIO = 2341, IDB_RADIO_MASK = 2342;
constexpr UINT IDS_CAM = 5152, IDS_PREV = 5583, IDS_CHECK_ALL = 5640, IDS_CLEAR_ALL = 5641, IDS_PROFILES = 5686;
constexpr UINT IDS_SUNDAY = 5426, IDS_PRIORITY_1 = 5467;
constexpr int IDC_CAMERA = 550;
constexpr int IDC_RADIO = 1040;
constexpr COLORREF kRed = 0xFF, kCaption = 0x785A5A;

// Label ids of the profile page, as offsets from 790.
constexpr int kDayLabel = 0, kProfileName = 7, kSummary = 16, kSlotCaption = 25, kSlotValue = 29;

// One string and one int go into a 128-byte buffer, and snprintf truncates a longer result instead
// of overrunning it. For example, "%s%02d" with "Cam" and 3 gives "Cam03".
std::string Format(const char* fmt, const std::string& a, int n)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), n);
    return buf;
}

// The memcpy copies four COLORREF values straight into m_crText, so it relies on that member
// holding at least four entries.
void StyleCameraButton(CSkinCaptionButton& b, const std::string& caption)
{
    static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
    b.LoadBitmap(IDB_CAMERA_BUTTON);
    b.SetCaptionFont(8, 0, FW_BOLD, "Arial Bold");
    std::memcpy(b.m_crText, colours, sizeof colours);
    b.SetCaption(0, CString(caption.c_str()), TRUE);
}

// Day 0, the column labelled with IDS_SUNDAY, takes kRed for both style colours, and every other
// day takes kCaption.
void StyleDayLabel(CSkinStatic& label, int day)
{
    const COLORREF c = day == 0 ? kRed : kCaption;
    label.SetStyle(c, c, 0, 0, TRUE, 9, "Arial Bold");
}

// The week's cells: hour row r, day column c, 50 x 15 each.
void AddWeekCells(CScheduleGridCtrl& grid)
{
    // Column c spans x 50c to 50(c+1), and row r spans y 15r to 15(r+1). For example, day 2 at
    // hour 1 is (100,15)-(150,30).
    for (int r = 0; r < recgrid::kHours; ++r)
        for (int c = 0; c < recgrid::kDays; ++c)
            grid.AddCell(recgrid::kHourCellW * c, recgrid::kHourCellH * r, recgrid::kHourCellW * (c + 1),
                         recgrid::kHourCellH * (r + 1));
}

// This must match the rectangles that AddWeekCells adds, because SetCellValue finds a cell by its
// rectangle. For example, day 6 at hour 23 is (300,345)-(350,360).
RECT HourCellRect(int day, int hour)
{
    return RECT(recgrid::kHourCellW * day, recgrid::kHourCellH * hour, recgrid::kHourCellW * (day + 1),
                recgrid::kHourCellH * (hour + 1));
}

// The grid writes rec_schedule through the image's accessors.
void ConnectWeek(CScheduleGridCtrl& grid, CRemoteSetupDlg* frame)
{
    // The index i is split day-major: i / 24 is the day and i % 24 is the hour, so i = 50 writes
    // day 2, hour 2. The count of 7 x 24 = 168 is the span of indices. The lambda captures the
    // frame pointer, so it relies on the frame outliving the grid.
    grid.SetGridWriter(
        [frame](size_t i, BYTE v) {
            setupdb::SetupImage image = frame->Image();
            image.Set(setupdb::rec_schedule, v, static_cast<UINT>(i / recgrid::kHours),
                      static_cast<UINT>(i % recgrid::kHours));
        },
        recgrid::kDays * recgrid::kHours);
}

// Loads every cell from the image, an hour above 8 written back as 8.
void LoadWeek(CScheduleGridCtrl* grid, bool built, CRemoteSetupDlg* frame)
{
    // ShowWeek runs before the built check, so opening either schedule page clamps stored hours
    // above 8 to 8 even when there is no grid to paint.
    setupdb::SetupImage image = frame->Image();
    const auto week = recgrid::ShowWeek(image);
    if (!built)
        return;
    // Each cell takes its shown value from the day-major array. For example, day 1 at hour 3 reads
    // week[27].
    for (int r = 0; r < recgrid::kHours; ++r)
        for (int c = 0; c < recgrid::kDays; ++c)
            grid->SetCellValue(HourCellRect(c, r), week[static_cast<size_t>(recgrid::ScheduleByte(c, r))]);
}

// The hours beside the week's rows, between x `left` and `right`.
void DrawHourBand(CDC* dc, int left, int right, int top)
{
    CFont font;
    font.CreatePointFont(75, "Arial Bold", dc);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kCaption);
    // Each hour is drawn as two digits, "00" to "23", in a 15-pixel row starting at `top`, so the
    // labels line up with the grid's rows when `top` equals the grid's y. The old font is selected
    // back into the DC afterwards.
    for (int h = 0; h < recgrid::kHours; ++h) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", h);
        RECT rc(left, top + recgrid::kHourCellH * h, right, top + recgrid::kHourCellH * (h + 1));
        dc->DrawText(text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(old);
}

} // namespace

// ---------------------------------------------------------------------------
// Motion regions

BEGIN_MESSAGE_MAP(CMotionRegionPage, CSetupPage)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMotionRegionPage::CMotionRegionPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 170, IDB_MOTION_PAGE) {}

CMotionRegionPage::~CMotionRegionPage() = default;

void CMotionRegionPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // The channel count is clamped to 0..16, so 20 gives 16 and -1 gives 0. This caps both the
    // buttons shown and the camera ids that OnCommand accepts.
    m_nChannels = std::clamp(m_ctx.channels, 0, recgrid::kCameras);
    DDX_Control(dx, IDC_SETUP_GRID, m_grid, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_CHECK_ALL, m_btnCheckAll);
    DDX_Control(dx, IDC_SETUP_CLEAR_ALL, m_btnClearAll);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnBack);
    // All 16 camera buttons are bound without WS_VISIBLE; InitControls shows only the first
    // m_nChannels of them.
    for (int i = 0; i < 16; ++i)
        DDX_Control(dx, IDC_CAMERA + i, m_btnCamera[i], WS_CHILD);
}

void CMotionRegionPage::InitControls()
{
    const std::string cam = m_ctx.Text(IDS_CAM);
    for (int i = 0; i < 16; ++i) {
        StyleCameraButton(m_btnCamera[i], Format("%s%02d", cam, i + 1));
        // The buttons sit in two rows of eight: x = 8 + 49*(i%8), with y 6 for buttons 0-7 and y
        // 33 for buttons 8-15. For example, i = 9 sits at (57,33).
        m_btnCamera[i].MoveWindow(8 + 49 * (i % 8), i < 8 ? 6 : 33, 45, 22);
        m_btnCamera[i].ShowWindow(i < m_nChannels ? SW_SHOW : SW_HIDE);
    }
    StyleCommandButton(m_btnCheckAll, IDB_PAGE_BUTTON, IDS_CHECK_ALL);
    m_btnCheckAll.MoveWindow(2, 396, 97, 22);
    StyleCommandButton(m_btnClearAll, IDB_PAGE_BUTTON, IDS_CLEAR_ALL);
    m_btnClearAll.MoveWindow(103, 396, 97, 22);
    StyleCommandButton(m_btnBack, IDB_PAGE_BUTTON, IDS_PREV);
    m_btnBack.MoveWindow(304, 396, 97, 22);
}

BOOL CMotionRegionPage::OnInitDialog()
{
    CSetupPage::OnInitDialog();
    // The grid gets its cells before SelectCamera(0) sets their states, and the timer starts only
    // after camera 0 is selected, so every tick's Grab asks for a selected camera.
    InitGrid();
    SelectCamera(0);
    SetTimer(kMotionRefreshTimer, kMotionRefreshMs);
    return TRUE;
}

void CMotionRegionPage::InitGrid()
{
    // The grid is exactly 11*33 = 363 by 9*32 = 288 pixels, so the cell rectangles added below
    // tile it with no margin.
    m_grid.MoveWindow(21, 72, recgrid::kMotionCols * recgrid::kMotionCellW,
                      recgrid::kMotionRows * recgrid::kMotionCellH);
    m_grid.LoadBitmaps(m_pFrame->Resources());
    CRemoteSetupDlg* frame = m_pFrame;
    // The writer covers all 16 cameras, 16 * 99 = 1584 indices. i / 99 is the camera and i % 99
    // the byte within that camera's block, so i = 200 is camera 2, byte 2 (row 0, column 2).
    m_grid.SetGridWriter(
        [frame](size_t i, BYTE v) {
            setupdb::SetupImage image = frame->Image();
            image.Set(setupdb::motion_area, v, static_cast<UINT>(i / recgrid::kMotionCells),
                      static_cast<UINT>(i % recgrid::kMotionCells));
        },
        static_cast<size_t>(recgrid::kMotionCells) * recgrid::kCameras);
    for (int r = 0; r < recgrid::kMotionRows; ++r)
        for (int c = 0; c < recgrid::kMotionCols; ++c)
            m_grid.AddCell(recgrid::kMotionCellW * c, recgrid::kMotionCellH * r, recgrid::kMotionCellW * (c + 1),
                           recgrid::kMotionCellH * (r + 1));
}

void CMotionRegionPage::Grab()
{
    // The picture flag is cleared before the host is asked for a picture; with no picture source
    // it stays 0.
    m_grid.m_bHasPicture = 0;
    if (IChannelPictureSource* source = m_pFrame->Host().PictureSource())
        source->GrabChannelPicture(&m_grid, m_nCamera);
}

void CMotionRegionPage::SelectCamera(int n)
{
    // An out-of-range camera is ignored, and the previous selection and its cells stay as they
    // were.
    if (n < 0 || n >= recgrid::kCameras)
        return;
    m_nCamera = n;
    m_grid.m_nCamera = n;
    Grab();
    setupdb::SetupImage image = Image();
    // ShowMotionCamera first rewrites the camera's 99 bytes in the image to 0 or 1, so a stored 5
    // becomes 0 and shows as off.
    const auto shown = recgrid::ShowMotionCamera(image, n);
    for (int r = 0; r < recgrid::kMotionRows; ++r)
        for (int c = 0; c < recgrid::kMotionCols; ++c) {
            const RECT rc(recgrid::kMotionCellW * c, recgrid::kMotionCellH * r, recgrid::kMotionCellW * (c + 1),
                          recgrid::kMotionCellH * (r + 1));
            // The index r*11 + c matches MotionByte without the camera term; for example, row 2,
            // column 4 is 26.
            if (shown[static_cast<size_t>(recgrid::kMotionCols * r + c)] == 1)
                m_grid.SetCellOn(rc);
            else
                m_grid.SetCellOff(rc);
        }
    // Exactly one camera button, the selected one, is left in the pressed state.
    for (int i = 0; i < 16; ++i)
        m_btnCamera[i].SetState(i == n ? 1 : 0);
}

BOOL CMotionRegionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    // Ids of hidden cameras, at m_nChannels or above, are not taken here and fall through to the
    // switch and then to the base class.
    if (id >= IDC_CAMERA && id < IDC_CAMERA + m_nChannels) {
        SelectCamera(id - IDC_CAMERA);
        return TRUE;
    }
    switch (id) {
    case IDC_SETUP_CHECK_ALL: m_grid.SelectAll(); return TRUE;
    case IDC_SETUP_CLEAR_ALL: m_grid.ClearAll(); return TRUE;
    case IDC_SETUP_COMMAND: m_pFrame->ShowRecordKind2Page(); return TRUE; // destroys this page
    default: return CSetupPage::OnCommand(wParam, lParam);
    }
}

void CMotionRegionPage::OnTimer(UINT_PTR)
{
    // Ten pictures a second; without one at this moment the grid shows its
    // bitmaps until the next arrives.
    Grab();
    m_grid.Invalidate(FALSE);
}

// Leave, OnClose and OnDestroy each stop the refresh timer, so every way out of the page stops it.
// Stopping an already stopped timer only makes KillTimer return FALSE.
void CMotionRegionPage::Leave() { KillTimer(kMotionRefreshTimer); }

void CMotionRegionPage::OnClose()
{
    KillTimer(kMotionRefreshTimer);
    DestroyWindow();
}

void CMotionRegionPage::OnDestroy()
{
    KillTimer(kMotionRefreshTimer);
    // The window's own destruction runs first, and the grid's cells are removed only afterwards.
    Default();
    m_grid.RemoveAllCells();
}

// ---------------------------------------------------------------------------
// Record schedule

BEGIN_MESSAGE_MAP(CRecordSchedulePage, CSetupPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CRecordSchedulePage::CRecordSchedulePage(CRemoteSetupDlg* frame) : CSetupPage(frame, 171, IDB_SCHEDULE_PAGE) {}

CRecordSchedulePage::~CRecordSchedulePage() = default;

void CRecordSchedulePage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // Without a connection there is no grid: the page shows its background
    // and buttons only.
    m_bGrid = m_pFrame->Host().Session() != nullptr;
    if (m_bGrid)
        DDX_Control(dx, IDC_SETUP_GRID, m_grid, WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnProfiles);
    for (int d = 0; d < recgrid::kDays; ++d)
        DDX_Control(dx, IDC_SETUP_CAPTION + d, m_dayLabels[d]);
}

void CRecordSchedulePage::InitControls()
{
    // Day labels start at x 56 + 50d, inside each 50-pixel column of the grid placed at x 53, and
    // are 46 pixels wide.
    for (int d = 0; d < recgrid::kDays; ++d) {
        StyleDayLabel(m_dayLabels[d], d);
        m_dayLabels[d].SetText(m_ctx.Text(IDS_SUNDAY + static_cast<UINT>(d)).c_str());
        m_dayLabels[d].MoveWindow(56 + recgrid::kHourCellW * d, 14, 46, 14);
    }
    StyleCommandButton(m_btnProfiles, IDB_PAGE_BUTTON, IDS_PROFILES);
    m_btnProfiles.MoveWindow(304, 396, 97, 22);
}

BOOL CRecordSchedulePage::OnInitDialog()
{
    CSetupPage::OnInitDialog();
    if (m_bGrid) {
        // The grid is 350 x 360 at (53,30); DrawBars draws the hour band at y 30, so its labels
        // line up with these rows.
        m_grid.MoveWindow(53, 30, recgrid::kDays * recgrid::kHourCellW, recgrid::kHours * recgrid::kHourCellH);
        m_grid.LoadBitmaps(m_pFrame->Resources(), 1);
        ConnectWeek(m_grid, m_pFrame);
        AddWeekCells(m_grid);
        // The week is read-only here; the profile page clears this flag so its grid can be edited.
        m_grid.m_bReadOnly = 1;
    }
    // ShowGrid also runs without a grid, so LoadWeek's clamp still writes to the image.
    ShowGrid();
    return TRUE;
}

void CRecordSchedulePage::ShowGrid() { LoadWeek(&m_grid, m_bGrid, m_pFrame); }

void CRecordSchedulePage::DrawBars(CDC* dc)
{
    if (m_bGrid)
        DrawHourBand(dc, 14, 50, 30);
}

BOOL CRecordSchedulePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_SETUP_COMMAND) {
        m_pFrame->ShowScheduleProfilePage(); // destroys this page
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CRecordSchedulePage::OnDestroy()
{
    Default();
    m_grid.RemoveAllCells();
}

// ---------------------------------------------------------------------------
// Schedule profiles

BEGIN_MESSAGE_MAP(CScheduleProfilePage, CSetupPage)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_NCHITTEST()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CScheduleProfilePage::CScheduleProfilePage(CRemoteSetupDlg* frame) : CSetupPage(frame, 1080, IDB_PROFILE_PAGE)
{
    // A window of its own over the frame, not a child in the page area.
    SetTemplate(WS_POPUP, CRect(0, 0, kProfilePageWidth, kProfilePageHeight));
}

CScheduleProfilePage::~CScheduleProfilePage() = default;

void CScheduleProfilePage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    m_bGrid = m_pFrame->Host().Session() != nullptr;
    if (m_bGrid)
        DDX_Control(dx, IDC_SETUP_GRID, m_grid, WS_CHILD | WS_VISIBLE);
    // The 33 labels are indexed by the offsets above: 0-6 days, 7-15 profile names, 16-24
    // summaries, 25-28 slot captions and 29-32 slot values.
    for (int i = 0; i < 33; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i]);
    for (int k = 0; k < recgrid::kProfiles; ++k)
        DDX_Control(dx, IDC_RADIO + k, m_radios[k], WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
    DDX_Control(dx, IDC_SETUP_CHECK_ALL, m_btnFill);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnBack);
}

void CScheduleProfilePage::InitControls()
{
    for (int d = 0; d < recgrid::kDays; ++d) {
        CSkinStatic& l = m_labels[kDayLabel + d];
        StyleDayLabel(l, d);
        l.SetText(m_ctx.Text(IDS_SUNDAY + static_cast<UINT>(d)).c_str());
        l.SetNotify(TRUE); // a click fills the day
        // Day labels start at x 67 + 50d, over the columns of the grid placed at x 64.
        l.MoveWindow(67 + recgrid::kHourCellW * d, 24, 46, 14);
    }
    for (int k = 0; k < recgrid::kProfiles; ++k) {
        CSkinStatic& name = m_labels[kProfileName + k];
        StyleCaptionLabel(name);
        char text[32];
        // Names are built here as "Profile 0" to "Profile 8" rather than taken from the text
        // table.
        std::snprintf(text, sizeof text, "Profile %d", k);
        name.SetText(text);
        name.MoveWindow(432, 43 + 23 * k, 94, 14);
        CSkinStatic& summary = m_labels[kSummary + k];
        StyleCaptionLabel(summary);
        summary.MoveWindow(542, 43 + 23 * k, 230, 14);
        CSkinCheckBox& radio = m_radios[k];
        radio.SetBitmaps(IDB_RADIO, IDB_RADIO_CHECKED, IDB_RADIO, IDB_RADIO, IDB_RADIO, IDB_RADIO_MASK, 0, 0, 0);
        radio.MoveWindow(778, 41 + 23 * k, 20, 15);
    }
    // Only profile 0's summary is fixed. UpdateSummary also rewrites byte 5 of each stored
    // profile, so opening this page updates byte 5 for profiles 1-8.
    m_labels[kSummary].SetText("N1 (Fixed)");
    for (int p = 1; p < recgrid::kProfiles; ++p)
        UpdateSummary(p);
    // Slot rows sit at y 282 + 23s. The value labels notify, so a click arrives in OnCommand as
    // BN_CLICKED from IDC_SETUP_CAPTION + 29 + s.
    for (int s = 0; s < recgrid::kSlots; ++s) {
        CSkinStatic& caption = m_labels[kSlotCaption + s];
        StyleCaptionLabel(caption);
        caption.SetText(m_ctx.Text(IDS_PRIORITY_1 + static_cast<UINT>(s)).c_str());
        caption.MoveWindow(460, 282 + 23 * s, 95, 14);
        CSkinStatic& value = m_labels[kSlotValue + s];
        StyleValueLabel(value, true);
        value.SetNotify(TRUE);
        value.MoveWindow(582, 281 + 23 * s, 180, 14);
    }
    StyleCommandButton(m_btnFill, IDB_PAGE_BUTTON, IDS_CHECK_ALL);
    m_btnFill.MoveWindow(13, 406, 97, 22);
    StyleCommandButton(m_btnBack, IDB_PAGE_BUTTON, IDS_PREV);
    m_btnBack.MoveWindow(315, 406, 97, 22);
}

BOOL CScheduleProfilePage::OnInitDialog()
{
    CSetupPage::OnInitDialog();
    // The page is a popup, so it is sized to 816 x 437 and centred on the frame instead of filling
    // the frame's page area.
    MoveWindow(0, 0, kProfilePageWidth, kProfilePageHeight);
    CenterWindow(m_pFrame);
    if (m_bGrid) {
        m_grid.MoveWindow(64, 40, recgrid::kDays * recgrid::kHourCellW, recgrid::kHours * recgrid::kHourCellH);
        m_grid.LoadBitmaps(m_pFrame->Resources(), 1);
        ConnectWeek(m_grid, m_pFrame);
        AddWeekCells(m_grid);
    }
    ShowGrid();
    // Grid editing is turned on here, unlike on the record schedule page.
    m_grid.m_bReadOnly = 0;
    // Profile 0 is selected last, so m_nProfile is set before any fill can read it and the slot
    // labels show the built-in profile.
    SelectProfile(0);
    return TRUE;
}

void CScheduleProfilePage::ShowGrid() { LoadWeek(&m_grid, m_bGrid, m_pFrame); }

void CScheduleProfilePage::UpdateSummary(int profile)
{
    // Profile 0 has no stored bytes, so it is ignored along with out-of-range values.
    if (profile < 1 || profile >= recgrid::kProfiles)
        return;
    setupdb::SetupImage image = Image();
    recgrid::UpdateSummaryByte(image, profile);
    CSkinStatic& label = m_labels[kSummary + profile];
    label.ShowWindow(SW_HIDE);
    label.SetText(recgrid::ProfileSummary(image, m_ctx, profile).c_str());
    label.ShowWindow(SW_SHOW);
}

void CScheduleProfilePage::SelectProfile(int n)
{
    if (n < 0 || n >= recgrid::kProfiles)
        return;
    for (int k = 0; k < recgrid::kProfiles; ++k)
        m_radios[k].SendMessage(BM_SETCHECK, k == n ? BST_CHECKED : BST_UNCHECKED);
    // The grid's m_nProfile is the page's only record of the selected profile; fills, slot choices
    // and Profile() all read it.
    m_grid.m_nProfile = n;
    const setupdb::SetupImage image = Image();
    for (int s = 0; s < recgrid::kSlots; ++s)
        m_labels[kSlotValue + s].SetText(recgrid::SlotText(image, m_ctx, n, s).c_str());
}

BOOL CScheduleProfilePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id >= IDC_RADIO && id < IDC_RADIO + recgrid::kProfiles) {
        SelectProfile(id - IDC_RADIO);
        return TRUE;
    }
    // Label offsets follow the control ids. A click on day label 2 fills day 2, and slot value 1
    // is label 30.
    const int label = id - IDC_SETUP_CAPTION;
    if (label >= kDayLabel && label < kDayLabel + recgrid::kDays) {
        setupdb::SetupImage image = Image();
        recgrid::FillDay(image, label - kDayLabel, m_grid.m_nProfile);
        ShowGrid();
        return TRUE;
    }
    if (label >= kSlotValue && label < kSlotValue + recgrid::kSlots) {
        const int s = label - kSlotValue;
        CString text;
        m_labels[label].GetWindowText(text);
        // No chooser opens for built-in profile 0, or for a slot whose label is empty because its
        // stored value has no text.
        if (m_grid.m_nProfile == 0 || text.IsEmpty())
            return TRUE;
        // The slot number goes as the popup's code and comes back as `code` in OnListChosen.
        m_pFrame->ShowListPopup(this, s, RequestFor(m_labels[label], recgrid::SlotItems(m_ctx, s), 140), FALSE);
        return TRUE;
    }
    switch (id) {
    case IDC_SETUP_CHECK_ALL: {
        setupdb::SetupImage image = Image();
        // The image is filled first. When a grid is present, it is updated by its own FillAll
        // rather than reloaded through ShowGrid.
        recgrid::FillWeek(image, m_grid.m_nProfile);
        if (m_bGrid)
            m_grid.FillAll();
        return TRUE;
    }
    case IDC_SETUP_COMMAND: m_pFrame->ShowRecordSchedulePage(); return TRUE; // destroys this page
    default: return CSetupPage::OnCommand(wParam, lParam);
    }
}

void CScheduleProfilePage::OnListChosen(int code, int index)
{
    const int p = m_grid.m_nProfile;
    // The code is the slot number passed in OnCommand; profile 0 is refused here too.
    if (code < 0 || code >= recgrid::kSlots || p == 0)
        return;
    const std::vector<std::string> items = recgrid::SlotItems(m_ctx, code);
    setupdb::SetupImage image = Image();
    // When ChooseSlot returns FALSE nothing was written, so the summary and the label keep their
    // old text.
    if (!recgrid::ChooseSlot(image, p, code, index))
        return;
    // The summary is updated before the label text; UpdateSummary also rewrites byte 5 from the
    // profile's new first normal slot.
    UpdateSummary(p);
    m_labels[kSlotValue + code].SetText(ItemText(items, static_cast<DWORD>(index)).c_str());
}

BOOL CScheduleProfilePage::OnEraseBkgnd(CDC* dc)
{
    // The whole background is redrawn on each erase. The hour band starts at y 40, the grid's top,
    // so the labels line up with the rows.
    DrawSkinBitmap(dc, m_bmpBackground.GetHandle(), 0, 0, kProfilePageWidth, kProfilePageHeight, TRUE, 0);
    if (m_bGrid)
        DrawHourBand(dc, 11, 63, 40);
    return TRUE;
}

void CScheduleProfilePage::OnLButtonDown(UINT, CPoint point)
{
    // A press inside the hour band fills that hour with the selected profile; a press anywhere
    // else closes open pickers. In both cases default handling still runs.
    const int h = recgrid::HourOfBand(point.x, point.y);
    if (h >= 0) {
        setupdb::SetupImage image = Image();
        recgrid::FillHour(image, h, m_grid.m_nProfile);
        ShowGrid();
    } else {
        m_pFrame->ClosePopups();
    }
    Default();
}

LRESULT CScheduleProfilePage::OnNcHitTest(CPoint point)
{
    // The hour band takes clicks; the rest of the bare background drags the
    // page, and the mouse over it closes an open picker, as over the frame's.
    CPoint client = point;
    ScreenToClient(&client);
    const LRESULT hit = Default();
    // The band test is inclusive, x 11-63 and y 39-399, around the 360-pixel rows that start at y
    // 40. Points there keep their default hit, so the press reaches OnLButtonDown. For example,
    // (30,100) stays HTCLIENT, while a bare point at (300,420) becomes HTCAPTION.
    if (client.x >= 11 && client.x <= 63 && client.y >= 39 && client.y <= 399)
        return hit;
    if (hit == HTCLIENT && CRect(0, 0, kProfilePageWidth, kProfilePageHeight).PtInRect(client)) {
        m_pFrame->ClosePopups();
        return HTCAPTION;
    }
    return hit;
}

void CScheduleProfilePage::OnDestroy()
{
    Default();
    m_grid.RemoveAllCells();
}

// ---------------------------------------------------------------------------

CSetupPage* MakeMotionRegionPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    // The entry and context arguments are unused; each page is built from the frame alone.
    return new CMotionRegionPage(frame);
}

CSetupPage* MakeRecordSchedulePage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CRecordSchedulePage(frame);
}

CSetupPage* MakeScheduleProfilePage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CScheduleProfilePage(frame);
}
