// Labels, the owner-drawn list and the filtered edits, driven by real mouse
// and key events (typed and pasted text).
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include "tests/support/Screenshot.h"
#include "tests/ui/UiTestHost.h"
#include "ui/MemDC.h"
#include "ui/SkinEdit.h"
#include "ui/SkinListCtrl.h"
#include "ui/SkinStatic.h"
#include "ui/SkinToolTipCtrl.h"

using namespace uitest;

TEST_F(UiTest, LabelFontIsAlwaysTheBoldFaceAtTheAskedHeight)
{
    CSkinStatic label;
    // The label is given a 12-point height and the face "Courier" below, and the font must keep
    // the height but ignore the face.
    ASSERT_TRUE(label.Create("Row", WS_CHILD | WS_VISIBLE, CRect(10, 10, 160, 24), &host, 5));
    label.SetStyle(0x785A5A, 0x783C3C, 0, 0, FALSE, 12, "Courier");
    LOGFONT lf;
    label.m_font.GetLogFont(&lf);
    // The value -16 is SkinFontHeight(12), the same table that MakeSkinFont uses.
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "Arial Bold");
    EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
}

TEST_F(UiTest, LabelShowsEdgeAndHoverColourOnlyWhileHovered)
{
    CSkinStatic label;
    ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 160, 24), &host, 6));
    // The label is resized to 150 x 14 after the bitmap is set, so the snapshots below have that
    // size rather than the Create rectangle.
    ASSERT_TRUE(label.SetBitmap(0, 1700));
    label.MoveWindow(10, 10, 150, 14);
    label.SetStyle(0x00D2E6, 0x783C3C, 0, 1, TRUE, 9, "Arial Bold");
    const QImage plain = Picture(label);
    Hover(label, QPoint(20, 5));
    EXPECT_TRUE(label.m_bHover);
    const QImage hovered = Picture(label);
    EXPECT_EQ(label.m_hEdge, nullptr);
    // The rightmost 9 columns, 141..149, are where an edge bitmap would be drawn. With m_hEdge
    // null they must look the same hovered and plain.
    EXPECT_EQ(hovered.copy(141, 0, 9, 14), plain.copy(141, 0, 9, 14))
        << "without an edge bitmap the body fills the label, hovered or not";
    Leave(label);
    EXPECT_FALSE(label.m_bHover);
    // Clicks reach the parent with the notify style.
    wintest::Click(label.GetWidget(), QPoint(30, 5));
    // m_ptClick holds the press point in the label's own client coordinates, not the host's.
    EXPECT_EQ(label.m_ptClick, CPoint(30, 5));
    ASSERT_EQ(host.Only(WM_COMMAND).size(), 1u);
    // The WM_COMMAND wParam packs the control id 6 in the low word and STN_CLICKED in the high
    // word, and it is only sent because the label has SS_NOTIFY.
    EXPECT_EQ(host.Only(WM_COMMAND)[0].wParam, MAKEWPARAM(6, STN_CLICKED));
}

TEST(SkinList, SelectedLookFollowsTheFocusRule)
{
    CSkinListCtrl list;
    struct Case {
        UINT state;
        bool focus;
        bool selected;
    } cases[] = {
        {LVIS_FOCUSED | LVIS_SELECTED, true, true}, {LVIS_SELECTED, true, false}, {LVIS_FOCUSED, true, true},
        {0, true, false}, {LVIS_FOCUSED, false, true}, {LVIS_SELECTED, false, false}, {LVIS_DROPHILITED, false, true},
        {LVIS_DROPHILITED, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.DrawsSelected(c.state, c.focus), c.selected) << c.state << " " << c.focus;
}

TEST_F(UiTest, ListDrawsRowsInTheSkinFaceAndKeepsTheFocusRowsLook)
{
    CSkinListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(10, 10, 330, 150), &host, 40));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Address", LVCFMT_LEFT, 180);
    const char* names[] = {"Lobby", "Gate", "Parking", "Store"};
    for (int i = 0; i < 4; ++i) {
        list.InsertItem(i, names[i]);
        list.SetItemText(i, 1, "192.168.1.1");
    }
    // The list is switched to owner drawing by this call rather than by a Create style, which the
    // next line checks.
    list.SetListStyle(2, 0x783C3C, TRUE, 9, "Arial");
    EXPECT_TRUE(list.GetStyle() & LVS_OWNERDRAWFIXED);
    // Skipping the header and one full row, then going 3 pixels further down, lands inside row 1,
    // the second row.
    wintest::Click(list.GetWidget(), QPoint(20, list.HeaderHeight() + list.RowHeight() + 3));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    CRect row;
    list.GetItemRect(1, &row, LVIR_BOUNDS);
    const QImage img = Picture(list);
    // Two pixels in from the right of the focused, selected row, the fill must be the system
    // active caption colour, converted from COLORREF.
    EXPECT_EQ(img.pixel(row.right - 2, row.top + 1), QColorFromColorRef(GetSysColor(COLOR_ACTIVECAPTION)).rgb());
    wintest::Key(list.GetWidget(), Qt::Key_Down);
    // The Down key moves the focus from row 1 to row 2.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    host.MoveWindow(0, 0, 340, 160);
    EXPECT_FALSE(rztest::SaveScreenshot(host.GetWidget(), "controls_list").empty());
}

