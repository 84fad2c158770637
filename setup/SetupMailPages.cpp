// The e-mail pages: the four mail texts and the mode with the test mail, and
// the schedule of the mails.
#include <QString>

#include <cstdio>

#include "platform/sys/TextCodec.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupPages.h"
#include "ui/SkinDraw.h"

using namespace setupdb;

namespace {

constexpr UINT IDB_MAIL_PAGE = 1689, IDB_ROWS_PAGE = 1751;
constexpr UINT IDB_PAGE_BUTTON = 2258, IDB_WIDE_BUTTON = 2259;
constexpr UINT IDB_SCHEDULE_BAR2 = 2261, IDB_SCHEDULE_BAR1 = 2262;
constexpr int kMailTypingLimit = 120;
constexpr int IDC_MAIL_CHANGE = 480;
constexpr int IDC_MAIL_MODE = 795;

} // namespace

// ---------------------------------------------------------------------------
// The mail text edit

BEGIN_MESSAGE_MAP(CMailTextEdit, CSkinNameEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

void CMailTextEdit::OnChar(UINT ch, UINT, UINT)
{
    // A character refused by Accepts never reaches the edit.
    if (!Accepts(ch))
        return;
    // Only ASCII a to z are shifted, by 'a' - 'A' = 32: 'q' (0x71) becomes 'Q' (0x51).
    if (ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';
    // The default procedure is called directly with a repeat count of 1, so CSkinNameEdit's own
    // character handling is skipped.
    CEdit::DefWindowProc(WM_CHAR, ch, 1);
}

// QString::toUpper also raises non-ASCII letters, so pasted "é" goes in as "É" while typed "é"
// stays lower case.
BOOL CMailTextEdit::InsertOutsideText(const QString& text)
{
    // Pasted or dropped text goes in as typed text does: in capitals.
    return CSkinNameEdit::InsertOutsideText(text.toUpper());
}

// ---------------------------------------------------------------------------
// Texts and the test mail

std::string MailText(const SetupImage& image, UINT i)
{
    // The raw slot bytes are Latin-1; they are widened to UTF-8 for the edit.
    const std::string raw = image.GetText(mail_text, i);
    return Latin1ToUtf8(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
}

// FALSE leaves the image untouched. "é" (U+00E9) stores the byte 0xE9, but "€" (U+20AC) fails the
// whole text.
BOOL StoreMailText(SetupImage& image, UINT i, const std::string& utf8)
{
    std::string bytes;
    for (QChar c : QString::fromUtf8(utf8.c_str())) {
        if (c.unicode() > 0xFF)
            return FALSE;
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    // The text and its zero; what follows in the field stays.
    image.SetText(mail_text, bytes, i);
    // TRUE only means every character fitted Latin-1; SetText still cuts the text to the slot or
    // reports a fault without telling this caller.
    return TRUE;
}

std::vector<BYTE> TestMailPayload(const SetupImage& image)
{
    const auto bytes = image.Bytes();
    // An image too short for the whole payload yields an empty vector, never a partial one.
    if (bytes.size() < kTestMailOffset + kTestMailBytes)
        return {};
    return std::vector<BYTE>(bytes.begin() + kTestMailOffset, bytes.begin() + kTestMailOffset + kTestMailBytes);
}

// ---------------------------------------------------------------------------
// E-mail settings

CEmailSetupPage::CEmailSetupPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 185, IDB_MAIL_PAGE) {}

void CEmailSetupPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // The controls take consecutive IDs: the four edits from IDC_SETUP_EDIT and the six labels
    // from IDC_SETUP_CAPTION.
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, IDC_SETUP_EDIT + i, m_edits[i]);
    for (int i = 0; i < 6; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD | WS_VISIBLE);
    DDX_Control(dx, IDC_MAIL_CHANGE, m_btnChange);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnTestMail);
}

std::vector<std::string> CEmailSetupPage::ModeItems() const
{
    // A list position is the stored value: OnListChosen writes the chosen index as mail_mode.
    return {m_ctx.Text(5200), m_ctx.Text(5201), m_ctx.Text(5202)};
}

