// The notice table (category and code to lines, buttons and actions) and the
// box runner against a fake main window: one box at a time, category 2
// disconnecting even while a box is open, and the answers' actions.
#include <QTimer>

#include <gtest/gtest.h>

#include "app/NoticeBox.h"
#include "platform/win/Afx.h"
#include "tests/platform/win/WinTestUtil.h"
#include "ui/MessageDlg.h"
#include "ui/PasswordInputDlg.h"
#include "tests/support/TestPaths.h"

namespace {

// Turns a string id into "#" and its number, for example 5080 into "#5080", so Decide can pass it
// as the text loader and expected lines compare as plain text with no resources loaded.
std::string Id(UINT id) { return "#" + std::to_string(id); }

std::vector<std::string> Ids(std::initializer_list<UINT> ids)
{
    std::vector<std::string> out;
    for (UINT id : ids)
        out.push_back(Id(id));
    return out;
}

// With default facts the decision depends on the category and code alone.
NoticeDecision Decide(int category, int code, const NoticeFacts& facts = NoticeFacts())
{
    return DecideNotice(category, code, facts, Id);
}

} // namespace

TEST(NoticeTable, EveryListedCodeHasItsLinesAndButtons)
{
    using A = NoticeAction;
    struct Row {
        int category, code;
        std::vector<std::string> lines;
        int buttons;
        A ok, cancel;
    } rows[] = {
        {0, 0, Ids({5080}), 1, A::None, A::None},
        {1, 0, Ids({5087}), 1, A::None, A::None},
        {1, 1, Ids({5053}), 1, A::None, A::None},
        {1, 2, Ids({6319}), 1, A::None, A::None},
        {1, 3, Ids({6320}), 1, A::None, A::None},
        {1, 4, Ids({6321}), 1, A::None, A::None},
        {1, 10051, {"#6322 = 10051"}, 1, A::None, A::None},
        {2, 0, Ids({6100}), 1, A::None, A::None},
        {3, 0, Ids({6100, 5084}), 1, A::None, A::None},
        {3, 1, Ids({6100, 5082}), 1, A::None, A::None},
        {3, 2, Ids({6100, 5066}), 1, A::None, A::None},
        {3, 3, Ids({6100, 5071}), 1, A::None, A::None},
        {3, 4, Ids({6100, 5057}), 1, A::None, A::None},
        {3, 5, Ids({6101, 6102}), 1, A::None, A::None},
        {3, 6, Ids({6100, 5062}), 1, A::None, A::None},
        {3, 7, Ids({6100, 5073}), 1, A::None, A::None},
        {4, 0, Ids({5069}), 1, A::None, A::None},
        {5, 0, Ids({5083}), 1, A::None, A::None},
        {5, 1, Ids({5070}), 1, A::None, A::None},
        {5, 2, Ids({5065}), 1, A::None, A::None},
        {6, 0, Ids({5083}), 1, A::None, A::None},
        {6, 1, Ids({5081}), 1, A::None, A::None},
        {6, 2, Ids({5070}), 1, A::None, A::None},
        {6, 3, Ids({5054}), 1, A::None, A::None},
        {6, 4, Ids({5055}), 1, A::None, A::None},
        {6, 5, Ids({5052}), 1, A::None, A::None},
        {6, 6, Ids({5092}), 1, A::None, A::None},
        {6, 7, Ids({5074}), 1, A::None, A::None},
        {7, 0, Ids({5075, 5084, 5078}), 0, A::ResendDbUpdate, A::None},
        {7, 1, Ids({5075, 5051, 5078}), 0, A::ResendDbUpdate, A::None},
        {7, 2, Ids({5075, 5056, 5078}), 0, A::ResendDbUpdate, A::None},
        {7, 3, Ids({5075, 5074, 5078}), 0, A::ResendDbUpdate, A::None},
        {8, 0, Ids({5063, 5084}), 1, A::None, A::None},
        {8, 1, Ids({5063, 5089}), 1, A::None, A::None},
        {8, 2, Ids({5063, 5072}), 1, A::None, A::None},
        {8, 3, Ids({5063, 5059}), 1, A::None, A::None},
        {8, 4, Ids({5063, 5058}), 1, A::None, A::None},
        {8, 5, Ids({5064, 5077}), 0, A::Reboot, A::None},
        {8, 6, Ids({5063, 5088}), 1, A::None, A::None},
        {9, 0, Ids({5050}), 1, A::None, A::None},
        {10, 0, Ids({5076}), 1, A::None, A::None},
        {11, 0, Ids({5067}), 0, A::RunFirmware, A::None},
        {11, 1, Ids({5068}), 2, A::None, A::None},
        {12, 0, Ids({5085}), 1, A::None, A::None},
        {12, 1, Ids({5086}), 1, A::None, A::None},
        {13, 0, Ids({5061}), 1, A::None, A::None},
        {13, 1, Ids({9006}), 1, A::None, A::None},
        {13, 2, Ids({9007}), 1, A::None, A::None},
        {15, 0, Ids({5093}), 2, A::None, A::None},
        {16, 0, Ids({5821, 5822, 5823}), 0, A::SendDbInit, A::None},
        {17, 0, Ids({5069}), 1, A::None, A::None},
        {18, 0, Ids({6065}), 1, A::None, A::None},
        {19, 7, {"#5410 0.0.0.0"}, 1, A::None, A::None},
        {21, 0, Ids({5084, 5078}), 0, A::ToggleRelay, A::None},
        {21, 1, Ids({5051, 5078}), 0, A::ToggleRelay, A::None},
        {21, 2, Ids({5056, 5078}), 0, A::ToggleRelay, A::None},
        {21, 3, Ids({5074, 5078}), 0, A::ToggleRelay, A::None},
    };
    // ASSERT on show stops at the first row the table lacks, since the comparisons after it would
    // mean nothing for a hidden notice.
    for (const Row& r : rows) {
        const NoticeDecision d = Decide(r.category, r.code);
        ASSERT_TRUE(d.show) << r.category << "/" << r.code;
        EXPECT_EQ(d.lines, r.lines) << r.category << "/" << r.code;
        EXPECT_EQ(d.buttons, r.buttons) << r.category << "/" << r.code;
        EXPECT_EQ(d.onOk, r.ok) << r.category << "/" << r.code;
        EXPECT_EQ(d.onCancel, r.cancel) << r.category << "/" << r.code;
    }
}

