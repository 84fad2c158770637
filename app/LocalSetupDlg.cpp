/*
 * Builds the local setup window: a popup frame with Set, OK, Cancel and close buttons, a child
 * menu of five buttons, four pages shown one at a time, and a floating pick list. The frame keeps
 * one pointer slot per child window and hands each child its slot through DeleteOnDestroy. The
 * frame's Show functions destroy the other pages before showing or creating the chosen one.
 * OnInitDialog calls OnBtnSet, and the menu it creates opens the global page at once. A pick list
 * reports its row together with the global page serial it was opened under, and the frame forwards
 * the choice only while that same page object still exists.
 */
#include "app/LocalSetupDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/LocalGlobalPage.h"
#include "app/LocalRowPages.h"
#include "platform/sys/Trace.h"
#include "ui/MessageDlg.h"
#include "ui/SkinDraw.h"

namespace {

constexpr UINT IDB_LOCAL_BACKGROUND = 1650;
constexpr UINT IDB_LOCAL_CLOSE = 1651;
constexpr UINT IDB_LOCAL_MENU_BACKGROUND = 1652;
constexpr UINT IDB_LOCAL_SET = 2150;
constexpr UINT IDB_LOCAL_OK_CANCEL = 2260;
constexpr UINT IDB_LOCAL_MENU_BUTTON = 2030;
constexpr UINT IDB_PICK_ROW_LEFT = 1654;   // 1654-1656: left cap, middle, right cap
constexpr UINT IDB_PICK_FRAME_FIRST = 1710;  // 1710-1718: the nine frame pieces
constexpr UINT IDB_VALUE_LABEL = 1700;

// Caption string ids of the five menu buttons, in button order.
constexpr UINT kMenuTexts[5] = {5680, 5750, 5751, 5452, 5832};

LocalSetupModalHook& ModalHook()
{
    // The function-local static gives one hook for the whole process, created on first use.
    // SetLocalSetupModalHook replaces it, and RunLocalSetupModalHook calls it only when it tests
    // true.
    static LocalSetupModalHook hook;
    return hook;
}

void StyleCaptionButton(CSkinCaptionButton& button, UINT bitmap, const COLORREF (&colours)[4])
{
    button.LoadBitmap(bitmap);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(button.m_crText, colours, sizeof colours);
}

int ClampRows(int rows) { return std::clamp(rows, 1, kPickListMaxRows); }

} // namespace

void SetLocalSetupModalHook(LocalSetupModalHook hook) { ModalHook() = std::move(hook); }

void RunLocalSetupModalHook(CWnd* dialog)
{
    if (ModalHook())
        ModalHook()(dialog);
}

void ShowLocalSetupMessage(CWnd* parent, ILocalSetupHost* host, UINT textId)
{
    // Without a host, the box uses null resources and full opacity 255.
    HINSTANCE res = host ? host->LocalSetupResources() : nullptr;
    CMessageDlg box(parent, host ? host->LocalSetupBoxOpacity() : 255, res);
    const std::string text = ResLoadString(res, textId);
    // One line per text line, at most three.
    size_t start = 0;
    box.m_nLines = 0;
    // Example: "A\nB" gives lines A and B. A trailing newline, as in "A\n", adds an empty second
    // line because start then equals the size. An empty text still gives one empty line, and any
    // fourth line is dropped.
    while (box.m_nLines < 3 && start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        box.SetLine(box.m_nLines++, line.c_str(), CMessageDlg::MeasureLine(parent, line.c_str()));
        start = end + 1;
    }
    box.m_nButtons = MESSAGE_OK_ONLY;
    // The hook sees the fully prepared box before DoModal, so it can act on the finished box.
    RunLocalSetupModalHook(&box);
    box.DoModal();
}

CSize PickListSize(const PickListRequest& request)
{
    // The ten extra pixels cover the 5-pixel frame at top and bottom that OnEraseBkgnd draws; 3
    // rows give 3 × kPickListRowHeight + 10.
    return CSize(request.width, ClampRows(request.rows) * kPickListRowHeight + 10);
}

CPoint PickListOrigin(const PickListRequest& request)
{
    // Centres the list on the anchor's left edge, one pixel right of centre and one pixel below
    // the anchor's top: left 200, top 50 and width 100 give (151, 51).
    return CPoint(request.anchor.left - request.width / 2 + 1, request.anchor.top + 1);
}

