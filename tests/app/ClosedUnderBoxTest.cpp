// Windows the main window runs, closed from outside while a box that says
// something holds the loops: the recorder ends the connection, a rights
// push disables the account, or a rights push takes a window's right while
// a box is up over it. The box stays up until it is answered; the window,
// and the pop-ups it owns (the search windows' value lists and time popups,
// the setup windows' pickers), leave the screen at once, not when the box
// is answered. The search window's close ends its backup name dialog and
// whatever opened over it, but passes over a box that is kept.
#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "app/LocalGlobalPage.h"
#include "app/LocalSetupDlg.h"
#include "localsearch/LocalSearchDlg.h"
#include "platform/win/ModalLoops.h"
#include "search/BackupDateTimePage.h"
#include "search/DateTimePage.h"
#include "search/RemoteSearchDlg.h"
#include "search/SearchMenus.h"
#include "session/Commands.h"
#include "session/Rights.h"
#include "session/SessionWnd.h"
#include "setup/RecordPages.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Waits.h"

using rztest::kEventWaitMs;
using wintest::Pump;
using wintest::WaitFor;

// A name of its own: the unity build puts this file beside others with
// cases and endings of their own.
namespace popupsatend {

enum class Ending { RecorderCloses, AccountDisabled, RightsTakenUnderBox };

struct WindowCase {
    const char* name;
    UINT button;  // the main window's button that opens it
    // Inside the window's loop, once it shows: opens one of its pop-ups
    // with the operator's click and returns the pop-up's widget.
    std::function<QWidget*(CWnd& window)> openPopup;
};

void Press(CWnd& w) { wintest::Click(w.GetWidget(), QPoint(6, 6)); }

template <class T> T* WaitForView(std::function<T*()> get)
{
    WaitFor([&] { return get() != nullptr; }, kEventWaitMs);
    Pump(20);
    return get();
}

QWidget* WidgetOf(CWnd* w) { return w && w->GetSafeHwnd() ? w->GetWidget() : nullptr; }

// The backup page's start time: the time popup beside the window.
QWidget* BackupTimePopup(CWnd& window)
{
    auto& dlg = static_cast<CRemoteSearchDlg&>(window);
    Press(dlg.TabButton(SearchTab::Backup));
    auto* page = WaitForView<CBackupDateTimePage>(
        [&] { return dynamic_cast<CBackupDateTimePage*>(dlg.View(IDD_BACKUP_DATE_TIME)); });
    if (!page)
        return nullptr;
    Press(page->m_labels[IDC_BACKUP_START_TIME - IDC_BACKUP_FIRST_LABEL]);
    return WidgetOf(dlg.Popups().Time());
}

// The first list of the general record page.
QWidget* RecordPagePicker(CWnd& window)
{
    auto& f = static_cast<CRemoteSetupDlg&>(window);
    f.ShowMenu(1);
    Pump(5);
    for (const MenuButtonSpec& b : SetupMenuSpec(1).buttons)
        if (b.page == SetupPageId::RecordGeneral)
            Press(*f.Menu()->Button(b.id));
    auto* page = WaitForView<CRecordGeneralPage>([&] { return dynamic_cast<CRecordGeneralPage*>(f.CurrentPage()); });
    if (!page)
        return nullptr;
    for (int row = 0; row < recpages::kGeneralRows && !f.ListPopup(); ++row) {
        f.ClosePopups();
        if (page->Value(row).IsWindowVisible())
            Press(page->Value(row));
    }
    return WidgetOf(f.ListPopup());
}

// The date and time page's time.
QWidget* LocalSearchTimePopup(CWnd& window)
{
    auto& dlg = static_cast<localsearch::CLocalSearchDlg&>(window);
    dlg.OpenDateTimePage();
    auto* page = WaitForView<CDateTimePage>(
        [&] { return dynamic_cast<CDateTimePage*>(dlg.View(localsearch::IDD_LOCAL_DATE_TIME)); });
    if (!page)
        return nullptr;
    Press(page->m_labels[5]);
    return WidgetOf(dlg.Popups().Time());
}

// The first list of the global page that the live pictures leave open.
QWidget* LocalSetupPickList(CWnd& window)
{
    auto& frame = static_cast<CLocalSetupDlg&>(window);
    for (int field = 0; field < 7 && frame.m_pGlobalPage && !frame.m_pPickList; ++field)
        if (frame.m_pGlobalPage->ValueLabel(field)->IsWindowEnabled())
            Press(*frame.m_pGlobalPage->ValueLabel(field));
    return WidgetOf(frame.m_pPickList);
}

const WindowCase kRemoteSearch{"RemoteSearch", IDC_RSEARCH, &BackupTimePopup};
const WindowCase kRemoteSetup{"RemoteSetup", IDC_RSETUP, &RecordPagePicker};
const WindowCase kLocalSearch{"LocalSearch", IDC_LSEARCH, &LocalSearchTimePopup};
const WindowCase kLocalSetup{"LocalSetup", IDC_LSETUP, &LocalSetupPickList};

const char* EndingName(Ending e)
{
    switch (e) {
    case Ending::RecorderCloses: return "RecorderCloses";
    case Ending::AccountDisabled: return "AccountDisabled";
    case Ending::RightsTakenUnderBox: return "RightsTakenUnderBox";
    }
    return "";
}

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Ending e, std::ostream* os) { *os << EndingName(e); }

