// Every modal window the main window opens while a connection stands, when
// the recorder closes the connection or the program is told to quit (a
// polite kill): the window closes, nothing it or its caller still holds is
// freed under it (AddressSanitizer watches), the main window ends up idle,
// and the next connection logs in.
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QTimer>

#include "app/ImageViewDlg.h"
#include "app/LocalSetupDlg.h"
#include "app/PreviewFileDlg.h"
#include "app/ScreenPosCommands.h"
#include "app/TerminateSignal.h"
#include "localsearch/LocalSearchDlg.h"
#include "media/VideoWnd.h"
#include "platform/win/ModalLoops.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/session/FirmwareTestFiles.h"

namespace fs = std::filesystem;
using wintest::Pump;
using wintest::WaitFor;

namespace {

enum class Ending { RecorderCloses, Terminate };

class ConnectionEnd;

struct WindowCase {
    const char* name;
    // Opens the window through the main window's own command.
    std::function<void(ConnectionEnd&)> open;
    // The window opens behind a first box, which is answered OK (FirmUp's
    // notice), or behind the image chooser, which picks the picture.
    bool afterNoticeOk = false;
    bool afterChooser = false;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Ending e, std::ostream* os) { *os << (e == Ending::RecorderCloses ? "recorder closes" : "terminate"); }

std::string Name(const WindowCase& c, Ending e)
{
    return std::string(c.name) + (e == Ending::RecorderCloses ? "_RecorderCloses" : "_Terminate");
}

class ConnectionEnd : public mainenv::MainWindowEnv,
                      public ::testing::WithParamInterface<std::tuple<WindowCase, Ending>> {
public:
    void ClickMain(UINT id) { ClickButton(id); }
    CMainDlg* Main() { return m_dlg; }

protected:
    void TearDown() override
    {
        SetImageLoadHooks(nullptr);
        MainWindowEnv::TearDown();
    }

    // Logged in, with live pictures on every tile (Save and the screen
    // positions act on live video only).
    bool LoggedInWithLive()
    {
        return WaitFor(
            [&] {
                CVideoWnd* video = m_dlg->VideoWindow();
                return m_dlg->Session() && m_dlg->Session()->IsLoggedIn() && m_dlg->Session()->IsLiveOn() && video &&
                       video->GetViewKind() == 1;
            },
            rztest::kEventWaitMs);
    }

    // Files the windows open on: a picture in Saved, an upgrade image.
    void PutFiles()
    {
        fs::create_directories(Root() + "/Saved");
        fs::create_directories(Root() + "/Upgrade");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(Root() + "/Saved/shot.jpg"), "JPG"));
        std::vector<BYTE> image(3000, 0x33);
        fwtest::StampImageHeader(image, "App", 0x60000000);
        fwtest::WriteFile(Root() + "/Upgrade/app.bin", image);
    }

    // Whatever else opens (the connection-lost notice) is closed, so that the
    // main window comes back to idle.
    void AnswerNotices(const WindowCase& c)
    {
        m_dlg->NoticeBox().m_modalHook = [this, c](CWnd* box) {
            auto* dlg = static_cast<CDialog*>(box);
            if (m_bEnded) {
                QTimer::singleShot(0, [dlg] { dlg->EndDialog(IDCANCEL); });
            } else if (c.afterNoticeOk) {
                QTimer::singleShot(0, [this, dlg] {
                    m_bFirstAnswered = true;
                    dlg->EndDialog(IDOK);
                });
            }
        };
    }

    bool m_bEnded = false;
    bool m_bFirstAnswered = false;
};