namespace {
// Types `text` into an edit key by key, as a user would.
void Type(CEdit& edit, const QString& text)
{
    QLineEdit* line = edit.GetLineEdit();
    for (QChar c : text) {
        // ASCII letters map to Qt::Key_A..Key_Z by offset, digits to Key_0..Key_9, space to
        // Key_Space, and everything else to Key_unknown. The filters judge the character carried
        // as the event text, so an unknown key code still delivers punctuation such as '!'.
        const int key = c.isLetter() && c.unicode() < 0x80 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                        : c.isDigit()                      ? Qt::Key_0 + (c.unicode() - '0')
                        : c == QLatin1Char(' ')            ? Qt::Key_Space
                                                           : Qt::Key_unknown;
        wintest::Key(line, key, Qt::NoModifier, QString(c));
    }
}
QString Text(CEdit& edit) { return edit.GetLineEdit()->text(); }
} // namespace

TEST_F(UiTest, EditFiltersTypedCharacters)
{
    CSkinNameEdit name;
    CSkinPasswordEdit password;
    CSkinDigitEdit digits;
    CSkinFileNameEdit file;
    CSkinEdit plain;
    // The five edits are created through one base pointer, stacked 22 pixels apart with ids
    // 50..54.
    CSkinEditBase* all[] = {&name, &password, &digits, &file, &plain};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(all[i]->Create(WS_CHILD | WS_VISIBLE, CRect(10, 10 + 22 * i, 200, 27 + 22 * i), &host, 50 + i));
    struct Case {
        CEdit* edit;
        QString typed;
        QString kept;
    } cases[] = {
        {&name, "a-b.c/1@X_ !", "a-b.c/1@X_ "},
        {&password, "ab!#$~%", "ab!#$~"},
        {&digits, "1a2-3", "123"},
        {&file, "ab?c\\d (1).-*:<>|\"/e", "abcd (1).-e"},
        {&plain, "a?/\\", "a?/\\"},
    };
    for (const Case& c : cases) {
        Type(*c.edit, c.typed);
        EXPECT_EQ(Text(*c.edit), c.kept) << c.typed.toStdString();
    }
    // Backspace passes every filter.
    wintest::Key(digits.GetLineEdit(), Qt::Key_Backspace);
    // The digits edit held "123", and the backspace removes its last character.
    EXPECT_EQ(Text(digits), QStringLiteral("12"));
    // The text is the window text, and owners' text colour is the field's.
    CString windowText;
    file.GetWindowText(windowText);
    // GetWindowText returns the line edit's own text, so both views of the content agree.
    EXPECT_STREQ(windowText.GetString(), "abcd (1).-e");
    EXPECT_EQ(file.GetLineEdit()->palette().color(QPalette::Text), QColorFromColorRef(0x783C3C));
}

TEST_F(UiTest, DbcsEditTakesHighCharactersOnlyWhenAllowed)
{
    CSkinDbcsEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 27), &host, 60));
    // With m_bDbcs left at 0, a byte of 0xB0 or above is refused.
    Type(edit, QString(QChar(0xB0)));
    EXPECT_TRUE(Text(edit).isEmpty());
    edit.m_bDbcs = 1;
    Type(edit, QString(QChar(0xB0)) + QChar(0xA1));
    EXPECT_EQ(Text(edit), QString(QChar(0xB0)) + QChar(0xA1));
    EXPECT_EQ(edit.m_nLeadByte, 0xB0);
    EXPECT_EQ(edit.m_nTrailByte, 0xA1);
    // After the trail byte arrives, both bytes are recorded and the pending-lead flag is cleared
    // again.
    EXPECT_EQ(edit.m_bLeadPending, 0);
}

