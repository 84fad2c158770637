// The local setup window with real widgets and real events on the offscreen
// platform: its pages, the pick list, the folder chooser, and the main
// window's OK and Close paths.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <atomic>
#include <vector>

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/LocalGlobalPage.h"
#include "app/LocalRowPages.h"
#include "app/LocalSetupDlg.h"
#include "app/MainDlg.h"
#include "platform/sys/File.h"
#include "platform/sys/Registry.h"
#include "platform/win/MsgBox.h"
#include "app/RemovableMedia.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempDir.h"
#include "ui/MessageDlg.h"
#include "tests/support/TestPaths.h"

namespace {

// Every window and string in these tests comes from the one resource bundle shared by the test
// support, and the fixture checks that it loaded.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// Loads a string by its resource id, so the expectations follow the bundle rather than fixed
// English text.
CString Text(UINT id) { return CString(ResLoadString(Bundle(), id)); }

// Answers the setup window's questions about its surroundings from two fields a test sets before
// Open: viewKind as the video view kind, and removable for removable media. The box opacity is
// always 255.
class FakeHost : public ILocalSetupHost {
public:
    HINSTANCE LocalSetupResources() override { return Bundle(); }
    int LocalSetupViewKind() override { return viewKind; }
    BOOL LocalSetupFromRemovable() override { return removable; }
    BYTE LocalSetupBoxOpacity() override { return 255; }
    int viewKind = 0;
    BOOL removable = FALSE;
};

// Clicks the widget behind a window, at (3, 3) unless told otherwise.
void Click(CWnd& w, QPoint at = QPoint(3, 3)) { wintest::Click(w.GetWidget(), at); }

CString TextOf(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return s;
}

// Moves a slider with the mouse to the position nearest `target` and
// returns the position it took.
int DragTo(CSkinSliderCtrl& slider, int target)
{
    // bestPos starts far outside any slider position, so the first pixel always replaces it; the
    // scan covers pixels 0 to 149.
    int best = 0, bestPos = -1000;
    for (int x = 0; x < 150; ++x) {
        const int p = slider.PosFromPixel(x);
        if (std::abs(p - target) < std::abs(bestPos - target)) {
            best = x;
            bestPos = p;
        }
    }
    // Press and release land on the same pixel, then pumping lets the page's handlers update the
    // copy before the position is read.
    wintest::Mouse(slider.GetWidget(), QEvent::MouseButtonPress, QPoint(best, 4), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(slider.GetWidget(), QEvent::MouseButtonRelease, QPoint(best, 4), Qt::LeftButton, Qt::NoButton);
    wintest::Pump(30);
    // The slider's own position is returned, because its range may keep it away from the target,
    // as the floor cases show.
    return slider.GetPos();
}

void TypeInto(CEdit& edit, const QString& text)
{
    // Each character is sent as a key event carrying text, so the line edit's length limit and the
    // page's handlers see it as typing and not as a setText.
    for (QChar c : text)
        wintest::Key(edit.GetLineEdit(), Qt::Key_unknown, Qt::NoModifier, QString(c));
    wintest::Pump(10);
}

// A camera name stored longer than the thirty characters one may type.
constexpr const char* kLongName = "Loading bay north, camera over gate 2";

// The frame, opened modeless over a working copy with a fake main window.
class LocalSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Bundle(), nullptr);
        // The resource handle is restored in TearDown, so a handle changed while the frame runs
        // does not reach later tests.
        m_saved = AfxGetResourceHandle();
        LocalSettings s;
        s.Location = m_storage.path().c_str();
        s.DateFormat = 1;
        s.CameraName[0] = "Gate";
        s.CameraName[3] = kLongName;
        // The frame edits this copy in place, and the tests read its fields after clicks to see
        // what was chosen.
        BuildLocalSettingsCopy(s, FALSE, &copy);
    }
    void TearDown() override
    {
        if (frame) {
            // The window is destroyed before it is deleted. FlushDeletes then runs the deletions
            // deferred by windows such as the pick list, and the global hooks are reset so the
            // next test starts from the defaults.
            frame->DestroyWindow();
            delete frame;
        }
        wintest::FlushDeletes();
        SetFolderDialogProvider(nullptr);
        SetLocalSetupModalHook(nullptr);
        AfxSetResourceHandle(m_saved);
    }
    void Open()
    {
        // The frame keeps the copy pointer and edits through it, so copy has to outlive the frame.
        frame = new CLocalSetupDlg(nullptr, &host, &copy, 255);
        ASSERT_TRUE(frame->Create(IDD_LOCAL_SETUP, nullptr));
        frame->ShowWindow(SW_SHOW);
        // Pumping lets the show events run; after that the menu and the first page must exist.
        wintest::Pump(20);
        ASSERT_NE(frame->m_pMenu, nullptr);
        ASSERT_NE(frame->m_pGlobalPage, nullptr) << "the global page comes first";
    }
    // Value label of a global page row: 0 draw mode, 1 date format, 2 save format, 3 location, 4
    // hour system, 5 watermark, 6 max alarm.
    CSkinStatic& Value(int field) { return *frame->m_pGlobalPage->ValueLabel(field); }
    // Menu buttons choose pages: 0 global, 1 opacity, 2 audio buffers, 3 camera names. Button 4
    // belongs to a deinterlace page that stays hidden.
    CSkinCaptionButton& MenuButton(int i) { return frame->m_pMenu->m_buttons[i]; }

    rztest::TempDir m_storage;
    FakeHost host;
    LocalSettingsCopy copy{};
    CLocalSetupDlg* frame = nullptr;
    HINSTANCE m_saved = nullptr;
};

} // namespace

