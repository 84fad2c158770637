// Replies that end a wait in another way than the one asked for, through the
// real main window, its session and the test recorder: the log and status
// requests refused with SYSTEM_INFO_NACK, a setup image that comes once the
// login has ended, and the backup page closed by a rights push while its
// name dialog is open.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "localsearch/LocalSearchDlg.h"
#include "platform/sys/Resource.h"
#include "platform/win/ModalLoops.h"
#include "search/BackupDateTimePage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Waits.h"
#include "ui/NameInputDlg.h"

namespace fs = std::filesystem;
using rztest::kEventWaitMs;
using wintest::Pump;
using wintest::WaitFor;

namespace {

class RefusalsAndLateReplies : public mainenv::MainWindowEnv {
protected:
    void Connect(const std::function<void(rzsim::SimConfig&)>& adjust = {})
    {
        StartRecorder(2, [&](rzsim::SimConfig& c) {
            c.encodeVideo = false;
            c.fps = 5;
            if (adjust)
                adjust(c);
        });
        Open();
        NoteAndAnswerNotices();
        ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLiveOn(); }, kEventWaitMs));
    }
    CSessionWnd* Session() { return m_dlg->Session(); }
    std::string Text(UINT id) { return ResLoadString(m_dlg->ResourceLibrary(), id); }
    // A recording state pushed behind what was sent: once the session has it,
    // everything before it has been read, and what that posted has reached
    // the windows.
    void Sync()
    {
        rzsim::SimConfig c = m_sim->Config();
        m_recording = !m_recording;
        c.recState = m_recording ? 5 : 6;
        ASSERT_TRUE(m_sim->Send(rzsim::code::REC_STATUS, rzsim::BuildRecStatus(c)));
        ASSERT_TRUE(WaitFor(
            [&] {
                CSingleLock lock(Session()->RecordLock());
                return (Session()->Records().m_bRecording != 0) == m_recording;
            },
            kEventWaitMs));
        ASSERT_TRUE(wintest::TakePosted());
    }
    static void Press(CWnd& w) { wintest::Click(w.GetWidget(), QPoint(6, 6)); }

    bool m_recording = false;
};

// SYSTEM_INFO_NACK in place of the log's or the status's own refusal: the
// reason's notice, and the window closes as for that refusal, instead of a
// page that says "Searching..." until the window is closed by hand.
struct InfoRefusal {
    const char* name;
    int32_t reason;
    SearchTab tab;
    int button;       // of the tab's menu: the log's All, the Info's Status
    UINT noticeText;  // the first line of the reason's notice
};

class SystemInfoRefusal : public RefusalsAndLateReplies, public ::testing::WithParamInterface<InfoRefusal> {};

void PrintTo(const InfoRefusal& c, std::ostream* os) { *os << c.name; }

const InfoRefusal kInfoRefusals[] = {
    {"LogReason1", 1, SearchTab::Log, 0, 5083},       // (6, 0)
    {"StatusReason83", 83, SearchTab::Info, 1, 5069}, // (4, 0)
    {"LogReason86", 86, SearchTab::Log, 0, 5054},     // (6, 3)
};

TEST_P(SystemInfoRefusal, ClosesTheSearchWindowWithTheReasonsNotice)
{
    const InfoRefusal& c = GetParam();
    Connect([&](rzsim::SimConfig& cfg) { cfg.requests.systemNackReason = c.reason; });
    // The window runs as the operator sees it: the menu's button is pressed
    // from inside its loop, and the loop must end by itself. A window that
    // waits on is closed from outside once the one limit has passed.
    CRemoteSearchDlg* window = nullptr;
    bool pressed = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        if (window)
            window->PostMessage(WM_CLOSE);
    });
    m_windows.m_remoteSearchHook = [&](CRemoteSearchDlg& dlg) {
        window = &dlg;
        QTimer::singleShot(0, [&, w = &dlg] {
            CRemoteSearchDlg& dlg = *w;
            WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, kEventWaitMs);
            Press(dlg.TabButton(c.tab));
            if (!WaitFor([&] { return dlg.Menu(c.tab) != nullptr; }, kEventWaitMs))
                return;
            Press(dlg.Menu(c.tab)->Button(c.button));
            pressed = true;
        });
        limit.start(kEventWaitMs);
    };
    ClickButton(IDC_RSEARCH);
    const bool closedByItself = limit.isActive();
    limit.stop();
    window = nullptr;
    m_windows.m_remoteSearchHook = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(closedByItself) << "the window waited on";
    EXPECT_EQ(m_sim->Count(c.tab == SearchTab::Log ? ToRecorder::LOG_INFO_REQ : ToRecorder::STATUS_INFO_REQ), 1u);
    ASSERT_TRUE(WaitFor([&] { return !m_notices.empty() && !m_dlg->NoticeBox().IsBoxOpen(); }, kEventWaitMs));
    EXPECT_EQ(m_notices, std::vector<std::string>{Text(c.noticeText)});
    EXPECT_EQ(ModalDepth(), 0u);

    // The session awaits nothing more: a later refusal is dropped unseen,
    // and the window opens and asks again.
    m_notices.clear();
    ASSERT_TRUE(m_sim->Send(rzsim::code::SYSTEM_INFO_NACK, rzsim::BuildReason(c.reason), true));
    Sync();
    EXPECT_EQ(m_notices, std::vector<std::string>{});
    EXPECT_TRUE(Session()->IsLiveOn());
    bool openedAgain = false;
    EXPECT_TRUE(DriveModal<CRemoteSearchDlg>(
        m_windows.m_remoteSearchHook,
        [&](CRemoteSearchDlg& dlg) { openedAgain = dlg.Menu(SearchTab::Search) != nullptr; },
        [&] { ClickButton(IDC_RSEARCH); }));
    EXPECT_TRUE(openedAgain);
}

