// The notice that says why a connection ended: the recorder's BYE with a
// reason, a recorder of another product and the login time-out each leave
// their box up over an idle main window until the operator answers it; a
// disconnect the operator asked for shows nothing, and Quit closes every
// box.
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include "platform/win/ModalLoops.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Waits.h"

using rztest::kEventWaitMs;
using wintest::WaitFor;

namespace {

// What the screen holds once everything the ended connection posted has
// been handled.
struct AfterEnd {
    bool sessionGone = false;
    bool liveEnabled = true;
    int viewKind = -1;
    bool noticeShown = false;
    std::vector<std::string> noticeLines;
    bool wrongRecorderShown = false;
};

class ConnectionEndNotice : public mainenv::MainWindowEnv {
protected:
    void TearDown() override
    {
        m_watcher.stop();
        MainWindowEnv::TearDown();
    }

    std::string Text(UINT id) const { return ResLoadString(m_dlg->ResourceLibrary(), id); }

    // Notes every notice box as it opens, and leaves it to the watcher.
    void NoteNotices()
    {
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) {
            auto* m = dynamic_cast<CMessageDlg*>(box);
            std::vector<std::string> lines;
            for (int i = 0; m && i < m->m_nLines; ++i)
                lines.emplace_back(m->m_szText[i]);
            m_opened.push_back(lines);
            m_box = static_cast<CDialog*>(box);
        };
    }

    static QMessageBox* WrongRecorderBox()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w);
                b && b->isVisible() && b->objectName() == QStringLiteral("RzMessageBox") &&
                b->text() == QStringLiteral("Not RZ7300M!"))
                return b;
        return nullptr;
    }

    // Watches from inside whatever loop runs: once the recorder has seen the
    // client and the session is gone, a message posted behind everything
    // the connection posted marks the moment; then the screen is noted in
    // m_after and `then` runs. Afterwards every box left is answered, one a
    // turn.
    void WatchTheEnd(std::function<void()> then = {})
    {
        QObject::connect(&m_watcher, &QTimer::timeout, [this, then] {
            if (!m_settleAsked) {
                if (m_sim->Connections() < 1 || m_dlg->Session())
                    return;
                m_settleAsked = true;
                QMetaObject::invokeMethod(
                    m_dlg->GetWidget(), [this] { m_settled = true; }, Qt::QueuedConnection);
                return;
            }
            if (!m_settled)
                return;
            if (!m_noted) {
                m_noted = true;
                m_after.sessionGone = m_dlg->Session() == nullptr;
                m_after.liveEnabled = m_dlg->Button(IDC_LIVE)->IsButtonEnabled();
                m_after.viewKind = m_dlg->VideoWindow() ? m_dlg->VideoWindow()->GetViewKind() : -1;
                m_after.noticeShown = m_dlg->NoticeBox().IsBoxOpen() && m_box && m_box->GetSafeHwnd() &&
                                      m_box->GetWidget()->isVisible();
                if (m_after.noticeShown && !m_opened.empty())
                    m_after.noticeLines = m_opened.back();
                m_after.wrongRecorderShown = WrongRecorderBox() != nullptr;
                if (then)
                    then();
                return;
            }
            if (m_box && m_dlg->NoticeBox().IsBoxOpen()) {
                m_box->EndDialog(IDOK);
                m_box = nullptr;
            } else if (QMessageBox* b = WrongRecorderBox()) {
                b->accept();
            }
        });
        m_watcher.start(10);
    }

    // Until the watcher has noted the screen and every loop has returned.
    bool Ended()
    {
        return WaitFor([&] { return m_noted && ModalDepth() == 0 && m_dlg->RetiredObjects() == 0; }, kEventWaitMs);
    }

    void ExpectIdle()
    {
        EXPECT_TRUE(m_after.sessionGone);
        EXPECT_FALSE(m_after.liveEnabled);
        EXPECT_EQ(m_after.viewKind, 0);
    }

    QTimer m_watcher;
    bool m_settleAsked = false, m_settled = false, m_noted = false;
    AfterEnd m_after;
    std::vector<std::vector<std::string>> m_opened;
    CDialog* m_box = nullptr;
};

