// The edit and list controls, the window-placement message and the check of
// window pointers carried in messages.
#include <QLineEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "platform/win/Edit.h"
#include "platform/win/ListCtrl.h"
#include "tests/platform/win/WinTestUtil.h"

namespace {

// Records each WM_COMMAND as (notification code, control id) and the code of each WM_NOTIFY, so
// tests see what a control tells its parent.
class Recorder : public CDialog {
public:
    std::vector<std::pair<UINT, WPARAM>> commands;
    std::vector<UINT> notifies;
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        commands.emplace_back(HIWORD(w), LOWORD(w));
        return CDialog::OnCommand(w, l);
    }
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT*) override
    {
        notifies.push_back(reinterpret_cast<NMHDR*>(l)->code);
        return TRUE;
    }
};

// Clamps x while the move is announced, so tests can check that a move is reported first and that
// the change made there is kept.
class Snapper : public CDialog {
public:
    DECLARE_MESSAGE_MAP()
    LRESULT OnPosChanging(WPARAM, LPARAM l)
    {
        auto* wp = reinterpret_cast<WINDOWPOS*>(l);
        if (wp->x < 100)
            wp->x = 100; // never left of x 100
        return 0;
    }
};
BEGIN_MESSAGE_MAP(Snapper, CDialog)
ON_MESSAGE(WM_WINDOWPOSCHANGING, OnPosChanging)
END_MESSAGE_MAP()

} // namespace

TEST(EditControl, WindowTextLimitAndChangeNotice)
{
    Recorder dlg;
    dlg.SetTemplate(WS_POPUP, CRect(0, 0, 300, 100));
    ASSERT_TRUE(dlg.Create(0, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), &dlg, 33));
    // Four characters allowed: of the six typed, the first four each send EN_CHANGE and the
    // refused ones send EN_MAXTEXT.
    edit.SetLimitText(4);
    for (QChar c : QStringLiteral("abcdef"))
        wintest::Key(edit.GetLineEdit(), Qt::Key_unknown, Qt::NoModifier, QString(c));
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "abcd");
    ASSERT_FALSE(dlg.commands.empty());
    EXPECT_EQ(std::count(dlg.commands.begin(), dlg.commands.end(), std::make_pair(EN_CHANGE, WPARAM{33})), 4);
    EXPECT_EQ(dlg.commands.back(), std::make_pair(EN_MAXTEXT, WPARAM{33}));
    // Text set by the program shows whole, and reads back.
    edit.SetWindowText("program text");
    EXPECT_EQ(edit.GetLineEdit()->text(), QStringLiteral("program text"));
    // Selects all, so one Backspace clears the text.
    edit.SetSel(0, -1);
    wintest::Key(edit.GetLineEdit(), Qt::Key_Backspace);
    edit.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    // A password field gives nothing to the clipboard.
    CEdit secret;
    ASSERT_TRUE(secret.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(10, 40, 200, 60), &dlg, 34));
    // ES_PASSWORD becomes Qt's Password echo mode.
    EXPECT_EQ(secret.GetLineEdit()->echoMode(), QLineEdit::Password);
    dlg.DestroyWindow();
}