INSTANTIATE_TEST_SUITE_P(Reasons, SystemInfoRefusal, ::testing::ValuesIn(kInfoRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A setup image that arrives once the login has ended (live refused) opens
// nothing and is wiped; the request is over, so what waits for it works
// again: the local search opens, and the session asks for the setup again.
TEST_F(RefusalsAndLateReplies, ASetupImageAfterTheLoginEndedLeavesNoRequestPending)
{
    Connect([](rzsim::SimConfig& c) { c.unanswered = {rzsim::code::DB_INFO_REQ}; });
    ASSERT_TRUE(WaitFor([&] { return m_dlg->HasRight(1); }, kEventWaitMs));
    ClickButton(IDC_RSETUP);
    ASSERT_TRUE(m_sim->WaitFor(rzsim::code::DB_INFO_REQ, kEventWaitMs).has_value());
    ASSERT_TRUE(Session()->IsDbPending());

    ASSERT_TRUE(m_sim->Send(rzsim::code::LIVE_NACK, rzsim::BuildReason(1), true));
    ASSERT_TRUE(WaitFor([&] { return !Session()->IsLoggedIn(); }, kEventWaitMs));
    const std::vector<uint8_t> image = rzsim::DefaultSetupImage();
    ASSERT_TRUE(m_sim->Send(rzsim::code::DB_INFO_ACK, rzsim::BuildDbContent(image, false), true));
    Sync();
    EXPECT_EQ(ModalDepth(), 0u) << "no setup window opens";
    EXPECT_FALSE(Session()->IsDbPending());

    LocalSearch([](localsearch::CLocalSearchDlg&) {});
    m_sim->ClearMessages();
    EXPECT_TRUE(Session()->SendFn_DBInfoReq());
    EXPECT_TRUE(m_sim->WaitFor(rzsim::code::DB_INFO_REQ, kEventWaitMs).has_value());
}

// The rights push that takes the search right while the backup's name
// dialog is open closes the backup page under it: once the name is given,
// nothing of the page is used, nothing starts and no file is made.
TEST_F(RefusalsAndLateReplies, TheBackupPageClosedUnderItsNameDialogStartsNothing)
{
    Connect();
    bool named = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<CNameInputDlg*>(CWnd::FromWidget(QApplication::activeModalWidget()));
        if (named || !dlg || !dlg->GetWidget()->isVisible())
            return;
        named = true;
        rzsim::SimConfig c = m_sim->Config();
        c.accounts[0].rights[2] = 0;
        ASSERT_TRUE(m_sim->Send(FromRecorder::RIGHT_CHANGE, rzsim::BuildRightChange(c)));
        Sync();
        dlg->EndDialog(IDOK);
    });
    watcher.start(10);
    EXPECT_TRUE(DriveModal<CRemoteSearchDlg>(
        m_windows.m_remoteSearchHook,
        [&](CRemoteSearchDlg& dlg) {
            Press(dlg.TabButton(SearchTab::Backup));
            ASSERT_TRUE(WaitFor([&] { return dlg.View(IDD_BACKUP_DATE_TIME) != nullptr; }, kEventWaitMs));
            Pump(20);
            auto* page = dynamic_cast<CBackupDateTimePage*>(dlg.View(IDD_BACKUP_DATE_TIME));
            ASSERT_NE(page, nullptr);
            Press(page->m_btnCalculate);
            ASSERT_TRUE(WaitFor([&] { return page->m_btnBackup.IsButtonEnabled() != FALSE; }, kEventWaitMs));
            // The press returns once the dialog has ended, the page gone.
            Press(page->m_btnBackup);
        },
        [&] { ClickButton(IDC_RSEARCH); }));
    watcher.stop();
    EXPECT_TRUE(named);
    // A message of no command behind whatever the session sent: once the
    // recorder has it, a download asked for would have arrived before it.
    const size_t marks = m_sim->Count(500);
    ASSERT_TRUE(Session()->SendMessage(500, nullptr, 0));
    ASSERT_TRUE(m_sim->WaitFor(500, kEventWaitMs, marks));
    EXPECT_EQ(m_sim->Count(ToRecorder::TRANS_DATA_REQ), 0u);
    EXPECT_FALSE(Session()->IsDownloadOn());
    EXPECT_EQ(DownloadFiles(), std::vector<std::string>{});
}

}  // namespace