TEST(NoticeTable, UnlistedCodesAndCategoriesShowNothing)
{
    // Codes one past each category's last listed code, plus categories 14, 22, 100 and -1 that the
    // table does not list at all.
    const std::pair<int, int> none[] = {{0, 1}, {2, 5}, {3, 8}, {4, 1}, {5, 3}, {6, 8}, {7, 4}, {8, 7},
                                        {9, 1}, {10, 1}, {11, 2}, {12, 2}, {13, 3}, {14, 0}, {15, 1}, {16, 1},
                                        {17, 1}, {18, 1}, {21, 4}, {22, 0}, {100, 0}, {-1, 0}};
    for (const auto& [category, code] : none)
        EXPECT_FALSE(Decide(category, code).show) << category << "/" << code;
}

TEST(NoticeTable, FactsChangeTheLines)
{
    NoticeFacts f;
    f.hasSavedSearch = TRUE;
    NoticeDecision d = Decide(4, 0, f);
    EXPECT_EQ(d.lines, Ids({5069, 5078}));
    EXPECT_EQ(d.buttons, 0);
    EXPECT_EQ(d.onOk, NoticeAction::OpenRemoteSearch);
    EXPECT_EQ(d.onCancel, NoticeAction::ClearSavedSearch);

    f = NoticeFacts();
    // 6/5 shows whole GByte, so 5000 gives 4 and 3071 gives 2 (integer division by 1024); 13/0
    // shows one decimal in a six-wide field, so 5000 / 1024 = 4.88 gives "4.9" and 3071 / 1024 =
    // 2.999 gives "3.0".
    f.transInfo[0] = 5000;
    f.transInfo[1] = 3071;
    d = Decide(6, 5, f);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"#5052", "#5840 : 4 GByte", "#5841 : 2 GByte"}));
    EXPECT_TRUE(d.zeroTransInfo);
    d = Decide(13, 0, f);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"#5061", "#5840 :    4.9 GByte", "#5841 :    3.0 GByte"}));
    EXPECT_TRUE(d.zeroTransInfo);
    // With the second size zero and a login, 13/0 shows the shortfall instead and leaves the sizes
    // alone; without a login it shows only its first line.
    f.transInfo[1] = 0;
    f.loggedIn = TRUE;
    f.shortfallMByte = 812;
    d = Decide(13, 0, f);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"#5061", "812 MByte"}));
    EXPECT_FALSE(d.zeroTransInfo);
    f.loggedIn = FALSE;
    EXPECT_EQ(Decide(13, 0, f).lines, Ids({5061}));

    f.fileVersion[0] = 2;
    f.fileVersion[1] = 1;
    f.fileVersion[2] = 0;
    f.fileVersion[3] = 14;
    EXPECT_EQ(Decide(19, 3, f).lines, std::vector<std::string>{"#5410 2.1.0.14"});
}