void CEmailSetupPage::InitControls()
{
    const SetupImage image = Image();
    for (int i = 0; i < 6; ++i)
        StyleCaptionLabel(m_labels[i]);
    // The three numbered captions sit 23 pixels apart: y = 9, 32, 55.
    for (int i = 0; i < 3; ++i) {
        m_labels[i].SetText((m_ctx.Text(5485) + " " + std::to_string(i + 1)).c_str());
        m_labels[i].MoveWindow(12, 9 + 23 * i, 130, 14);
    }
    m_labels[3].SetText(m_ctx.Text(5500).c_str());
    m_labels[3].MoveWindow(12, 78, 130, 14);
    m_labels[4].SetText(m_ctx.Text(5501).c_str());
    m_labels[4].MoveWindow(12, 101, 130, 14);
    StyleValueLabel(m_labels[5], true);
    m_labels[5].SetNotify(TRUE);
    // A mode outside the list shows nothing and opens nothing.
    m_labels[5].SetText(ItemText(ModeItems(), image.Get(mail_mode)).c_str());
    m_labels[5].MoveWindow(167, 100, 225, 14);
    // Each SetWindowText below raises EN_CHANGE; the flag makes OnCommand ignore those instead of
    // writing them back.
    m_bLoading = true;
    for (int i = 0; i < 4; ++i) {
        CMailTextEdit& edit = m_edits[i];
        edit.SetTextColor(0x783C3C);
        // The limit holds for typing and pasting; a stored text is shown whole.
        edit.SetLimitText(kMailTypingLimit);
        edit.MoveWindow(167, 6 + 23 * i, 225, 17);
        // m_strLast holds the text the image last matched, so an EN_CHANGE that leaves the text as
        // it was stores nothing.
        m_strLast[i] = MailText(image, static_cast<UINT>(i));
        edit.SetWindowText(m_strLast[i].c_str());
    }
    m_bLoading = false;
    StyleCommandButton(m_btnChange, IDB_PAGE_BUTTON, 5686);
    m_btnChange.MoveWindow(2, 396, 97, 22);
    // The same m_ctx.AtLeast(3, 19) test guards the click in OnCommand.
    m_btnChange.ShowWindow(m_ctx.AtLeast(3, 19) ? SW_SHOW : SW_HIDE);
    StyleCommandButton(m_btnTestMail, IDB_WIDE_BUTTON, 5734);
    m_btnTestMail.MoveWindow(241, 396, 160, 22);
    m_btnTestMail.ShowWindow(SW_SHOW);
}

