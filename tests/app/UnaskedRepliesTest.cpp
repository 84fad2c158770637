// Replies that no request of the client waits for, as a recorder that sends
// what it likes would send them: through the real main window, its session
// and the test recorder. Each one is read and dropped: nothing goes back to
// the recorder, nothing is shown, nothing that runs stops or starts. The
// requests asked afterwards are answered as ever.
#include <QApplication>
#include <QTimer>

#include <ctime>
#include <string>
#include <vector>

#include "search/PlayCalendarPage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "setup/RemoteSetupDlg.h"
#include "tests/app/MainWindowEnv.h"
#include "ui/MessageDlg.h"

using wintest::Pump;
using wintest::WaitFor;

namespace {

using namespace FromRecorder;

struct Unasked {
    UINT code;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> Reason(int32_t r) { return rzsim::BuildReason(r); }

// Every reply code whose request can be pending, each with a payload that
// would be acted on if it were.
std::vector<Unasked> RepliesOfRequests()
{
    return {
        {TRANS_ON_DONE, {}},
        {TRANS_ON_FAIL, Reason(1)},
        {DB_UPDATE_ACK, {}},
        {DB_UPDATE_NACK, Reason(1)},
        {PLAY_ON_ACK, {}},
        {PLAY_ON_NACK, Reason(1)},
        {PLAY_ON_FAIL, Reason(1)},
        {PLAY_ON_DONE, {}},
        {PLAY_DATA_FINISH, {}},
        {PLAY_DATA, std::vector<uint8_t>(300, 0x21)},
        {TRANS_ON_ACK, {0, 0, 0x10, 0}},
        {TRANS_ON_NACK, Reason(1)},
        {PLAY_INFO_MONTH_ACK, std::vector<uint8_t>(376, 0)},
        {PLAY_INFO_MONTH_NACK, Reason(1)},
        {PLAY_INFO_DAY_ACK, std::vector<uint8_t>(48, 0)},
        {PLAY_INFO_DAY_NACK, Reason(1)},
        {EVENT_INFO_ACK, std::vector<uint8_t>(48, 0)},
        {EVENT_INFO_NACK, Reason(1)},
        {LOG_INFO_ACK, rzsim::BuildLogRecords(256, 3)},
        {LOG_INFO_NACK, Reason(1)},
        {SYSTEM_INFO_ACK, std::vector<uint8_t>(40, 7)},
        {SYSTEM_INFO_NACK, Reason(1)},
        {STATUS_INFO_ACK, std::vector<uint8_t>(200, 1)},
        {STATUS_INFO_NACK, Reason(1)},
        {TRANS_INFO_MONTH_ACK, std::vector<uint8_t>(376, 0)},
        {TRANS_INFO_MONTH_NACK, Reason(1)},
        {TRANS_INFO_DAY_ACK, std::vector<uint8_t>(48, 0)},
        {TRANS_INFO_DAY_NACK, Reason(1)},
        {FW_UPDATE_ACK, {}},
        {FW_DATA_RX_DONE, {}},
        {FW_UPDATE_DONE, {}},
        {FW_UPDATE_NACK, Reason(1)},
        {FW_DATA_RX_FAIL, Reason(1)},
        {FW_UPDATE_FAIL, Reason(1)},
    };
}

class UnaskedReplies : public mainenv::MainWindowEnv {
protected:
    void Connect()
    {
        StartRecorder(4, RecordTenMinutesAgo);
        Open();
        NoteAndAnswerNotices();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    // A recording state pushed behind what was sent: once the session has it,
    // the receive thread has handled everything before it, and what that
    // posted has reached the windows.
    void Sync()
    {
        rzsim::SimConfig c = m_sim->Config();
        m_recording = !m_recording;
        c.recState = m_recording ? 5 : 6;
        ASSERT_TRUE(m_sim->Send(rzsim::code::REC_STATUS, rzsim::BuildRecStatus(c)));
        CSessionWnd* s = m_dlg->Session();
        ASSERT_TRUE(WaitFor(
            [&] {
                CSingleLock lock(s->RecordLock());
                return (s->Records().m_bRecording != 0) == m_recording;
            },
            rztest::kEventWaitMs));
        Pump(50);
    }
    // The client's messages since the recorder's list was last cleared,
    // keep-alives left out.
    std::vector<uint16_t> Sent() const
    {
        std::vector<uint16_t> out;
        for (const rzsim::SimMessage& m : m_sim->Messages())
            if (m.code != ToRecorder::KEEP_ALIVE)
                out.push_back(m.code);
        return out;
    }
    // Sends each reply and checks that it changed nothing; `same` adds the
    // checks of the window that is open.
    void SendEach(const std::vector<Unasked>& replies, const std::function<void(const char*)>& same)
    {
        CSessionWnd* s = m_dlg->Session();
        for (const Unasked& r : replies) {
            const char* name = CommandName(CmdDir::FromRecorder, r.code);
            SCOPED_TRACE(name);
            m_sim->ClearMessages();
            m_notices.clear();
            ASSERT_TRUE(m_sim->Send(static_cast<uint16_t>(r.code), r.payload, true));
            Sync();
            EXPECT_EQ(Sent(), std::vector<uint16_t>{}) << "nothing goes back";
            EXPECT_EQ(m_notices, std::vector<std::string>{}) << "nothing is shown";
            ASSERT_EQ(m_dlg->Session(), s) << "the connection stays";
            EXPECT_TRUE(s->IsLiveOn());
            EXPECT_FALSE(s->IsRemotePlayOn());
            EXPECT_FALSE(s->IsPlayReqPending());
            EXPECT_FALSE(s->IsDownloadRunning());
            EXPECT_FALSE(s->IsDbPending());
            EXPECT_TRUE(s->SavedYearList().empty());
            EXPECT_TRUE(s->SavedRangeList().empty());
            same(name);
        }
    }

    bool m_recording = false;
};

}  // namespace

TEST_F(UnaskedReplies, AreDroppedWhateverIsOpenAndAskedOnesStillWork)
{
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    CSessionWnd* s = m_dlg->Session();
    const std::vector<Unasked> all = RepliesOfRequests();

    // The main window alone, live running.
    SendEach(all, [&](const char*) {
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no window opens";
        EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 1) << "live stays";
    });