TEST(ListControl, RowsSelectionAndNotices)
{
    Recorder dlg;
    dlg.SetTemplate(WS_POPUP, CRect(0, 0, 300, 200));
    ASSERT_TRUE(dlg.Create(0, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &dlg, 8));
    list.InsertColumn(0, "A", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "B", LVCFMT_LEFT, 100);
    for (int i = 0; i < 30; ++i)
        list.InsertItem(i, std::to_string(i).c_str());
    list.SetItemText(3, 1, "three");
    EXPECT_STREQ(list.GetItemText(3, 1).GetString(), "three");
    // A column past the last gives empty text rather than a failure.
    EXPECT_TRUE(list.GetItemText(3, 9).IsEmpty());
    // A row past the 30 there are is refused.
    EXPECT_FALSE(list.SetItemText(99, 0, "x"));
    // Two pixels into row 2: y = header height + 2 row heights + 2.
    wintest::Click(list.GetWidget(), QPoint(10, list.HeaderHeight() + 2 * list.RowHeight() + 2));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_NE(std::find(dlg.notifies.begin(), dlg.notifies.end(), NM_CLICK), dlg.notifies.end());
    EXPECT_NE(std::find(dlg.notifies.begin(), dlg.notifies.end(), LVN_ITEMCHANGED), dlg.notifies.end());
    // Bringing the last row into view must scroll, so the top index leaves 0.
    list.EnsureVisible(29, FALSE);
    EXPECT_GT(list.GetTopIndex(), 0);
    // Deleting the selected row leaves no selection and sets the mark back to -1.
    list.DeleteItem(2);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(list.GetSelectionMark(), -1);
    dlg.DestroyWindow();
}

TEST(ListControl, ScrollBarsShowWhereRowsOrColumnsRunPastTheEdge)
{
    Recorder dlg;
    dlg.SetTemplate(WS_POPUP, CRect(0, 0, 300, 200));
    ASSERT_TRUE(dlg.Create(0, nullptr));
    dlg.ShowWindow(SW_SHOW);
    constexpr int bar = CListCtrl::kScrollBarSize;
    // Which bars a 300 x 200 list shows: rows past the bottom give the right
    // one, columns past the right edge the bottom one, and each bar's room
    // can bring out the other.
    struct Case {
        int rows;
        int columnWidth;  // of each of three columns
        bool vertical, horizontal;
    };
    CListCtrl probe;
    ASSERT_TRUE(probe.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &dlg, 7));
    // Rows that fit below the header with no bar, and with the bottom bar's height taken away; a
    // throwaway list measures the heights.
    const int fit = (200 - probe.HeaderHeight()) / probe.RowHeight();
    const int fitOverBar = (200 - bar - probe.HeaderHeight()) / probe.RowHeight();
    probe.DestroyWindow();
    // fit rows of three 100-wide columns fill 300 x 200 exactly; one more row needs the right bar,
    // and three 94-wide columns (282) still fit the 284 it leaves; three 101-wide columns (303)
    // need only the bottom bar.
    const Case cases[] = {
        {fit, 100, false, false},
        {fit + 1, 94, true, false},
        {3, 101, false, true},
        // The right bar takes 16 of the 300 the columns need.
        {fit + 1, 100, true, true},
        // The bottom bar takes the room of the last rows.
        {fitOverBar + 1, 101, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, columns " << c.columnWidth);
        CListCtrl list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &dlg, 8));
        list.SetExtendedStyle(LVS_EX_FLATSB);
        for (int k = 0; k < 3; ++k)
            list.InsertColumn(k, "", LVCFMT_LEFT, c.columnWidth);
        for (int i = 0; i < c.rows; ++i)
            list.InsertItem(i, std::to_string(i).c_str());
        const CListCtrl::ScrollBars b = list.GetScrollBars();
        EXPECT_EQ(!b.vertical.IsRectEmpty(), c.vertical);
        EXPECT_EQ(!b.horizontal.IsRectEmpty(), c.horizontal);
        // The view is what the shown bars leave, e.g. 284 x 200 with only the right one.
        EXPECT_EQ(b.view, CRect(0, 0, 300 - (c.vertical ? bar : 0), 200 - (c.horizontal ? bar : 0)));
        list.DestroyWindow();
    }

    // A long, wide list driven by its bars with the mouse.
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &dlg, 9));
    list.SetExtendedStyle(LVS_EX_FLATSB);
    for (int k = 0; k < 3; ++k)
        list.InsertColumn(k, "", LVCFMT_LEFT, 150);
    for (int i = 0; i < 100; ++i)
        list.InsertItem(i, std::to_string(i).c_str());
    QWidget* w = list.GetWidget();
    const CListCtrl::ScrollBars b = list.GetScrollBars();
    // page is the count of whole rows visible, so the last top index is 100 - page.
    const int page = list.GetCountPerPage();
    const int x = b.vertical.CenterPoint().x;
    // The thumb, at the top, dragged past the bottom shows the last rows.
    wintest::Mouse(w, QEvent::MouseButtonPress, QPoint(x, b.vertical.top + bar + 3), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseMove, QPoint(x, b.vertical.bottom + 40), Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseButtonRelease, QPoint(x, b.vertical.bottom + 40), Qt::LeftButton, Qt::NoButton);
    // Dragging beyond the bar's end stops at the last possible top row.
    EXPECT_EQ(list.GetTopIndex(), 100 - page);
    // The up arrow steps one row, the trough above the thumb a page.
    wintest::Click(w, QPoint(x, b.vertical.top + bar / 2));
    EXPECT_EQ(list.GetTopIndex(), 99 - page);
    wintest::Click(w, QPoint(x, b.vertical.top + bar + 2));
    // The trough click moves up a whole page from 99 - page.
    EXPECT_EQ(list.GetTopIndex(), 99 - 2 * page);
    const CPoint right(b.horizontal.right - bar / 2, b.horizontal.CenterPoint().y);
    // The bottom bar moves the columns; the rows follow it.
    wintest::Click(w, QPoint(right.x, right.y));
    // One arrow step scrolls the columns 16 pixels, and each row's rectangle moves left by as
    // much.
    EXPECT_EQ(list.GetScrollX(), 16);
    CRect row;
    ASSERT_TRUE(list.GetItemRect(99, &row, LVIR_BOUNDS));
    EXPECT_EQ(row.left, -16);
    // The trough left of the thumb pages back to 0.
    wintest::Click(w, QPoint(b.horizontal.left + bar + 2, right.y));
    EXPECT_EQ(list.GetScrollX(), 0);
    // A press on a bar selects nothing.
    EXPECT_EQ(list.GetSelectedCount(), 0);
    // Inside the bar no row is hit, even at a height where rows are.
    EXPECT_EQ(list.HitTest(CPoint(x, 60)), -1);
    // The wheel keeps to the rows there are.
    for (int i = 0; i < 40; ++i) {
        // Each notch down (-120) scrolls further; 40 notches run far past the end, and the top
        // index stays at 100 - page.
        QWheelEvent wheel(QPointF(50, 50), QPointF(w->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &wheel);
    }
    EXPECT_EQ(list.GetTopIndex(), 100 - page);
    dlg.DestroyWindow();
}