BOOL CEmailSetupPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == EN_CHANGE && id >= IDC_SETUP_EDIT && id < IDC_SETUP_EDIT + 4) {
        const int i = id - IDC_SETUP_EDIT;
        if (m_bLoading)
            return TRUE;
        CString text;
        m_edits[i].GetWindowText(text);
        // An edit whose text equals m_strLast has nothing new to store, so the image is not
        // written.
        if (text.GetString() == m_strLast[i])
            return TRUE;
        SetupImage image = Image();
        // When a character has no Latin-1 byte, m_strLast and the image keep the old text while
        // the edit keeps showing the new one.
        if (StoreMailText(image, static_cast<UINT>(i), text.GetString()))
            m_strLast[i] = text.GetString();
        return TRUE;
    }
    if (code == EN_SETFOCUS && id >= IDC_SETUP_EDIT && id < IDC_SETUP_EDIT + 4) {
        // Typing into a box ends an open picker: the mode picker can no
        // longer answer.
        m_pFrame->ClosePopups();
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id == IDC_MAIL_MODE) {
        CString text;
        m_labels[5].GetWindowText(text);
        if (!text.IsEmpty())
            m_pFrame->ShowListPopup(this, 0, RequestFor(m_labels[5], ModeItems(), 180), FALSE);
        return TRUE;
    }
    if (id == IDC_MAIL_CHANGE) {
        if (m_ctx.AtLeast(3, 19))
            m_pFrame->ShowEmailSchedulePage(Image().Get(mail_mode)); // destroys this page
        return TRUE;
    }
    if (id == IDC_SETUP_COMMAND) {
        // A short image sends an empty payload.
        m_pFrame->Host().SendTestMail(TestMailPayload(Image()));
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CEmailSetupPage::OnListChosen(int, int index)
{
    const std::vector<std::string> items = ModeItems();
    // An index outside the list changes neither the image nor the label.
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    SetupImage image = Image();
    // For example, choosing the third item stores mail_mode = 2.
    image.Set(mail_mode, static_cast<BYTE>(index));
    m_labels[5].SetText(items[static_cast<size_t>(index)].c_str());
}

// ---------------------------------------------------------------------------
// E-mail schedule

std::string MailTimeText(BYTE h, BYTE m, BYTE s)
{
    char text[32];
    // Each BYTE is promoted to int: 7, 5, 0 gives "07 : 05 : 00". A value above 99 prints three
    // digits, which still fits the 32-byte buffer.
    std::snprintf(text, sizeof text, "%02d : %02d : %02d", h, m, s);
    return text;
}

namespace {
// Label 792 + k shows the time at this element of mail_schedule; its
// picker code is 3, 4, 5, 7.
struct TimeRow {
    int label;
    int code;
    UINT at;
};
// at is the mail_schedule element where a row's hour, minute and second begin. label -
// IDC_SETUP_CAPTION must index one of the seven m_labels.
constexpr TimeRow kTimeRows[4] = {{792, 3, 0}, {793, 4, 3}, {794, 5, 6}, {796, 7, 10}};
const TimeRow* RowOfCode(int code)
{
    for (const TimeRow& r : kTimeRows)
        if (r.code == code)
            return &r;
    return nullptr;
}
} // namespace

BEGIN_MESSAGE_MAP(CEmailSchedulePage, CSetupPage)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CEmailSchedulePage::CEmailSchedulePage(CRemoteSetupDlg* frame) : CSetupPage(frame, 1003, IDB_ROWS_PAGE) {}

void CEmailSchedulePage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // Created without WS_VISIBLE; InitControls shows only the labels the mode calls for.
    for (int i = 0; i < 7; ++i)
        DDX_Control(dx, IDC_SETUP_CAPTION + i, m_labels[i], WS_CHILD);
    DDX_Control(dx, IDC_SETUP_COMMAND, m_btnPrev);
}

std::vector<std::string> CEmailSchedulePage::Weekdays() const
{
    std::vector<std::string> items;
    // Seven texts, 5313 to 5319. The stored weekday byte is an index into them.
    for (UINT id = 5313; id <= 5319; ++id)
        items.push_back(m_ctx.Text(id));
    return items;
}

void CEmailSchedulePage::InitControls()
{
    const SetupImage image = Image();
    m_bmpBars[0].LoadBitmap(IDB_SCHEDULE_BAR2);
    m_bmpBars[1].LoadBitmap(IDB_SCHEDULE_BAR1);
    StyleCaptionLabel(m_labels[0]);
    StyleCaptionLabel(m_labels[1]);
    m_labels[0].SetText(m_ctx.Text(5420).c_str());
    m_labels[0].MoveWindow(15, 9, 100, 14);
    m_labels[1].SetText(m_ctx.Text(5421).c_str());
    m_labels[1].MoveWindow(15, 32, 100, 14);
    for (const TimeRow& r : kTimeRows) {
        CSkinStatic& label = m_labels[r.label - IDC_SETUP_CAPTION];
        StyleValueLabel(label, true);
        label.SetNotify(TRUE);
        label.SetText(MailTimeText(image.Get(mail_schedule, r.at), image.Get(mail_schedule, r.at + 1),
                                   image.Get(mail_schedule, r.at + 2))
                          .c_str());
    }
    m_labels[2].MoveWindow(180, 8, 190, 14);
    m_labels[3].MoveWindow(180, 31, 190, 14);
    // Labels 2, 4 and 6 share one place; for any mode at most one of them is shown.
    m_labels[4].MoveWindow(180, 8, 190, 14);
    m_labels[6].MoveWindow(180, 8, 190, 14);
    StyleValueLabel(m_labels[5], true);
    m_labels[5].SetNotify(TRUE);
    // A weekday outside the week shows nothing and opens nothing.
    m_labels[5].SetText(ItemText(Weekdays(), image.Get(mail_schedule, kMailWeekdayAt)).c_str());
    m_labels[5].MoveWindow(45, 8, 100, 14);
    // Mode 0 shows labels 0 to 3, mode 1 shows only label 4, and any mode of 2 or more shows
    // labels 5 and 6.
    const int mode = m_ctx.arg1;
    const bool shown[7] = {mode == 0, mode == 0, mode == 0, mode == 0, mode == 1, mode >= 2, mode >= 2};
    for (int i = 0; i < 7; ++i)
        m_labels[i].ShowWindow(shown[i] ? SW_SHOW : SW_HIDE);
    StyleCommandButton(m_btnPrev, IDB_PAGE_BUTTON, 5583);
    m_btnPrev.MoveWindow(304, 396, 97, 22);
    m_btnPrev.ShowWindow(SW_SHOW);
}