// Height grows 21 per row plus 10, so 2 rows give 52 and 3 give 73. 0 rows give the height of one
// row, and 40 are held at 31 rows (661). The left edge is anchor.left - width / 2 + 1, for example
// 300 - 90 + 1 = 211, and the top is one pixel below the anchor's top.
TEST(PickListGeometry, SizeAndPlacementFollowTheRequest)
{
    struct Case {
        int rows, width;
        CSize size;
    } cases[] = {{2, 100, {100, 52}}, {3, 180, {180, 73}}, {0, 100, {100, 31}}, {40, 100, {100, 661}}};
    for (const Case& c : cases) {
        PickListRequest r;
        r.rows = c.rows;
        r.width = c.width;
        r.anchor = CRect(300, 200, 450, 214);
        EXPECT_EQ(PickListSize(r), c.size) << c.rows << " rows";
        EXPECT_EQ(PickListOrigin(r), CPoint(300 - c.width / 2 + 1, 201));
    }
}

// Moving an unticked row changes only that row, while moving a ticked row sets every ticked row. A
// target of 0 or 1 becomes keptMin, here 2.
TEST(SliderRule, TickedRowsFollowTheMovedTickedRow)
{
    struct Case {
        const char* what;
        bool ticked[3];
        int moved, to, keptMin;
        BYTE expect[3];
    } cases[] = {
        {"unticked row alone", {true, false, true}, 1, 30, 2, {10, 30, 10}},
        {"ticked row takes the other ticked", {true, true, false}, 0, 40, 2, {40, 40, 10}},
        {"0 becomes the smallest kept", {false, false, false}, 1, 0, 2, {10, 2, 10}},
        {"1 becomes the smallest kept, for all ticked", {true, true, true}, 2, 1, 2, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        BYTE values[3] = {10, 10, 10};
        ApplySliderMove(values, c.ticked, 3, c.moved, c.to, c.keptMin);
        EXPECT_EQ(std::vector<BYTE>(values, values + 3), std::vector<BYTE>(c.expect, c.expect + 3)) << c.what;
    }
}

// The copy narrows values to its table: SaveFormat 256 shows as 2 and MaxAlarm 512 as 1. Taking
// back an unchanged copy keeps the stored values, and only a changed field overwrites them.
TEST(LocalSettingsCopyMeaning, OutOfTableFormatAndAlarmKeepTheirMeaning)
{
    LocalSettings s;
    s.SaveFormat = 256;
    s.MaxAlarm = 512;
    LocalSettingsCopy c;
    BuildLocalSettingsCopy(s, TRUE, &c);
    EXPECT_EQ(c.SaveFormat, 2) << "TIFF, as any value above 1";
    EXPECT_EQ(c.MaxAlarm, 1) << "on";
    TakeLocalSettingsCopy(&s, c, TRUE);
    EXPECT_EQ(s.SaveFormat, 256) << "an untouched value stays as stored";
    EXPECT_EQ(s.MaxAlarm, 512);
    c.SaveFormat = 1;
    c.MaxAlarm = 0;
    TakeLocalSettingsCopy(&s, c, TRUE);
    EXPECT_EQ(s.SaveFormat, 1);
    EXPECT_EQ(s.MaxAlarm, 0);
}

// A reader thread copies one name under the lock while the main thread alternately takes copies
// whose names are all 'a' or all 'b'. Any other text means the reader saw a name half-written.
TEST(LocalSettingsCopyMeaning, CameraNamesChangeUnderTheLockTheirReadersTake)
{
    LocalSettings s;
    CRITICAL_SECTION lock;
    LocalSettingsCopy copies[2];
    for (int k = 0; k < 2; ++k) {
        BuildLocalSettingsCopy(s, TRUE, &copies[k]);
        for (auto& name : copies[k].CameraName)
            std::memset(name, k ? 'b' : 'a', kCameraNameChars);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            char name[kLocalTextSize];
            {
                CSingleLock hold(&lock);
                std::memcpy(name, s.CameraNameCopy[7], sizeof name);
            }
            const std::string text(name);
            // An empty name is allowed, since the reader may run before the first take.
            if (!text.empty() && text != std::string(30, 'a') && text != std::string(30, 'b'))
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        TakeLocalSettingsCopy(&s, copies[i % 2], TRUE, &lock);
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

// Each copy value shows on a label of the global page. Pressing a label opens a pick list, and a
// choice goes into the copy at once and onto the label.
TEST_F(LocalSetupTest, GlobalPageShowsTheCopyAndAPickListWritesItAtOnce)
{
    Open();
    // Enter and Escape close nothing; only OK, Cancel and Close leave.
    wintest::Key(frame->GetWidget(), Qt::Key_Escape);
    wintest::Key(frame->GetWidget(), Qt::Key_Return);
    wintest::Key(frame->m_pGlobalPage->GetWidget(), Qt::Key_Escape);
    ASSERT_TRUE(frame->GetSafeHwnd() && frame->IsWindowVisible());
    ASSERT_NE(frame->m_pGlobalPage, nullptr);
    EXPECT_FALSE(MenuButton(4).IsWindowVisible()) << "the deinterlace page is never offered";
    EXPECT_TRUE(MenuButton(3).IsWindowVisible());
    EXPECT_EQ(TextOf(Value(1)), Text(5382));
    EXPECT_EQ(TextOf(Value(0)), CString("YUV"));
    EXPECT_EQ(TextOf(Value(2)), CString("JPEG"));
    EXPECT_EQ(TextOf(Value(4)), Text(6074));
    EXPECT_EQ(TextOf(Value(5)), Text(5340));
    EXPECT_EQ(TextOf(Value(3)), CString(m_storage.path().c_str()));
    rztest::SaveScreenshot(frame->GetWidget(), "local_setup_global_page");

    Click(Value(1));
    ASSERT_NE(frame->m_pPickList, nullptr);
    CLocalPickListDlg& list = *frame->m_pPickList;
    CRect anchor, rc;
    Value(1).GetWindowRect(&anchor);
    list.GetWindowRect(&rc);
    // The date list is 180 wide with three rows (73 high); its left is the label's left minus 90
    // plus 1, and its top is one pixel below the label's top.
    EXPECT_EQ(rc, CRect(anchor.left - 90 + 1, anchor.top + 1, anchor.left - 90 + 1 + 180, anchor.top + 1 + 73));
    EXPECT_EQ(TextOf(list.m_rows[2]), Text(5383));
    // Only as many rows are shown as the field has choices.
    EXPECT_FALSE(list.m_rows[3].IsWindowVisible());
    wintest::Pump(20);
    rztest::SaveScreenshot(list.GetWidget(), "local_setup_pick_list");

    // A press on another value label opens that row's list in place of this one.
    Click(Value(4));
    ASSERT_NE(frame->m_pPickList, nullptr);
    EXPECT_EQ(frame->m_pPickList->m_nField, 4);
    frame->m_pPickList->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(150, 52));
    Click(frame->m_pPickList->m_rows[0]);
    // The list closes through a deferred delete, so deletes are flushed before the pointer is
    // checked.
    wintest::FlushDeletes();
    EXPECT_EQ(frame->m_pPickList, nullptr);
    EXPECT_EQ(copy.HourSystem, 0);
    EXPECT_EQ(TextOf(Value(4)), Text(6073));

    Click(Value(1));
    Click(frame->m_pPickList->m_rows[0]);
    EXPECT_EQ(copy.DateFormat, 0);
    EXPECT_EQ(TextOf(Value(1)), Text(5381));

    // Watermark and MaxAlarm: the same two words, 0 and 1.
    Click(Value(6));
    EXPECT_EQ(TextOf(frame->m_pPickList->m_rows[1]), Text(5344));
    Click(frame->m_pPickList->m_rows[1]);
    EXPECT_EQ(copy.MaxAlarm, 1);

    // The drawing method: two rows, 100 wide.
    Click(Value(0));
    frame->m_pPickList->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(100, 52));
    Click(frame->m_pPickList->m_rows[1]);
    EXPECT_EQ(copy.DrawMode, 1);
}

// An open list closes without a choice when the page changes, when the frame body is dragged or
// when the page itself is pressed. After all three the copy must match the earlier one byte for
// byte.
TEST_F(LocalSetupTest, PickListClosesWithoutAChoiceOnSwitchDragAndPagePress)
{
    Open();
    const LocalSettingsCopy before = copy;
    auto same = [&] { return std::memcmp(&before, &copy, sizeof copy) == 0; };

    Click(Value(2));
    ASSERT_NE(frame->m_pPickList, nullptr);
    Click(MenuButton(1));
    wintest::FlushDeletes();
    EXPECT_EQ(frame->m_pPickList, nullptr) << "a page switch";
    EXPECT_EQ(frame->m_pGlobalPage, nullptr);
    ASSERT_NE(frame->m_pOpacityPage, nullptr);

    Click(MenuButton(0));
    Click(Value(2));
    ASSERT_NE(frame->m_pPickList, nullptr);
    CRect fr;
    frame->GetWindowRect(&fr);
    // The hit test answers HTCAPTION over the body, so the body drags the frame, and the hit test
    // by itself closes the list.
    EXPECT_EQ(frame->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(fr.left + 300, fr.top + 30)), HTCAPTION);
    wintest::FlushDeletes();
    EXPECT_EQ(frame->m_pPickList, nullptr) << "a drag of the body";

    Click(Value(2));
    ASSERT_NE(frame->m_pPickList, nullptr);
    // A point on the page away from any label.
    Click(*frame->m_pGlobalPage, QPoint(390, 300));
    wintest::FlushDeletes();
    EXPECT_EQ(frame->m_pPickList, nullptr) << "a press on the page";
    EXPECT_TRUE(same());

    // A choice for a global page that has gone (and been made again) is dropped.
    const unsigned oldSerial = frame->GlobalPageSerial();
    Click(MenuButton(3));
    Click(MenuButton(0));
    // This serial belongs to a global page that has since been replaced, so the choice is ignored
    // and SaveFormat stays 0.
    frame->OnPickListChoice(oldSerial, 2, 1);
    EXPECT_EQ(copy.SaveFormat, 0);
    EXPECT_TRUE(same());
}