// ---------------------------------------------------------------------------
// The frame

BEGIN_MESSAGE_MAP(CLocalSetupDlg, CSkinDialog)
ON_BN_CLICKED(IDC_LOCAL_SET, OnBtnSet)
ON_BN_CLICKED(IDC_LOCAL_CLOSE, OnBtnClose)
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CLocalSetupDlg::CLocalSetupDlg(CWnd* mainWnd, ILocalSetupHost* host, LocalSettingsCopy* copy, BYTE opacity)
    : CSkinDialog(IDD_LOCAL_SETUP, mainWnd), m_pSettingsCopy(copy), m_nOpacity(opacity), m_pMainWnd(mainWnd),
      m_pHost(host)
{
    // The frame is a fixed-size popup; OnInitDialog sets the same size again and centres it.
    SetTemplate(WS_POPUP, CRect(0, 0, kLocalSetupWidth, kLocalSetupHeight));
}

CLocalSetupDlg::~CLocalSetupDlg()
{
    // GetSafeHwnd avoids destroying a window that is already gone.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CLocalSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOCAL_SET, m_btnSet);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_LOCAL_CLOSE, m_btnClose);
}

BOOL CLocalSetupDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The braced block bounds the resource switch's lifetime, so only the bitmaps and captions
        // loaded inside it come from the host's resources.
        CResourceSwitch res(m_pHost ? m_pHost->LocalSetupResources() : nullptr);
        LoadBackground(IDB_LOCAL_BACKGROUND);
        m_btnSet.LoadBitmap(IDB_LOCAL_SET);
        m_btnSet.MoveWindow(22, 1, 71, 65);
        static const COLORREF colours[4] = {0xFFFFFF, 0xF1EB62, 0xF1EB62, 0xBEB9B3};
        StyleCaptionButton(m_btnOk, IDB_LOCAL_OK_CANCEL, colours);
        m_btnOk.SetCaption(0, CString(AfxLoadResString(5541)), TRUE);
        m_btnOk.MoveWindow(400, 516, 97, 22);
        StyleCaptionButton(m_btnCancel, IDB_LOCAL_OK_CANCEL, colours);
        m_btnCancel.SetCaption(0, CString(AfxLoadResString(5542)), TRUE);
        m_btnCancel.MoveWindow(501, 516, 97, 22);
        m_btnClose.LoadBitmap(IDB_LOCAL_CLOSE);
        m_btnClose.MoveWindow(580, 12, 26, 26);
    }
    SetWindowPos(nullptr, 0, 0, kLocalSetupWidth, kLocalSetupHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    // Shows the menu once the frame is placed; the menu's own OnInitDialog then opens the global
    // page.
    OnBtnSet();
    ApplyOpacity(m_nOpacity);
    return TRUE;
}

void CLocalSetupDlg::OnBtnSet()
{
    m_btnSet.SetState(1);
    // The menu is created once and simply reshown afterwards. If Create fails, the object is
    // deleted here and the slot cleared, so a later click tries again.
    if (!m_pMenu) {
        auto* menu = new CLocalSetupMenu(this);
        m_pMenu = menu;
        menu->DeleteOnDestroy(&m_pMenu);
        if (!menu->Create(IDD_LOCAL_SETUP_MENU, this)) {
            delete menu;
            m_pMenu = nullptr;
            return;
        }
    }
    m_pMenu->ShowWindow(SW_SHOW);
}

void CLocalSetupDlg::OnBtnClose() { OnCancel(); }

void CLocalSetupDlg::DestroyOtherPages(CWnd* keep)
{
    // The pick list is included, so changing page always closes it unless it is the window being
    // kept.
    CWnd* windows[] = {m_pGlobalPage, m_pOpacityPage, m_pAudioBufPage, m_pCameraNamePage, m_pPickList};
    for (CWnd* w : windows)
        if (w && w != keep)
            w->DestroyWindow();
}

namespace {
// Destroys the other pages, makes the page when it does not exist, shows it.
template <class Page> Page* ShowPage(CLocalSetupDlg* frame, Page*& slot, UINT templateId)
{
    // The other pages are destroyed first. slot refers to the frame's own member, which the page
    // is handed through DeleteOnDestroy.
    frame->DestroyOtherPages(slot);
    if (!slot) {
        auto* page = new Page(frame);
        slot = page;
        page->DeleteOnDestroy(&slot);
        if (!page->Create(templateId, frame)) {
            delete page;
            slot = nullptr;
            return nullptr;
        }
    }
    slot->ShowWindow(SW_SHOW);
    return slot;
}
} // namespace

