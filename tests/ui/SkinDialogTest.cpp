// What every skinned dialog shares: the key filter, the body drag, the
// skin background with its opacity and magenta holes, and pages that
// delete themselves and clear their owner's pointer.
#include "tests/ui/UiTestHost.h"
#include "ui/SkinDialog.h"

using namespace uitest;

namespace {
class Page : public CSkinDialog {
public:
    static int alive;
    Page() { ++alive; }
    ~Page() override { --alive; }
};
int Page::alive = 0;

class Box : public CSkinDialog {
public:
    int oks = 0, cancels = 0;
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
};
} // namespace

TEST_F(UiTest, KeyFilterKeepsEnterEscapeAndAltF4FromClosing)
{
    Box dlg;
    dlg.SetTemplate(WS_POPUP, CRect(100, 100, 300, 200));
    ASSERT_TRUE(dlg.Create(0, nullptr));
    dlg.ShowWindow(SW_SHOW);
    wintest::Key(dlg.GetWidget(), Qt::Key_Return);
    wintest::Key(dlg.GetWidget(), Qt::Key_Escape);
    wintest::Key(dlg.GetWidget(), Qt::Key_F4, Qt::AltModifier);
    wintest::Pump(20);
    EXPECT_EQ(dlg.oks, 0);
    EXPECT_EQ(dlg.cancels, 0);
    EXPECT_TRUE(dlg.GetWidget()->isVisible());
    // Pickers and stock boxes keep Escape as Cancel.
    dlg.SetEscapeCancels(TRUE);
    wintest::Key(dlg.GetWidget(), Qt::Key_Escape);
    EXPECT_EQ(dlg.cancels, 1);
    dlg.DestroyWindow();
}

TEST_F(UiTest, BackgroundOpacityAndMagentaHoles)
{
    Box dlg;
    dlg.SetTemplate(WS_POPUP, CRect(100, 100, 200, 200));
    ASSERT_TRUE(dlg.Create(0, nullptr));
    ASSERT_TRUE(dlg.LoadBackground(1640, CRect(100, 100, 508, 236)));
    EXPECT_EQ(dlg.GetWidget()->size(), QSize(408, 136));
    EXPECT_TRUE(dlg.ApplyOpacity(200));
    EXPECT_EQ(dlg.GetLayeredAlpha(), 200);
    EXPECT_TRUE(dlg.GetExStyle() & WS_EX_LAYERED);
    dlg.ShowWindow(SW_SHOW);
    const QImage img = Picture(dlg);
    const QImage bg = ResLoadBitmap(Bundle(), 1640).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(200, 60), bg.pixel(200, 60));
    wintest::Pump(20);
    // The skin's rounded corners are magenta: holes in the window.
    ASSERT_EQ(bg.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_TRUE(dlg.IsLayeredHole(CPoint(0, 0)));
    EXPECT_FALSE(dlg.IsLayeredHole(CPoint(200, 60)));
    const QPoint at = dlg.GetWidget()->mapToGlobal(QPoint(200, 60));
    EXPECT_EQ(dlg.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(at.x(), at.y())), HTCAPTION) << "the body drags the window";
    dlg.DestroyWindow();
}

TEST_F(UiTest, PagesDeleteThemselvesAndClearTheirOwnersPointer)
{
    Page* page = new Page;
    page->SetTemplate(WS_CHILD, CRect(0, 0, 100, 100));
    page->DeleteOnDestroy(&page);
    ASSERT_TRUE(page->Create(0, &host));
    EXPECT_EQ(Page::alive, 1);
    const QPoint at = page->GetWidget()->mapToGlobal(QPoint(5, 5));
    EXPECT_EQ(page->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(at.x(), at.y())), HTCLIENT) << "a page is no caption";
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(Page::alive, 0);

    // A page whose owner has moved on to another page leaves that pointer
    // be; pages go with their owner's window.
    Page* first = new Page;
    Page* slot = first;
    first->SetTemplate(WS_CHILD, CRect(0, 0, 100, 100));
    first->DeleteOnDestroy(&slot);
    ASSERT_TRUE(first->Create(0, &host));
    Page* other = reinterpret_cast<Page*>(0x10);
    slot = other;
    host.DestroyWindow();
    EXPECT_EQ(slot, other);
    EXPECT_EQ(Page::alive, 0);
}