// Here viewKind 1 means live video. The draw mode label is disabled and opens nothing, the audio
// buffer page cannot be entered, and the frame stays on the global page.
TEST_F(LocalSetupTest, WhileLiveTheDrawingMethodAndAudioBuffersAreLocked)
{
    host.viewKind = 1;
    copy.SaveFormat = 7;  // only an edited copy can hold it
    Open();
    EXPECT_FALSE(Value(0).IsWindowEnabled());
    Click(Value(0));
    EXPECT_EQ(frame->m_pPickList, nullptr);
    EXPECT_TRUE(TextOf(Value(2)).IsEmpty()) << "a value outside the table shows nothing";
    Click(Value(2));
    EXPECT_EQ(frame->m_pPickList, nullptr);
    Click(MenuButton(2));
    EXPECT_EQ(frame->m_pAudioBufPage, nullptr);
    EXPECT_NE(frame->m_pGlobalPage, nullptr);
}

// Built for removable media, the copy holds no Location, so the label is empty, and pressing it
// never asks for a folder chooser.
TEST_F(LocalSetupTest, FromRemovableMediaTheFolderRowIsPlain)
{
    host.removable = TRUE;
    std::memset(copy.Location, 0, sizeof copy.Location);
    bool asked = false;
    // Records whether a chooser was wanted; it returns a real dialog so the frame keeps working if
    // one is.
    SetFolderDialogProvider([&](QWidget* owner) {
        asked = true;
        return new QFileDialog(owner);
    });
    Open();
    EXPECT_TRUE(TextOf(Value(3)).IsEmpty());
    Click(Value(3));
    EXPECT_FALSE(asked);
}

