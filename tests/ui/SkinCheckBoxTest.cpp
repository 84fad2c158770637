// Check boxes and radio buttons under real clicks and keys: checking,
// radio groups clearing each other, the pressed look following the mouse,
// and the shape a mask gives.
#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"
#include "ui/SkinCheckBox.h"

using namespace uitest;

namespace {
class SkinCheckBoxTest : public UiTest {
protected:
    // Every control is 15 by 15 at the given point with the same bitmap set. extra adds styles
    // such as WS_GROUP.
    void Make(CSkinCheckBox& c, DWORD type, int id, CPoint at, DWORD extra = 0)
    {
        ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE | type | extra, CRect(at.x, at.y, at.x + 15, at.y + 15), &host,
                             static_cast<UINT>(id)));
        c.SetBitmaps(1693, 1692, 1693, 1693, 1693, 1694, 0, 0, 0);
    }
    // (7, 7) is the middle of the 15-pixel control.
    static void Click(CWnd& w) { wintest::Click(w.GetWidget(), QPoint(7, 7)); }
};
} // namespace

TEST_F(SkinCheckBoxTest, KindComesFromTheStyle)
{
    CSkinCheckBox check, radio, plain;
    Make(check, BS_AUTOCHECKBOX, 1, CPoint(10, 10));
    Make(radio, BS_AUTORADIOBUTTON, 2, CPoint(30, 10));
    Make(plain, BS_PUSHBUTTON, 3, CPoint(50, 10));
    // The stored kind depends on the button type: auto check box 2, auto radio 4, push button 0.
    // The style becomes owner draw whatever type was asked for.
    EXPECT_EQ(check.m_nKind, 2);
    EXPECT_EQ(radio.m_nKind, 4);
    EXPECT_EQ(plain.m_nKind, 0);
    EXPECT_EQ(check.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    // BM_SETCHECK: any non-zero checks; a control of kind 0 keeps no check.
    check.SendMessage(BM_SETCHECK, BST_INDETERMINATE);
    EXPECT_EQ(check.SendMessage(BM_GETCHECK), 1);
    plain.SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(plain.SendMessage(BM_GETCHECK), 0);
}

TEST_F(SkinCheckBoxTest, CheckBoxTogglesByClickAndSpaceAndTheParentSeesTheNewState)
{
    CSkinCheckBox c;
    Make(c, BS_AUTOCHECKBOX, 7, CPoint(10, 10));
    std::vector<LRESULT> seen;
    // The check is read inside the BN_CLICKED notification, so seen holds the state the parent
    // sees at that moment.
    host.onMessage = [&](const Msg& m) {
        if (m.message == WM_COMMAND && HIWORD(m.wParam) == BN_CLICKED)
            seen.push_back(c.SendMessage(BM_GETCHECK));
    };
    Click(c);
    EXPECT_EQ(c.Check(), 1);
    Click(c);
    EXPECT_EQ(c.Check(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 1) << "the state changes before BN_CLICKED";
    EXPECT_EQ(seen[1], 0);
    c.SetFocus();
    // The space key needs focus, which SetFocus gives.
    wintest::Key(c.GetWidget(), Qt::Key_Space);
    EXPECT_EQ(c.Check(), 1);
    ASSERT_EQ(seen.size(), 3u) << "the space bar clicks too";
    // A double click is a second press: it toggles again.
    wintest::Mouse(c.GetWidget(), QEvent::MouseButtonPress, QPoint(7, 7), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(c.GetWidget(), QEvent::MouseButtonRelease, QPoint(7, 7), Qt::LeftButton, Qt::NoButton);
    wintest::Mouse(c.GetWidget(), QEvent::MouseButtonDblClick, QPoint(7, 7), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(c.GetWidget(), QEvent::MouseButtonRelease, QPoint(7, 7), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c.Check(), 1);
}

TEST_F(SkinCheckBoxTest, PressDragOutReleaseChangesNothing)
{
    CSkinCheckBox c;
    Make(c, BS_AUTOCHECKBOX, 7, CPoint(10, 10));
    Press(c, QPoint(7, 7));
    // BST_PUSHED follows the pointer while the button is held down.
    EXPECT_TRUE(c.GetState() & BST_PUSHED);
    Drag(c, QPoint(40, 40));
    EXPECT_FALSE(c.GetState() & BST_PUSHED) << "the pressed look follows the mouse out";
    Drag(c, QPoint(7, 7));
    EXPECT_TRUE(c.GetState() & BST_PUSHED) << "and back in";
    Drag(c, QPoint(40, 40));
    Release(c, QPoint(40, 40));
    EXPECT_EQ(c.Check(), 0);
    EXPECT_TRUE(host.Only(WM_COMMAND).empty());
}

TEST_F(SkinCheckBoxTest, RadioGroupClearsTheOthersAndAClickedRadioStaysChecked)
{
    CSkinCheckBox r[3], other;
    // WS_GROUP starts a group: r[0] to r[2] form one group, and other starts the next.
    Make(r[0], BS_AUTORADIOBUTTON, 11, CPoint(10, 10), WS_GROUP);
    Make(r[1], BS_AUTORADIOBUTTON, 12, CPoint(30, 10));
    Make(r[2], BS_AUTORADIOBUTTON, 13, CPoint(50, 10));
    Make(other, BS_AUTORADIOBUTTON, 14, CPoint(70, 10), WS_GROUP);
    // Both groups start with one radio checked. The pump lets posted work settle before the click.
    r[0].SendMessage(BM_SETCHECK, 1);
    other.SendMessage(BM_SETCHECK, 1);
    wintest::Pump(30);
    Click(r[1]);
    EXPECT_EQ(r[1].Check(), 1);
    // The clearing is posted: the others clear once the click is handled.
    EXPECT_EQ(r[0].Check(), 1);
    wintest::Pump(30);
    EXPECT_EQ(r[0].Check(), 0);
    EXPECT_EQ(r[2].Check(), 0);
    EXPECT_EQ(other.Check(), 1) << "another group is left alone";
    // A cleared radio must match frame 0 of the bitmap, which is 15 pixels wide.
    EXPECT_EQ(Picture(r[0]), StripFrame(1693, 15, 0)) << "a cleared radio shows its unchecked look";
    // Clicking the radio that is already checked leaves it checked rather than toggling it off.
    Click(r[1]);
    wintest::Pump(30);
    EXPECT_EQ(r[1].Check(), 1);
}

TEST_F(SkinCheckBoxTest, MaskShapesTheControl)
{
    // A mask with a white one-pixel border: the corners let clicks through.
    QImage mask(16, 16, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    // Black pixels join the region and white ones stay out, so only the 14 by 14 black square
    // remains.
    const QRegion region = CSkinCheckBox::RegionFromMask(mask);
    EXPECT_EQ(region.boundingRect(), QRect(1, 1, 14, 14));
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_TRUE(region.contains(QPoint(14, 14)));
    QImage white(8, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    // An all-white mask yields an empty region.
    EXPECT_TRUE(CSkinCheckBox::RegionFromMask(white).isEmpty());

    // Draw mode 0 sizes the control to the mask.
    CSkinCheckBox c;
    // The control is created at 50 by 30 and must take the mask's size once SetBitmaps runs.
    ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 10, 60, 40), &host, 1));
    c.SetBitmaps(1693, 1692, 1693, 1693, 1693, 1694, 0, 0, 0);
    const QImage bundleMask = ResLoadBitmap(Bundle(), 1694);
    EXPECT_EQ(c.GetWidget()->size(), bundleMask.size());
    EXPECT_EQ(c.GetWidget()->mask(), CSkinCheckBox::RegionFromMask(bundleMask));
}

TEST_F(SkinCheckBoxTest, ScreenshotOfTheLooks)
{
    CSkinCheckBox boxes[4];
    const struct {
        DWORD type;
        UINT n, d, m;
        int checked;
    } looks[] = {{BS_AUTOCHECKBOX, 1693, 1692, 1694, 0},
                 {BS_AUTOCHECKBOX, 1693, 1692, 1694, 1},
                 {BS_AUTORADIOBUTTON, 2341, 2340, 2342, 0},
                 {BS_AUTORADIOBUTTON | WS_GROUP, 2341, 2340, 2342, 1}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(boxes[i].Create("", WS_CHILD | WS_VISIBLE | looks[i].type, CRect(10 + 24 * i, 10, 25 + 24 * i, 25),
                                    &host, static_cast<UINT>(i + 1)));
        // The normal bitmap fills slots 1, 3, 4 and 5, with the down bitmap second and the mask
        // sixth.
        boxes[i].SetBitmaps(looks[i].n, looks[i].d, looks[i].n, looks[i].n, looks[i].n, looks[i].m, 0, 0, 0);
        boxes[i].SendMessage(BM_SETCHECK, static_cast<WPARAM>(looks[i].checked));
    }
    // The host is sized to fit the four boxes, which span x 10 to 97 (10 + 24 × 3 + 15).
    host.MoveWindow(0, 0, 110, 35);
    EXPECT_FALSE(rztest::SaveScreenshot(host.GetWidget(), "controls_checkboxes").empty());
}
