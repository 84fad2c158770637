/*
 * Turns notices into message boxes and the actions that follow. DecideNotice maps a (category,
 * code) pair and some facts to the lines, buttons and follow-up actions, without touching any
 * window. CNoticeBox gathers those facts from the host and shows the result in one modal
 * CMessageDlg at a time. After the answer it acts, checking again whether the user is still logged
 * in. m_pNoticeDlg is non-null while a box is up and blocks further boxes. COtherBox counts the
 * host's own boxes, and one end-of-connection notice can wait in m_waiting until ShowWaiting shows
 * it.
 */
#include "app/NoticeBox.h"

#include <cstdio>

#include "platform/win/ModalLoops.h"
#include "ui/MessageDlg.h"
#include "ui/PasswordInputDlg.h"

namespace {

// Pairs a code with the string number of its text.
struct CodeText {
    int code;
    UINT id;
};

// The text of `code` in a category's list; 0 when the code is not listed.
UINT Lookup(std::initializer_list<CodeText> list, int code)
{
    for (const CodeText& c : list)
        if (c.code == code)
            return c.id;
    return 0;
}

// The format must take a string and then a double; output longer than the 320-byte buffer is cut
// by snprintf.
std::string Sized(const std::string& label, const char* fmt, double value)
{
    char buf[320];
    std::snprintf(buf, sizeof buf, fmt, label.c_str(), value);
    return buf;
}

// With the label "Used" and the value 3, this gives "Used : 3 GByte".
std::string SizedInt(const std::string& label, int value)
{
    char buf[320];
    std::snprintf(buf, sizeof buf, "%s : %d GByte", label.c_str(), value);
    return buf;
}

} // namespace