// An out-of-range value is clamped only for display, and the ticked-rows rule of ApplySliderMove
// holds for real drags on both slider pages.
TEST_F(LocalSetupTest, SliderPagesFollowTheTickedRowsRule)
{
    copy.AudioBuf[0] = 70;  // above the slider's range
    Open();
    Click(MenuButton(2));
    ASSERT_NE(frame->m_pAudioBufPage, nullptr);
    CLocalAudioBufPage& audio = *frame->m_pAudioBufPage;
    // The slider shows 70 at its top of 64, but the copy keeps 70 until that slider moves.
    EXPECT_EQ(audio.m_sliders[0].GetPos(), 64);
    EXPECT_EQ(TextOf(audio.m_valueLabels[0]), CString("64"));
    EXPECT_EQ(copy.AudioBuf[0], 70) << "kept until the slider moves";
    rztest::SaveScreenshot(audio.GetWidget(), "local_setup_audio_page");

    // Dragging to 0 gives 2, the smallest value kept.
    EXPECT_EQ(DragTo(audio.m_sliders[1], 0), 2);
    EXPECT_EQ(copy.AudioBuf[1], 2);
    EXPECT_EQ(TextOf(audio.m_valueLabels[1]), CString("2"));

    // Rows 0 and 2 are ticked and row 1 is not, so moving row 1 changes only row 1.
    Click(audio.m_checks[0]);
    Click(audio.m_checks[2]);
    const int v = DragTo(audio.m_sliders[1], 20);
    EXPECT_EQ(copy.AudioBuf[1], v);
    EXPECT_EQ(copy.AudioBuf[0], 70);
    EXPECT_EQ(copy.AudioBuf[2], 2);

    // Moving ticked row 0 carries ticked row 2 along, with its slider and label.
    const int w = DragTo(audio.m_sliders[0], 40);
    EXPECT_EQ(copy.AudioBuf[0], w);
    EXPECT_EQ(copy.AudioBuf[2], w);
    EXPECT_EQ(audio.m_sliders[2].GetPos(), w);
    EXPECT_EQ(TextOf(audio.m_valueLabels[2]), CString(std::to_string(w).c_str()));
    EXPECT_EQ(copy.AudioBuf[1], v);

    Click(MenuButton(1));
    ASSERT_NE(frame->m_pOpacityPage, nullptr);
    EXPECT_EQ(frame->m_pAudioBufPage, nullptr);
    CLocalOpacityPage& opacity = *frame->m_pOpacityPage;
    rztest::SaveScreenshot(opacity.GetWidget(), "local_setup_opacity_page");
    // Check all ticks every opacity row, so one drag sets every entry.
    Click(opacity.m_btnCheckAll);
    const int all = DragTo(opacity.m_sliders[4], 180);
    EXPECT_NEAR(all, 180, 1);
    for (int k = 0; k < kOpacityEntries; ++k)
        EXPECT_EQ(copy.Opacity[k], all) << k;
    // After clear all, a drag changes only its own row, and the others keep the earlier value.
    Click(opacity.m_btnClearAll);
    const int one = DragTo(opacity.m_sliders[3], 120);
    for (int k = 0; k < kOpacityEntries; ++k)
        EXPECT_EQ(copy.Opacity[k], k == 3 ? one : all) << k;
    EXPECT_EQ(DragTo(opacity.m_sliders[0], 0), 100) << "the range holds the floor";
}

