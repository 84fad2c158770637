/*
 * Runs the remote setup frame over the host's copy of the setup image. RunRemoteSetup calls
 * RunRemoteSetupFrame, which hands the frame to the session, runs it modally and takes it back. It
 * then either asks the session for the update or clears the pending request, and wipes the held
 * image in every case. Inside the frame, the top buttons create one side menu at a time and pages
 * are made one at a time from the page table. The three pickers answer only the page whose serial
 * they were opened with. The image is in host byte order from OnInitDialog on, and goes back to
 * the recorder's order only on OK.
 */
#include "setup/RemoteSetupDlg.h"

#include <cstring>
#include <ctime>
#include <string.h>

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "setup/SetupMenus.h"
#include "setup/SetupPage.h"

namespace {

constexpr UINT IDB_FRAME_BACKGROUND = 1650;
constexpr UINT IDB_FRAME_CLOSE = 1651;
constexpr UINT IDB_OK_CANCEL = 2260;
constexpr UINT IDB_TOP_FIRST = 2020; // 2020-2023: Display, Rec, System, Event

// A function-local static, so the hook exists on first use; an empty hook is skipped by
// RunRemoteSetupFrame.
RemoteSetupModalHook& ModalHook()
{
    static RemoteSetupModalHook hook;
    return hook;
}

// A plain function pointer plus cookie, handed to pages through PageContext so they can load frame
// text; the cookie must be the frame that built the context.
std::string FrameText(void* cookie, UINT id) { return static_cast<CRemoteSetupDlg*>(cookie)->Text(id); }

} // namespace

void SetRemoteSetupModalHook(RemoteSetupModalHook hook) { ModalHook() = std::move(hook); }

void WipeSetupImage(std::span<BYTE> image)
{
    if (!image.empty())
        explicit_bzero(image.data(), image.size());
}

SetupCaps CapsOfSession(const CSessionWnd* session)
{
    // Without a session or login, the default-constructed caps come back, so pages then see
    // SetupCaps' defaults.
    SetupCaps caps;
    // The login reply's fields are whole once the login is published; the
    // pushed records change under the record lock on the receive thread.
    if (!session || !session->IsLoggedIn())
        return caps;
    // The lock spans every read below, so the flags and the analog map describe the same moment.
    CSingleLock lock(session->RecordLock());
    caps.channels = session->Hello().channel_num;
    caps.recType = session->RecType();
    // Each flag becomes 0 or 1, to fit the BYTE and int members the frame copies them into.
    caps.all960H = session->All960H() ? 1 : 0;
    caps.mixedChannels = session->MixedChannels() ? 1 : 0;
    caps.hideRecordRow = session->HideRecordRow() ? 1 : 0;
    caps.unicodeTitles = session->UnicodeTitles() ? 1 : 0;
    // Which channels are analog, as CAM_TYPE_INFO said right after login.
    if (caps.mixedChannels)
        caps.analog = session->Records().m_bAnalogChannel;
    return caps;
}

SetupCaps IRemoteSetupHost::Caps() { return CapsOfSession(Session()); }

BOOL IRemoteSetupHost::SendTestMail(const std::vector<BYTE>& payload)
{
    CSessionWnd* session = Session();
    // Any payload other than the kTestMailBytes mail block is refused, so a partial or oversized
    // block is never sent.
    if (!session || !session->IsLoggedIn() || payload.size() != setupdb::kTestMailBytes)
        return FALSE;
    // One message without the last-fragment flag, as the recorder expects;
    // the payload (mail settings) is never traced.
    TRACE("Send... SEND_TEST_MAIL_REQ...\n");
    return session->SendFragment(ToRecorder::SEND_TEST_MAIL_REQ, payload.data(),
                                 static_cast<UINT>(payload.size()), FALSE);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRemoteSetupDlg, CSkinDialog)
ON_BN_CLICKED(IDC_SETUP_DISPLAY, OnDisplay)
ON_BN_CLICKED(IDC_SETUP_REC, OnRec)
ON_BN_CLICKED(IDC_SETUP_SYSTEM, OnSystem)
ON_BN_CLICKED(IDC_SETUP_EVENT, OnEvent)
ON_BN_CLICKED(IDC_SETUP_CLOSE, OnBtnClose)
ON_MESSAGE(WM_RECORDER_TIME, OnRecorderTime)
ON_WM_NCHITTEST()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CRemoteSetupDlg::CRemoteSetupDlg(IRemoteSetupHost& host)
    : CSkinDialog(IDD_REMOTE_SETUP, host.Owner()), m_host(host), m_image(host.Image())
{
    // The dialog comes from an in-memory template at the fixed frame size; OnInitDialog sizes it
    // again after skinning.
    SetTemplate(WS_POPUP, CRect(0, 0, kRemoteSetupWidth, kRemoteSetupHeight));
    // The version fields are single bytes, so they read the same here, before DbToHost has
    // converted the image.
    const setupdb::SetupImage image(m_image);
    m_nDbMajor = image.DbMajor();
    m_nDbMinor = image.DbMinor();
    TRACE("Major : %d, Minor : %d\n", m_nDbMajor, m_nDbMinor);
    TRACE("Size : %d\n", static_cast<int>(m_image.size()));
}