// What the screen held once the window had been closed, the box still up.
struct Seen {
    bool noted = false;
    bool boxUp = false;
    bool windowShown = true;
    bool popupShown = true;
};

class ClosedUnderBox : public mainenv::MainWindowEnv {
protected:
    void TearDown() override
    {
        m_watcher.stop();
        m_windows.m_remoteSearchHook = nullptr;
        m_windows.m_localSearchHook = nullptr;
        SetRemoteSetupModalHook(nullptr);
        SetLocalSetupModalHook(nullptr);
        MainWindowEnv::TearDown();
    }

    // Logged in, the account's rights in (RSetup is refused before), every
    // notice box noted as it opens.
    void StartConnected()
    {
        StartRecorder(2, [](rzsim::SimConfig& s) {
            s.encodeVideo = false;
            s.fps = 5;
        });
        if (HasFatalFailure())
            return;
        Open();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, kEventWaitMs));
        m_dlg->NoticeBox().m_modalHook = [this](CWnd* box) { m_box = static_cast<CDialog*>(box); };
    }

    bool BoxUp() const
    {
        return m_box && m_dlg->NoticeBox().IsBoxOpen() && m_box->GetSafeHwnd() && m_box->GetWidget()->isVisible();
    }

    // Once noted, every box is answered, one a turn of the watcher.
    void AnswerBox()
    {
        if (m_box && m_dlg->NoticeBox().IsBoxOpen()) {
            m_box->EndDialog(IDOK);
            m_box = nullptr;
        }
    }

    // The account as the recorder holds it now, changed by `change`, pushed.
    void PushRights(const std::function<void(rzsim::SimAccount&)>& change)
    {
        rzsim::SimConfig c = m_sim->Config();
        change(c.accounts[0]);
        ASSERT_TRUE(m_sim->Send(FromRecorder::RIGHT_CHANGE, rzsim::BuildRightChange(c)));
    }

    // The search, backup and setup rights go: their windows close.
    void TakeWindowRights()
    {
        PushRights([](rzsim::SimAccount& a) {
            for (int row : {kRightSetup, kRightSearch, kRightBackup})
                a.rights[static_cast<size_t>(row)] = 0;
        });
    }

    QTimer m_watcher;
    QElapsedTimer m_since;
    CDialog* m_box = nullptr;
};