void CLocalSetupDlg::ShowGlobalPage()
{
    // The serial rises only when a new global page object is created, not when an existing one is
    // reshown. For example, a page created under serial 1 is destroyed and created again under
    // serial 2, and a choice tagged 1 is then ignored.
    if (!m_pGlobalPage)
        ++m_nGlobalPageSerial;
    ShowPage(this, m_pGlobalPage, IDD_LOCAL_GLOBAL_PAGE);
}

void CLocalSetupDlg::ShowOpacityPage() { ShowPage(this, m_pOpacityPage, IDD_LOCAL_OPACITY_PAGE); }
void CLocalSetupDlg::ShowAudioBufPage() { ShowPage(this, m_pAudioBufPage, IDD_LOCAL_AUDIO_BUF_PAGE); }
void CLocalSetupDlg::ShowCameraNamePage() { ShowPage(this, m_pCameraNamePage, IDD_LOCAL_CAMERA_NAME_PAGE); }

void CLocalSetupDlg::ShowPickList(CWnd* page, int field, const PickListRequest& request)
{
    // Closing first means only one pick list exists at a time.
    ClosePickList();
    // Lists opened for any page other than the global page carry serial 0, which OnPickListChoice
    // never forwards.
    const unsigned serial = page && page == m_pGlobalPage ? m_nGlobalPageSerial : 0;
    auto* list = new CLocalPickListDlg(this, serial, field, request);
    m_pPickList = list;
    list->DeleteOnDestroy(&m_pPickList);
    if (!list->Create(IDD_LOCAL_PICK_LIST, this)) {
        delete list;
        m_pPickList = nullptr;
        return;
    }
    list->ShowWindow(SW_SHOW);
}

void CLocalSetupDlg::ClosePickList()
{
    if (m_pPickList)
        m_pPickList->DestroyWindow();
}

void CLocalSetupDlg::OnPickListChoice(unsigned serial, int field, int row)
{
    if (row == -1)
        return;
    // A list opened for a page that has gone since (and perhaps been made
    // again) carries an old serial: its choice is dropped.
    if (m_pGlobalPage && serial != 0 && serial == m_nGlobalPageSerial)
        m_pGlobalPage->ApplyChoice(field, row);
}

LRESULT CLocalSetupDlg::OnNcHitTest(CPoint point)
{
    CPoint client = point;
    ScreenToClient(&client);
    // Default runs first, so non-client areas keep their own hit codes. Only client hits inside
    // the fixed window rectangle become HTCAPTION, which makes the whole body draggable.
    const LRESULT hit = Default();
    if (hit == HTCLIENT && CRect(0, 0, kLocalSetupWidth, kLocalSetupHeight).PtInRect(client)) {
        // A drag of the body closes the pick list, which would otherwise
        // float where the window was.
        ClosePickList();
        return HTCAPTION;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// The menu

BEGIN_MESSAGE_MAP(CLocalSetupMenu, CSkinDialog)
ON_BN_CLICKED(IDC_LOCAL_MENU_FIRST + 0, OnBtnGlobal)
ON_BN_CLICKED(IDC_LOCAL_MENU_FIRST + 1, OnBtnOpacity)
ON_BN_CLICKED(IDC_LOCAL_MENU_FIRST + 2, OnBtnAudioBuf)
ON_BN_CLICKED(IDC_LOCAL_MENU_FIRST + 3, OnBtnCameraName)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CLocalSetupMenu::CLocalSetupMenu(CLocalSetupDlg* frame) : CSkinDialog(IDD_LOCAL_SETUP_MENU, frame), m_pFrame(frame)
{
    // A child window at (14, 74), 174 by 430 pixels, below the Set button; OnInitDialog moves it
    // to the same rectangle again.
    SetTemplate(WS_CHILD, CRect(14, 74, 14 + 174, 74 + 430));
}

CLocalSetupMenu::~CLocalSetupMenu() = default;

void CLocalSetupMenu::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // The five buttons are bound to consecutive ids from IDC_LOCAL_MENU_FIRST, in the same order
    // as kMenuTexts and the message map.
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, IDC_LOCAL_MENU_FIRST + i, m_buttons[i]);
}