CRemoteSetupDlg::~CRemoteSetupDlg()
{
    // DestroyWindow is called only while a window handle still exists.
    if (GetSafeHwnd())
        DestroyWindow();
}

std::string CRemoteSetupDlg::Text(UINT id) const { return ResLoadString(m_host.Resources(), id); }

void CRemoteSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // The top buttons have consecutive ids from IDC_SETUP_DISPLAY, so index i is Display, Rec,
    // System, Event in turn.
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_SETUP_DISPLAY + i, m_btnTop[i]);
    DDX_Control(dx, IDC_SETUP_CLOSE, m_btnClose);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CRemoteSetupDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        CResourceSwitch res(m_host.Resources());
        LoadBackground(IDB_FRAME_BACKGROUND);
        for (int i = 0; i < 4; ++i) {
            m_btnTop[i].LoadBitmap(IDB_TOP_FIRST + i);
            // The buttons sit side by side, 71 pixels wide from x = 22; button 3 spans 235 to 306.
            m_btnTop[i].MoveWindow(22 + 71 * i, 1, 71, 65);
        }
        StyleCommandButton(m_btnOk, IDB_OK_CANCEL, 5541);
        m_btnOk.MoveWindow(400, 516, 97, 22);
        StyleCommandButton(m_btnCancel, IDB_OK_CANCEL, 5542);
        m_btnCancel.MoveWindow(501, 516, 97, 22);
        m_btnClose.LoadBitmap(IDB_FRAME_CLOSE);
        m_btnClose.MoveWindow(580, 12, 26, 26);
    }
    // The frame is resized after the skin work, keeping its position, and then centred.
    SetWindowPos(nullptr, 0, 0, kRemoteSetupWidth, kRemoteSetupHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();

    // The image stays in host order for the whole run. OnOK converts it back, while on Cancel it
    // is left converted and RunRemoteSetupFrame wipes it.
    setupdb::DbToHost(m_image);
    // dvr_time is a 32-bit field, so it is read only after DbToHost.
    const DWORD recorderTime = Image().Get(setupdb::dvr_time);
    m_nTimeDelay = static_cast<int>(recorderTime - static_cast<DWORD>(std::time(nullptr)));
    TRACE("m_nTimeDelay : %d\n", m_nTimeDelay);
    m_nTimeDelay = 0;

    // The flags are copied once: they stay if the connection goes.
    const SetupCaps caps = m_host.Caps();
    m_bAll960H = caps.all960H;
    m_bMixedChannels = caps.mixedChannels;
    m_bHideRecordRow = caps.hideRecordRow;
    // The analog map is copied only for mixed-channel recorders; otherwise m_bAnalogChannel keeps
    // its zeroed start.
    if (m_bMixedChannels)
        std::memcpy(m_bAnalogChannel, caps.analog.data(), sizeof m_bAnalogChannel);
    m_bUnicodeTitles = caps.unicodeTitles;

    // The frame opens with the Display menu shown.
    OnDisplay();
    ApplyOpacity(m_host.Opacity());
    return TRUE;
}

BOOL CRemoteSetupDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape go to the focused control; Alt+F4 is swallowed.
    if (const auto eaten = CDialog::FilterDialogKeys(msg))
        return *eaten;
    return CSkinDialog::PreTranslateMessage(msg);
}

void CRemoteSetupDlg::ShowMenu(int menu)
{
    // The one button whose index equals menu is pressed; an index outside 0-3 presses none.
    for (int i = 0; i < 4; ++i)
        m_btnTop[i].SetState(i == menu ? 1 : 0);
    // Clicking the current menu's button again only shows the existing menu again.
    if (m_pMenu && m_nMenu == menu) {
        m_pMenu->ShowWindow(SW_SHOW);
        return;
    }
    if (m_pMenu)
        m_pMenu->DestroyWindow();
    TRACE("Setup menu %s\n", SetupMenuSpec(menu).name);
    auto* created = new CSetupMenu(this, menu);
    m_pMenu = created;
    m_nMenu = menu;
    // This is registered before Create so that destroying the window clears m_pMenu; that is why
    // m_pMenu is checked again after Create.
    created->DeleteOnDestroy(&m_pMenu);
    // Here a failed Create leaves no window to delete the object, so it is deleted by hand and the
    // slot emptied.
    if (!created->Create(SetupMenuSpec(menu).dialogId, this)) {
        delete created;
        m_pMenu = nullptr;
        return;
    }
    if (m_pMenu)
        m_pMenu->ShowWindow(SW_SHOW);
}