class PopupsAtEnd : public ClosedUnderBox, public ::testing::WithParamInterface<std::tuple<WindowCase, Ending>> {
protected:
    // Every window of the cases opens its pop-up once it shows.
    void HookWindows(const WindowCase& c)
    {
        auto shown = [this, c](CWnd* window) {
            QTimer::singleShot(0, [this, c, window] {
                if (!WaitFor([&] { return window->GetSafeHwnd() && window->GetWidget()->isVisible(); }, kEventWaitMs))
                    return;
                Pump(20);
                m_window = window->GetWidget();
                m_popup = c.openPopup(*window);
                m_popupAtStart = m_popup && m_popup->isVisible();
                m_opened = true;
                // Nothing to watch: the window goes, and the test fails.
                if (!m_popupAtStart)
                    window->PostMessage(WM_CLOSE);
            });
        };
        m_windows.m_remoteSearchHook = [shown](CRemoteSearchDlg& dlg) { shown(&dlg); };
        m_windows.m_localSearchHook = [shown](localsearch::CLocalSearchDlg& dlg) { shown(&dlg); };
        SetRemoteSetupModalHook([shown](CRemoteSetupDlg* f) { shown(f); });
        SetLocalSetupModalHook([shown](CWnd* dlg) { shown(dlg); });
    }

    void Note()
    {
        m_seen.noted = true;
        m_seen.boxUp = BoxUp();
        m_seen.windowShown = m_window && m_window->isVisible();
        m_seen.popupShown = m_popup && m_popup->isVisible();
    }

    void Begin(Ending ending)
    {
        m_since.start();
        switch (ending) {
        case Ending::RecorderCloses:
            m_sim->CloseClient();
            break;
        case Ending::AccountDisabled:
            PushRights([](rzsim::SimAccount& a) { a.rights[kRightEnabled] = 0; });
            break;
        case Ending::RightsTakenUnderBox:
            // A box that stays until answered, over the window.
            m_dlg->OnVerInfo();
            break;
        }
    }

    // Watches from inside whatever loop runs. The connection's end is seen
    // once the session has gone and the box is up: a call queued then comes
    // after everything the end posted. A rights push closes the window
    // while the box holds its loop; the window's going is the mark there.
    // A window that never goes is noted after the one limit. Once noted,
    // every box is answered.
    void Watch(Ending ending)
    {
        QObject::connect(&m_watcher, &QTimer::timeout, [this, ending] {
            if (!m_opened)
                return;
            if (!m_begun) {
                m_begun = true;
                if (m_popupAtStart)
                    Begin(ending);
                else
                    m_seen.noted = true;
                return;
            }
            if (!m_seen.noted) {
                if (m_since.elapsed() > kEventWaitMs) {
                    Note();
                    return;
                }
                if (ending == Ending::RightsTakenUnderBox) {
                    if (!m_rightsTaken) {
                        if (!BoxUp())
                            return;
                        m_rightsTaken = true;
                        TakeWindowRights();
                        return;
                    }
                    if (m_window && m_window->isVisible())
                        return;
                    Note();
                    return;
                }
                if (!m_settleAsked) {
                    if (m_dlg->Session() || !BoxUp())
                        return;
                    m_settleAsked = true;
                    QMetaObject::invokeMethod(
                        m_dlg->GetWidget(), [this] { m_settled = true; }, Qt::QueuedConnection);
                    return;
                }
                if (m_settled)
                    Note();
                return;
            }
            AnswerBox();
        });
        m_watcher.start(10);
    }

    QPointer<QWidget> m_window, m_popup;
    bool m_opened = false, m_popupAtStart = false, m_begun = false, m_rightsTaken = false;
    bool m_settleAsked = false, m_settled = false;
    Seen m_seen;
};

TEST_P(PopupsAtEnd, TheWindowsPopupLeavesTheScreenWithItWhileTheBoxStays)
{
    const WindowCase& c = std::get<0>(GetParam());
    const Ending ending = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    HookWindows(c);
    Watch(ending);
    ClickButton(c.button);
    ASSERT_TRUE(WaitFor([&] { return m_seen.noted && ModalDepth() == 0 && m_dlg->RetiredObjects() == 0; },
                        kEventWaitMs * 2));
    m_watcher.stop();
    ASSERT_TRUE(m_popupAtStart) << "the pop-up never showed";

    EXPECT_TRUE(m_seen.boxUp) << "the box closed with the window";
    EXPECT_FALSE(m_seen.windowShown) << "the window stayed on screen under the box";
    EXPECT_FALSE(m_seen.popupShown) << "the pop-up stayed on screen under the box";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_dlg->GetWidget())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className();
    // A rights push leaves the connection standing.
    EXPECT_EQ(m_dlg->Session() != nullptr, ending == Ending::RightsTakenUnderBox);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<WindowCase, Ending>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + EndingName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(ConnectionEnds, PopupsAtEnd,
                         ::testing::Combine(::testing::Values(kRemoteSearch, kRemoteSetup, kLocalSearch, kLocalSetup),
                                            ::testing::Values(Ending::RecorderCloses, Ending::AccountDisabled)),
                         CaseName);

