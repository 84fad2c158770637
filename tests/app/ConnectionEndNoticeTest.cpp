// The notice that says why a connection ended: the recorder's BYE with a
// reason, a recorder of another product and the login time-out each leave
// their box up over an idle main window until the operator answers it; a
// box that was up when the connection ended is answered first, and the
// notice follows it, once; a disconnect the operator asked for shows
// nothing, and Quit closes every box.
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "platform/win/ModalLoops.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Waits.h"
#include "ui/PasswordInputDlg.h"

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
    bool endNoticeWaiting = false;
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
                m_after.endNoticeWaiting = m_dlg->NoticeBox().IsEndNoticeWaiting() != FALSE;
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

TEST_F(ConnectionEndNotice, ARecorderOfAnotherProductSaysSoBeforeTheDisconnectNotice)
{
    StartRecorder(4, [](rzsim::SimConfig& s) { s.login = rzsim::LoginMode::RefuseModel; });
    Open();
    NoteNotices();
    WatchTheEnd();
    ASSERT_TRUE(Ended());
    ExpectIdle();
    EXPECT_TRUE(m_after.wrongRecorderShown) << "\"Not RZ7300M!\" closed with the connection";
    EXPECT_FALSE(m_after.noticeShown) << "the disconnect notice opened over \"Not RZ7300M!\"";
    EXPECT_TRUE(m_after.endNoticeWaiting);
    // Once it is answered, the notice follows, once.
    EXPECT_EQ(m_opened, std::vector<std::vector<std::string>>{{Text(6100)}});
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
    bool bothDue = false;
    WatchTheEnd([&] {
        bothDue = m_after.wrongRecorderShown && m_after.endNoticeWaiting;
        m_watcher.stop();
        m_dlg->OnQuit();
    });
    ASSERT_TRUE(WaitFor([&] { return m_noted && ModalDepth() == 0 && m_dlg->RetiredObjects() == 0; }, kEventWaitMs));
    ASSERT_TRUE(wintest::TakePosted());
    EXPECT_TRUE(bothDue);
    EXPECT_TRUE(m_opened.empty()) << "the waiting notice opened after Quit";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className() << " " << w->windowTitle().toStdString();
}

// A box that was up when the connection ended: the version box (a notice
// box), the restart's password prompt, or the version box while a login
// meets the recorder's BYE. The box stays (the prompt, pointless now,
// closes), and the notice that says why shows once it is answered, once.
class BoxUpAtTheEnd : public ConnectionEndNotice {
protected:
    enum class Up { VersionBox, RestartPassword, VersionBoxAtBye };

