/*
 * Implements the playback sub-toolbar: a skinned popup dialog whose seven buttons are placed from
 * a fixed table with separate positions for local and remote play, and whose width depends on
 * whether the event buttons show. In local play the buttons drive the CLocalPlayer through
 * PlayControl and RequestJump. The bookmark button turns the bar into a name entry that writes a
 * bookmark record. In remote play the buttons go to the session window, which sends step requests
 * built by BuildStepPayload. Layout centres the bar on the bottom edge of the main client area,
 * and every window move snaps to the video area's edges.
 */
#include "localplay/PlayToolbar.h"

#include <algorithm>
#include <cstring>

#include "localplay/LocalPlayer.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "ui/SkinDraw.h"

namespace localplay {

namespace {

// Background pieces: the left cap, the stretched middle, the right cap and the panel drawn behind
// button groups, as OnEraseBkgnd uses them.
constexpr UINT kBmpLeft = 2280, kBmpMiddle = 2281, kBmpRight = 2282, kBmpPanel = 2283;
constexpr int kEndWidth = 5;

// One button: its control id, its bitmap strip and its place in each mode. A negative x means the
// button is not placed in that mode.
struct Place {
    int id;
    UINT strip;
    int lx, ly;  // local play
    int rx, ry;  // remote play (-1: not placed)
    int w, h;
};
// PlaceControls compares the row index with constants such as kSlowBack, so a row's position
// identifies its button.
const Place kPlaces[CPlaybackToolbarDlg::kButtons] = {
    {1011, 2284, 18, 19, -1, -1, 62, 21},
    {1012, 2285, 80, 19, -1, -1, 62, 21},
    {1013, 2286, -1, -1, 9, 10, 37, 36},
    {1014, 2287, 156, 10, -1, -1, 37, 36},
    {1015, 2288, 197, 10, -1, -1, 37, 36},
    {1016, 2289, 248, 19, 61, 19, 62, 21},
    {1017, 2290, 310, 19, 123, 19, 62, 21},
};

} // namespace

int ToolbarWidth(bool local, bool eventButtons)
{
    if (local)
        return eventButtons ? 390 : 248;
    return eventButtons ? 202 : 55;
}

// Every edge closer than kToolbarSnap is pulled onto the area, including an edge already past it,
// since the distance is then negative. Right and bottom are checked last, so they win when the bar
// is larger than the area.
CPoint SnapToArea(int x, int y, int cx, int cy, const CRect& area)
{
    if (x - area.left < kToolbarSnap)
        x = area.left;
    if (y - area.top < kToolbarSnap)
        y = area.top;
    if (area.right - (x + cx) < kToolbarSnap)
        x = area.right - cx;
    if (area.bottom - (y + cy) < kToolbarSnap)
        y = area.bottom - cy;
    return CPoint(x, y);
}

// The layout is 8 bytes of absolute time, the play time big-endian at offset 8 and the event kind
// at byte 12; bytes 13 to 15 stay zero.
void BuildStepPayload(const BYTE absTime[8], DWORD playTime, int eventKind, BYTE out[16])
{
    std::memset(out, 0, 16);
    std::memcpy(out, absTime, 8);
    StoreBE32(out + 8, playTime);
    out[12] = static_cast<BYTE>(eventKind);
}

BEGIN_MESSAGE_MAP(CPlaybackToolbarDlg, CSkinDialog)
ON_WM_ERASEBKGND()
ON_BN_CLICKED(1011, OnSlowBack)
ON_BN_CLICKED(1012, OnSlowForward)
ON_BN_CLICKED(1013, OnSection)
ON_BN_CLICKED(1014, OnBookmark)
ON_BN_CLICKED(1015, OnLocalSearch)
ON_BN_CLICKED(1016, OnPrevEvent)
ON_BN_CLICKED(1017, OnNextEvent)
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
END_MESSAGE_MAP()

CPlaybackToolbarDlg::CPlaybackToolbarDlg(IPlayToolbarHost* host, BOOL local, BYTE alpha)
    : CSkinDialog(IDD_PLAY_TOOLBAR, nullptr), m_pHost(host), m_bLocal(local ? TRUE : FALSE), m_nAlpha(alpha)
{
    // Starts at the width without event buttons; LoadSkin and Layout resize the bar once the flag
    // is known.
    SetTemplate(WS_POPUP, CRect(0, 0, ToolbarWidth(m_bLocal, false), kToolbarHeight));
}

CPlaybackToolbarDlg::~CPlaybackToolbarDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CPlaybackToolbarDlg::CreateBar()
{
    if (!Create(IDD_PLAY_TOOLBAR, nullptr))
        return FALSE;
    // The tool-window style keeps the popup off the taskbar.
    ModifyStyleEx(0, WS_EX_TOOLWINDOW);
    return TRUE;
}

void CPlaybackToolbarDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    for (int i = 0; i < kButtons; ++i)
        DDX_Control(dx, kPlaces[i].id, m_btn[i]);
    DDX_Control(dx, kToolbarNameEdit, m_edit, WS_CHILD | WS_TABSTOP);
}

