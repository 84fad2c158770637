// The names the live tiles carry come from the applied local settings: a
// name typed in the local setup window renames nothing until OK.
#include <string>

#include <QTimer>

#include "app/LocalRowPages.h"
#include "app/LocalSetupDlg.h"
#include "media/VideoWnd.h"
#include "session/SessionWnd.h"
#include "tests/app/MainWindowEnv.h"

using wintest::WaitFor;

namespace {

// Fixture whose TearDown clears the local setup modal hook before the base teardown, because the
// hook captures the test body's locals by reference.
class LiveCameraName : public mainenv::MainWindowEnv {
protected:
    void TearDown() override
    {
        SetLocalSetupModalHook(nullptr);
        MainWindowEnv::TearDown();
    }
    // What the live stream's decoders caption channel `channel` with.
    std::string TileName(int channel) { return m_dlg->CameraName(channel); }
    static void Press(CWnd* w) { wintest::Click(w->GetWidget(), QPoint(3, 3)); }
    // Each character goes in as its own key event carrying only text, then the event loop is
    // pumped so the edit takes them in.
    static void TypeInto(CEdit& edit, const QString& text)
    {
        for (QChar c : text)
            wintest::Key(edit.GetLineEdit(), Qt::Key_unknown, Qt::NoModifier, QString(c));
        wintest::Pump(10);
    }
};

} // namespace

TEST_F(LiveCameraName, ATypedNameReachesTheTilesOnlyAfterOk)
{
    StartRecorder(4);
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->Session() && m_dlg->Session()->IsLiveOn(); }, rztest::kEventWaitMs));
    ASSERT_EQ(TileName(0), "");

    // Cancel runs first so its pass starts from an unnamed tile; after the OK pass the name "Gate"
    // stays applied.
    for (UINT exit : {UINT(IDCANCEL), UINT(IDOK)}) {
        std::string whileOpen = "(not run)";
        SetLocalSetupModalHook([&](CWnd* dlg) {
            // Deferred with a zero timer so the work runs once the dialog's modal loop is pumping
            // events.
            QTimer::singleShot(0, [&, dlg] {
                auto* frame = dynamic_cast<CLocalSetupDlg*>(dlg);
                ASSERT_NE(frame, nullptr);
                ASSERT_TRUE(WaitFor([&] { return frame->GetWidget()->isVisible(); }, rztest::kEventWaitMs));
                Press(&frame->m_pMenu->m_buttons[3]);
                ASSERT_NE(frame->m_pCameraNamePage, nullptr);
                TypeInto(frame->m_pCameraNamePage->m_edits[0], "Gate");
                whileOpen = TileName(0);
                if (exit == IDOK)
                    Press(&frame->m_btnOk);
                else
                    frame->EndDialog(IDCANCEL);
            });
        });
        // Returns only after the modal dialog ends, so the hook has set whileOpen by then unless
        // it failed early, leaving "(not run)".
        ClickButton(IDC_LSETUP);
        EXPECT_EQ(whileOpen, "") << "typing renamed the live tiles before OK";
        EXPECT_EQ(TileName(0), exit == IDOK ? "Gate" : "");
    }
}