    void Run(Up up)
    {
        const bool bye = up == Up::VersionBoxAtBye;
        StartRecorder(4, [&](rzsim::SimConfig& s) {
            if (bye) {
                s.login = rzsim::LoginMode::Bye48;
                s.bye48Reason = 37;
            }
        });
        if (bye)
            m_windows.answer = false;  // the start's connect is turned down
        Open();
        if (!bye)
            ASSERT_TRUE(WaitFor([&] {
                return m_dlg->Session() && m_dlg->Session()->IsLoggedIn() && m_dlg->Button(IDC_LIVE)->IsButtonEnabled();
            }, kEventWaitMs));
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* dlg) {
            if (auto* m = dynamic_cast<CMessageDlg*>(dlg)) {
                std::vector<std::string> lines;
                for (int i = 0; i < m->m_nLines; ++i)
                    lines.emplace_back(m->m_szText[i]);
                m_opened.push_back(lines);
            } else if (dynamic_cast<CPasswordInputDlg*>(dlg)) {
                m_opened.push_back({"password"});
            }
            // The window, not the object (a prompt's object is freed once it
            // has run), as soon as it exists: inside the box's own loop.
            m_boxes.emplace_back();
            QTimer::singleShot(0, [this, dlg, i = m_boxes.size() - 1] { m_boxes[i] = dlg->GetWidget(); });
        };
        // Steps, each from inside whatever loop runs then. A step that never
        // comes ends every loop, so the test fails rather than hangs.
        QElapsedTimer limit;
        limit.start();
        QObject::connect(&m_watcher, &QTimer::timeout, [this, bye, limit] {
            if (m_step < 4 && limit.elapsed() > kEventWaitMs) {
                ADD_FAILURE() << "stuck at step " << m_step;
                m_watcher.stop();
                EndModalLoops(0, IDCANCEL);
                return;
            }
            const QPointer<QWidget> first = m_boxes.empty() ? nullptr : m_boxes.front();
            switch (m_step) {
            case 0:  // the box is up: the connection ends under it
                if (!first || !first->isVisible())
                    return;
                if (bye) {
                    m_windows.answer = true;
                    m_dlg->OnConnect();
                } else {
                    m_sim->CloseClient();
                }
                m_step = 1;
                return;
            case 1:  // the connection is gone, and all it posted taken
                if (m_sim->Connections() < 1 || m_dlg->Session() || m_settleAsked)
                    return;
                m_settleAsked = true;
                QMetaObject::invokeMethod(
                    m_dlg->GetWidget(), [this] { m_settled = true; }, Qt::QueuedConnection);
                m_step = 2;
                return;
            case 2:
                if (!m_settled)
                    return;
                m_boxesAtTheEnd = m_opened.size();
                m_firstStillUp = first && first->isVisible();
                m_waitingAtTheEnd = m_dlg->NoticeBox().IsEndNoticeWaiting() != FALSE;
                if (m_firstStillUp)
                    static_cast<CDialog*>(CWnd::FromWidget(first))->EndDialog(IDOK);
                m_step = 3;
                return;
            case 3:  // the notice that says why, answered once it shows
                if (m_boxes.size() < 2 || !m_boxes.back() || !m_boxes.back()->isVisible())
                    return;
                static_cast<CDialog*>(CWnd::FromWidget(m_boxes.back()))->EndDialog(IDOK);
                m_step = 4;
                return;
            default:
                return;
            }
        });
        m_watcher.start(10);
        ClickButton(up == Up::RestartPassword ? IDC_SYSOFF : IDC_VERINFO);
        ASSERT_TRUE(WaitFor([&] { return m_step == 4 && ModalDepth() == 0 && m_dlg->RetiredObjects() == 0; },
                            kEventWaitMs))
            << "step " << m_step;
        // Whatever was still queued has been taken: no further box came.
        ASSERT_TRUE(wintest::TakePosted());
        EXPECT_EQ(ModalDepth(), 0u);
        m_after.sessionGone = m_dlg->Session() == nullptr;
        m_after.liveEnabled = m_dlg->Button(IDC_LIVE)->IsButtonEnabled();
        m_after.viewKind = m_dlg->VideoWindow() ? m_dlg->VideoWindow()->GetViewKind() : -1;
        ExpectIdle();
    }

    int m_step = 0;
    std::vector<QPointer<QWidget>> m_boxes;
    size_t m_boxesAtTheEnd = 0;
    bool m_firstStillUp = false, m_waitingAtTheEnd = false;
};

TEST_F(BoxUpAtTheEnd, AVersionBoxIsAnsweredThenTheDisconnectNoticeShows)
{
    Run(Up::VersionBox);
    EXPECT_TRUE(m_firstStillUp) << "the version box closed with the connection";
    EXPECT_EQ(m_boxesAtTheEnd, 1u) << "a box opened over the version box";
    EXPECT_TRUE(m_waitingAtTheEnd);
    const std::string version = m_opened.empty() || m_opened[0].empty() ? "" : m_opened[0][0];
    EXPECT_EQ(m_opened, (std::vector<std::vector<std::string>>{{version}, {Text(6100)}}));
}

TEST_F(BoxUpAtTheEnd, TheRestartPasswordPromptClosesAndTheDisconnectNoticeShows)
{
    Run(Up::RestartPassword);
    EXPECT_FALSE(m_firstStillUp) << "the password prompt stayed after the connection ended";
    EXPECT_EQ(m_opened, (std::vector<std::vector<std::string>>{{"password"}, {Text(6100)}}));
}

TEST_F(BoxUpAtTheEnd, TheRecordersByeReasonFollowsTheVersionBoxAlone)
{
    Run(Up::VersionBoxAtBye);
    EXPECT_TRUE(m_firstStillUp);
    EXPECT_TRUE(m_waitingAtTheEnd);
    ASSERT_EQ(m_opened.size(), 2u);
    // Reason 37 is the rights notice; the disconnect behind it is not shown.
    EXPECT_EQ(m_opened[1], std::vector<std::string>{Text(5093)});
}

}  // namespace
