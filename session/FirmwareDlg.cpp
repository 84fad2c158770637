/*
 * Shows a firmware upgrade as up to kFwMaxRows module rows, each with a check box, name, progress
 * bar and status text, plus Start, Stop and Close buttons. An engine object holds the upgrade
 * logic and its FwUpgradeState. The dialog hands it button clicks, check clicks, close requests
 * and the engine messages posted to this window. Refresh then copies whatever changed in the
 * engine's state onto the controls, with m_shown as the state drawn last. m_bClosed marks that
 * closing has begun: from then on engine messages are dropped and no second close reaches the
 * engine.
 */
#include "session/FirmwareDlg.h"

#include <cstring>

#include "platform/sys/Trace.h"
#include "session/SessionWnd.h"
#include "ui/SkinDraw.h"

namespace {

constexpr COLORREF kButtonColours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0xA6A6A6};
constexpr COLORREF kRowText = 0x783C3C;
constexpr COLORREF kStatusSending = 0xFFFFFF;
constexpr COLORREF kStatusReceived = 0x00FFFF;

// Start and Stop are both placed at x 220 on the button row at y 187; Refresh shows one or the
// other as startVisible and stopVisible say.
void SkinFwButton(CSkinCaptionButton& button, UINT textId, int x)
{
    button.LoadBitmap(IDB_FW_BUTTON);
    button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
    std::memcpy(button.m_crText, kButtonColours, sizeof kButtonColours);
    button.SetCaption(0, CString(AfxLoadResString(textId)), TRUE);
    button.MoveWindow(x, 187, 86, 27);
}

// Row 0 is at y 19 and each row is 23 pixels lower: row 2 sits at 65, its check box at 64.
int RowY(int row) { return 19 + 23 * row; }

// Every message numbered from WM_FW_UPDATE_ACK to WM_FW_UPDATE_FAIL counts as the engine's, so
// that range must hold only engine messages.
bool IsEngineMessage(UINT message)
{
    return (message >= WM_FW_UPDATE_ACK && message <= WM_FW_UPDATE_FAIL) || message == WM_FW_UPLOAD_PROGRESS ||
           message == WM_FW_UPLOAD_END;
}

} // namespace

// All kFwMaxRows check boxes share OnCheckClicked, which gets the control id and turns it back
// into a row.
BEGIN_MESSAGE_MAP(CFwUpgradeDlg, CSkinDialog)
ON_BN_CLICKED(IDC_FW_START, OnStart)
ON_BN_CLICKED(IDC_FW_STOP, OnStop)
ON_BN_CLICKED(IDC_FW_CLOSE, OnCloseButton)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FW_CHECK0, IDC_FW_CHECK0 + kFwMaxRows - 1, OnCheckClicked)
ON_WM_CLOSE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CFwUpgradeDlg::CFwUpgradeDlg(CWnd* mainWnd, CSessionWnd* session, BYTE alpha, HINSTANCE resLib, FwPoster postToMain)
    : CSkinDialog(IDD_FW_UPGRADE, mainWnd),
      m_recorder(session ? FwRecorderModules::From(session->Hello()) : FwRecorderModules{}),
      m_engine(session ? std::make_unique<SessionFwLink>(session) : nullptr, m_recorder,
               // The upload thread posts from its own thread: only the
               // handle is read there.
               [this](UINT m, WPARAM w, LPARAM l) { ::PostMessage(GetSafeHwnd(), m, w, l); }, std::move(postToMain)),
      m_nAlpha(alpha), m_hResLib(resLib)
{
    // Without a session, the recorder modules and the link are empty. m_engine is built from
    // m_recorder, so m_recorder must come before it in the member order. Loading the still empty
    // scan gives the engine a state to show before any folder is scanned.
    m_scan.sixRows = m_recorder.sixRows;
    m_engine.Load(m_scan);
}

CFwUpgradeDlg::~CFwUpgradeDlg()
{
    // The thread may still post to this window: it ends before the window.
    m_engine.EndUpload();
}

int CFwUpgradeDlg::ScanUpgradeFolder(const std::string& folder)
{
    // The new scan replaces the engine's rows. m_bShownValid is cleared so the next Refresh
    // redraws every control instead of comparing with the old state. Damaged files are only
    // traced; the return value is the scan's taken count.
    m_scan = ::ScanUpgradeFolder(folder, m_recorder);
    if (m_scan.damaged > 0)
        TRACE("firmware scan of %s: %d damaged file(s)\n", folder.c_str(), m_scan.damaged);
    m_engine.Load(m_scan);
    m_bShownValid = false;
    return m_scan.taken;
}

void CFwUpgradeDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FW_START, m_btnStart);
    DDX_Control(dx, IDC_FW_CLOSE, m_btnClose);
    DDX_Control(dx, IDC_FW_STOP, m_btnStop);
    for (int k = 0; k < kFwMaxRows; ++k) {
        // BS_AUTOCHECKBOX makes the box toggle itself on a click before OnCheckClicked reads it.
        DDX_Control(dx, IDC_FW_CHECK0 + k, m_checks[k], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
        DDX_Control(dx, IDC_FW_PROGRESS0 + k, m_progress[k], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_FW_NAME0 + k, m_names[k], WS_CHILD | WS_VISIBLE);
        DDX_Control(dx, IDC_FW_STATUS0 + k, m_status[k], WS_CHILD | WS_VISIBLE);
    }
}