NoticeDecision DecideNotice(int category, int code, const NoticeFacts& facts, const NoticeTextFn& text)
{
    NoticeDecision d;
    // Sets the show flag, appends the text of each string number in order and sets the buttons;
    // the cases set onOk and other fields after calling it.
    auto show = [&](std::initializer_list<UINT> ids, int buttons) {
        d.show = TRUE;
        for (UINT id : ids)
            d.lines.push_back(text(id));
        d.buttons = buttons;
    };
    switch (category) {
    case 0:
        if (code == 0)
            show({5080}, MESSAGE_OK_ONLY);
        break;
    case 1:
        // Every listed id is non-zero, so a 0 from Lookup means the code is not listed. That case
        // shows text 6322 followed by the code, for example "<text> = 9".
        if (UINT id = Lookup({{0, 5087}, {1, 5053}, {2, 6319}, {3, 6320}, {4, 6321}}, code)) {
            show({id}, MESSAGE_OK_ONLY);
        } else {
            char buf[320];
            std::snprintf(buf, sizeof buf, "%s = %d", text(6322).c_str(), code);
            d.show = TRUE;
            d.lines.push_back(buf);
            d.buttons = MESSAGE_OK_ONLY;
        }
        break;
    case 2:
        if (code == 0)
            show({6100}, MESSAGE_OK_ONLY);
        break;
    case 3:
        if (UINT id = Lookup({{0, 5084}, {1, 5082}, {2, 5066}, {3, 5071}, {4, 5057}, {5, 6102}, {6, 5062}, {7, 5073}},
                             code))
            show({code == 5 ? 6101u : 6100u, id}, MESSAGE_OK_ONLY);
        break;
    case 4:
        if (code == 0) {
            if (facts.hasSavedSearch) {
                show({5069, 5078}, MESSAGE_OK_CANCEL);
                d.onOk = NoticeAction::OpenRemoteSearch;
                d.onCancel = NoticeAction::ClearSavedSearch;
            } else {
                show({5069}, MESSAGE_OK_ONLY);
            }
        }
        break;
    case 5:
        if (UINT id = Lookup({{0, 5083}, {1, 5070}, {2, 5065}}, code))
            show({id}, MESSAGE_OK_ONLY);
        break;
    case 6:
        if (code == 5) {
            // Both sizes must be positive. They are divided by 1024 as integers, so 3000 shows as
            // 2. zeroTransInfo makes Present zero them so they show only once.
            if (facts.transInfo[0] > 0 && facts.transInfo[1] > 0) {
                d.show = TRUE;
                d.lines = {text(5052), SizedInt(text(5840), facts.transInfo[0] / 1024),
                           SizedInt(text(5841), facts.transInfo[1] / 1024)};
                d.zeroTransInfo = TRUE;
            } else {
                show({5052}, MESSAGE_OK_ONLY);
            }
            // Set here because the branch above fills the lines without calling show.
            d.buttons = MESSAGE_OK_ONLY;
        } else if (UINT id = Lookup({{0, 5083}, {1, 5081}, {2, 5070}, {3, 5054}, {4, 5055}, {6, 5092}, {7, 5074}},
                                    code)) {
            show({id}, MESSAGE_OK_ONLY);
        }
        break;
    case 7:
        if (UINT id = Lookup({{0, 5084}, {1, 5051}, {2, 5056}, {3, 5074}}, code)) {
            // OK resends the update request; Cancel leaves onCancel as None.
            show({5075, id, 5078}, MESSAGE_OK_CANCEL);
            d.onOk = NoticeAction::ResendDbUpdate;
        }
        break;
    case 8:
        // Code 5 asks before rebooting; the other listed codes get header 5063 above their own
        // text.
        if (code == 5) {
            show({5064, 5077}, MESSAGE_OK_CANCEL);
            d.onOk = NoticeAction::Reboot;
        } else if (UINT id = Lookup({{0, 5084}, {1, 5089}, {2, 5072}, {3, 5059}, {4, 5058}, {6, 5088}}, code)) {
            show({5063, id}, MESSAGE_OK_ONLY);
        }
        break;
    case 9:
        if (code == 0)
            show({5050}, MESSAGE_OK_ONLY);
        break;
    case 10:
        if (code == 0)
            show({5076}, MESSAGE_OK_ONLY);
        break;
    case 11:
        if (code == 0) {
            // Both firmware codes delete the firmware window after the answer; only code 0's OK
            // runs it.
            show({5067}, MESSAGE_OK_CANCEL);
            d.onOk = NoticeAction::RunFirmware;
            d.deleteFirmwareWindow = TRUE;
        } else if (code == 1) {
            show({5068}, MESSAGE_CANCEL_ONLY);
            d.deleteFirmwareWindow = TRUE;
        }
        break;
    case 12:
        if (UINT id = Lookup({{0, 5085}, {1, 5086}}, code))
            show({id}, MESSAGE_OK_ONLY);
        break;
    case 13:
        if (code == 0) {
            d.show = TRUE;
            d.buttons = MESSAGE_OK_ONLY;
            // Like category 6 but with one decimal place: 3000 / 1024.0 prints as "   2.9" at
            // width 6. Without both sizes, a logged-in user also sees the shortfall in MByte.
            if (facts.transInfo[0] > 0 && facts.transInfo[1] > 0) {
                d.lines = {text(5061), Sized(text(5840), "%s : %6.1f GByte", facts.transInfo[0] / 1024.0),
                           Sized(text(5841), "%s : %6.1f GByte", facts.transInfo[1] / 1024.0)};
                d.zeroTransInfo = TRUE;
            } else {
                d.lines = {text(5061)};
                if (facts.loggedIn) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%d MByte", facts.shortfallMByte);
                    d.lines.push_back(buf);
                }
            }
        } else if (UINT id = Lookup({{1, 9006}, {2, 9007}}, code)) {
            // A download that stopped on a full disk, or one that could not
            // store everything it received.
            show({id}, MESSAGE_OK_ONLY);
        }
        break;
    case 15:
        if (code == 0)
            show({5093}, MESSAGE_CANCEL_ONLY);
        break;
    case 16:
        if (code == 0) {
            show({5821, 5822, 5823}, MESSAGE_OK_CANCEL);
            d.onOk = NoticeAction::SendDbInit;
        }
        break;
    case 17:
        if (code == 0)
            show({5069}, MESSAGE_OK_ONLY);
        break;
    case 18:
        if (code == 0)
            show({6065}, MESSAGE_OK_ONLY);
        break;
    case 19: {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %d.%d.%d.%d", facts.fileVersion[0], facts.fileVersion[1],
                      facts.fileVersion[2], facts.fileVersion[3]);
        d.show = TRUE;
        d.lines = {text(5410) + buf};
        d.buttons = MESSAGE_OK_ONLY;
        break;
    }
    case 20:
        // Any code: the password flow decides what shows.
        d.show = TRUE;
        d.buttons = MESSAGE_OK_CANCEL;
        d.onOk = NoticeAction::SystemRestart;
        break;
    case 21:
        if (UINT id = Lookup({{0, 5084}, {1, 5051}, {2, 5056}, {3, 5074}}, code)) {
            show({id, 5078}, MESSAGE_OK_CANCEL);
            d.onOk = NoticeAction::ToggleRelay;
        }
        break;
    default:
        break;
    }
    return d;
}

