// Every modal window the main window opens while a connection stands, when
// the recorder closes the connection or the program is told to quit (a
// polite kill): the window closes, nothing it or its caller still holds is
// freed under it (AddressSanitizer watches), the main window ends up idle,
// and the next connection logs in. The windows of the search and setup
// rights close as well when a rights push takes those rights away; the
// connection then stays. No way of ending leaves a file in Download.
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include "app/ImageViewDlg.h"
#include "app/LocalSetupDlg.h"
#include "app/PreviewFileDlg.h"
#include "app/ScreenPosCommands.h"
#include "app/TerminateSignal.h"
#include "localsearch/LocalSearchDlg.h"
#include "media/VideoWnd.h"
#include "platform/win/ModalLoops.h"
#include "search/BackupDateTimePage.h"
#include "search/RemoteSearchDlg.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/support/Waits.h"

namespace fs = std::filesystem;
using wintest::Pump;
using wintest::WaitFor;

namespace {

enum class Ending { RecorderCloses, Terminate, RightsTaken };

class ConnectionEnd;

struct WindowCase {
    const char* name;
    // Opens the window through the main window's own command.
    std::function<void(ConnectionEnd&)> open;
    // The window opens behind a first box, which is answered OK (FirmUp's
    // notice), or behind the image chooser, which picks the picture.
    bool afterNoticeOk = false;
    bool afterChooser = false;
    // A notice box stays up when the recorder ends the connection (it may
    // be the one that says why), until it is answered; Quit closes it.
    bool staysWhenRecorderCloses = false;
    // The modal loops under which the window runs, its own counted: 2 for a
    // dialog that a window of the main window opens.
    size_t depth = 1;
};

const char* EndingName(Ending e)
{
    switch (e) {
    case Ending::RecorderCloses: return "RecorderCloses";
    case Ending::Terminate: return "Terminate";
    case Ending::RightsTaken: return "RightsTaken";
    }
    return "";
}

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Ending e, std::ostream* os) { *os << EndingName(e); }

std::string Name(const WindowCase& c, Ending e) { return std::string(c.name) + "_" + EndingName(e); }

class ConnectionEnd : public mainenv::MainWindowEnv,
                      public ::testing::WithParamInterface<std::tuple<WindowCase, Ending>> {
public:
    void ClickMain(UINT id) { ClickButton(id); }
    CMainDlg* Main() { return m_dlg; }

    // RSearch, the backup page, Calculate and, once the size has come,
    // Backup: the name dialog opens over the search window. Nothing of the
    // page is touched once the press on Backup returns: the page may have
    // gone with the dialog.
    void OpenBackupName()
    {
        m_windows.m_remoteSearchHook = [](CRemoteSearchDlg& dlg) {
            QTimer::singleShot(0, [w = &dlg] {
                CRemoteSearchDlg& dlg = *w;
                auto* page = WaitForBackupPage(dlg);
                if (!page) {
                    ADD_FAILURE() << "no backup page";
                    dlg.PostMessage(WM_CLOSE);
                    return;
                }
                wintest::Click(page->m_btnCalculate.GetWidget(), QPoint(6, 6));
                if (!WaitFor([&] { return page->m_btnBackup.IsButtonEnabled() != FALSE; }, rztest::kEventWaitMs)) {
                    ADD_FAILURE() << "no size came";
                    dlg.PostMessage(WM_CLOSE);
                    return;
                }
                wintest::Click(page->m_btnBackup.GetWidget(), QPoint(6, 6));
            });
        };
        ClickButton(IDC_RSEARCH);
        m_windows.m_remoteSearchHook = nullptr;
    }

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
            } else if (c.staysWhenRecorderCloses) {
                m_pFirstBox = dlg;
            } else if (c.afterNoticeOk) {
                QTimer::singleShot(0, [this, dlg] {
                    m_bFirstAnswered = true;
                    dlg->EndDialog(IDOK);
                });
            }
        };
    }

    static CBackupDateTimePage* WaitForBackupPage(CRemoteSearchDlg& dlg)
    {
        if (!WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, rztest::kEventWaitMs))
            return nullptr;
        wintest::Click(dlg.TabButton(SearchTab::Backup).GetWidget(), QPoint(6, 6));
        WaitFor([&] { return dynamic_cast<CBackupDateTimePage*>(dlg.View(IDD_BACKUP_DATE_TIME)) != nullptr; },
                rztest::kEventWaitMs);
        Pump(20);
        return dynamic_cast<CBackupDateTimePage*>(dlg.View(IDD_BACKUP_DATE_TIME));
    }

    // The account loses the search, backup and setup rights.
    void TakeRights()
    {
        rzsim::SimConfig c = m_sim->Config();
        for (int row : {1, 2, 3})
            c.accounts[0].rights[static_cast<size_t>(row)] = 0;
        ASSERT_TRUE(m_sim->Send(FromRecorder::RIGHT_CHANGE, rzsim::BuildRightChange(c)));
    }


    bool m_bEnded = false;
    bool m_bFirstAnswered = false;
    CDialog* m_pFirstBox = nullptr;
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
    {"NoticeBox", [](ConnectionEnd& t) { t.Main()->OnVerInfo(); }, false, false, true},
    {"ImageChooser", [](ConnectionEnd& t) { t.ClickMain(IDC_LOAD); }},
    {"ImageViewer", [](ConnectionEnd& t) { t.ClickMain(IDC_LOAD); }, false, true},
    // The download's name dialog, over the search window's backup page.
    {"BackupName", [](ConnectionEnd& t) { t.OpenBackupName(); }, false, false, false, 2},
};