const WindowCase kWindows[] = {
    {"RemoteSearch", [](ConnectionEnd& t) { t.ClickMain(IDC_RSEARCH); }},
    // The frame opens when the setup database has come.
    {"RemoteSetup", [](ConnectionEnd& t) { t.ClickMain(IDC_RSETUP); }},
    {"FirmwareUpgrade", [](ConnectionEnd& t) { t.Main()->OnFirmUp(); }, true},
    {"LocalSearch", [](ConnectionEnd& t) { t.ClickMain(IDC_LSEARCH); }},
    {"LocalSetup", [](ConnectionEnd& t) { t.ClickMain(IDC_LSETUP); }},
    {"SnapshotName", [](ConnectionEnd& t) { t.ClickMain(IDC_SAVE); }},
    {"ScreenPositionName", [](ConnectionEnd& t) { t.ClickMain(IDC_SSAVE); }},
    {"ScreenPositionList", [](ConnectionEnd& t) { t.ClickMain(IDC_SLOAD); }},
    {"NoticeBox", [](ConnectionEnd& t) { t.Main()->OnVerInfo(); }},
    {"ImageChooser", [](ConnectionEnd& t) { t.ClickMain(IDC_LOAD); }},
    {"ImageViewer", [](ConnectionEnd& t) { t.ClickMain(IDC_LOAD); }, false, true},
};

TEST_P(ConnectionEnd, TheWindowClosesAndTheNextConnectionWorks)
{
    const WindowCase& c = std::get<0>(GetParam());
    const Ending ending = std::get<1>(GetParam());
    // Few channels: the recorder encodes less at start.
    StartRecorder(4);
    PutFiles();
    Open();
    ASSERT_TRUE(LoggedInWithLive());
    AnswerNotices(c);

    ImageLoadHooks images;
    if (c.afterChooser)
        images.onChooser = [this](CPreviewFileDlg& chooser) {
            QTimer::singleShot(0, [this, &chooser] {
                QFileDialog* d = chooser.Dialog();
                ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }, rztest::kEventWaitMs));
                d->selectFile(QString::fromStdString(Root() + "/Saved/shot.jpg"));
                m_bFirstAnswered = true;
                static_cast<QDialog*>(d)->accept();
            });
        };
    SetImageLoadHooks(&images);

    std::unique_ptr<CTerminateSignal> terminate;
    if (ending == Ending::Terminate) {
        terminate = std::make_unique<CTerminateSignal>([this] { m_dlg->QuitFromOutside(); });
        ASSERT_TRUE(terminate->IsInstalled());
    }

    // Once the window shows, from inside its own loop: the connection ends.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        const bool first = c.afterNoticeOk || c.afterChooser;
        if (m_bEnded || ModalDepth() < 1 || !top || !top->isVisible() || (first && !m_bFirstAnswered))
            return;
        m_bEnded = true;
        if (ending == Ending::RecorderCloses)
            m_sim->CloseClient();
        else
            ::raise(SIGTERM);
    });
    watcher.start(10);
    c.open(*this);
    ASSERT_TRUE(WaitFor([&] { return m_bEnded; }, rztest::kEventWaitMs)) << "the window never opened";

    // The window closed, and what the connection held went once the loops
    // had returned.
    ASSERT_TRUE(WaitFor([&] { return ModalDepth() == 0 && !m_dlg->Session() && m_dlg->RetiredObjects() == 0; },
                        rztest::kEventWaitMs));
    watcher.stop();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_dlg->GetWidget())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className() << " " << w->windowTitle().toStdString();

    if (ending == Ending::Terminate) {
        EXPECT_FALSE(m_dlg->VideoWindow());
        EXPECT_FALSE(m_dlg->GetWidget()->isVisible());
        terminate.reset();
        // The program would end here; a new main window connects as at start.
        m_dlg->DestroyWindow();
        delete m_dlg;
        m_dlg = nullptr;
        Open();
    } else {
        EXPECT_TRUE(m_dlg->VideoWindow());
        EXPECT_EQ(m_dlg->VideoWindow()->GetViewKind(), 0);
        m_dlg->OnConnect();
    }
    EXPECT_TRUE(LoggedInWithLive());
}

INSTANTIATE_TEST_SUITE_P(EveryModalWindow, ConnectionEnd,
                         ::testing::Combine(::testing::ValuesIn(kWindows),
                                            ::testing::Values(Ending::RecorderCloses, Ending::Terminate)),
                         [](const auto& info) { return Name(std::get<0>(info.param), std::get<1>(info.param)); });

} // namespace