LRESULT CNoticeBox::OnNotice(WPARAM wParam, LPARAM lParam)
{
    // The category comes from the high 16 bits and the code from the low 16, so 0x00080005 gives
    // category 8, code 5.
    const auto value = static_cast<DWORD>(lParam);
    ShowNotice(reinterpret_cast<CWnd*>(wParam), static_cast<int>(value >> 16), static_cast<int>(value & 0xFFFF));
    return 0;
}

int CNoticeBox::RunBox(CWnd* parent, const std::vector<std::string>& lines, int buttons)
{
    CMessageDlg* box = m_pNoticeDlg;
    CWnd* measure = m_host.MainWindow();
    // At most three lines are shown, and any extra lines are dropped. Each line is measured
    // against the main window.
    box->m_nLines = static_cast<int>(std::min<size_t>(lines.size(), 3));
    for (int i = 0; i < box->m_nLines; ++i)
        box->SetLine(i, lines[static_cast<size_t>(i)].c_str(),
                     CMessageDlg::MeasureLine(measure, lines[static_cast<size_t>(i)].c_str()));
    box->m_nButtons = buttons;
    box->m_pParentWnd = parent;
    if (m_modalHook)
        m_modalHook(box);
    // The box stays when the connection ends under it: it may be the one
    // that says why.
    CKeptModalLoop keep;
    return static_cast<int>(box->DoModal());
}

void CNoticeBox::ShowNotice(CWnd* sender, int category, int code, DWORD endOf)
{
    // The disconnect runs first, even when the notice is then dropped or left waiting.
    if (category == 2)
        m_host.Disconnect();
    if (endOf != 0) {
        // Serials only grow: a late notice of an end told before is as
        // told as one of the same end.
        if (endOf <= m_dwToldEnd)
            return;
        m_dwToldEnd = endOf;
        if (IsAnyBoxUp()) {
            // There is a single waiting slot, so a newer end replaces an older one that is still
            // waiting. Notices with endOf 0 go straight to Present, which drops them while a
            // notice box is up.
            if (!m_bStopped)
                m_waiting = WaitingNotice{category, code};
            return;
        }
    }
    Present(sender, category, code);
}

void CNoticeBox::ShowWaiting()
{
    if (m_waiting.category < 0 || IsAnyBoxUp())
        return;
    const WaitingNotice w = m_waiting;
    // The slot is cleared before Present so the notice cannot be shown twice if Present comes back
    // here.
    m_waiting = WaitingNotice{};
    // Its disconnect ran when it arrived.
    Present(nullptr, w.category, w.code);
}

void CNoticeBox::Stop()
{
    m_bStopped = true;
    // With m_bStopped set, ShowNotice no longer fills m_waiting.
    m_waiting = WaitingNotice{};
}

CNoticeBox::COtherBox::COtherBox(CNoticeBox& notice) : m_notice(notice)
{
    // The count keeps IsAnyBoxUp true for as long as this object lives.
    ++m_notice.m_nOtherBoxes;
}

CNoticeBox::COtherBox::~COtherBox()
{
    --m_notice.m_nOtherBoxes;
    // ShowWaiting still checks IsAnyBoxUp, so a waiting notice shows only once no boxes of either
    // kind remain.
    m_notice.ShowWaiting();
}