BOOL CLocalSetupMenu::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_pFrame->Host() ? m_pFrame->Host()->LocalSetupResources() : nullptr);
        LoadBackground(IDB_LOCAL_MENU_BACKGROUND);
        static const COLORREF colours[4] = {0xFBF1D8, 0xF1EB62, 0xF1EB62, 0xFBF1D8};
        for (int i = 0; i < 5; ++i) {
            CSkinCaptionButton& b = m_buttons[i];
            StyleCaptionButton(b, IDB_LOCAL_MENU_BUTTON, colours);
            b.SetCaption(34, CString(AfxLoadResString(kMenuTexts[i])), FALSE);
            // Buttons are 35 pixels high at a 40-pixel pitch, so button 2 starts at y = 81.
            b.MoveWindow(2, 1 + 40 * i, 170, 35);
        }
    }
    const int viewKind = m_pFrame->Host() ? m_pFrame->Host()->LocalSetupViewKind() : 0;
    // Audio buffer sizes are read when an output starts: they are edited
    // only while nothing plays.
    if (viewKind != 0)
        m_buttons[2].EnableButton(FALSE);
    m_buttons[3].ShowButton(TRUE);
    // Only four entries are offered; the fifth button exists but stays hidden and has no click
    // handler in the message map.
    m_buttons[4].ShowButton(FALSE);
    MoveWindow(14, 74, 174, 430);
    // The menu starts with the global page selected and shown.
    OnBtnGlobal();
    return TRUE;
}

void CLocalSetupMenu::Select(int index)
{
    // Clears every highlight and then marks the chosen button, so exactly one menu button shows as
    // selected.
    for (CSkinCaptionButton& b : m_buttons)
        b.SetState(0);
    m_buttons[index].SetState(1);
}

void CLocalSetupMenu::OnBtnGlobal()
{
    Select(0);
    m_pFrame->ShowGlobalPage();
}

void CLocalSetupMenu::OnBtnOpacity()
{
    Select(1);
    m_pFrame->ShowOpacityPage();
}

void CLocalSetupMenu::OnBtnAudioBuf()
{
    // The host is asked again on each click, so the page stays closed whenever the view kind is
    // non-zero, whatever the button's state.
    if (m_pFrame->Host() && m_pFrame->Host()->LocalSetupViewKind() != 0)
        return;
    Select(2);
    m_pFrame->ShowAudioBufPage();
}

void CLocalSetupMenu::OnBtnCameraName()
{
    Select(3);
    m_pFrame->ShowCameraNamePage();
}

// ---------------------------------------------------------------------------
// The pick list

BEGIN_MESSAGE_MAP(CLocalPickListDlg, CSkinDialog)
ON_CONTROL_RANGE(STN_CLICKED, IDC_LOCAL_ROW_LABEL, IDC_LOCAL_ROW_LABEL + kPickListMaxRows - 1, OnRowClicked)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CLocalPickListDlg::CLocalPickListDlg(CLocalSetupDlg* frame, unsigned pageSerial, int field,
                                     const PickListRequest& request)
    : CSkinDialog(IDD_LOCAL_PICK_LIST, frame), m_pFrame(frame), m_nPageSerial(pageSerial), m_nField(field),
      m_request(request)
{
    // Out-of-range row counts are traced and then clamped: 0 becomes 1, and counts above
    // kPickListMaxRows become kPickListMaxRows.
    if (m_request.rows > kPickListMaxRows || m_request.rows < 1)
        TRACE("pick list of %d rows clamped\n", m_request.rows);
    m_request.rows = ClampRows(m_request.rows);
    m_nWidth = m_request.width;
    // This is the height of the rows alone; PickListSize, OnInitDialog and OnEraseBkgnd each add
    // the 10-pixel frame.
    m_nHeight = m_request.rows * kPickListRowHeight;
    const CPoint at = PickListOrigin(m_request);
    // A frameless tool window of the frame, placed in screen coordinates.
    SetTemplate(WS_POPUP, CRect(at, PickListSize(m_request)));
}

CLocalPickListDlg::~CLocalPickListDlg() = default;

void CLocalPickListDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // All kPickListMaxRows labels are bound, but only the request's first rows are set up and
    // shown.
    for (int i = 0; i < kPickListMaxRows; ++i)
        DDX_Control(dx, IDC_LOCAL_ROW_LABEL + i, m_rows[i], WS_CHILD);
}

