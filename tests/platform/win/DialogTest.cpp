#include <cstdlib>

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"
#include "tests/platform/win/WinTestUtil.h"

using namespace wintest;

namespace {

constexpr UINT WM_TEST_GO = WM_USER + 10;
constexpr UINT WM_TEST_END = WM_USER + 11;

// A dialog that, once running, presses one key on itself and then, if the
// key did not end it, ends itself with 42.
class KeyDialog : public CDialog {
public:
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    bool initCalled = false;
    bool visibleAtInit = true;
    std::vector<UINT> keyDowns;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        initCalled = true;
        visibleAtInit = IsWindowVisible();
        MoveWindow(50, 60, 320, 200);
        PostMessage(WM_TEST_GO);
        return TRUE;
    }
    LRESULT OnGo(WPARAM, LPARAM)
    {
        Key(GetWidget(), key, mods);
        PostMessage(WM_TEST_END);
        return 0;
    }
    LRESULT OnEnd(WPARAM, LPARAM)
    {
        EndDialog(42);
        return 0;
    }
    void OnKeyDown(UINT vk, UINT, UINT) { keyDowns.push_back(vk); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(KeyDialog, CDialog)
ON_MESSAGE(WM_TEST_GO, OnGo)
ON_MESSAGE(WM_TEST_END, OnEnd)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class OkCancelDialog : public CDialog {
public:
    CButton ok;
    CButton cancel;
    int timerTicks = 0;
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, IDOK, ok, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON);
        DDX_Control(dx, IDCANCEL, cancel, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        ok.MoveWindow(10, 10, 60, 24);
        cancel.MoveWindow(80, 10, 60, 24);
        SetTimer(5, 10);
        return TRUE;
    }
    void OnTimer(UINT_PTR id)
    {
        // A real click on the OK button ends the dialog.
        if (id == 5 && ++timerTicks == 2)
            Click(ok.GetWidget(), QPoint(5, 5));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OkCancelDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

// Opens a second modal dialog from its own OnInitDialog, as the main window
// opens the connect dialog at start, before its own loop ever runs.
class StartupDialog : public CDialog {
public:
    INT_PTR innerResult = 0;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CDialog inner;
        inner.SetTemplate(WS_POPUP, CRect(0, 0, 80, 60));
        innerResult = inner.DoModal();
        return TRUE;
    }
};

} // namespace

TEST(Dialog, EndAllModalEndsNestedModalDialogsFromOutside)
{
    // A quit signal arrives while the inner dialog waits for the operator:
    // both loops end, without anyone clicking.
    StartupDialog outer;
    outer.SetTemplate(WS_POPUP, CRect(0, 0, 100, 100));
    bool fired = false;
    QTimer::singleShot(50, [&fired] {
        fired = true;
        CDialog::EndAllModal(IDCANCEL);
    });
    QTimer guard; // a stuck loop fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { ADD_FAILURE() << "modal loops still running"; std::abort(); });
    guard.start(5000);
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    guard.stop();
    EXPECT_TRUE(fired);
    EXPECT_EQ(outer.innerResult, IDCANCEL);
    // Nothing is left registered: a later call touches no dead dialog.
    CDialog::EndAllModal(IDOK);
    FlushDeletes();
}

TEST(Dialog, DoModalReturnsTheEndDialogCodeAfterInitBeforeShow)
{
    KeyDialog dlg;
    dlg.SetTemplate(WS_POPUP, CRect(0, 0, 100, 100));
    dlg.key = Qt::Key_A;
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_TRUE(dlg.initCalled);
    EXPECT_FALSE(dlg.visibleAtInit);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr); // DoModal destroys the window
    FlushDeletes();
}

TEST(Dialog, EnterEscapeAndAltF4OnlyCloseAnUnfilteredDialog)
{
    struct Case {
        bool filter;
        int key;
        Qt::KeyboardModifiers mods;
        INT_PTR expected;
        const char* what;
    };
    const Case cases[] = {
        {false, Qt::Key_Return, Qt::NoModifier, IDOK, "Enter presses OK"},
        {false, Qt::Key_Escape, Qt::NoModifier, IDCANCEL, "Escape presses Cancel"},
        {false, Qt::Key_F4, Qt::AltModifier, IDCANCEL, "Alt+F4 closes as Cancel"},
        {true, Qt::Key_Return, Qt::NoModifier, 42, "filtered Enter closes nothing"},
        {true, Qt::Key_Escape, Qt::NoModifier, 42, "filtered Escape closes nothing"},
        {true, Qt::Key_F4, Qt::AltModifier, 42, "filtered Alt+F4 is swallowed"},
    };
    for (const Case& c : cases) {
        KeyDialog dlg;
        dlg.SetDialogKeyFilter(c.filter);
        dlg.key = c.key;
        dlg.mods = c.mods;
        EXPECT_EQ(dlg.DoModal(), c.expected) << c.what;
        if (c.filter && c.key != Qt::Key_F4) { // the filter passes Enter and Escape on to the window
            EXPECT_EQ(dlg.keyDowns.size(), 1u) << c.what;
        }
        Pump(5);
        FlushDeletes();
    }
}

TEST(Dialog, ControlsBoundByDataExchangeAndAClickOnOkEndsTheModalLoop)
{
    OkCancelDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.timerTicks, 2);
    EXPECT_EQ(dlg.ok.GetSafeHwnd(), nullptr);
    FlushDeletes();
}

TEST(Dialog, ModelessDialogsAreChildrenOrPopupsAsTheirTemplateSays)
{
    RegisterDialogTemplate(9001, WS_POPUP | WS_VISIBLE, CRect(10, 20, 210, 120));
    RegisterDialogTemplate(9002, WS_CHILD, CRect(5, 6, 55, 46));
    CDialog frame(9001);
    ASSERT_TRUE(frame.Create(9001));
    EXPECT_TRUE(frame.IsWindowVisible());
    EXPECT_TRUE(frame.GetWidget()->isWindow());
    EXPECT_TRUE(frame.GetWidget()->windowFlags() & Qt::FramelessWindowHint);
    CRect rc;
    frame.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(10, 20, 210, 120));

    CDialog page;
    ASSERT_TRUE(page.Create(9002, &frame));
    EXPECT_FALSE(page.IsWindowVisible()); // no WS_VISIBLE: the owner shows it
    page.ShowWindow(SW_SHOW);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_FALSE(page.GetWidget()->isWindow());
    page.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(15, 26, 65, 66));
    EXPECT_NE(page.GetFont(), nullptr); // dialogs have a font for their controls

    frame.DestroyWindow();
    EXPECT_EQ(page.GetSafeHwnd(), nullptr);
    FlushDeletes();
}