void CNoticeBox::Present(CWnd* sender, int category, int code)
{
    // Only one box at a time: a notice that reaches here while a box is up, through the box's
    // message loop, is dropped.
    if (m_pNoticeDlg)
        return;
    // The sender may be gone by the time its notice is handled: then the
    // box belongs to the main window.
    CWnd* parent = CWnd::IsLiveWindowObject(sender) ? sender : m_host.MainWindow();
    if (category < 0 || category > kNoticeLastCategory)
        return;

    // The facts are read fresh for each notice, so DecideNotice sees the current session.
    NoticeFacts facts;
    facts.loggedIn = m_host.IsLoggedIn();
    facts.hasSavedSearch = m_host.HasSavedSearch();
    m_host.GetTransInfo(facts.transInfo);
    facts.shortfallMByte = m_host.ShortfallMByte();
    m_host.GetFileVersion(facts.fileVersion);
    HINSTANCE res = m_host.ResourceLibrary();
    const NoticeDecision d = DecideNotice(category, code, facts, [res](UINT id) { return ResLoadString(res, id); });
    if (!d.show)
        return;
    // The sizes are zeroed before the box runs, once the decision has put them into the lines.
    if (d.zeroTransInfo)
        m_host.ZeroTransInfo();

    // The dialog pointer is set for the password flow too, so IsBoxOpen stays TRUE and Present
    // drops other notices meanwhile.
    m_pNoticeDlg = new CMessageDlg(parent, m_host.Opacity(8), res);
    if (d.onOk == NoticeAction::SystemRestart) {
        SystemRestart();
    } else {
        const int answer = RunBox(parent, d.lines, d.buttons);
        if (d.onOk == NoticeAction::RunFirmware) {
            // The box goes first, so the firmware window's own notices can
            // show while it runs.
            delete m_pNoticeDlg;
            m_pNoticeDlg = nullptr;
        }
        // Any answer other than IDOK or IDCANCEL leads to no action.
        if (answer == IDOK)
            Act(d.onOk);
        else if (answer == IDCANCEL)
            Act(d.onCancel);
        if (d.deleteFirmwareWindow)
            m_host.DeleteFirmwareWindow();
    }
    // After RunFirmware this deletes a null pointer, which does nothing.
    delete m_pNoticeDlg;
    m_pNoticeDlg = nullptr;
    // Now that the box is gone, a deferred end notice can be shown.
    ShowWaiting();
}

void CNoticeBox::Act(NoticeAction action)
{
    // The box kept the message loop running: the session may be gone.
    switch (action) {
    case NoticeAction::None:
    case NoticeAction::SystemRestart:
        break;
    case NoticeAction::OpenRemoteSearch:
        m_host.OpenRemoteSearch();
        break;
    case NoticeAction::ClearSavedSearch:
        m_host.ClearSavedSearch();
        break;
    case NoticeAction::ResendDbUpdate:
        if (m_host.IsLoggedIn())
            m_host.SendDbUpdateReq();
        break;
    case NoticeAction::Reboot:
        if (m_host.IsLoggedIn()) {
            // Without right 7, the reboot is not sent and notice (15, 0) is posted instead.
            if (m_host.HasRight(7))
                m_host.SendRebootReq();
            else
                m_host.PostNotice(15, 0);
        }
        break;
    case NoticeAction::SendDbInit:
        if (m_host.IsLoggedIn())
            m_host.SendDbInitReq();
        break;
    case NoticeAction::RunFirmware:
        // The firmware window opens only when no setup request is pending.
        if (m_host.IsLoggedIn() && !m_host.IsDbRequestPending())
            m_host.RunFirmwareWindow();
        break;
    case NoticeAction::ToggleRelay:
        if (m_host.IsLoggedIn())
            m_host.ToggleRelay();
        break;
    }
}

void CNoticeBox::SystemRestart()
{
    // Needs a login and right 7; without the right, notice (15, 0) is posted and no prompt opens.
    if (!m_host.IsLoggedIn())
        return;
    if (!m_host.HasRight(7)) {
        m_host.PostNotice(15, 0);
        return;
    }
    CWnd* main = m_host.MainWindow();
    m_pPasswordDlg = new CPasswordInputDlg(main, m_host.Opacity(0));
    if (m_modalHook)
        m_modalHook(m_pPasswordDlg);
    const INT_PTR answer = m_pPasswordDlg->DoModal();
    // Login, right and password are checked again after the prompt, since the session may have
    // changed while it was open.
    if (answer == IDOK && m_pPasswordDlg && m_host.IsLoggedIn() && m_host.HasRight(7) &&
        m_host.IsLoginPassword(m_pPasswordDlg->m_strPassword)) {
        // The typed password is cleared as soon as it has matched, before the confirmation box
        // (text 5077) runs.
        m_pPasswordDlg->m_strPassword.Empty();
        if (RunBox(main, {ResLoadString(m_host.ResourceLibrary(), 5077)}, MESSAGE_OK_CANCEL) == IDOK &&
            m_host.IsLoggedIn())
            m_host.SendRebootReq();
    }
    delete m_pPasswordDlg;
    m_pPasswordDlg = nullptr;
    if (main && main->GetSafeHwnd())
        main->EnableWindow(TRUE);
}

void CNoticeBox::ClosePasswordDialog()
{
    // Ending the prompt with IDCANCEL makes SystemRestart's DoModal return IDCANCEL, so no reboot
    // follows.
    if (m_pPasswordDlg && m_pPasswordDlg->GetSafeHwnd())
        m_pPasswordDlg->EndDialog(IDCANCEL);
}