// Names stop at thirty characters, counted as characters and not bytes, whether typed or pasted. A
// longer stored name is shown whole and cannot grow.
TEST_F(LocalSetupTest, CameraNamesHoldThirtyCharactersTypedOrPasted)
{
    Open();
    Click(MenuButton(3));
    ASSERT_NE(frame->m_pCameraNamePage, nullptr);
    CLocalCameraNamePage& page = *frame->m_pCameraNamePage;
    EXPECT_EQ(TextOf(page.m_edits[0]), CString("Gate"));
    EXPECT_EQ(TextOf(page.m_labels[9]), Text(5152) + "10");
    rztest::SaveScreenshot(page.GetWidget(), "local_setup_camera_names");

    // 31 characters are typed and 30 are stored.
    TypeInto(page.m_edits[1], QString(31, QChar('a')));
    EXPECT_STREQ(copy.CameraName[1], std::string(30, 'a').c_str());
    // A longer name stored earlier is shown whole; typing adds nothing to it.
    EXPECT_EQ(TextOf(page.m_edits[3]), CString(kLongName));
    TypeInto(page.m_edits[3], "b");
    EXPECT_STREQ(copy.CameraName[3], kLongName);

    // Thirty non-ASCII characters fill 60 bytes and fit.
    const QString wide(35, QChar(0x00E9));
    // 35 characters are pasted; the length limit drops the last five.
    QGuiApplication::clipboard()->setText(wide);
    wintest::Key(page.m_edits[2].GetLineEdit(), Qt::Key_V, Qt::ControlModifier);
    wintest::Pump(10);
    EXPECT_EQ(QString::fromUtf8(copy.CameraName[2]), QString(30, QChar(0x00E9)));

    // Select all then Backspace empties the field, and the copy then holds an empty string.
    page.m_edits[0].GetLineEdit()->selectAll();
    wintest::Key(page.m_edits[0].GetLineEdit(), Qt::Key_Backspace);
    wintest::Pump(10);
    EXPECT_STREQ(copy.CameraName[0], "");
}