void CEmailSchedulePage::DrawBars(CDC* dc)
{
    // Mode 0 has two rows and draws two bars; every other mode draws one.
    if (m_ctx.arg1 == 0) {
        DrawSkinBitmap(dc, m_bmpBars[0].GetHandle(), 0, 5, 403, 28, TRUE, 0);
        DrawSkinBitmap(dc, m_bmpBars[0].GetHandle(), 0, 28, 403, 51, TRUE, 0);
    } else {
        DrawSkinBitmap(dc, m_bmpBars[1].GetHandle(), 0, 5, 403, 28, TRUE, 0);
    }
}

void CEmailSchedulePage::OnMouseMove(UINT, CPoint)
{
    // The mouse over the bare page closes the picker; a time picker then
    // gives its values to this page.
    m_pFrame->ClosePopups();
    // Default lets the window's default handling run after the popups close.
    Default();
}

BOOL CEmailSchedulePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id == IDC_SETUP_COMMAND) {
        // Popups are closed before the switch, so no picker is left to answer a destroyed page.
        m_pFrame->ClosePopups();
        m_pFrame->ShowEmailSetupPage(); // destroys this page
        return TRUE;
    }
    // A click on a time label opens the picker with that row's three stored bytes.
    for (const TimeRow& r : kTimeRows)
        if (id == r.label) {
            const SetupImage image = Image();
            CSkinStatic& label = m_labels[r.label - IDC_SETUP_CAPTION];
            SetupTimeRequest req;
            req.nCount = 3;
            for (int k = 0; k < 3; ++k)
                req.nValue[k] = image.Get(mail_schedule, r.at + static_cast<UINT>(k));
            label.GetWindowRect(&req.rcLabel);
            req.nAnchorX = label.m_ptClick.x;
            req.nAnchorY = label.m_ptClick.y;
            req.nWidth = 358;
            // r.code returns in OnTimeChosen and tells which row to write.
            m_pFrame->ShowTimePopup(this, r.code, req);
            return TRUE;
        }
    // 795 is label 5, the weekday; its list code is 6, the only code OnListChosen accepts.
    if (id == 795) {
        CString text;
        m_labels[5].GetWindowText(text);
        if (!text.IsEmpty())
            m_pFrame->ShowListPopup(this, 6, RequestFor(m_labels[5], Weekdays(), 140), FALSE);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

void CEmailSchedulePage::OnTimeChosen(int code, int h, int m, int s)
{
    // A code that matches no row is ignored.
    const TimeRow* row = RowOfCode(code);
    if (!row)
        return;
    SetupImage image = Image();
    // Each value is stored as its low byte.
    const BYTE v[3] = {static_cast<BYTE>(h), static_cast<BYTE>(m), static_cast<BYTE>(s)};
    for (UINT k = 0; k < 3; ++k)
        image.Set(mail_schedule, v[k], row->at + k);
    m_labels[row->label - IDC_SETUP_CAPTION].SetText(MailTimeText(v[0], v[1], v[2]).c_str());
}

void CEmailSchedulePage::OnListChosen(int code, int index)
{
    const std::vector<std::string> items = Weekdays();
    if (code != 6 || index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    SetupImage image = Image();
    // Only the weekday element changes; the time rows stay as they are.
    image.Set(mail_schedule, static_cast<BYTE>(index), kMailWeekdayAt);
    m_labels[5].SetText(items[static_cast<size_t>(index)].c_str());
}