// The windows whose rights a push can take.
INSTANTIATE_TEST_SUITE_P(RightsTaken, PopupsAtEnd,
                         ::testing::Combine(::testing::Values(kRemoteSearch, kRemoteSetup),
                                            ::testing::Values(Ending::RightsTakenUnderBox)),
                         CaseName);

// The backup's name dialog is up over the search window's backup page, and
// a box that is kept over the name dialog; a rights push takes the search
// and backup rights. The window's close ends its name dialog but not the
// box: the box stays up until it is answered, the name dialog and the
// window leave the screen at once, and no backup starts.
TEST_F(ClosedUnderBox, TheSearchWindowsCloseEndsItsNameDialogButNotTheBoxOverIt)
{
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    QPointer<QWidget> search, name;
    m_windows.m_remoteSearchHook = [&](CRemoteSearchDlg& dlg) {
        QTimer::singleShot(0, [&search, w = &dlg] {
            CRemoteSearchDlg& dlg = *w;
            if (!WaitFor([&] { return dlg.GetSafeHwnd() && dlg.GetWidget()->isVisible(); }, kEventWaitMs))
                return;
            search = dlg.GetWidget();
            Press(dlg.TabButton(SearchTab::Backup));
            auto* page = WaitForView<CBackupDateTimePage>(
                [&] { return dynamic_cast<CBackupDateTimePage*>(dlg.View(IDD_BACKUP_DATE_TIME)); });
            if (!page) {
                dlg.PostMessage(WM_CLOSE);
                return;
            }
            Press(page->m_btnCalculate);
            if (!WaitFor([&] { return page->m_btnBackup.IsButtonEnabled() != FALSE; }, kEventWaitMs)) {
                dlg.PostMessage(WM_CLOSE);
                return;
            }
            // The name dialog runs inside this press; the page may be gone
            // when it returns.
            Press(page->m_btnBackup);
        });
    };
    enum { NameDialog, Box, Close, Answer } step = NameDialog;
    Seen seen;
    bool nameShown = true;
    QObject::connect(&m_watcher, &QTimer::timeout, [&] {
        switch (step) {
        case NameDialog:
            // The search window's loop and the name dialog's.
            if (ModalDepth() != 2 || !QApplication::activeModalWidget() ||
                !QApplication::activeModalWidget()->isVisible())
                return;
            name = QApplication::activeModalWidget();
            m_dlg->OnVerInfo();
            step = Box;
            return;
        case Box:
            if (!BoxUp())
                return;
            TakeWindowRights();
            m_since.start();
            step = Close;
            return;
        case Close:
            if (name && name->isVisible() && m_since.elapsed() < kEventWaitMs)
                return;
            seen.noted = true;
            seen.boxUp = BoxUp();
            seen.windowShown = search && search->isVisible();
            nameShown = name && name->isVisible();
            step = Answer;
            return;
        case Answer:
            AnswerBox();
            return;
        }
    });
    m_watcher.start(10);
    ClickButton(IDC_RSEARCH);
    ASSERT_TRUE(WaitFor([&] { return seen.noted && ModalDepth() == 0 && m_dlg->RetiredObjects() == 0; },
                        kEventWaitMs * 2));
    m_watcher.stop();

    EXPECT_TRUE(seen.boxUp) << "the kept box closed with the search window";
    EXPECT_FALSE(nameShown) << "the name dialog stayed up";
    EXPECT_FALSE(seen.windowShown) << "the search window stayed on screen under the box";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_dlg->GetWidget())
            ADD_FAILURE() << "still shown: " << w->metaObject()->className();
    EXPECT_EQ(DownloadFiles(), std::vector<std::string>{}) << "a backup started";
    ASSERT_TRUE(m_dlg->Session());
    EXPECT_FALSE(m_dlg->Session()->IsDownloadOn());
}

}  // namespace popupsatend