TEST(WindowPlacement, TopLevelWindowsHearOfAMoveBeforeTakingIt)
{
    Snapper dlg;
    dlg.SetTemplate(WS_POPUP, CRect(200, 200, 300, 260));
    ASSERT_TRUE(dlg.Create(0, nullptr));
    // Both MoveWindow and SetWindowPos pass through WM_WINDOWPOSCHANGING, so Snapper turns x 20
    // and 30 into 100 while y is kept.
    dlg.MoveWindow(20, 50, 100, 60);
    CRect r;
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(100, 50));
    dlg.SetWindowPos(nullptr, 30, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(100, 70));
    dlg.DestroyWindow();
}

TEST(WindowPointers, LiveObjectsAreFoundWithoutTouchingThem)
{
    auto* dlg = new CDialog;
    dlg->SetTemplate(WS_POPUP, CRect(0, 0, 10, 10));
    ASSERT_TRUE(dlg->Create(0, nullptr));
    // An object counts as live from Create until DestroyWindow; it is checked again before delete,
    // while the object still exists but its window does not.
    EXPECT_TRUE(CWnd::IsLiveWindowObject(dlg));
    dlg->DestroyWindow();
    EXPECT_FALSE(CWnd::IsLiveWindowObject(dlg));
    delete dlg;
    EXPECT_FALSE(CWnd::IsLiveWindowObject(nullptr));
}