BOOL CPlaybackToolbarDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Enter and Escape never close the bar; Alt+F4 is swallowed.
    SetDialogKeyFilter(TRUE);
    // The event buttons show at start only when the flag is exactly 1; RecheckLayout later follows
    // LocalEventKind instead.
    m_bEventButtons = m_pHost->EventPlayFlag() == 1 ? TRUE : FALSE;
    m_edit.SetLimitText(kBookmarkTextSize - 1);
    m_edit.SetColours(0x783C3C, 0xFFFFFF);
    LoadSkin();
    Layout();
    ApplyOpacity(m_nAlpha);
    return TRUE;
}

int CPlaybackToolbarDlg::Width() const
{
    int w = ToolbarWidth(m_bLocal, m_bEventButtons);
    // The width shrinks by twice kNameEntryShrink, while the left edge moves by one, so the bar
    // keeps its centre: 390 wide becomes 390 − 2·shrink.
    if (m_bLocal && m_bNameEntry && m_bEventButtons)
        w -= 2 * kNameEntryShrink;
    return w;
}

void CPlaybackToolbarDlg::LoadSkin()
{
    CResourceSwitch res(m_pHost->Resources());
    m_bmpBack[0].LoadBitmap(kBmpLeft);
    m_bmpBack[1].LoadBitmap(kBmpMiddle);
    m_bmpBack[2].LoadBitmap(kBmpRight);
    m_bmpBack[3].LoadBitmap(kBmpPanel);
    for (int i = 0; i < kButtons; ++i)
        m_btn[i].LoadBitmap(kPlaces[i].strip);
    const int w = ToolbarWidth(m_bLocal, m_bEventButtons);
    m_rcWindow = CRect(0, 0, w, kToolbarHeight);
    m_rcCaption = m_rcWindow;
    // SWP_NOMOVE keeps the current position; Layout places the bar afterwards.
    SetWindowPos(nullptr, 0, 0, w, kToolbarHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void CPlaybackToolbarDlg::Layout()
{
    const CRect client = m_pHost->MainClientOnScreen();
    const int w = ToolbarWidth(m_bLocal, m_bEventButtons);
    m_rcWindow = CRect(0, 0, w, kToolbarHeight);
    m_rcCaption = m_rcWindow;
    // Centred horizontally on the main client area, with the bar's bottom on the client's bottom.
    const int x = client.left + (client.Width() - w) / 2;
    const int y = client.bottom - kToolbarHeight;
    SetWindowPos(nullptr, x, y, w, kToolbarHeight, SWP_NOZORDER);
    PlaceControls();
    ShowWindow(SW_SHOW);
}

void CPlaybackToolbarDlg::PlaceControls()
{
    for (int i = 0; i < kButtons; ++i) {
        const Place& p = kPlaces[i];
        bool show;
        int x, y;
        if (m_bLocal) {
            x = p.lx;
            y = p.ly;
            show = p.lx >= 0;
            if (i == kSlowBack || i == kSlowForward || i == kLocalSearch)
                show = show && !m_bNameEntry;
            // The event buttons ignore the table's local-play check and follow the flags alone.
            if (i == kPrevEvent || i == kNextEvent)
                show = m_bEventButtons && !m_bNameEntry;
            // During name entry the bookmark button takes x 197, the place the search button has,
            // beside the edit at 20..190.
            if (i == kBookmark && m_bNameEntry)
                x = 197;
        } else {
            x = p.rx;
            y = p.ry;
            show = p.rx >= 0;
            if (i == kPrevEvent || i == kNextEvent)
                show = show && m_bEventButtons;
        }
        // A button with no place in this mode keeps its old position and is hidden.
        if (x >= 0)
            m_btn[i].MoveWindow(x, y, p.w, p.h);
        m_btn[i].ShowButton(show);
    }
    if (m_bLocal) {
        m_edit.MoveWindow(20, 16, 170, 18);
        m_edit.ShowWindow(m_bNameEntry ? SW_SHOW : SW_HIDE);
    } else {
        m_edit.ShowWindow(SW_HIDE);
    }
    Invalidate(TRUE);
}

void CPlaybackToolbarDlg::RecheckLayout()
{
    const BOOL flag = m_pHost->LocalEventKind() > 0 ? TRUE : FALSE;
    // The layout is rebuilt only on a change; the bar is hidden first because Layout ends by
    // showing it.
    if (flag == m_bEventButtons)
        return;
    m_bEventButtons = flag;
    ShowWindow(SW_HIDE);
    Layout();
}

BOOL CPlaybackToolbarDlg::OnEraseBkgnd(CDC* dc)
{
    struct Row {
        int middleEnd;
        int panels[2][2];
        int panelCount;
    } row{};
    if (!m_bLocal) {
        // Each row gives where the middle ends and which spans get a panel. Local play with event
        // buttons, for example, runs the middle to 384, the right cap from 384 to 389 within the
        // 390 width, and panels over 12..147 and 242..377.
        row = m_bEventButtons ? Row{197, {{55, 190}, {0, 0}}, 1} : Row{50, {{0, 0}, {0, 0}}, 0};
    } else if (m_bNameEntry) {
        row = Row{242, {{0, 0}, {0, 0}}, 0};
    } else if (m_bEventButtons) {
        row = Row{384, {{12, 147}, {242, 377}}, 2};
    } else {
        row = Row{242, {{12, 147}, {0, 0}}, 1};
    }
    DrawSkinBitmap(dc, m_bmpBack[0], 0, 0, kEndWidth, kToolbarHeight, TRUE, 0);
    DrawSkinBitmap(dc, m_bmpBack[1], kEndWidth, 0, row.middleEnd, kToolbarHeight, TRUE, 0);
    DrawSkinBitmap(dc, m_bmpBack[2], row.middleEnd, 0, row.middleEnd + kEndWidth, kToolbarHeight, TRUE, 0);
    for (int i = 0; i < row.panelCount; ++i)
        DrawSkinBitmap(dc, m_bmpBack[3], row.panels[i][0], 0, row.panels[i][1], kToolbarHeight, TRUE, 0);
    return TRUE;
}

LRESULT CPlaybackToolbarDlg::OnWindowPosChanging(WPARAM, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    CRect area;
    // Snaps only when lParam is set and the host reports a video area; otherwise the move passes
    // unchanged.
    if (wp && m_pHost->VideoAreaOnScreen(&area)) {
        CPoint p = SnapToArea(wp->x, wp->y, wp->cx, wp->cy, area);
        wp->x = p.x;
        wp->y = p.y;
    }
    return 0;
}

BOOL CPlaybackToolbarDlg::PreTranslateMessage(MSG* msg)
{
    // Escape is caught here before the base class's key filter sees it.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && m_bNameEntry) {
        // Escape leaves the name entry and writes nothing.
        EndNameEntry(false);
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(msg);
}

void CPlaybackToolbarDlg::OnSlowBack()
{
    if (m_bLocal)
        if (CLocalPlayer* p = m_pHost->LocalPlayer())
            p->PlayControl(CLocalPlayer::kSlowBack);
}

void CPlaybackToolbarDlg::OnSlowForward()
{
    if (m_bLocal)
        if (CLocalPlayer* p = m_pHost->LocalPlayer())
            p->PlayControl(CLocalPlayer::kSlowForward);
}

void CPlaybackToolbarDlg::OnSection()
{
    if (m_bLocal)
        return;
    CSessionWnd* s = m_pHost->Session();
    // A time of 0, or one with the top bit set (negative as int32), is ignored.
    const DWORD t = s && s->IsRemotePlayOn() ? s->PlayTime() : m_pHost->MainClockTime();
    if (static_cast<int32_t>(t) <= 0)
        return;
    // The first press lights the button and marks the start, and the second marks the end. The two
    // ends are put in order, so presses at 500 and then 200 open a search over 200..500, after
    // which the state is reset.
    if (!m_bSectionStarted) {
        m_btn[kSection].SetState(1);
        m_nSectionFrom = t;
        m_bSectionStarted = TRUE;
        return;
    }
    m_btn[kSection].SetState(0);
    m_nSectionTo = t;
    if (m_nSectionFrom > m_nSectionTo)
        std::swap(m_nSectionFrom, m_nSectionTo);
    const DWORD from = m_nSectionFrom, to = m_nSectionTo;
    m_bSectionStarted = FALSE;
    m_nSectionFrom = m_nSectionTo = 0;
    m_pHost->OpenRemoteSearch(from, to);
}

void CPlaybackToolbarDlg::OnBookmark()
{
    if (!m_bLocal || m_pHost->RunningFromRemovable())
        return;
    if (!m_bNameEntry) {
        m_bookmark = BookmarkRecord{};
        m_nBookmarkSlot = FindFreeBookmarkSlot(m_pHost->BookmarkFile());
        // The full case posts a notice; any other negative result returns silently and leaves the
        // bar unchanged.
        if (m_nBookmarkSlot == kSlotFull) {
            m_pHost->PostNotice(kNoticeBookmarksFull);
            TRACE("Bookmark is full.\n");
            m_nBookmarkSlot = -1;
            return;
        }
        if (m_nBookmarkSlot < 0) {
            // A file that is there but unreadable takes no bookmark.
            m_nBookmarkSlot = -1;
            return;
        }
        m_edit.SetWindowText("");
        m_bNameEntry = TRUE;
        // The play time and the file path are fixed when the entry starts, not when the name is
        // confirmed.
        if (CLocalPlayer* p = m_pHost->LocalPlayer())
            m_bookmark.time = p->ClockTime();
        if (CLocalPlayList* list = m_pHost->PlayList()) {
            std::lock_guard<std::mutex> lock(list->Lock());
            // Casting to size_t turns a negative current index into a huge value, so the size
            // check also rejects it.
            if (!list->Empty() && size_t(list->Current()) < list->Nodes().size())
                m_bookmark.path = BookmarkPath(list->Nodes()[size_t(list->Current())].vidPath);
        }
        if (m_bEventButtons) {
            CRect rc;
            GetWindowRect(&rc);
            // The left edge moves right by one shrink while the width loses two; EndNameEntry
            // reverses this.
            SetWindowPos(nullptr, rc.left + kNameEntryShrink, rc.top, Width(), kToolbarHeight, SWP_NOZORDER);
        }
        PlaceControls();
        m_edit.SetFocus();
        return;
    }
    CString text;
    m_edit.GetWindowText(text);
    const std::string name = BookmarkName(text.str());
    // An empty name keeps the entry open, so that press does nothing.
    if (name.empty())
        return;
    m_bookmark.inUse = 1;
    m_bookmark.name = name;
    EndNameEntry(true);
}

void CPlaybackToolbarDlg::EndNameEntry(bool write)
{
    // With no valid slot or no usable log folder the record is dropped, but the entry still ends.
    if (write && m_nBookmarkSlot >= 0 && m_pHost->LogFolderUsable())
        WriteBookmark(m_pHost->BookmarkFile(), m_nBookmarkSlot, m_bookmark);
    m_nBookmarkSlot = -1;
    m_bNameEntry = FALSE;
    m_edit.SetWindowText("");
    if (m_bEventButtons) {
        CRect rc;
        GetWindowRect(&rc);
        SetWindowPos(nullptr, rc.left - kNameEntryShrink, rc.top, Width(), kToolbarHeight, SWP_NOZORDER);
    }
    PlaceControls();
}

void CPlaybackToolbarDlg::OnLocalSearch()
{
    if (!m_bLocal || m_pHost->RunningFromRemovable())
        return;
    // The main window runs the window from its own handler: a play from
    // there destroys this bar, so nothing here runs after the post.
    m_pHost->RequestLocalSearch();
}

void CPlaybackToolbarDlg::OnPrevEvent() { StepEvent(-1); }
void CPlaybackToolbarDlg::OnNextEvent() { StepEvent(1); }

void CPlaybackToolbarDlg::StepEvent(int direction)
{
    if (m_bLocal) {
        CLocalPlayList* list = m_pHost->PlayList();
        CLocalPlayer* player = m_pHost->LocalPlayer();
        if (!list || !player)
            return;
        const WORD visible = m_pHost->VisibleChannelMask();
        const int kind = m_pHost->LocalEventKind();
        int found = -1;
        {
            std::lock_guard<std::mutex> lock(list->Lock());
            const auto& nodes = list->Nodes();
            if (list->Empty())
                return;
            // Walks from the node next to the current one in the given direction and stops at the
            // first node that has a visible channel and the host's event kind; with no match, play
            // goes on unchanged.
            for (int i = list->Current() + direction; i >= 0 && size_t(i) < nodes.size(); i += direction)
                if ((nodes[size_t(i)].videoMask & visible) && int(nodes[size_t(i)].kind) == kind) {
                    found = i;
                    break;
                }
        }
        // The jump is requested after the list lock is released.
        if (found >= 0)
            player->RequestJump(found);
        return;
    }
    CSessionWnd* s = m_pHost->Session();
    if (!s || !s->IsRemotePlayOn())
        return;
    s->PlayControl(4);
    Sleep(0);
    BYTE abs[8];
    s->GetPlayAbsTime(abs);
    BYTE payload[16];
    const int kind = m_pHost->PlayTableEventKind();
    // Uses the play table's event kind here, not the local event kind used in local play.
    BuildStepPayload(abs, s->PlayTime(), kind, payload);
    // Through the session's send path, under its send lock.
    s->SendMessage(direction < 0 ? ToRecorder::PLAY_STEP_BACKWARD_REQ : ToRecorder::PLAY_STEP_FORWARD_REQ, payload, sizeof payload);
    if (direction < 0)
        TRACE("Send...mode:%d... Backward...\n", kind);
    else
        TRACE("Send...mode:%d... Forward...\n", kind);
}

std::unique_ptr<CPlaybackToolbarDlg> CreatePlaybackToolbar(IPlayToolbarHost* host, BOOL local, BYTE alpha)
{
    // A null host or a failed Create gives nullptr; in the second case the unique_ptr deletes the
    // bar, whose destructor destroys any window it has.
    if (!host)
        return nullptr;
    auto bar = std::make_unique<CPlaybackToolbarDlg>(host, local, alpha);
    if (!bar->CreateBar())
        return nullptr;
    return bar;
}

} // namespace localplay