namespace {

// Records each action as a name in calls so tests compare which actions ran and in what order;
// loggedIn, right7, savedSearch and trans set the facts the box reads.
class FakeHost : public INoticeHost {
public:
    CDialog main;
    HINSTANCE res = nullptr;
    BOOL loggedIn = TRUE;
    BOOL right7 = TRUE;
    BOOL savedSearch = FALSE;
    int trans[2] = {0, 0};
    std::string password = "Adm1n";
    std::vector<std::string> calls;

    // Loads the real resource bundle so the box shows actual strings, and creates a popup dialog
    // of the main window's size to parent the boxes.
    FakeHost()
    {
        res = LoadResourceLibraryFile(RZ_RESOURCE_BUNDLE);
        main.SetTemplate(WS_POPUP, CRect(0, 0, 928, 712));
        main.Create(0, nullptr);
    }
    ~FakeHost() override
    {
        main.DestroyWindow();
        FreeResourceLibrary(res);
    }
    void Disconnect() override { calls.push_back("Disconnect"); }
    BOOL IsLoggedIn() override { return loggedIn; }
    // Only right 7 can be withheld; every other row is granted.
    BOOL HasRight(int row) override { return row == 7 ? right7 : TRUE; }
    BOOL HasSavedSearch() override { return savedSearch; }
    void ClearSavedSearch() override
    {
        savedSearch = FALSE;
        calls.push_back("ClearSavedSearch");
    }
    void GetTransInfo(int out[2]) override { out[0] = trans[0], out[1] = trans[1]; }
    // Zeroing is not recorded in calls, so tests read trans directly to see it happened.
    void ZeroTransInfo() override { trans[0] = trans[1] = 0; }
    int ShortfallMByte() override { return 0; }
    void GetFileVersion(int out[4]) override { out[0] = 1, out[1] = 0, out[2] = 0, out[3] = 3; }
    void OpenRemoteSearch() override { calls.push_back("OpenRemoteSearch"); }
    void SendDbUpdateReq() override { calls.push_back("DB_UPDATE_REQ"); }
    void SendRebootReq() override { calls.push_back("REBOOT_REQ"); }
    void SendDbInitReq() override { calls.push_back("DB_INIT_REQ"); }
    BOOL IsDbRequestPending() override { return FALSE; }
    void RunFirmwareWindow() override { calls.push_back("RunFirmwareWindow"); }
    void DeleteFirmwareWindow() override { calls.push_back("DeleteFirmwareWindow"); }
    void ToggleRelay() override { calls.push_back("ToggleRelay"); }
    void PostNotice(int category, int code) override
    {
        calls.push_back("PostNotice " + std::to_string(category) + "/" + std::to_string(code));
    }
    // An exact, case-sensitive comparison with the stored password.
    BOOL IsLoginPassword(const CString& typed) override { return typed.str() == password; }
    BYTE Opacity(int index) override { return index == 8 ? 240 : 255; }
    HINSTANCE ResourceLibrary() override { return res; }
    CWnd* MainWindow() override { return &main; }
};

// Answers each box or prompt as it comes up: `answers` in order, each a
// function of the dialog.
struct Script {
    // Answers are used in order; next indexes the first one not yet used.
    std::vector<std::function<void(CWnd*)>> steps;
    size_t next = 0;
    std::vector<std::vector<std::string>> shownLines;
    void Attach(CNoticeBox& box)
    {
        // Runs as each modal dialog starts; only message boxes have their lines recorded, so a
        // password prompt adds no entry to shownLines.
        box.m_modalHook = [this](CWnd* dlg) {
            if (auto* m = dynamic_cast<CMessageDlg*>(dlg)) {
                std::vector<std::string> lines;
                for (int i = 0; i < m->m_nLines; ++i)
                    lines.push_back(m->m_szText[i]);
                shownLines.push_back(lines);
            }
            // Dialogs beyond the script are cancelled, so an unexpected box never leaves a test
            // blocked.
            auto step = next < steps.size() ? steps[next++] : [](CWnd* d) {
                static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
            };
            // Deferred with a zero-delay timer because the modal loop must be running before the
            // dialog can be ended; the step waits until the dialog is shown.
            QTimer::singleShot(0, [dlg, step] {
                wintest::WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                step(dlg);
            });
        };
    }
};

void PressOk(CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDOK); }
void PressCancel(CWnd* d) { static_cast<CDialog*>(d)->EndDialog(IDCANCEL); }

} // namespace