    // The remote search window open, waiting for nothing; then a calendar
    // that it does ask for.
    bool searched = false;
    QTimer::singleShot(0, [&] {
        CRemoteSearchDlg* dlg = nullptr;
        WaitFor(
            [&] {
                dlg = dynamic_cast<CRemoteSearchDlg*>(CWnd::FromWidget(QApplication::activeModalWidget()));
                return dlg != nullptr;
            },
            rztest::kEventWaitMs);
        if (!dlg) {
            ADD_FAILURE() << "no search window";
            CDialog::EndAllModal(IDCANCEL);
            return;
        }
        CSkinDialog* const view = dlg->CurrentView();
        SendEach(all, [&](const char*) {
            EXPECT_EQ(CWnd::FromWidget(QApplication::activeModalWidget()), dlg) << "the window stays, alone";
            EXPECT_EQ(dlg->CurrentView(), view) << "its page stays";
            EXPECT_FALSE(dlg->IsBusy());
        });
        m_sim->ClearMessages();
        wintest::Click(dlg->Menu(SearchTab::Search)->Button(2).GetWidget(), QPoint(5, 5));
        searched = WaitFor([&] { return dlg->View(IDD_PLAY_CALENDAR) != nullptr; }, rztest::kEventWaitMs);
        EXPECT_EQ(m_sim->Count(ToRecorder::PLAY_INFO_MONTH_REQ), 1u);
        dlg->EndDialog(IDCANCEL);
    });
    ClickButton(IDC_RSEARCH);
    EXPECT_TRUE(searched) << "the calendar asked for came";
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, rztest::kEventWaitMs));

    // A play asked for starts, and stops.
    m_notices.clear();
    BYTE range[24] = {};
    StoreBE32(range, 0xF);
    StoreBE32(range + 16, static_cast<DWORD>(std::time(nullptr)) - 600);
    ASSERT_TRUE(s->RequestPlay(ToRecorder::PLAY_ON_REQ, range, sizeof range));
    // Stop acts on the view the window shows: the play's, once the
    // acknowledgement has reached the window and enabled the play buttons.
    ASSERT_TRUE(WaitFor([&] {
        return s->IsRemotePlayOn() && m_dlg->VideoWindow()->GetViewKind() == 2 &&
               m_dlg->Button(IDC_PLAY_STOP)->IsButtonEnabled();
    }, rztest::kEventWaitMs)) << "the play asked for starts";
    ClickButton(IDC_PLAY_STOP);
    ASSERT_TRUE(WaitFor([&] { return !s->IsRemotePlayOn(); }, rztest::kEventWaitMs));

    // An update sent is acknowledged, once.
    bool framed = false;
    SetRemoteSetupModalHook([&](CRemoteSetupDlg* f) {
        framed = true;
        QTimer::singleShot(0, [f] { wintest::Click(f->m_btnOk.GetWidget(), QPoint(5, 5)); });
    });
    ClickButton(IDC_RSETUP);
    ASSERT_TRUE(WaitFor([&] { return framed && !s->IsDbPending(); }, rztest::kEventWaitMs)) << "the update is answered";
    SetRemoteSetupModalHook(nullptr);
    ASSERT_TRUE(WaitFor([&] { return !m_notices.empty(); }, rztest::kEventWaitMs));
    EXPECT_EQ(m_notices, std::vector<std::string>{"Setup saved on the recorder."});
}