// The chooser stores an existing folder as an absolute path without a trailing slash and creates
// no folders. A path longer than the field brings up a message box and leaves the copy unchanged.
TEST_F(LocalSetupTest, FolderChooserStoresAnExistingFolderAndRefusesALongPath)
{
    Open();
    rztest::TempDir other;
    // A path of 260 bytes, beyond the field's 259.
    std::string longPath = other.path();
    // Adds 41-byte parts while more than 60 bytes remain, then one part of '/' plus 259 minus the
    // current size, so a 200-byte path gets 60 more and ends at exactly 260.
    while (259 - longPath.size() > 60)
        longPath += "/" + std::string(40, 'd');
    longPath += "/" + std::string(259 - longPath.size(), 'e');
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(longPath)));
    ASSERT_EQ(QFile::encodeName(QString::fromStdString(longPath)).size(), 260);

    // The chooser: one answer per run, typed into its name field.
    std::vector<std::string> answers;
    QString title, startDir;
    // Each chooser run takes the first answer off the list. The timer fires once the dialog's loop
    // runs and records the title and start folder. It then rejects on an empty answer, or types
    // the answer into the file name field and accepts.
    SetFolderDialogProvider([&](QWidget* owner) {
        auto* dialog = new QFileDialog(owner);
        const std::string answer = answers.empty() ? "" : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        QTimer::singleShot(0, dialog, [dialog, answer, &title, &startDir] {
            title = dialog->windowTitle();
            startDir = dialog->directory().absolutePath();
            if (answer.empty()) {
                dialog->reject();
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString(answer));
            static_cast<QDialog*>(dialog)->accept();
        });
        return dialog;
    });
    int boxes = 0;
    // Each message box the page opens is counted, captured once it shows, and closed with OK.
    SetLocalSetupModalHook([&](CWnd* dlg) {
        ++boxes;
        QTimer::singleShot(0, [dlg] {
            wintest::WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
            rztest::SaveScreenshot(dlg->GetWidget(), "local_setup_path_too_long");
            static_cast<CDialog*>(dlg)->EndDialog(IDOK);
        });
    });

    const std::string before = copy.Location;
    answers = {""};
    Click(Value(3));
    EXPECT_EQ(std::string(copy.Location), before) << "cancel changes nothing";
    EXPECT_EQ(title, QString::fromStdString(Text(5380).GetString()));
    // The chooser starts at the current Location.
    EXPECT_EQ(startDir, QString::fromStdString(m_storage.path()));

    answers = {longPath};
    Click(Value(3));
    EXPECT_EQ(boxes, 1) << "the long path is refused with a box";
    EXPECT_EQ(std::string(copy.Location), before) << "and never cut";

    answers = {other.path() + "/"};
    Click(Value(3));
    EXPECT_EQ(std::string(copy.Location), other.path()) << "absolute, no trailing slash";
    EXPECT_EQ(TextOf(Value(3)), CString(other.path().c_str()));
    EXPECT_FALSE(QDir(QString::fromStdString(other.path() + "/Log")).exists()) << "the page makes no folders";

    // A Location that has gone opens the chooser at its nearest parent.
    EXPECT_EQ(FolderChooserStart((other.path() + "/gone/deeper").c_str()), QString::fromStdString(other.path()));
    EXPECT_EQ(FolderChooserStart(""), QDir::homePath());
}

// ---------------------------------------------------------------------------
// The main window's OK and Close paths

namespace {

// Stands in for the video side of the main window: the view kind comes from a field, and each
// rebuild is counted along with the draw mode in force at that moment.
class MainWithVideo : public CMainDlg {
public:
    int viewKind = 0;
    int rebuilds = 0;
    int rebuiltWithDrawMode = -1;

protected:
    int VideoViewKind() override { return viewKind; }
    void RebuildVideoWindow() override
    {
        ++rebuilds;
        rebuiltWithDrawMode = Settings().DrawMode;
    }
};

class LocalSetupOkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        // HOME is redirected so the default Location lands in a temporary folder. The sysfs root
        // moves as well, and TearDown restores both.
        setenv("HOME", m_home.path().c_str(), 1);
        m_config.UseAsConfigDir();
        SetSysfsRoot(m_sysfs.path());
        main = new MainWithVideo;
        // Creating the main window reads the stored settings, which
        // OkWithoutEditsChangesNothingButStoresAndLogs relies on when it makes a new one.
        ASSERT_TRUE(main->Create(103, nullptr));
    }
    void TearDown() override
    {
        SetLocalSetupModalHook(nullptr);
        main->DestroyWindow();
        delete main;
        wintest::FlushDeletes();
        setenv("HOME", m_savedHome.c_str(), 1);
        SetSysfsRoot("/sys");
    }
    // Runs LSetup; `inside` acts on the open frame and ends it; message
    // boxes are counted and closed with OK.
    void RunLocalSetup(std::function<void(CLocalSetupDlg&)> inside)
    {
        // The hook runs for each modal window the main window opens. The setup frame goes to
        // inside, and any other dialog is taken as a message box, counted and closed with OK. The
        // timer lets the modal loop start before the wait.
        SetLocalSetupModalHook([this, inside](CWnd* dlg) {
            QTimer::singleShot(0, [this, dlg, inside] {
                wintest::WaitFor([dlg] { return dlg->GetSafeHwnd() && dlg->GetWidget()->isVisible(); }, rztest::kEventWaitMs);
                if (auto* frame = dynamic_cast<CLocalSetupDlg*>(dlg)) {
                    inside(*frame);
                } else {
                    ++boxes;
                    rztest::SaveScreenshot(dlg->GetWidget(), "local_setup_not_saved");
                    static_cast<CDialog*>(dlg)->EndDialog(IDOK);
                }
            });
        });
        // Returns once the modal frame has ended; deferred deletes are flushed after it.
        main->OnLocalSetup();
        wintest::FlushDeletes();
    }
    static void Press(CWnd* w) { wintest::Click(w->GetWidget(), QPoint(3, 3)); }
    // Reads the registry's backing file as text, so a whole-file comparison shows that nothing was
    // written.
    std::string ConfigText() const
    {
        std::ifstream in(RegistryFilePath());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Reads the records of the client log kept under location/Log.
    std::vector<LogRecord> LogAt(const std::string& location) const
    {
        std::vector<LogRecord> r;
        ReadClientLogFile((location + "/Log/rz7300m.log").c_str(), &r);
        return r;
    }
    static int Count(const std::vector<LogRecord>& r, unsigned kind, unsigned sub)
    {
        int n = 0;
        for (const LogRecord& x : r)
            n += x.kind == kind && x.subKind == sub;
        return n;
    }

    rztest::TempDir m_home, m_config, m_sysfs;
    std::string m_savedHome;
    MainWithVideo* main = nullptr;
    int boxes = 0;
};

