// The main window's video window through a connection's life, with the real
// session and the test recorder: a new drawing method chosen while a login
// starts live, the sound channel the operator chose while audio blocks keep
// coming, and full screen when the connection ends.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/LocalGlobalPage.h"
#include "app/LocalSetupDlg.h"
#include "media/DecoderThread.h"
#include "media/VideoWnd.h"
#include "session/SessionLive.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Waits.h"

using rztest::kEventWaitMs;
using wintest::WaitFor;

namespace {

// The main window with two places a test steps in: the login is held on the
// receive thread just before it starts live, and the local setup's OK runs a
// step right after it has looked at the video window or as the rebuild
// begins.
class GatedMainDlg : public CMainDlg {
public:
    // Receive thread: the login asks whether a local player is open just
    // before it starts live; the first time, it waits there for Release.
    BOOL IsLocalPlayerOpen() override
    {
        {
            std::unique_lock<std::mutex> lock(m_gateLock);
            if (!m_gatePassed) {
                m_atGate = true;
                m_gateChanged.notify_all();
                m_gateChanged.wait_for(lock, std::chrono::milliseconds(kEventWaitMs), [this] { return m_released; });
                m_gatePassed = true;
            }
        }
        return CMainDlg::IsLocalPlayerOpen();
    }
    bool LoginHeld()
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        return m_atGate && !m_released;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_released = true;
        m_gateChanged.notify_all();
    }
    // The local setup's own look at the window while it is open is left alone.
    int LocalSetupViewKind() override { return CMainDlg::VideoViewKind(); }

    std::function<void()> afterTheLook, asTheRebuildBegins;

protected:
    int VideoViewKind() override
    {
        const int kind = CMainDlg::VideoViewKind();
        if (auto step = std::exchange(afterTheLook, nullptr))
            step();
        return kind;
    }
    void RebuildVideoWindow() override
    {
        if (auto step = std::exchange(asTheRebuildBegins, nullptr))
            step();
        CMainDlg::RebuildVideoWindow();
    }

private:
    std::mutex m_gateLock;
    std::condition_variable m_gateChanged;
    bool m_atGate = false, m_released = false, m_gatePassed = false;
};

class MainVideo : public mainenv::MainWindowEnv {
protected:
    void TearDown() override
    {
        SetLocalSetupModalHook(nullptr);
        if (auto* gated = dynamic_cast<GatedMainDlg*>(m_dlg))
            gated->Release();
        MainWindowEnv::TearDown();
    }
    CSessionWnd* Session() { return m_dlg->Session(); }
    CVideoWnd* Video() { return m_dlg->VideoWindow(); }
    // Pictures of camera 1 go on being made into the window the main window
    // shows: `more` pictures after this call.
    bool PicturesGoOn(unsigned more)
    {
        CDecoderThread* decoder = m_dlg->Live() ? m_dlg->Live()->Decoder(0) : nullptr;
        if (!decoder)
            return false;
        const unsigned start = decoder->PicturesShown();
        return WaitFor([&] { return decoder->PicturesShown() >= start + more && (Video()->GetNewMask() & 1); },
                       kEventWaitMs);
    }
    // Live audio blocks that reach the main window after this call.
    bool AudioBlocksCome(unsigned more)
    {
        const unsigned start = m_dlg->Live()->AudioBlocksSeen();
        return WaitFor([&] { return m_dlg->Live()->AudioBlocksSeen() >= start + more; }, kEventWaitMs);
    }
};

// The login's live start comes while the local setup's OK rebuilds the video
// window for a new drawing method: the rebuild happens only while the window
// shows nothing, so either live came first and the window stays, or live
// waits and starts on the new window; no decoder is left drawing into the
// window that goes.
enum class LoginGoesOn { AfterTheLook, AsTheRebuildBegins };

class MainVideoRebuild : public MainVideo, public ::testing::WithParamInterface<LoginGoesOn> {};

TEST_P(MainVideoRebuild, ALiveStartAroundTheRebuildNeverDrawsIntoTheWindowThatGoes)
{
    StartRecorder(4);
    auto* main = new GatedMainDlg;
    Open(main);
    NoteAndAnswerNotices();
    ASSERT_TRUE(WaitFor([&] { return main->LoginHeld(); }, kEventWaitMs)) << "the login never came";
    ASSERT_EQ(Video()->GetViewKind(), 0);
    CVideoWnd* before = Video();

    if (GetParam() == LoginGoesOn::AfterTheLook) {
        // Live starts after the OK found the window idle, and its pictures
        // are drawn before the OK goes on.
        main->afterTheLook = [&] {
            main->Release();
            EXPECT_TRUE(WaitFor([&] { return Session()->IsLiveOn() && (Video()->GetNewMask() & 1); }, kEventWaitMs));
        };
    } else {
        main->asTheRebuildBegins = [&] { main->Release(); };
    }
    ChooseDrawMode(1);
    EXPECT_EQ(m_dlg->Settings().DrawMode, 1);
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLiveOn(); }, kEventWaitMs));
    // Pictures made after the OK land in the window shown, which is alive
    // (AddressSanitizer watches the one that went).
    EXPECT_TRUE(PicturesGoOn(5));
    if (GetParam() == LoginGoesOn::AfterTheLook)
        EXPECT_EQ(Video(), before) << "live came first: the window it draws into stays";
    if (Video() != before)
        EXPECT_EQ(Video()->GetViewKind(), 1) << "live started on the new window";
    // The connection still ends cleanly with the window it has.
    m_sim->CloseClient();
    EXPECT_TRUE(WaitFor([&] { return !Session() && m_dlg->RetiredObjects() == 0; }, kEventWaitMs));
}