TEST(NoticeBox, OneBoxAtATimeAndDisconnectEvenWhileOneIsOpen)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    bool sawOpen = false;
    script.steps.push_back([&](CWnd* d) {
        // Read from inside the step, while the first box is still on screen.
        sawOpen = box.IsBoxOpen();
        // While the box runs, more notices arrive: all are dropped, but
        // category 2 still disconnects.
        box.ShowNotice(&host.main, 9, 0);
        // Dropped like 9/0, yet the test expects its disconnect to run anyway.
        box.ShowNotice(&host.main, 2, 0);
        PressOk(d);
    });
    script.Attach(box);
    // The category sits in the high 16 bits and the code in the low 16, so this is category 10
    // code 0; OnNotice returns only after the box closes, so the checks that follow see the final
    // state.
    box.OnNotice(0, (10 << 16) | 0);
    EXPECT_TRUE(sawOpen);
    EXPECT_FALSE(box.IsBoxOpen());
    // One box only: the 9/0 and 2/0 notices raised while it was open showed nothing.
    ASSERT_EQ(script.shownLines.size(), 1u);
    EXPECT_EQ(host.calls, std::vector<std::string>{"Disconnect"});
}

TEST(NoticeBox, CategoryTwoCodeFiveDisconnectsSilently)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    script.Attach(box);
    // A null parent is accepted; 2/5 disconnects without any box.
    box.ShowNotice(nullptr, 2, 5);
    EXPECT_TRUE(script.shownLines.empty());
    EXPECT_EQ(host.calls, std::vector<std::string>{"Disconnect"});
    box.ShowNotice(nullptr, 1, 10051);
    ASSERT_EQ(script.shownLines.size(), 1u);
    // With real resources the "#6322 = 10051" line of the table becomes the loaded text followed
    // by " = 10051".
    EXPECT_EQ(script.shownLines[0], std::vector<std::string>{"Network error = 10051"});
}