BOOL CFwUpgradeDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    CResourceSwitch res(m_hResLib);
    LoadBackground(IDB_FW_BACKGROUND);
    SetWindowPos(nullptr, 0, 0, kFwDlgWidth, kFwDlgHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    ApplyOpacity(m_nAlpha);

    SkinFwButton(m_btnStart, IDS_FW_START, 220);
    SkinFwButton(m_btnStop, IDS_FW_STOP, 220);
    SkinFwButton(m_btnClose, IDS_FW_CLOSE, 306);
    m_bmpStatus.LoadBitmap(IDB_FW_STATUS);

    for (int k = 0; k < kFwMaxRows; ++k) {
        const int y = RowY(k);
        m_checks[k].SetBitmaps(IDB_FW_UNCHECKED, IDB_FW_CHECKED, IDB_FW_UNCHECKED, IDB_FW_UNCHECKED, IDB_FW_UNCHECKED,
                               IDB_FW_CHECK_MASK, 0, 0, 0);
        m_checks[k].MoveWindow(18, y - 1, 15, 15);
        m_names[k].SetStyle(kRowText, kRowText, 0, 0, TRUE, 9, "Arial Bold");
        m_names[k].SetBitmap(0, IDB_FW_LABEL);
        m_names[k].SetText(AfxLoadResString(IDS_FW_ROW0 + static_cast<UINT>(k)).c_str());
        m_names[k].MoveWindow(38, y, 78, 14);
        m_progress[k].SetBkBitmap(IDB_FW_PROGRESS_BACK, 3);
        m_progress[k].SetBarBitmap(IDB_FW_PROGRESS_BAR);
        m_progress[k].SetRange(0, 100);
        // The bar takes the height of its background bitmap, or 14 pixels when that bitmap reports
        // none.
        const int barHeight = m_progress[k].m_bmBackground.bmHeight > 0 ? m_progress[k].m_bmBackground.bmHeight : 14;
        m_progress[k].MoveWindow(94, y, 140, barHeight);
        m_status[k].SetStyle(kRowText, kRowText, 0, 0, TRUE, 9, "Arial Bold");
        m_status[k].SetBitmap(0, IDB_FW_LABEL);
        m_status[k].SetText("");
        m_status[k].MoveWindow(243, y, 132, 14);
    }
    // Forced, so every control gets the engine's state once, whatever m_shown holds.
    Refresh(true);
    return TRUE;
}

BOOL CFwUpgradeDlg::PreTranslateMessage(MSG* msg)
{
    // Escape closes without the restart question; Enter presses nothing;
    // Alt+F4 is swallowed by the shared key filter.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        // Escape is consumed even when the engine refuses the close.
        CloseWindow(true);
        return TRUE;
    }
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