// Channels and record type are read afresh for each page, while the version and title flags were
// fixed when the frame was built and initialised.
PageContext CRemoteSetupDlg::MakeContext(int arg1, int arg2)
{
    PageContext ctx;
    // The session's values as they are now, when the page opens.
    const SetupCaps caps = m_host.Caps();
    ctx.channels = caps.channels;
    ctx.recType = caps.recType;
    ctx.dbMajor = m_nDbMajor;
    ctx.dbMinor = m_nDbMinor;
    ctx.unicodeTitles = m_bUnicodeTitles;
    ctx.arg1 = arg1;
    ctx.arg2 = arg2;
    ctx.text = &FrameText;
    ctx.textCookie = this;
    return ctx;
}

void CRemoteSetupDlg::DestroyPage()
{
    ClosePopups();
    if (!m_pPage)
        return;
    m_pPage->Leave();
    m_pPage->DestroyWindow(); // clears m_pPage
    m_pPage = nullptr;
}

void CRemoteSetupDlg::ShowPage(SetupPageId id, int arg1, int arg2)
{
    // None and Count mark the ends of the id range, have no table row and open nothing.
    if (id == SetupPageId::None || id == SetupPageId::Count)
        return;
    // Pickers go first, so that a time picker's values reach its page.
    ClosePopups();
    if (m_pPage && m_currentPage == id) {
        m_pPage->ShowWindow(SW_SHOW);
        return;
    }
    DestroyPage();
    const SetupPageEntry& entry = PageEntry(id);
    TRACE("Setup page %s (%u)\n", entry.name, entry.dialogId);
    const PageContext ctx = MakeContext(arg1, arg2);
    CSetupPage* page = entry.make(this, entry, ctx);
    if (!page)
        return;
    m_pPage = page;
    m_currentPage = id;
    page->DeleteOnDestroy(&m_pPage);
    // Each new page gets the next serial, starting at 1. A picker answer carrying 0 or an older
    // serial is therefore never delivered.
    if (!page->CreatePage(ctx, ++m_nPageSerial)) {
        delete page;
        m_pPage = nullptr;
        return;
    }
    if (m_pPage)
        m_pPage->ShowWindow(SW_SHOW);
}

void CRemoteSetupDlg::ClosePopups()
{
    if (m_pTimePopup)
        m_pTimePopup->DestroyWindow();
    if (m_pListPopup)
        m_pListPopup->DestroyWindow();
    if (m_pNumberPopup)
        m_pNumberPopup->DestroyWindow();
}

namespace {
// This is the same create pattern as menus and pages: the slot is set before Create so the popup
// can clear it when destroyed, and a failed Create deletes the object and empties the slot.
template <class Popup> void Open(Popup*& slot, Popup* popup, UINT dialogId, CWnd* frame)
{
    slot = popup;
    popup->DeleteOnDestroy(&slot);
    if (!popup->Create(dialogId, frame)) {
        delete popup;
        slot = nullptr;
        return;
    }
    if (slot)
        slot->ShowWindow(SW_SHOW);
}
} // namespace

void CRemoteSetupDlg::ShowListPopup(CSetupPage* page, int code, const SetupListRequest& request, BOOL fourColumns)
{
    ClosePopups();
    // A picker opened without a page carries serial 0, which every answer handler rejects.
    const unsigned serial = page ? page->Serial() : 0;
    Open(m_pListPopup, new CSetupListPopup(this, serial, code, request, fourColumns), IDD_SETUP_LIST_POPUP, this);
}

void CRemoteSetupDlg::ShowTimePopup(CSetupPage* page, int code, const SetupTimeRequest& request)
{
    ClosePopups();
    const unsigned serial = page ? page->Serial() : 0;
    Open(m_pTimePopup, new CSetupTimePopup(this, serial, code, request), IDD_SETUP_TIME_POPUP, this);
}

void CRemoteSetupDlg::ShowNumberPopup(CSetupPage* page, int code, const SetupListRequest& request, int min, int max)
{
    ClosePopups();
    const unsigned serial = page ? page->Serial() : 0;
    Open(m_pNumberPopup, new CSetupNumberPopup(this, serial, code, request, min, max), IDD_SETUP_NUMBER_POPUP,
         this);
}

