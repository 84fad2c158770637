// The name dialogs the main window opens (the backup name from the remote
// search window, the snapshot name of Save, the screen position name of
// S-Save) take the first opacity entry, the one the connect dialog takes,
// and no other window's.
#include <functional>

#include <QApplication>
#include <QTimer>

#include "app/ScreenPosCommands.h"
#include "platform/sys/Registry.h"
#include "search/RemoteSearchDlg.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/support/Waits.h"
#include "ui/NameInputDlg.h"

using wintest::Pump;
using wintest::WaitFor;

namespace {

// The two values differ so that a dialog reading any entry other than 0 would show 200 instead of
// 130 and fail the comparisons below.
constexpr BYTE kFirst = 130;  // entry 0: the connect and name dialogs
constexpr BYTE kOthers = 200; // every other entry

class NameDialogOpacity : public mainenv::MainWindowEnv {
protected:
    void SetUp() override
    {
        MainWindowEnv::SetUp();
        // Writes nine entries, each a key and a value both named "01" to "09", holding one binary
        // byte; the loop index 0 (name "01") gets kFirst and indices 1 to 8 get kOthers.
        for (int entry = 0; entry < 9; ++entry) {
            char name[8];
            snprintf(name, sizeof name, "%02d", entry + 1);
            const std::string path = std::string("Software\\Vondrel\\RZ7300M\\LocalSetup\\Opacity\\") + name;
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     nullptr),
                      ERROR_SUCCESS);
            const BYTE alpha = entry == 0 ? kFirst : kOthers;
            ASSERT_EQ(RegSetValueEx(key, name, 0, REG_BINARY, &alpha, 1), ERROR_SUCCESS);
            RegCloseKey(key);
        }
        // The entries are written before Open so the window's settings load them, as the two
        // asserts after Open check for indices 0 and 1.
        StartRecorder(4);
        // A failed ASSERT inside StartRecorder only leaves that call, so the fixture checks for it
        // before opening the window.
        if (HasFatalFailure())
            return;
        Open();
        ASSERT_EQ(m_dlg->Settings().Opacity[0], kFirst);
        ASSERT_EQ(m_dlg->Settings().Opacity[1], kOthers);
        NoteAndAnswerNotices();
        ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    }
    void TearDown() override
    {
        // Each hook may capture this fixture, so all three are cleared before the base tear-down
        // destroys the window.
        m_windows.m_remoteSearchHook = nullptr;
        m_dlg->m_nameModalHook = nullptr;
        SetScreenPosHooks(nullptr);
        MainWindowEnv::TearDown();
    }
    // Notes the alpha of the name dialog once it shows, then cancels it.
    void NoteAndCancel(CNameInputDlg* dlg)
    {
        // The caller is blocked inside the dialog's modal loop, so the check runs from a
        // zero-delay timer; it waits until the dialog is shown, reads the layered alpha and the
        // widget opacity, then cancels so the modal call returns.
        QTimer::singleShot(0, [this, dlg] {
            WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            m_alpha = dlg->GetLayeredAlpha();
            m_opacity = dlg->GetWidget()->windowOpacity();
            dlg->EndDialog(IDCANCEL);
        });
    }

    // -1 means no dialog has been seen yet; the test waits for m_alpha to turn non-negative.
    int m_alpha = -1;
    double m_opacity = -1;
};

} // namespace

TEST_F(NameDialogOpacity, EveryNameDialogTakesTheFirstEntry)
{
    const struct {
        const char* what;
        std::function<void()> open;
    } dialogs[] = {
        {"backup name",
         [&] {
             EXPECT_TRUE(DriveModal(
                 m_windows.m_remoteSearchHook,
                 std::function<void(CRemoteSearchDlg&)>([&](CRemoteSearchDlg& search) {
                     // The name the Backup button asks for, as the window's
                     // host asks it.
                     QTimer::singleShot(0, [this] {
                         // The backup name dialog is found as the active modal widget, since the
                         // host creates it without handing the test a pointer.
                         WaitFor([] { return dynamic_cast<CNameInputDlg*>(
                                              CWnd::FromWidget(QApplication::activeModalWidget())) != nullptr; },
                                 rztest::kEventWaitMs);
                         NoteAndCancel(dynamic_cast<CNameInputDlg*>(CWnd::FromWidget(QApplication::activeModalWidget())));
                     });
                     ASSERT_NE(search.Host(), nullptr);
                     search.Host()->AskBackupName(&search);
                 }),
                 [&] { ClickButton(IDC_RSEARCH); }));
         }},
        {"snapshot name",
         [&] {
             // The hook is set only around the click and cleared after it, so later dialogs of the
             // window are not cancelled.
             m_dlg->m_nameModalHook = [this](CWnd* wnd) { NoteAndCancel(static_cast<CNameInputDlg*>(wnd)); };
             ClickButton(IDC_SAVE);
             m_dlg->m_nameModalHook = nullptr;
         }},
        {"screen position name",
         [&] {
             ScreenPosHooks hooks;
             hooks.onNameDialog = [this](CNameInputDlg& dlg) { NoteAndCancel(&dlg); };
             SetScreenPosHooks(&hooks);
             ClickButton(IDC_SSAVE);
             SetScreenPosHooks(nullptr);
         }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        m_alpha = -1;
        m_opacity = -1;
        d.open();
        ASSERT_TRUE(WaitFor([&] { return m_alpha >= 0; }, rztest::kEventWaitMs)) << "the dialog never showed";
        EXPECT_EQ(m_alpha, kFirst);
        // Widget opacity is alpha over 255: 130 / 255 is about 0.51, and 0.01 allows for rounding.
        EXPECT_NEAR(m_opacity, kFirst / 255.0, 0.01);
        // Lets the cancelled dialog finish closing before the next one opens.
        Pump(20);
    }
}