INSTANTIATE_TEST_SUITE_P(LoginAndOk, MainVideoRebuild,
                         ::testing::Values(LoginGoesOn::AfterTheLook, LoginGoesOn::AsTheRebuildBegins),
                         [](const auto& info) {
                             return info.param == LoginGoesOn::AfterTheLook ? "AfterTheLook" : "AsTheRebuildBegins";
                         });

// Cameras 1 and 6 carry sound. The channel chosen with SelAudio stays chosen
// while camera 3 (no sound) is shown alone and audio blocks keep coming, and
// is the one heard again when all cameras are back; only a new audio mask,
// or a new live start, chooses again.
TEST_F(MainVideo, TheSoundChannelChosenStaysWhileACameraWithoutSoundIsShownAlone)
{
    StartRecorder(8, [](rzsim::SimConfig& c) {
        c.encodeVideo = false;
        c.audioMask = 0x21;
    });
    Open();
    NoteAndAnswerNotices();
    ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLiveOn(); }, kEventWaitMs));
    ClickButton(IDC_AUDIO);
    ASSERT_TRUE(WaitFor([&] { return Session()->AudioMask() == 0x21 && m_dlg->AudioChannel() == 0; }, kEventWaitMs))
        << "the first block chooses camera 1";

    ClickButton(IDC_SELAUDIO);
    ASSERT_EQ(m_dlg->AudioChannel(), 5);
    ASSERT_TRUE(AudioBlocksCome(3));
    EXPECT_EQ(m_dlg->AudioChannel(), 5) << "blocks of the same mask keep the choice";

    ClickButton(IDC_CHANNEL_FIRST + 2);
    ASSERT_EQ(Video()->GetSplit(), 0);
    EXPECT_EQ(m_dlg->AudioChannel(), 5);
    ASSERT_TRUE(AudioBlocksCome(3));
    EXPECT_EQ(m_dlg->AudioChannel(), 5) << "camera 6 stays chosen while camera 3 is shown alone";

    // The eight cameras' layout: camera 6 is shown, and heard, again.
    ClickButton(IDC_SPLIT_FIRST + 5);
    EXPECT_EQ(m_dlg->AudioChannel(), 5);
    ASSERT_TRUE(AudioBlocksCome(3));
    EXPECT_EQ(m_dlg->AudioChannel(), 5);
    EXPECT_EQ(Video()->GetSplit(), 6);

    // A new connection's live chooses again from its first block, though
    // its mask is the one the last connection ended with.
    m_sim->CloseClient();
    ASSERT_TRUE(WaitFor([&] { return !Session(); }, kEventWaitMs));
    EXPECT_EQ(m_dlg->AudioChannel(), -1);
    ClickButton(IDC_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLiveOn(); }, kEventWaitMs));
    ClickButton(IDC_AUDIO);
    ASSERT_TRUE(WaitFor([&] { return Session()->AudioMask() == 0x21; }, kEventWaitMs));
    ASSERT_TRUE(AudioBlocksCome(1));
    EXPECT_EQ(m_dlg->AudioChannel(), 0);
}

// Full screen when the recorder closes the connection: the video window goes
// back into the main window, nothing else stays over the screen, and the
// next connection logs in.
TEST_F(MainVideo, TheConnectionEndLeavesFullScreen)
{
    StartRecorder(4, [](rzsim::SimConfig& c) { c.encodeVideo = false; });
    Open();
    NoteAndAnswerNotices();
    ASSERT_TRUE(WaitFor([&] { return Session() && Session()->IsLiveOn(); }, kEventWaitMs));
    ClickButton(IDC_FULL);
    ASSERT_TRUE(Video()->IsFullScreen());
    ASSERT_TRUE(Video()->GetWidget()->isWindow());

    m_sim->CloseClient();
    ASSERT_TRUE(WaitFor([&] { return !Session(); }, kEventWaitMs));
    EXPECT_FALSE(Video()->IsFullScreen());
    EXPECT_EQ(Video()->GetLayoutToolbar(), nullptr);
    EXPECT_EQ(Video()->GetWidget()->parentWidget(), m_dlg->GetWidget()) << "back inside the main window";
    EXPECT_TRUE(m_dlg->GetWidget()->isVisible());
    EXPECT_EQ(Video()->GetViewKind(), 0);

    // Nothing lies over the screen: the main window is the only window shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_dlg->GetWidget())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className() << " " << w->geometry().width() << "x"
                          << w->geometry().height();
    ClickButton(IDC_CONNECT);
    EXPECT_TRUE(WaitFor([&] { return Session() && Session()->IsLoggedIn(); }, kEventWaitMs));
    EXPECT_EQ(m_sim->Connections(), 2);
}

}  // namespace