void CRemoteSetupDlg::OnListChosen(unsigned pageSerial, int code, int index)
{
    // An index of -1 is dropped. A valid answer still needs bit 1 in the current page's pickers
    // mask; a page with pickers = 3, for example, takes list and time answers but no numbers.
    if (index == -1 || !m_pPage || pageSerial == 0 || m_pPage->Serial() != pageSerial)
        return;
    if (PageEntry(m_currentPage).pickers & 1)
        m_pPage->OnListChosen(code, index);
}

void CRemoteSetupDlg::OnTimeChosen(unsigned pageSerial, int code, int h, int m, int s)
{
    if (!m_pPage || pageSerial == 0 || m_pPage->Serial() != pageSerial)
        return;
    if (PageEntry(m_currentPage).pickers & 2)
        m_pPage->OnTimeChosen(code, h, m, s);
}

void CRemoteSetupDlg::OnNumberEntered(unsigned pageSerial, int code, int value)
{
    if (!m_pPage || pageSerial == 0 || m_pPage->Serial() != pageSerial)
        return;
    if (PageEntry(m_currentPage).pickers & 4)
        m_pPage->OnNumberEntered(code, value);
}

void CRemoteSetupDlg::PostClose() { PostMessage(WM_CLOSE, 0, 0); }

void CRemoteSetupDlg::PostRecorderTime(DWORD recorderTime) { PostMessage(WM_RECORDER_TIME, recorderTime, 0); }

LRESULT CRemoteSetupDlg::OnRecorderTime(WPARAM wParam, LPARAM)
{
    // Only the daylight-saving page takes the recorder's time.
    if (m_pPage && m_currentPage == SetupPageId::DstSetup)
        m_pPage->OnRecorderTime(static_cast<DWORD>(wParam));
    return 0;
}

void CRemoteSetupDlg::OnOK()
{
    // Pickers first (a time picker commits to its page), then the page's
    // leave hook, and only then is the image put back in the recorder's order.
    DestroyPage();
    setupdb::DbToNetwork(m_image);
    EndDialog(IDOK);
}

void CRemoteSetupDlg::OnCancel()
{
    ClosePopups();
    // The page's leave hook runs, but the image is not put back in the recorder's order; the
    // caller wipes it instead.
    if (m_pPage) {
        m_pPage->Leave();
        m_pPage->DestroyWindow();
    }
    EndDialog(IDCANCEL);
}

LRESULT CRemoteSetupDlg::OnNcHitTest(CPoint point)
{
    CPoint client = point;
    ScreenToClient(&client);
    // Default is asked first, so child controls and non-client parts keep their own hit codes;
    // only a client hit inside the frame turns into a caption.
    const LRESULT hit = Default();
    if (hit == HTCLIENT && CRect(0, 0, kRemoteSetupWidth, kRemoteSetupHeight).PtInRect(client)) {
        // The bare background drags the frame, and the mouse over it closes
        // an open picker.
        ClosePopups();
        return HTCAPTION;
    }
    return hit;
}

// ---------------------------------------------------------------------------

INT_PTR RunRemoteSetupFrame(IRemoteSetupHost& host)
{
    CSessionWnd* session = host.Session();
    auto* frame = new CRemoteSetupDlg(host);
    // The session knows the frame for the length of the run; below, it is taken back from whatever
    // session exists by then.
    if (session)
        session->SetSetupFrame(frame);
    if (ModalHook())
        ModalHook()(frame);
    const INT_PTR result = frame->DoModal();
    // The session may have gone while the frame ran: ask again.
    CSessionWnd* now = host.Session();
    if (now)
        now->SetSetupFrame(nullptr);
    // Only OK keeps the image for RunRemoteSetup; any other result wipes it before the frame
    // object is deleted.
    if (result != IDOK)
        WipeSetupImage(host.Image());
    delete frame;
    return result;
}

INT_PTR RunRemoteSetup(IRemoteSetupHost& host)
{
    const INT_PTR result = RunRemoteSetupFrame(host);
    CSessionWnd* session = host.Session();
    if (session) {
        // The session is read again after the run. OK with a login that has since dropped clears
        // the pending request rather than sending.
        if (result == IDOK && session->IsLoggedIn())
            session->SendFn_DBUpdateReq();
        else
            session->ClearDbPending();
    }
    // The wipe follows the send call, so whatever SendFn_DBUpdateReq needs from the image must be
    // taken before it returns.
    WipeSetupImage(host.Image());
    return result;
}