TEST_F(ConnectionEndNotice, TheRecordersByeLeavesItsReasonUp)
{
    struct Case {
        int32_t reason;
        UINT secondLine;
    } cases[] = {{1, 5084}, {3, 5066}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        StartRecorder(4, [&](rzsim::SimConfig& s) {
            s.login = rzsim::LoginMode::Bye48;
            s.bye48Reason = c.reason;
        });
        Open();
        NoteNotices();
        WatchTheEnd();
        ASSERT_TRUE(Ended());
        ExpectIdle();
        EXPECT_TRUE(m_after.noticeShown) << "the notice closed with the connection";
        EXPECT_EQ(m_after.noticeLines, (std::vector<std::string>{Text(6100), Text(c.secondLine)}));
        EXPECT_EQ(m_opened.size(), 1u) << "one box: the disconnect notice behind it is dropped";

        m_watcher.stop();
        m_watcher.disconnect();
        m_settleAsked = m_settled = m_noted = false;
        m_opened.clear();
        m_dlg->DestroyWindow();
        delete m_dlg;
        m_dlg = nullptr;
        m_sim->Stop();
        m_sim.reset();
    }
}

TEST_F(ConnectionEndNotice, ARecorderOfAnotherProductLeavesBothBoxesUp)
{
    StartRecorder(4, [](rzsim::SimConfig& s) { s.login = rzsim::LoginMode::RefuseModel; });
    Open();
    NoteNotices();
    WatchTheEnd();
    ASSERT_TRUE(Ended());
    ExpectIdle();
    EXPECT_TRUE(m_after.wrongRecorderShown) << "\"Not RZ7300M!\" closed with the connection";
    EXPECT_TRUE(m_after.noticeShown);
    EXPECT_EQ(m_after.noticeLines, std::vector<std::string>{Text(6100)});
}

TEST_F(ConnectionEndNotice, TheLoginTimeOutLeavesItsNoticeUp)
{
    StartRecorder(4, [](rzsim::SimConfig& s) { s.login = rzsim::LoginMode::Silent; });
    // The connect of the start is turned down; the next one waits 300 ms
    // for the login.
    m_windows.answer = false;
    Open();
    m_dlg->SetLoginTimeout(300);
    NoteNotices();
    WatchTheEnd();
    m_windows.answer = true;
    m_dlg->OnConnect();
    ASSERT_TRUE(Ended());
    ExpectIdle();
    EXPECT_TRUE(m_after.noticeShown) << "the time-out notice closed with the connection";
    EXPECT_EQ(m_after.noticeLines, std::vector<std::string>{Text(6321)});
}

TEST_F(ConnectionEndNotice, TheOperatorsOwnDisconnectShowsNothing)
{
    StartRecorder(4);
    Open();
    NoteNotices();
    // Live runs and the window shows it (the login's enabling of Live has
    // been handled).
    ASSERT_TRUE(WaitFor([&] {
        return m_dlg->Session() && m_dlg->Session()->IsLiveOn() && m_dlg->Button(IDC_LIVE)->IsButtonEnabled();
    }, kEventWaitMs));
    WatchTheEnd();
    ClickButton(IDC_CONNECT);
    ASSERT_TRUE(Ended());
    ExpectIdle();
    EXPECT_EQ(m_opened.size(), 0u) << "a notice box opened";
}

TEST_F(ConnectionEndNotice, QuitClosesTheBoxesThatSayWhy)
{
    StartRecorder(4, [](rzsim::SimConfig& s) { s.login = rzsim::LoginMode::RefuseModel; });
    Open();
    NoteNotices();
    bool bothUp = false;
    WatchTheEnd([&] {
        bothUp = m_after.noticeShown && m_after.wrongRecorderShown;
        m_watcher.stop();
        m_dlg->OnQuit();
    });
    ASSERT_TRUE(WaitFor([&] { return m_noted && ModalDepth() == 0 && m_dlg->RetiredObjects() == 0; }, kEventWaitMs));
    EXPECT_TRUE(bothUp);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className() << " " << w->windowTitle().toStdString();
}

}  // namespace