TEST_F(UiTest, PastedTextPassesTheSameFilters)
{
    CSkinNameEdit name;
    CSkinFileNameEdit file;
    CSkinEdit plain;
    ASSERT_TRUE(name.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 27), &host, 70));
    ASSERT_TRUE(file.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 200, 57), &host, 71));
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(10, 70, 200, 87), &host, 72));
    QClipboard* clip = QApplication::clipboard();

    // Ctrl+V is a control character the name filter drops.
    clip->setText(QStringLiteral("abc"));
    // The "\x16" text is the control character that Ctrl+V carries. The name edit's filter drops
    // it, so nothing is pasted.
    wintest::Key(name.GetLineEdit(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_TRUE(Text(name).isEmpty());

    // The file-name edit refuses a paste that could carry a path, by key,
    // by Shift+Insert and through the menu's WM_PASTE alike.
    clip->setText(QStringLiteral("../etc/passwd"));
    wintest::Key(file.GetLineEdit(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    wintest::Key(file.GetLineEdit(), Qt::Key_Insert, Qt::ShiftModifier);
    file.SendMessage(WM_PASTE);
    // The paste is refused as a whole rather than being filtered to "..etcpasswd". All three
    // routes must leave the field empty.
    EXPECT_TRUE(Text(file).isEmpty());
    clip->setText(QStringLiteral("night shift (2)"));
    wintest::Key(file.GetLineEdit(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    // The same Ctrl+V key does paste into the file-name edit once every character passes the
    // filter.
    EXPECT_EQ(Text(file), QStringLiteral("night shift (2)"));

    // A paste into the name edit by Shift+Insert is checked too.
    clip->setText(QStringLiteral("lobby!"));
    wintest::Key(name.GetLineEdit(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(Text(name).isEmpty());
    clip->setText(QStringLiteral("lobby-2\nsecond line"));
    wintest::Key(name.GetLineEdit(), Qt::Key_Insert, Qt::ShiftModifier);
    // Only the text before the newline is inserted.
    EXPECT_EQ(Text(name), QStringLiteral("lobby-2")) << "one line of a pasted text";

    // The plain edit takes anything.
    clip->setText(QStringLiteral("a/b\\c"));
    wintest::Key(plain.GetLineEdit(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(Text(plain), QStringLiteral("a/b\\c"));
}

// Text dropped in with the mouse goes in as a paste does: through the
// edit's filter, one line, within its limit, at the drop point.
TEST_F(UiTest, DroppedTextPassesTheSameFiltersAndLimit)
{
    CSkinNameEdit name;
    CSkinDigitEdit digits;
    CSkinFileNameEdit file;
    ASSERT_TRUE(name.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 27), &host, 70));
    ASSERT_TRUE(digits.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 200, 57), &host, 71));
    ASSERT_TRUE(file.Create(WS_CHILD | WS_VISIBLE, CRect(10, 70, 200, 87), &host, 72));
    digits.SetLimitText(4);
    name.SetLimitText(8);
    const QPoint at(3, 8);

    // Drop returns false when the edit refuses the text, and nothing is inserted.
    EXPECT_FALSE(wintest::Drop(name.GetLineEdit(), at, QStringLiteral("lobby!")));
    EXPECT_TRUE(Text(name).isEmpty()) << "a character the filter drops refuses the whole text";
    EXPECT_FALSE(wintest::Drop(file.GetLineEdit(), at, QStringLiteral("../etc/passwd")));
    EXPECT_TRUE(Text(file).isEmpty());
    EXPECT_FALSE(wintest::Drop(digits.GetLineEdit(), at, QStringLiteral("12a")));
    EXPECT_TRUE(Text(digits).isEmpty());

    wintest::Drop(digits.GetLineEdit(), at, QStringLiteral("123456"));
    // With a limit of 4, only the first four characters of "123456" go in, and the drop is still
    // taken.
    EXPECT_EQ(Text(digits), QStringLiteral("1234")) << "what passes the limit is left out";
    wintest::Drop(name.GetLineEdit(), at, QStringLiteral("lobby-2\nsecond line"));
    EXPECT_EQ(Text(name), QStringLiteral("lobby-2")) << "one line";
    // At the drop point: before the text when dropped at its start.
    name.SetWindowText("");
    wintest::Drop(name.GetLineEdit(), at, QStringLiteral("cd"));
    // Dropping at x = 0 puts the caret before "cd", so "ab" is inserted in front of it.
    wintest::Drop(name.GetLineEdit(), QPoint(0, 8), QStringLiteral("ab"));
    EXPECT_EQ(Text(name), QStringLiteral("abcd"));
}

TEST_F(UiTest, ToolTipAsksTheParentAndCapsTheText)
{
    struct Parent : uitest::HostDlg {
        std::string answer;
        BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
        {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
            // lpszText points into answer's own buffer, so answer must stay alive until the tip
            // has read the text.
            if (info->hdr.code == TTN_NEEDTEXT)
                info->lpszText = answer.data();
            return TRUE;
        }
    } parent;
    parent.SetTemplate(WS_POPUP, CRect(0, 0, 200, 100));
    ASSERT_TRUE(parent.Create(0, nullptr));
    CStatic control;
    ASSERT_TRUE(control.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 50, 20), &parent, 9));
    CSkinToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&parent));
    // LPSTR_TEXTCALLBACK makes the tip ask the parent through TTN_NEEDTEXT each time rather than
    // store a string.
    ASSERT_TRUE(tip.AddWindowTool(&control, LPSTR_TEXTCALLBACK));
    parent.answer = "Camera 3";
    EXPECT_STREQ(tip.TipTextFor(&control).GetString(), "Camera 3");
    parent.answer = std::string(120, 'x');
    // A 120-character answer comes back cut to 79 characters.
    EXPECT_EQ(tip.TipTextFor(&control).GetLength(), 79);
    CStatic other;
    ASSERT_TRUE(other.Create("", WS_CHILD | WS_VISIBLE, CRect(60, 0, 90, 20), &parent, 10));
    tip.AddWindowTool(&other, const_cast<LPSTR>("Fixed"));
    // A tool added with a fixed string returns that string, and the parent's answer plays no part.
    EXPECT_STREQ(tip.TipTextFor(&other).GetString(), "Fixed");
    parent.DestroyWindow();
}

TEST(MemDC, CopyFirstAndReleasedWithoutDrawingLeavesTheTargetAsItWas)
{
    QImage surface(40, 30, QImage::Format_ARGB32_Premultiplied);
    surface.fill(qRgb(10, 20, 30));
    CDC target;
    // The CDC draws straight into surface, so the checks below read the QImage itself.
    target.AttachImage(&surface);
    const QImage before = surface;
    {
        CRect area(5, 5, 30, 20);
        CMemDC mem(&target, &area, TRUE);
    }
    // With TRUE as the third argument and nothing drawn, releasing the memory DC must put back
    // exactly what was there.
    EXPECT_EQ(surface, before);
    {
        CRect area(5, 5, 30, 20);
        CMemDC mem(&target, &area, FALSE);
        mem.FillSolidRect(6, 6, 2, 2, RGB(255, 0, 0));
        mem.FillSolidRect(0, 0, 2, 2, RGB(255, 0, 0)); // outside its area
    }
    // The memory DC uses the target's coordinates, so drawing at (6, 6) lands on surface pixel (6,
    // 6).
    EXPECT_EQ(surface.pixel(6, 6), qRgb(255, 0, 0));
    // Point (0, 0) lies outside the 5..30 x 5..20 area, so what was drawn there is not copied
    // back.
    EXPECT_EQ(surface.pixel(0, 0), qRgb(10, 20, 30));
    target.DetachImage();
}

TEST_F(UiTest, ScreenshotOfLabelsAndEdits)
{
    CSkinStatic rows[3];
    const struct {
        COLORREF hover, normal;
        const char* text;
    } looks[] = {{0x785A5A, 0x785A5A, "Camera Name"}, {0x00D2E6, 0x783C3C, "Deinterlace"}, {0x0000FF, 0x0000FF, "Video Loss"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rows[i].Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 0, 0), &host, 80 + i));
        rows[i].SetBitmap(0, 1700);
        rows[i].MoveWindow(10, 10 + 20 * i, 150, 14);
        rows[i].SetStyle(looks[i].hover, looks[i].normal, 0, 1, TRUE, 9, "Arial Bold");
        rows[i].SetText(looks[i].text);
    }
    Hover(rows[1], QPoint(20, 5));
    CSkinNameEdit name;
    CSkinPasswordEdit password;
    ASSERT_TRUE(name.Create(WS_CHILD | WS_VISIBLE, CRect(170, 10, 380, 27), &host, 90));
    // ES_PASSWORD on the second edit should show the text "secret" masked in the screenshot.
    ASSERT_TRUE(password.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(170, 34, 380, 51), &host, 91));
    name.SetWindowText("Front door");
    password.SetWindowText("secret");
    host.MoveWindow(0, 0, 390, 80);
    EXPECT_FALSE(rztest::SaveScreenshot(host.GetWidget(), "controls_labels_edits").empty());
}