TEST(NoticeBox, SavedSearchOkOpensTheSearchAndCancelClearsIt)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    // The first 4/0 box is cancelled, which clears the saved search; the second gets OK, which
    // opens the remote search.
    script.steps = {PressCancel, PressOk};
    script.Attach(box);
    host.savedSearch = TRUE;
    box.ShowNotice(&host.main, 4, 0);
    EXPECT_FALSE(host.savedSearch);
    EXPECT_EQ(host.calls, std::vector<std::string>{"ClearSavedSearch"});
    host.savedSearch = TRUE;
    box.ShowNotice(&host.main, 4, 0);
    EXPECT_EQ(host.calls.back(), "OpenRemoteSearch");
}

TEST(NoticeBox, ActionsRecheckTheLoginAfterTheBox)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    // Five boxes, each answered OK; the second ends the login before its answer, so the 16/0
    // action is checked against a login that is gone.
    script.steps = {PressOk,
                    [&](CWnd* d) {
                        host.loggedIn = FALSE; // the connection ends while the box is open
                        PressOk(d);
                    },
                    PressOk, PressOk, PressOk};
    script.Attach(box);
    box.ShowNotice(&host.main, 7, 1);
    box.ShowNotice(&host.main, 16, 0);
    host.loggedIn = TRUE;
    host.right7 = FALSE;
    box.ShowNotice(&host.main, 8, 5);
    box.ShowNotice(&host.main, 21, 2);
    box.ShowNotice(&host.main, 11, 0);
    // No DB_INIT_REQ appears for the 16/0 answered after the login ended; 8/5 with right 7
    // withheld yields PostNotice 15/0 where the table gives Reboot; 11/0 runs the firmware window
    // and then deletes it.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"DB_UPDATE_REQ", "PostNotice 15/0", "ToggleRelay",
                                                    "RunFirmwareWindow", "DeleteFirmwareWindow"}));
}

TEST(NoticeBox, TransferSizesAreShownOnceThenZeroed)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    script.Attach(box);
    // Both sizes are non-zero, so 6/5 shows three lines, and afterwards the box zeroes the host's
    // sizes so they are shown only once.
    host.trans[0] = 4096;
    host.trans[1] = 2048;
    box.ShowNotice(&host.main, 6, 5);
    ASSERT_EQ(script.shownLines.size(), 1u);
    EXPECT_EQ(script.shownLines[0].size(), 3u);
    EXPECT_EQ(host.trans[0], 0);
    EXPECT_EQ(host.trans[1], 0);
}

TEST(NoticeBox, SystemRestartAsksForThePasswordOfTheLogin)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    // Fills the prompt's edit and sends an OK click as WM_COMMAND, so the prompt's own OK handling
    // checks the password.
    auto type = [](const char* text) {
        return [text](CWnd* d) {
            auto* prompt = static_cast<CPasswordInputDlg*>(d);
            prompt->m_editPassword.SetWindowText(text);
            prompt->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        };
    };
    // A wrong password (case differs): nothing shows, nothing is sent.
    script.steps = {type("adm1n")};
    script.Attach(box);
    // The wrong password closes the prompt with no confirmation box, and the box drops its pointer
    // to the prompt.
    box.ShowNotice(&host.main, 20, 0);
    EXPECT_TRUE(script.shownLines.empty());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(box.m_pPasswordDlg, nullptr);
    // The right one: the confirmation, then REBOOT_REQ on OK.
    script.steps.push_back(type("Adm1n"));
    script.steps.push_back(PressOk);
    box.ShowNotice(&host.main, 20, 0);
    ASSERT_EQ(script.shownLines.size(), 1u);
    EXPECT_EQ(script.shownLines[0], std::vector<std::string>{"Restart the recorder now?"});
    EXPECT_EQ(host.calls, std::vector<std::string>{"REBOOT_REQ"});
    // Without right 7: notice (15, 0) and no prompt.
    host.right7 = FALSE;
    // Without right 7 the box posts notice 15/0 instead of prompting; all scripted steps are used
    // up, so any dialog that did appear would be cancelled.
    box.ShowNotice(&host.main, 20, 0);
    EXPECT_EQ(host.calls.back(), "PostNotice 15/0");
    // Not logged in: nothing at all.
    host.loggedIn = FALSE;
    // Not logged in, 20/0 adds no call of any kind.
    const size_t before = host.calls.size();
    box.ShowNotice(&host.main, 20, 0);
    EXPECT_EQ(host.calls.size(), before);
}

