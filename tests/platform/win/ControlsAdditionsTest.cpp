// The edit and list controls, the window-placement message and the check of
// window pointers carried in messages.
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "platform/win/Edit.h"
#include "platform/win/ListCtrl.h"
#include "tests/platform/win/WinTestUtil.h"

namespace {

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
    edit.SetSel(0, -1);
    wintest::Key(edit.GetLineEdit(), Qt::Key_Backspace);
    edit.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    // A password field gives nothing to the clipboard.
    CEdit secret;
    ASSERT_TRUE(secret.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(10, 40, 200, 60), &dlg, 34));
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
    EXPECT_TRUE(list.GetItemText(3, 9).IsEmpty());
    EXPECT_FALSE(list.SetItemText(99, 0, "x"));
    wintest::Click(list.GetWidget(), QPoint(10, list.HeaderHeight() + 2 * list.RowHeight() + 2));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_NE(std::find(dlg.notifies.begin(), dlg.notifies.end(), NM_CLICK), dlg.notifies.end());
    EXPECT_NE(std::find(dlg.notifies.begin(), dlg.notifies.end(), LVN_ITEMCHANGED), dlg.notifies.end());
    list.EnsureVisible(29, FALSE);
    EXPECT_GT(list.GetTopIndex(), 0);
    list.DeleteItem(2);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(list.GetSelectionMark(), -1);
    dlg.DestroyWindow();
}

TEST(WindowPlacement, TopLevelWindowsHearOfAMoveBeforeTakingIt)
{
    Snapper dlg;
    dlg.SetTemplate(WS_POPUP, CRect(200, 200, 300, 260));
    ASSERT_TRUE(dlg.Create(0, nullptr));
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
    EXPECT_TRUE(CWnd::IsLiveWindowObject(dlg));
    dlg->DestroyWindow();
    EXPECT_FALSE(CWnd::IsLiveWindowObject(dlg));
    delete dlg;
    EXPECT_FALSE(CWnd::IsLiveWindowObject(nullptr));
}