// Compares every stored field, camera names included, but leaves out DrawModeInUse and
// CameraNameCopy.
bool SameSettings(const LocalSettings& a, const LocalSettings& b)
{
    bool same = a.DrawMode == b.DrawMode && a.DateFormat == b.DateFormat && a.SaveFormat == b.SaveFormat &&
                a.MaxAlarm == b.MaxAlarm && a.Location == b.Location && a.HourSystem == b.HourSystem &&
                a.Watermark == b.Watermark && std::memcmp(a.Opacity, b.Opacity, sizeof a.Opacity) == 0 &&
                std::memcmp(a.AudioBuf, b.AudioBuf, sizeof a.AudioBuf) == 0 &&
                std::memcmp(a.Deinterlace, b.Deinterlace, sizeof a.Deinterlace) == 0;
    for (int i = 0; i < kLocalChannels; ++i)
        same = same && a.CameraName[i] == b.CameraName[i];
    return same;
}

} // namespace

// Both ways out drop the edits, a date pick and a typed name. The settings and the configuration
// file stay byte for byte as they were, the copy is rebuilt from the settings, and no saved record
// is written.
TEST_F(LocalSetupOkTest, CloseAndCancelLeaveEverythingAsItWas)
{
    const LocalSettings before = main->Settings();
    const std::string config = ConfigText();
    for (int exitId : {IDC_LOCAL_CLOSE, IDCANCEL}) {
        RunLocalSetup([exitId](CLocalSetupDlg& f) {
            Press(f.m_pGlobalPage->ValueLabel(1));
            Press(&f.m_pPickList->m_rows[2]);
            Press(&f.m_pMenu->m_buttons[0]);
            Press(&f.m_pMenu->m_buttons[3]);
            TypeInto(f.m_pCameraNamePage->m_edits[5], "Yard");
            Press(f.GetDlgItem(exitId));
        });
        EXPECT_TRUE(SameSettings(before, main->Settings()));
        EXPECT_EQ(main->SettingsCopy().DateFormat, before.DateFormat) << "the copy is rebuilt";
        EXPECT_STREQ(main->SettingsCopy().CameraName[5], "");
        EXPECT_EQ(main->rebuilds, 0);
        EXPECT_EQ(ConfigText(), config);
    }
    EXPECT_EQ(Count(LogAt(main->Settings().Location.GetString()), 8, 1), 0);
}

// OK with nothing changed stores and logs once. Values outside the copy's table, written straight
// to the registry and read by a new main window, survive unchanged.
TEST_F(LocalSetupOkTest, OkWithoutEditsChangesNothingButStoresAndLogs)
{
    // Values only an edited registry holds.
    RegistryFilePath();
    LocalSettings edited = main->Settings();
    edited.SaveFormat = 256;
    edited.MaxAlarm = 7;
    ASSERT_TRUE(WriteLocalSettings(edited));
    main->DestroyWindow();
    delete main;
    // The new main window reads the edited values as it is created.
    main = new MainWithVideo;
    ASSERT_TRUE(main->Create(103, nullptr));
    const LocalSettings before = main->Settings();
    ASSERT_EQ(before.SaveFormat, 256);

    RunLocalSetup([](CLocalSetupDlg& f) { Press(&f.m_btnOk); });
    EXPECT_TRUE(SameSettings(before, main->Settings()));
    EXPECT_EQ(main->rebuilds, 0);
    LocalSettings reread;
    ReadLocalSettings(&reread, LocalSettingsDefaults());
    EXPECT_EQ(reread.SaveFormat, 256);
    EXPECT_EQ(reread.MaxAlarm, 7);
    // Exactly one saved record of kind 8, sub-kind 1.
    EXPECT_EQ(Count(LogAt(before.Location.GetString()), 8, 1), 1);
}

