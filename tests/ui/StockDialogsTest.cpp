// The stock dialogs run modally with real keys and clicks; each is saved as
// a screenshot while it is open.
#include <QLineEdit>
#include <QTimer>

#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"
#include "ui/MessageDlg.h"
#include "ui/NameInputDlg.h"
#include "ui/PasswordInputDlg.h"
#include "ui/TransferProgressDlg.h"

using namespace uitest;

namespace {
// Runs `dlg` modally; `inside` runs once its window is up.
template <class Dlg> INT_PTR RunWith(Dlg& dlg, std::function<void(Dlg&)> inside)
{
    // The zero-delay timer first fires inside DoModal's own event loop. The callback must end the
    // dialog, or DoModal never returns.
    QTimer::singleShot(0, [&] {
        // Waiting for the window to be both created and visible keeps inside from sending keys or
        // clicks before the dialog can take them.
        wintest::WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs);
        inside(dlg);
    });
    return dlg.DoModal();
}
void TypeInto(CEdit& edit, const QString& text)
{
    for (QChar c : text)
        wintest::Key(edit.GetLineEdit(), Qt::Key_unknown, Qt::NoModifier, QString(c));
}
} // namespace

TEST_F(UiTest, MessageBoxPlacesItsLines)
{
    CMessageDlg box(&host, 255, Bundle());
    box.m_nLines = 1;
    box.SetLine(0, "One", 100);
    // A single 100-pixel line is given a 110-pixel-wide rectangle at top 45.
    EXPECT_EQ(box.LineRect(0), CRect(154, 45, 264, 65));
    box.m_nLines = 3;
    box.SetLine(0, "First", 300);
    box.SetLine(1, "Second", 200);
    box.SetLine(2, "Third", 120);
    // Three lines are spaced 23 pixels apart, and the middle one keeps the single line's top of
    // 45.
    EXPECT_EQ(box.LineRect(0).top, 22);
    EXPECT_EQ(box.LineRect(1).top, 45);
    EXPECT_EQ(box.LineRect(2).top, 68);
    EXPECT_EQ(box.LineRect(1).left, 104);
    EXPECT_EQ(box.LineRect(1).Width(), 230);
    // Lines are kept to 259 bytes, cut between characters.
    std::string longLine(258, 'a');
    longLine += "\xC3\xA9\xC3\xA9";
    box.SetLine(0, longLine.c_str(), 10);
    // 258 'a's plus the first two-byte é would make 260 bytes, over the 259 kept. The cut
    // therefore falls before that é instead of splitting it, which leaves 258.
    EXPECT_EQ(std::strlen(box.m_szText[0]), 258u);
}

TEST_F(UiTest, MessageBoxButtonsAndEscape)
{
    struct Case {
        int buttons;
        bool ok, cancel;
        CRect okAt, cancelAt;
    } cases[] = {{MESSAGE_OK_CANCEL, true, true, CRect(110, 103, 210, 130), CRect(208, 103, 308, 130)},
                 {MESSAGE_OK_ONLY, true, false, CRect(154, 103, 254, 130), CRect()},
                 {MESSAGE_CANCEL_ONLY, false, true, CRect(), CRect(154, 103, 254, 130)}};
    for (const Case& c : cases) {
        CMessageDlg box(&host, 230, Bundle());
        box.m_nLines = 2;
        box.SetLine(0, "The recorder refused the change (code 81).", CMessageDlg::MeasureLine(&host, "The recorder refused the change (code 81)."));
        box.SetLine(1, "Try again?", CMessageDlg::MeasureLine(&host, "Try again?"));
        box.m_nButtons = c.buttons;
        const INT_PTR result = RunWith<CMessageDlg>(box, [&](CMessageDlg& d) {
            EXPECT_EQ(d.GetWidget()->size(), QSize(408, 136));
            // The alpha passed to the constructor, 230, becomes the window's layered alpha.
            EXPECT_EQ(d.GetLayeredAlpha(), 230);
            EXPECT_EQ(d.m_btnOk.IsWindowVisible() != FALSE, c.ok);
            EXPECT_EQ(d.m_btnCancel.IsWindowVisible() != FALSE, c.cancel);
            CRect r;
            if (c.ok) {
                d.m_btnOk.GetWindowRect(&r);
                d.ScreenToClient(&r);
                EXPECT_EQ(r, c.okAt);
            }
            if (c.cancel) {
                d.m_btnCancel.GetWindowRect(&r);
                d.ScreenToClient(&r);
                EXPECT_EQ(r, c.cancelAt);
            }
            rztest::SaveScreenshot(d.GetWidget(), "dialog_message_" + std::to_string(c.buttons));
            // Enter does not close a box; Escape is Cancel in every mode.
            wintest::Key(d.GetWidget(), Qt::Key_Return);
            EXPECT_TRUE(d.GetWidget()->isVisible());
            wintest::Key(d.GetWidget(), Qt::Key_Escape);
        });
        // Escape closes every mode with IDCANCEL, even the box that shows only OK.
        EXPECT_EQ(result, IDCANCEL);
    }
    CMessageDlg box(&host, 255, Bundle());
    box.m_nLines = 1;
    box.SetLine(0, "Setup saved on the recorder.", 200);
    box.m_nButtons = MESSAGE_OK_ONLY;
    EXPECT_EQ(RunWith<CMessageDlg>(box, [](CMessageDlg& d) { wintest::Click(d.m_btnOk.GetWidget(), QPoint(50, 13)); }),
              IDOK);
}