// The windows that a rights push closes.
const WindowCase kRightsWindows[] = {
    kWindows[0],
    kWindows[1],
    kWindows[std::size(kWindows) - 1],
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
    // A window that stays is seen up over the idle main window, then
    // answered.
    const bool stays = c.staysWhenRecorderCloses && ending == Ending::RecorderCloses;
    bool stayedUp = false;
    QPointer<QWidget> shownAtEnd;
    QTimer watcher;
    QElapsedTimer sinceEnd;
    bool stayed = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // A window that stays up after the end would hold the test for
        // ever: past the one limit it is closed from here, and it fails.
        if (m_bEnded && !stayed && ModalDepth() > 0 && sinceEnd.elapsed() > rztest::kEventWaitMs) {
            stayed = true;
            ADD_FAILURE() << "a modal window stayed up after the end";
            EndModalLoops(0, IDCANCEL);
            return;
        }
        QWidget* top = QApplication::activeModalWidget();
        if (stays && m_bEnded && m_pFirstBox && !m_dlg->Session()) {
            // The box's window goes when its loop has returned.
            stayedUp = shownAtEnd && shownAtEnd->isVisible();
            if (shownAtEnd)
                m_pFirstBox->EndDialog(IDOK);
            m_pFirstBox = nullptr;
            return;
        }
        const bool first = c.afterNoticeOk || c.afterChooser;
        if (m_bEnded || ModalDepth() < c.depth || !top || !top->isVisible() || (first && !m_bFirstAnswered))
            return;
        m_bEnded = true;
        shownAtEnd = top;
        sinceEnd.start();
        if (ending == Ending::RecorderCloses)
            m_sim->CloseClient();
        else if (ending == Ending::RightsTaken)
            TakeRights();
        else
            ::raise(SIGTERM);
    });
    watcher.start(10);
    c.open(*this);
    ASSERT_TRUE(WaitFor([&] { return m_bEnded; }, rztest::kEventWaitMs)) << "the window never opened";

    if (ending == Ending::RightsTaken) {
        // The window closed; the connection stays.
        ASSERT_TRUE(WaitFor([&] { return ModalDepth() == 0; }, rztest::kEventWaitMs));
        watcher.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != m_dlg->GetWidget())
                ADD_FAILURE() << "still shown: " << w->metaObject()->className();
        EXPECT_EQ(DownloadFiles(), std::vector<std::string>{}) << "no download started";
        ASSERT_TRUE(m_dlg->Session());
        EXPECT_FALSE(m_dlg->Session()->IsDownloadOn());
        EXPECT_TRUE(LoggedInWithLive());
        return;
    }

    // The window closed, and what the connection held went once the loops
    // had returned.
    ASSERT_TRUE(WaitFor([&] { return ModalDepth() == 0 && !m_dlg->Session() && m_dlg->RetiredObjects() == 0; },
                        rztest::kEventWaitMs));
    watcher.stop();
    if (stays)
        EXPECT_TRUE(stayedUp) << "the notice box closed with the connection";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_dlg->GetWidget())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className() << " " << w->windowTitle().toStdString();
    EXPECT_EQ(DownloadFiles(), std::vector<std::string>{}) << "no download started";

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

INSTANTIATE_TEST_SUITE_P(WindowsOfRights, ConnectionEnd,
                         ::testing::Combine(::testing::ValuesIn(kRightsWindows),
                                            ::testing::Values(Ending::RightsTaken)),
                         [](const auto& info) { return Name(std::get<0>(info.param), std::get<1>(info.param)); });

} // namespace