// A draw mode change rebuilds the video window once, with the new mode already in the settings.
TEST_F(LocalSetupOkTest, DrawModeRebuildsTheVideoWindowOnceAndNotWhileLive)
{
    RunLocalSetup([](CLocalSetupDlg& f) {
        Press(f.m_pGlobalPage->ValueLabel(0));
        Press(&f.m_pPickList->m_rows[1]);
        Press(&f.m_btnOk);
    });
    EXPECT_EQ(main->rebuilds, 1);
    EXPECT_EQ(main->rebuiltWithDrawMode, 1);
    EXPECT_EQ(main->Settings().DrawModeInUse, 0);

    // Live started while the window was open (the label was enabled when
    // it opened): the new method is stored for the next start.
    RunLocalSetup([this](CLocalSetupDlg& f) {
        Press(f.m_pGlobalPage->ValueLabel(0));
        Press(&f.m_pPickList->m_rows[0]);
        main->viewKind = 1;
        Press(&f.m_btnOk);
    });
    EXPECT_EQ(main->rebuilds, 1);
    EXPECT_EQ(main->Settings().DrawMode, 0);
    LocalSettings reread;
    ReadLocalSettings(&reread, LocalSettingsDefaults());
    EXPECT_EQ(reread.DrawMode, 0);

    // Only camera names: no rebuild, and the names reach the tag readers.
    main->viewKind = 0;
    // Changing only names needs no rebuild, yet the names reach GetCameraName.
    RunLocalSetup([](CLocalSetupDlg& f) {
        Press(&f.m_pMenu->m_buttons[3]);
        TypeInto(f.m_pCameraNamePage->m_edits[15], "Back door");
        Press(&f.m_btnOk);
    });
    EXPECT_EQ(main->rebuilds, 1);
    char name[kLocalTextSize];
    main->GetCameraName(15, name);
    EXPECT_STREQ(name, "Back door");
}

// Choosing a new Location and pressing OK stores it and makes its four subfolders. The folders are
// marked usable and the client log starts writing there, while the old log keeps its records.
TEST_F(LocalSetupOkTest, ANewLocationGetsItsFoldersAndTheSavedRecord)
{
    const std::string oldPlace = main->Settings().Location.GetString();
    rztest::TempDir place;
    const std::string newPlace = place.path() + "/store";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(newPlace)));
    const size_t oldRecords = LogAt(oldPlace).size();
    SetFolderDialogProvider([newPlace](QWidget* owner) {
        auto* dialog = new QFileDialog(owner);
        QTimer::singleShot(0, dialog, [dialog, newPlace] {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(newPlace));
            static_cast<QDialog*>(dialog)->accept();
        });
        return dialog;
    });
    RunLocalSetup([](CLocalSetupDlg& f) {
        Press(f.m_pGlobalPage->ValueLabel(3));
        Press(&f.m_btnOk);
    });
    SetFolderDialogProvider(nullptr);
    EXPECT_EQ(main->Settings().Location, CString(newPlace.c_str()));
    for (const char* sub : {"Upgrade", "Log", "Saved", "Download"})
        EXPECT_TRUE(QDir(QString::fromStdString(newPlace + "/" + sub)).exists()) << sub;
    EXPECT_TRUE(main->FoldersOk());
    LocalSettings reread;
    ReadLocalSettings(&reread, LocalSettingsDefaults());
    EXPECT_EQ(reread.Location, CString(newPlace.c_str()));
    EXPECT_EQ(Count(LogAt(newPlace), 8, 1), 1);
    EXPECT_EQ(LogAt(oldPlace).size(), oldRecords) << "the old log is untouched";
    main->WriteClientLog(184, 8, 2, 0, nullptr, nullptr);
    EXPECT_EQ(Count(LogAt(newPlace), 8, 2), 1) << "later records follow";
}

// The configuration folder is pointed below a plain file, so it cannot be made. Pressing OK then
// shows one message box, applies the watermark for this run and writes no saved record.
TEST_F(LocalSetupOkTest, SettingsThatCannotBeStoredAreNotReportedSaved)
{
    const std::string location = main->Settings().Location.GetString();
    // A configuration folder below a plain file cannot be made.
    rztest::TempDir blocked;
    { std::ofstream(blocked.file("plain")) << "x"; }
    setenv("RZ7300M_CONFIG_DIR", blocked.file("plain/config").c_str(), 1);
    RunLocalSetup([](CLocalSetupDlg& f) {
        Press(f.m_pGlobalPage->ValueLabel(5));
        Press(&f.m_pPickList->m_rows[1]);
        Press(&f.m_btnOk);
    });
    // Points the configuration back at the test's own folder before the checks.
    m_config.UseAsConfigDir();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(main->Settings().Watermark, 1) << "the settings apply for this run";
    EXPECT_EQ(Count(LogAt(location), 8, 1), 0);
}