// The end of a connection is told once: its first notice waits for the box
// that is up (a notice box, or a box of the main window's own) and shows
// when that is answered; a later notice of the same end, or of an older one,
// is dropped; every other notice is still dropped while a box is up.
TEST(NoticeBox, TheEndOfAConnectionIsToldOnceAfterTheBoxThatWasUp)
{
    FakeHost host;
    CNoticeBox box(host);
    Script script;
    bool waitedWhileUp = false;
    script.steps.push_back([&](CWnd* d) {
        // The fourth argument identifies the connection a notice belongs to; this BYE comes while
        // the version box is up, so it waits.
        box.ShowNotice(nullptr, 3, 1, 5);  // the recorder's BYE of connection 5
        box.ShowNotice(nullptr, 6, 0);     // not an end: dropped
        // The same connection's disconnect still runs Disconnect, but no second box of its own is
        // expected.
        box.ShowNotice(nullptr, 2, 0, 5);  // the disconnect behind the BYE
        waitedWhileUp = box.IsEndNoticeWaiting() != FALSE;
        PressOk(d);
    });
    script.steps.push_back(PressOk);
    script.Attach(box);
    // Opens the version box; its step raises the end notices and then answers OK, after which the
    // waiting BYE box shows and is answered by the second step.
    box.ShowNotice(&host.main, 19, 0);
    EXPECT_TRUE(waitedWhileUp);
    ASSERT_EQ(script.shownLines.size(), 2u) << "the version box, then the BYE's reason";
    // The BYE reason 3/1 has two lines in the table, 6100 and 5082.
    EXPECT_EQ(script.shownLines[1].size(), 2u);
    EXPECT_FALSE(box.IsEndNoticeWaiting());
    EXPECT_EQ(host.calls, std::vector<std::string>{"Disconnect"});

    // Told already, or older: nothing. A newer end with no box up: at once.
    box.ShowNotice(nullptr, 2, 0, 5);
    box.ShowNotice(nullptr, 2, 0, 4);
    EXPECT_EQ(script.shownLines.size(), 2u);
    script.steps.push_back(PressOk);
    box.ShowNotice(nullptr, 2, 0, 6);
    EXPECT_EQ(script.shownLines.size(), 3u);

    // Under a box of the main window's own, the notice waits for it too.
    {
        // A COtherBox marks a box of the main window's own as up for its scope; the step is queued
        // before the scope ends because the waiting notice shows when the scope ends.
        CNoticeBox::COtherBox other(box);
        box.ShowNotice(nullptr, 2, 0, 7);
        EXPECT_EQ(script.shownLines.size(), 3u);
        EXPECT_TRUE(box.IsEndNoticeWaiting());
        script.steps.push_back(PressOk);
    }
    ASSERT_EQ(script.shownLines.size(), 4u);
    EXPECT_FALSE(box.IsEndNoticeWaiting());

    // Quitting: a waiting notice is dropped, and none waits afterwards.
    {
        CNoticeBox::COtherBox other(box);
        box.ShowNotice(nullptr, 2, 0, 8);
        // Stop drops the waiting notice for connection 8, and the notice for connection 9 after it
        // does not wait either.
        box.Stop();
        EXPECT_FALSE(box.IsEndNoticeWaiting());
        box.ShowNotice(nullptr, 2, 0, 9);
        EXPECT_FALSE(box.IsEndNoticeWaiting());
    }
    EXPECT_EQ(script.shownLines.size(), 4u);
}