LRESULT CFwUpgradeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsEngineMessage(message)) {
        // Once closing has begun, the recorder's answers mean nothing here.
        if (!m_bClosed && m_engine.OnMessage(message, wParam, lParam) && GetSafeHwnd())
            Refresh();
        // Engine messages never reach the base class. The window redraws only when OnMessage
        // reports a change and the window still exists.
        return 0;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

void CFwUpgradeDlg::OnStart()
{
    m_engine.OnStart();
    Refresh();
}

void CFwUpgradeDlg::OnStop()
{
    m_engine.OnStop();
    Refresh();
}

void CFwUpgradeDlg::OnCheckClicked(UINT id)
{
    const int row = static_cast<int>(id) - IDC_FW_CHECK0;
    if (row < 0 || row >= kFwMaxRows)
        return;
    // The box has already toggled itself, and the engine gets that new state. Refresh then sets
    // the box back to the engine's checked flag if the two differ.
    m_engine.OnCheckClicked(row, m_checks[row].Check() != 0);
    Refresh();
}

// Only the Close button passes false; Escape, WM_CLOSE and Cancel pass true.
void CFwUpgradeDlg::OnCloseButton() { CloseWindow(false); }

void CFwUpgradeDlg::OnClose()
{
    // From the session's teardown or the window system: no question.
    CloseWindow(true);
}

void CFwUpgradeDlg::OnCancel() { CloseWindow(true); }

void CFwUpgradeDlg::CloseWindow(bool escape)
{
    // The engine can refuse: OnClose returning false leaves the dialog open and m_bClosed unset,
    // so a later close asks again. m_bClosed is set before EndDialog or DestroyWindow so this
    // class's DestroyWindow does not call OnClose a second time.
    if (m_bClosed || !m_engine.OnClose(escape))
        return;
    m_bClosed = true;
    if (IsModal())
        EndDialog(IDCANCEL);
    else
        DestroyWindow();
}

BOOL CFwUpgradeDlg::DestroyWindow()
{
    // A destroy that did not come through CloseWindow still tells the engine, as an Escape close;
    // its answer cannot stop the destroy.
    if (!m_bClosed && GetSafeHwnd()) {
        m_bClosed = true;
        m_engine.OnClose(true);
    }
    return CSkinDialog::DestroyWindow();
}

void CFwUpgradeDlg::Refresh(bool force)
{
    if (!GetSafeHwnd())
        return;
    // Each control is touched only when its field differs from m_shown; a forced or invalidated
    // refresh sets them all.
    force = force || !m_bShownValid;
    const FwUpgradeState& s = m_engine.State();
    FwUpgradeState& was = m_shown;
    CResourceSwitch res(m_hResLib);
    for (int k = 0; k < kFwMaxRows; ++k) {
        const FwRowState& r = s.rows[static_cast<size_t>(k)];
        const FwRowState& w = was.rows[static_cast<size_t>(k)];
        if (force || r.visible != w.visible) {
            const int show = r.visible ? SW_SHOW : SW_HIDE;
            m_checks[k].ShowWindow(show);
            m_names[k].ShowWindow(show);
            m_progress[k].ShowWindow(show);
            m_status[k].ShowWindow(show);
        }
        // The box's actual check is compared too, so a box the user toggled while the engine's
        // flag stayed the same is set back.
        if (force || r.checked != w.checked || m_checks[k].Check() != (r.checked ? 1 : 0))
            m_checks[k].SendMessage(BM_SETCHECK, r.checked ? BST_CHECKED : BST_UNCHECKED);
        if (force || r.enabled != w.enabled)
            m_checks[k].EnableWindow(r.enabled);
        if (force || r.statusText != w.statusText)
            m_status[k].SetText(r.statusText ? AfxLoadResString(static_cast<UINT>(r.statusText)).c_str() : "");
        if (force || r.showPercent != w.showPercent) {
            m_progress[k].ShowPercent(r.showPercent, kRowText);
            m_progress[k].Invalidate(TRUE);
        }
        if (force || r.progress != w.progress)
            m_progress[k].SetPos(r.progress);
    }
    if (force || s.startVisible != was.startVisible)
        m_btnStart.ShowButton(s.startVisible);
    if (force || s.startEnabled != was.startEnabled)
        m_btnStart.EnableButton(s.startEnabled);
    if (force || s.stopVisible != was.stopVisible)
        m_btnStop.ShowButton(s.stopVisible);
    // The Stop button's visual state is set only while it is enabled.
    if (force || s.stopEnabled != was.stopEnabled || s.stopButtonState != was.stopButtonState) {
        m_btnStop.EnableButton(s.stopEnabled);
        if (s.stopEnabled)
            m_btnStop.SetState(s.stopButtonState);
    }
    if (force || s.closeEnabled != was.closeEnabled)
        m_btnClose.EnableButton(s.closeEnabled);
    // The status area is painted with the background, so invalidating it with erase makes
    // OnEraseBkgnd call DrawStatus.
    if (force || s.statusState != was.statusState)
        InvalidateRect(&m_rcStatus, TRUE);
    // The engine's state is copied for the next comparison.
    m_shown = s;
    m_bShownValid = true;
}

BOOL CFwUpgradeDlg::OnEraseBkgnd(CDC* dc)
{
    CSkinDialog::OnEraseBkgnd(dc);
    DrawStatus(dc);
    return TRUE;
}

void CFwUpgradeDlg::DrawStatus(CDC* dc)
{
    const CRect& rc = m_rcStatus;
    if (m_bmpStatus.GetSafeHandle())
        DrawSkinBitmap(dc, m_bmpStatus.GetHandle(), rc.left, rc.top, rc.right, rc.bottom, TRUE, 0);
    const int state = m_engine.State().statusState;
    // Only states 1 and 3 print text over the status bitmap: the sending text in kStatusSending,
    // the received text in kStatusReceived. Other states show the bitmap alone.
    if (state != 1 && state != 3)
        return;
    CResourceSwitch res(m_hResLib);
    const std::string text = AfxLoadResString(state == 1 ? kTextFwSending : kTextFwReceived);
    LOGFONT base{};
    if (CFont* f = GetFont())
        f->GetLogFont(&base);
    LOGFONT lf = base;
    // The text font is the dialog's font made into a size 9 skin font. The old font is selected
    // back before `font` goes out of scope.
    MakeSkinFont(&base, &lf, 9);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(state == 1 ? kStatusSending : kStatusReceived);
    CRect place = rc;
    dc->DrawText(CString(text.c_str()), &place, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

// The WM_CLOSE lands in OnClose, which closes as Escape does, without the question.
void CFwUpgradeDlg::Link::PostClose() { ::PostMessage(m_dlg->GetSafeHwnd(), WM_CLOSE, 0, 0); }

void CFwUpgradeDlg::Link::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    ::PostMessage(m_dlg->GetSafeHwnd(), message, wParam, lParam);
}

void CFwUpgradeDlg::Link::EndUpload()
{
    // Ends the upload the same way the destructor does, then shows the engine's resulting state.
    m_dlg->m_engine.EndUpload();
    m_dlg->Refresh();
}