TEST_F(UiTest, MessageBoxBodyDragsTheWindow)
{
    CMessageDlg box(&host, 255, Bundle());
    box.m_nLines = 1;
    box.SetLine(0, "Drag me", 80);
    RunWith<CMessageDlg>(box, [](CMessageDlg& d) {
        const QPoint before = d.GetWidget()->pos();
        QWidget* w = d.GetWidget();
        wintest::Mouse(w, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton, Qt::LeftButton);
        wintest::Mouse(w, QEvent::MouseMove, QPoint(50, 30), Qt::NoButton, Qt::LeftButton,
                       w->mapToGlobal(QPoint(50, 30)));
        wintest::Mouse(w, QEvent::MouseButtonRelease, QPoint(50, 30), Qt::LeftButton, Qt::NoButton,
                       before + QPoint(50, 30));
        // The window moves by the cursor's travel from the press at (20, 10) to (50, 30), which is
        // (30, 20).
        EXPECT_EQ(d.GetWidget()->pos(), before + QPoint(30, 20));
        d.EndDialog(IDOK);
    });
}

TEST_F(UiTest, PasswordPromptTakesEightNameCharacters)
{
    CPasswordInputDlg dlg(&host, 255);
    const INT_PTR result = RunWith<CPasswordInputDlg>(dlg, [](CPasswordInputDlg& d) {
        EXPECT_EQ(d.GetWidget()->size(), QSize(356, 86));
        EXPECT_EQ(d.m_editPassword.GetLineEdit()->echoMode(), QLineEdit::Password);
        TypeInto(d.m_editPassword, QStringLiteral("Se!cret-12345"));
        rztest::SaveScreenshot(d.GetWidget(), "dialog_password");
        wintest::Click(d.m_btnOk.GetWidget(), QPoint(50, 13));
    });
    EXPECT_EQ(result, IDOK);
    // '!' is dropped by the filter and the result is cut to 8 characters: "Se!cret-12345" becomes
    // "Secret-12345", then "Secret-1".
    EXPECT_STREQ(dlg.m_strPassword.GetString(), "Secret-1");
}