BOOL CLocalPickListDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    SetDialogKeyFilter(FALSE);
    CResourceSwitch res(m_pFrame->Host() ? m_pFrame->Host()->LocalSetupResources() : nullptr);
    // Loads the nine frame pieces and three row pieces in the order OnEraseBkgnd draws them.
    for (int i = 0; i < 9; ++i)
        m_bmpFrame[i].LoadBitmap(IDB_PICK_FRAME_FIRST + i);
    for (int i = 0; i < 3; ++i)
        m_bmpRow[i].LoadBitmap(IDB_PICK_ROW_LEFT + i);
    const int w = m_nWidth;
    for (int i = 0; i < m_request.rows; ++i) {
        CSkinStatic& label = m_rows[i];
        label.SetBitmap(0, IDB_VALUE_LABEL);
        label.SetStyle(0xE6D200, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
        label.SetNotify(TRUE);
        label.SetText(m_request.texts[static_cast<size_t>(i)]);
        // For a width of 160, the label sits at x = 40 with width 100. Its top, 9 +
        // kPickListRowHeight × i, is 4 pixels below the row's drawn top of 5 + kPickListRowHeight
        // × i.
        label.MoveWindow(w / 4, 9 + kPickListRowHeight * i, w * 5 / 8, 14);
        label.ShowWindow(SW_SHOW);
    }
    const CPoint at = PickListOrigin(m_request);
    // Repeats the constructor's placement, with height m_nHeight + 10 as in PickListSize.
    SetWindowPos(nullptr, at.x, at.y, w, m_nHeight + 10, SWP_NOZORDER);
    ApplyOpacity(255);
    return TRUE;
}

BOOL CLocalPickListDlg::OnEraseBkgnd(CDC* dc)
{
    const int w = m_nWidth, h = m_nHeight;
    struct Piece {
        int l, t, r, b;
        BOOL stretch;
    };
    // Draws the frame in nine pieces: 5-pixel corners unstretched, edges and middle stretched to
    // fill. With w = 160 and h = 60, the bottom-right corner spans x 155 to 160 and y 65 to 70.
    const Piece pieces[9] = {
        {0, 0, 5, 5, FALSE},         {5, 0, w - 5, 5, TRUE},         {w - 5, 0, w, 5, FALSE},
        {0, 5, 5, h + 5, TRUE},      {5, 5, w - 5, h + 5, TRUE},     {w - 5, 5, w, h + 5, TRUE},
        {0, h + 5, 5, h + 10, FALSE}, {5, h + 5, w - 5, h + 10, TRUE}, {w - 5, h + 5, w, h + 10, FALSE},
    };
    for (int i = 0; i < 9; ++i)
        DrawSkinBitmap(dc, m_bmpFrame[i].GetHandle(), pieces[i].l, pieces[i].t, pieces[i].r, pieces[i].b,
                       pieces[i].stretch, 0);
    // Each row has a 5-pixel left cap starting at x 5, a stretched middle, and a 6-pixel right cap
    // ending at w - 5; for w = 160 the middle spans x 10 to 149.
    for (int i = 0; i < m_request.rows; ++i) {
        const int top = 5 + kPickListRowHeight * i, bottom = top + kPickListRowHeight;
        DrawSkinBitmap(dc, m_bmpRow[0].GetHandle(), 5, top, 10, bottom, FALSE, 0);
        DrawSkinBitmap(dc, m_bmpRow[1].GetHandle(), 10, top, w - 11, bottom, TRUE, 0);
        DrawSkinBitmap(dc, m_bmpRow[2].GetHandle(), w - 11, top, w - 5, bottom, FALSE, 0);
    }
    // Returning TRUE tells the framework the background is painted, so no default erase follows.
    return TRUE;
}

LRESULT CLocalPickListDlg::OnNcHitTest(CPoint)
{
    // The list does not move: a press on its frame is a press, not a drag.
    return Default();
}

void CLocalPickListDlg::OnRowClicked(UINT id)
{
    // Labels beyond the request's row count are never shown, and the range check drops their ids
    // as well.
    const int row = static_cast<int>(id) - IDC_LOCAL_ROW_LABEL;
    if (row < 0 || row >= m_request.rows)
        return;
    // The choice is reported before DestroyWindow, because the object no longer exists after that
    // call.
    m_pFrame->OnPickListChoice(m_nPageSerial, m_nField, row);
    DestroyWindow();  // deletes this
}
