// A modal window that ends while a kept box above it waits for an answer,
// whether it is ended from outside (the connection's end) or ends itself (a
// close posted to it): its loop cannot return before the box's has, but the
// window leaves the screen at once, with every pop-up it owns (its own,
// one of a child window, one of another pop-up). The box, a modal window of
// its own, stays up; a pop-up that goes away while another hides is passed
// over.
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "platform/win/ModalLoops.h"
#include "tests/platform/win/RunningDialog.h"
#include "tests/platform/win/WinTestUtil.h"

using namespace wintest;

namespace {

class Popup : public CDialog {
public:
    explicit Popup(int x) { SetTemplate(WS_POPUP, CRect(x, 0, x + 40, 30)); }
    bool Open(CWnd* owner)
    {
        if (!Create(0, owner))
            return false;
        ShowWindow(SW_SHOWNA);
        return true;
    }
    // As it hides, it destroys this window (as a picker that loses the
    // keyboard focus may answer by closing others).
    HWND destroyOnHide = nullptr;
    void OnShowWindow(BOOL show, UINT)
    {
        if (!show && destroyOnHide)
            if (CWnd* w = CWnd::FromHandle(destroyOnHide))
                w->DestroyWindow();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Popup, CDialog)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

// Deletes itself once destroyed: a pointer kept to it would dangle.
class OwnedPopup : public Popup {
public:
    using Popup::Popup;
    void PostNcDestroy() override { delete this; }
};

bool Shown(const CWnd& w) { return w.GetSafeHwnd() && w.GetWidget()->isVisible(); }

}  // namespace

TEST(EndedDialogPopups, TheWindowAndItsPopupsLeaveTheScreenWhileTheKeptBoxAboveStays)
{
    for (bool fromOutside : {true, false}) {
        SCOPED_TRACE(fromOutside ? "ended from outside" : "ended by itself");
        RunningDialog outer;
        outer.SetTemplate(WS_POPUP, CRect(0, 0, 300, 200));
        CWnd child;
        Popup own(10), ofChild(60), ofPopup(110), hider(160);
        HWND doomed = nullptr;
        struct Seen {
            bool outer = true, own = true, ofChild = true, ofPopup = true, hider = true, doomedLeft = true;
            bool boxUp = false, asked = false;
        } seen;
        int boxResult = -1;
        outer.onShown = [&] {
            ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &outer, 100));
            ASSERT_TRUE(own.Open(&outer));
            ASSERT_TRUE(ofChild.Open(&child));
            ASSERT_TRUE(ofPopup.Open(&own));
            // Made after the one that destroys it, so it is still in the
            // list of windows to hide when it goes.
            ASSERT_TRUE(hider.Open(&outer));
            auto* victim = new OwnedPopup(210);
            ASSERT_TRUE(victim->Open(&outer));
            doomed = victim->GetSafeHwnd();
            hider.destroyOnHide = doomed;
            for (CWnd* w : {static_cast<CWnd*>(&own), static_cast<CWnd*>(&ofChild), static_cast<CWnd*>(&ofPopup),
                            static_cast<CWnd*>(&hider), static_cast<CWnd*>(victim)})
                ASSERT_TRUE(Shown(*w));

            // The box belongs to the window; it is kept, and it is modal.
            RunningDialog box;
            box.m_pParentWnd = &outer;
            box.SetTemplate(WS_POPUP, CRect(40, 40, 140, 100));
            box.onShown = [&] {
                seen.asked = true;
                if (fromOutside)
                    EndUnkeptModalLoops(0, IDCANCEL);
                else
                    outer.EndDialog(IDCANCEL);
                ASSERT_TRUE(TakePosted());
                seen.outer = Shown(outer);
                seen.own = Shown(own);
                seen.ofChild = Shown(ofChild);
                seen.ofPopup = Shown(ofPopup);
                seen.hider = Shown(hider);
                seen.doomedLeft = CWnd::FromHandle(doomed) != nullptr;
                seen.boxUp = Shown(box);
                box.EndDialog(IDOK);
            };
            CKeptModalLoop keep;
            boxResult = static_cast<int>(box.DoModal());
        };
        EXPECT_EQ(outer.DoModal(), IDCANCEL);
        ASSERT_TRUE(seen.asked);
        EXPECT_FALSE(seen.outer);
        EXPECT_FALSE(seen.own);
        EXPECT_FALSE(seen.ofChild);
        EXPECT_FALSE(seen.ofPopup);
        EXPECT_FALSE(seen.hider);
        EXPECT_FALSE(seen.doomedLeft);
        EXPECT_TRUE(seen.boxUp) << "the kept box went with the window";
        EXPECT_EQ(boxResult, IDOK);
        EXPECT_EQ(ModalDepth(), 0u);
        FlushDeletes();
    }
}