TEST_F(UiTest, NamePromptRefusesPathCharactersAndKeepsTheNameOnCancel)
{
    CNameInputDlg dlg(&host, &host, 255, ResLoadString(Bundle(), 6311).c_str(), 1);
    const INT_PTR result = RunWith<CNameInputDlg>(dlg, [](CNameInputDlg& d) {
        EXPECT_TRUE(d.m_btnCancel.IsWindowVisible());
        TypeInto(d.m_editName, QStringLiteral("../night:shift?"));
        rztest::SaveScreenshot(d.GetWidget(), "dialog_name");
        wintest::Key(d.GetWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    // '/', ':' and '?' are dropped as they are typed, and the name is kept even though the dialog
    // was cancelled.
    EXPECT_STREQ(dlg.m_strName.GetString(), "..nightshift");
    // GetName(5) returns the first 5 characters of the kept name.
    EXPECT_STREQ(dlg.GetName(5).GetString(), "..nig");

    // With 0 as the last argument the dialog shows OK alone, at (244, 52).
    CNameInputDlg okOnly(&host, &host, 255, "Name", 0);
    RunWith<CNameInputDlg>(okOnly, [](CNameInputDlg& d) {
        EXPECT_FALSE(d.m_btnCancel.IsWindowVisible());
        CRect r;
        d.m_btnOk.GetWindowRect(&r);
        d.ScreenToClient(&r);
        EXPECT_EQ(r.TopLeft(), CPoint(244, 52));
        d.EndDialog(IDOK);
    });
}

namespace {
struct FakeTransferHost : ITransferHost {
    // When session is false, TransferDlgSlot returns null, standing for no download session.
    bool session = true;
    int stops = 0;
    // The dialog code stores the window it creates in this slot and clears it again.
    CTransferProgressDlg* dlg = nullptr;
    CRect area{100, 100, 900, 700};
    // A null return means there is no session and no slot for the dialog to use.
    CTransferProgressDlg** TransferDlgSlot() override { return session ? &dlg : nullptr; }
    void StopDownload() override { ++stops; }
    BOOL GetVideoAreaOnScreen(CRect* out) override
    {
        *out = area;
        return TRUE;
    }
};
} // namespace

TEST(TransferProgress, KeepsToTheVideoAreaAndSnapsWithin20Pixels)
{
    const CRect area(100, 100, 900, 700);
    struct Case {
        int x, y;
        CPoint expected;
    } cases[] = {
        {115, 300, CPoint(100, 300)}, // 15 from the left edge: onto it
        {125, 300, CPoint(125, 300)}, // 25 away: stays
        {50, 50, CPoint(100, 100)},   // beyond the top-left: held at it
        {1200, 300, CPoint(546, 300)}, // beyond the right edge: at it
        {400, 645, CPoint(400, 660)},  // bottom within 20: onto it
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTransferProgressDlg::KeepInArea(c.x, c.y, 354, 40, area), c.expected) << c.x << "," << c.y;
}

TEST_F(UiTest, TransferWindowFollowsTheDownloadMessages)
{
    FakeTransferHost h;
    // A progress message arriving before any start finds no window and creates none.
    CTransferProgressDlg::OnTransProgress(&h, 10); // nothing to update: nothing happens
    EXPECT_EQ(h.dlg, nullptr);
    CTransferProgressDlg::OnTransStart(&h, &host, 2048);
    ASSERT_NE(h.dlg, nullptr);
    EXPECT_EQ(h.dlg->GetLayeredAlpha(), kTransferDlgAlpha);
    EXPECT_EQ(h.dlg->m_progress.m_nMax, 2048);
    CTransferProgressDlg::OnTransProgress(&h, 768);
    EXPECT_EQ(h.dlg->m_progress.m_nPos, 768);
    // 768 out of a maximum of 2048 is 37.5 %.
    EXPECT_STREQ(h.dlg->m_progress.m_strPercent.GetString(), "37.5 %");
    rztest::SaveScreenshot(h.dlg->GetWidget(), "dialog_transfer");
    // Alt+F4 and Escape do not close it.
    wintest::Key(h.dlg->GetWidget(), Qt::Key_F4, Qt::AltModifier);
    wintest::Key(h.dlg->GetWidget(), Qt::Key_Escape);
    wintest::Pump(20);
    // Neither Alt+F4 nor Escape closed the window.
    EXPECT_TRUE(h.dlg->GetWidget()->isVisible());
    wintest::Click(h.dlg->m_btnStop.GetWidget(), QPoint(14, 14));
    // The stop button calls StopDownload on the host exactly once, and the window is left open.
    EXPECT_EQ(h.stops, 1);
    // A window dragged near the area's left edge lands on it.
    h.dlg->MoveWindow(h.area.left + 15, 300, 354, 40);
    CRect r;
    h.dlg->GetWindowRect(&r);
    // The window is moved to 15 pixels from the area's left edge, and the move snaps it onto the
    // edge.
    EXPECT_EQ(r.left, h.area.left);
    // A second start replaces the window.
    CTransferProgressDlg::OnTransStart(&h, &host, 100);
    ASSERT_NE(h.dlg, nullptr);
    EXPECT_EQ(h.dlg->m_progress.m_nMax, 100);
    CTransferProgressDlg::OnTransEnd(&h);
    // OnTransEnd clears the host's slot, leaving it null.
    EXPECT_EQ(h.dlg, nullptr);
    h.session = false;
    CTransferProgressDlg::OnTransStart(&h, &host, 100);
    EXPECT_EQ(h.dlg, nullptr) << "nothing without a session";
}
