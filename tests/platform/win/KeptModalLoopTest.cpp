// A box run as kept stays when the loops are ended but for the kept ones;
// what opens inside it, and every loop around it, is ended all the same,
// and ending every loop ends it too.
#include <functional>

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "platform/win/ModalLoops.h"
#include "tests/platform/win/RunningDialog.h"
#include "tests/platform/win/WinTestUtil.h"

using namespace wintest;

TEST(KeptModalLoop, EndingTheUnkeptLoopsPassesOverTheKeptBoxOnly)
{
    for (bool endAll : {false, true}) {
        SCOPED_TRACE(endAll ? "every loop ended" : "the unkept loops ended");
        RunningDialog outer;
        outer.SetTemplate(WS_POPUP, CRect(0, 0, 100, 100));
        bool boxUpAfterTheEnd = false, innerEnded = false, outerHidden = false;
        int boxResult = -1;
        outer.onShown = [&] {
            // The box belongs to the window around it, which hides.
            QDialog box(outer.GetWidget());
            QTimer::singleShot(0, [&] {
                // Opened inside the kept box: not kept itself.
                QDialog inner;
                QTimer::singleShot(0, [&] {
                    if (endAll)
                        EndModalLoops(0, IDCANCEL);
                    else
                        EndUnkeptModalLoops(0, IDCANCEL);
                });
                innerEnded = ExecModalDialog(inner) == QDialog::Rejected;
                ASSERT_TRUE(TakePosted());
                boxUpAfterTheEnd = box.isVisible();
                outerHidden = !outer.GetWidget()->isVisible();
                if (box.isVisible())
                    box.accept();
            });
            CKeptModalLoop keep;
            boxResult = ExecModalDialog(box);
        };
        EXPECT_EQ(outer.DoModal(), IDCANCEL);
        EXPECT_TRUE(innerEnded);
        EXPECT_TRUE(outerHidden);
        EXPECT_EQ(boxUpAfterTheEnd, !endAll);
        // Answered by the operator, or ended with the rest.
        EXPECT_EQ(boxResult, endAll ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_EQ(ModalDepth(), 0u);
    }
}
