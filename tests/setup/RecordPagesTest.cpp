// The record pages with real widgets and real mouse and key events on the
// offscreen platform, in the remote setup frame over the test recorder's
// realistic image (held in host order by the frame, compared in the
// recorder's order); and the layout table by version and recorder type.
#include <algorithm>

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "setup/RecordKindPages.h"
#include "setup/RecordPages.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tools/recorder-sim/SimSetupImage.h"
#include "ui/MessageDlg.h"
#include "tests/support/TestPaths.h"

using namespace setupdb;
using Changes = std::vector<std::pair<uint32_t, uint8_t>>;

namespace {

// The shared resource bundle. SetUp fails the test if it cannot be loaded.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// Host the frame runs against. It exposes host.image as a span, so the frame's reads and writes go
// straight to that vector. It also reports caps, and it logs every box handed to
// SetOpenMessageBox, including the nullptr given on close.
class RecHost : public IRemoteSetupHost {
public:
    CSessionWnd* Session() override { return nullptr; }
    // Tests that edit host.image after Open, such as the general page's rate byte, change what the
    // frame reads.
    std::span<BYTE> Image() override { return image; }
    HINSTANCE Resources() override { return Bundle(); }
    BYTE Opacity() override { return 255; }
    void PostNotice(CWnd*, int, int) override {}
    CWnd* Owner() override { return nullptr; }
    SetupCaps Caps() override { return caps; }
    BYTE MessageBoxOpacity() override { return 200; }
    void SetOpenMessageBox(CMessageDlg* box) override { openBoxes.push_back(box); }
    std::vector<BYTE> image;
    SetupCaps caps;
    std::vector<CMessageDlg*> openBoxes;
};

void Click(CWnd& w, QPoint at = QPoint(5, 5)) { wintest::Click(w.GetWidget(), at); }

// Drags a slider's thumb to `pos` with the mouse.
void DragTo(CSkinSliderCtrl& s, int pos)
{
    QWidget* w = s.GetWidget();
    const int y = w->height() / 2;
    int x = 0;
    // Finds the first pixel, from 5 left of the widget to 4 past it, that maps to pos. If none
    // maps, x stays 0.
    for (int a = -5; a < w->width() + 5; ++a)
        if (s.PosFromPixel(a) == pos) {
            x = a;
            break;
        }
    // The press starts on the thumb's current pixel, clamped inside the widget, so the drag grabs
    // the thumb. The move carries the held left button, and Pump lets the slider's handlers run
    // before the test reads the result.
    const int from = std::clamp(s.PixelFromPos(s.GetPos()), 0, w->width() - 1);
    wintest::Mouse(w, QEvent::MouseButtonPress, QPoint(from, y), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::LeftButton);
    wintest::Mouse(w, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
    wintest::Pump(10);
}

class RecordPagesTest : public ::testing::Test {
protected:
    // served keeps the image as built, in the recorder's byte order, as the baseline for Sent().
    // The resource handle is saved so TearDown can restore it.
    void SetUp() override
    {
        ASSERT_NE(Bundle(), nullptr);
        m_saved = AfxGetResourceHandle();
        rzsim::SimImageOptions o;
        o.kind = rzsim::SimImageKind::Realistic;
        host.image = rzsim::BuildSetupImage(o);
        served = host.image;
    }
    void TearDown() override
    {
        // Tests that destroy the frame themselves reset it to null, so it is not destroyed twice.
        if (frame) {
            frame->DestroyWindow();
            delete frame;
        }
        wintest::FlushDeletes();
        // Clears the warning hook, whose lambda captures the test's locals, so it cannot run after
        // the test ends.
        SetCopyWarningHook(nullptr);
        AfxSetResourceHandle(m_saved);
    }
    void Open()
    {
        // Caps and image bytes that shape the layout are set before this call in each test that
        // needs them.
        frame = new CRemoteSetupDlg(host);
        ASSERT_TRUE(frame->Create(IDD_REMOTE_SETUP, nullptr));
        frame->ShowWindow(SW_SHOW);
        wintest::Pump(20);
    }
    // A menu button, by the page it opens.
    void Menu(int menu, SetupPageId page)
    {
        frame->ShowMenu(menu);
        wintest::Pump(5);
        // Clicks the button whose page matches. If the menu has no such button the test fails.
        for (const MenuButtonSpec& b : SetupMenuSpec(menu).buttons)
            if (b.page == page) {
                Click(*frame->Menu()->Button(b.id));
                wintest::Pump(5);
                return;
            }
        FAIL() << "no menu button";
    }
    // Returns null when the current page is not a record kind page, so callers assert before use.
    CRecordKindPage* Kind() { return dynamic_cast<CRecordKindPage*>(frame->CurrentPage()); }
    template <class T> T* Page() { return dynamic_cast<T*>(frame->CurrentPage()); }
    void Shot(const std::string& name) { rztest::SaveScreenshot(frame->GetWidget(), "record_" + name); }
    // The changes as the recorder would receive them.
    Changes Sent()
    {
        // Converts a copy to network order, leaving host.image in the host order the frame keeps,
        // and compares it with served.
        std::vector<BYTE> copy = host.image;
        DbToNetwork(copy);
        return rzsim::ChangedBytes(served, copy);
    }
    void PickItem(int item)
    {
        ASSERT_NE(frame->ListPopup(), nullptr);
        ASSERT_NE(frame->ListPopup()->Label(item), nullptr);
        Click(*frame->ListPopup()->Label(item));
        wintest::Pump(5);
    }

    RecHost host;
    std::vector<BYTE> served;
    CRemoteSetupDlg* frame = nullptr;
    HINSTANCE m_saved = nullptr;
};

} // namespace

TEST_F(RecordPagesTest, KindTwoTabsCheckedRowsAndSlidersWriteTheirBytes)
{
    Open();
    Menu(1, SetupPageId::RecordKind2);
    CRecordKindPage* page = Kind();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Tab(), 0);
    // The open tab's button has skin state 1, as the preset page checks for its own tab too.
    EXPECT_EQ(page->m_btnTab[0].GetSkinState(), 1);
    EXPECT_TRUE(page->m_btnCommand.IsWindowVisible()) << "Region";
    Shot("kind2_resolution");
    EXPECT_TRUE(Sent().empty()) << "the Resolution tab writes nothing by opening";

    Click(page->m_btnTab[1]);
    EXPECT_EQ(Sent(), (Changes{})) << "the disabled camera's rate is 0 already";
    EXPECT_FALSE(page->m_checks[1].IsWindowEnabled());
    // Rows 3, 5 and 9 are checked, so dragging row 5 to 0 also moves rows 3 and 9.
    for (int r : {3, 5, 9})
        Click(page->m_checks[r]);
    DragTo(page->m_sliders[5], 0);
    EXPECT_EQ(page->m_sliders[3].GetPos(), 0);
    // Rates start at 720 and audio at 736. Each zeroed rate zeroes that row's audio, and rows
    // whose audio was already 0 are not listed.
    EXPECT_EQ(Sent(), (Changes{{723, 0}, {725, 0}, {729, 0}, {739, 0}, {741, 0}, {745, 0}}))
        << "rates and audio of the three checked rows (audio already 0 stays unlisted)";
    Shot("kind2_rate");

    Click(page->m_btnTab[2]);
    // Rows without a rate get a disabled On, and Off takes skin state 3. Clicking On in row 0 sets
    // 736 to 1.
    EXPECT_FALSE(page->m_checks[3].Check()) << "check marks never survive a tab change";
    EXPECT_FALSE(page->m_on[3].IsButtonEnabled());
    EXPECT_EQ(page->m_off[3].GetSkinState(), 3) << "disabled";
    EXPECT_FALSE(page->m_on[8].IsWindowVisible()) << "eight audio rows on a 16-channel recorder";
    Click(page->m_on[0]);
    Shot("kind2_audio");
    Click(page->m_btnTab[3]);
    // On tab 3 the sensitivity bytes start at 752. Row 4 snaps from 0 to 1 and stores 2 at 756.
    DragTo(page->m_sliders[4], 0);
    EXPECT_EQ(page->m_sliders[4].GetPos(), 1) << "position 0 goes back to 1";
    Shot("kind2_sensitivity");
    Changes sent = Sent();
    EXPECT_EQ(sent, (Changes{{723, 0}, {725, 0}, {729, 0}, {736, 1}, {739, 0}, {741, 0}, {745, 0}, {756, 2}}));
}

TEST_F(RecordPagesTest, ResolutionPickerOnAMixedRecorder)
{
    host.caps.mixedChannels = 1;
    host.caps.analog[2] = 1;
    Open();
    Menu(1, SetupPageId::RecordKind2);
    CRecordKindPage* page = Kind();
    ASSERT_NE(page, nullptr);
    Click(page->m_checks[0]);
    Click(page->m_checks[1]);
    Click(page->m_checks[2]);
    Click(page->m_resValues[0]);
    ASSERT_NE(frame->ListPopup(), nullptr);
    EXPECT_EQ(frame->ListPopup()->Count(), 6);
    rztest::SaveScreenshot(frame->GetWidget(), "record_kind2_resolution_picker");
    // Item 4 with rows 0–2 checked sends the same bytes as the model test of ChooseResolution.
    PickItem(4);
    EXPECT_EQ(Sent(), (Changes{{720, 30}, {721, 30}, {722, 30}, {4076, 4}, {4077, 4}, {4078, 3}}));
    CString text;
    page->m_resValues[2].GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "720P");
    Click(page->m_resValues[2]);
    EXPECT_EQ(frame->ListPopup()->Count(), 5) << "the analog row's list";
    frame->ClosePopups();
    // Opening Rate again zeroes 721, which was already 0 when served, so that entry drops out of
    // the list.
    Click(page->m_btnTab[1]);
    EXPECT_EQ(Sent(), (Changes{{720, 30}, {722, 30}, {4076, 4}, {4077, 4}, {4078, 3}}))
        << "the next Rate tab takes the disabled camera's rate back to 0";
}

TEST_F(RecordPagesTest, KindFiveDaysAndOnOff)
{
    Open();
    Menu(1, SetupPageId::RecordKind5);
    CRecordKindPage* page = Kind();
    ASSERT_NE(page, nullptr);
    Shot("kind5_resolution");
    Click(page->m_btnTab[1]);
    Shot("kind5_onoff");
    EXPECT_FALSE(page->m_on[1].IsButtonEnabled()) << "the disabled camera";
    Click(page->m_btnTab[3]);
    // Kind 5's tab 3 holds days, with no All Check and no row checks. Dragging to 47 sends 45 to
    // 2648.
    EXPECT_FALSE(page->m_btnCheckAll.IsWindowVisible());
    EXPECT_FALSE(page->m_checks[0].IsWindowVisible());
    DragTo(page->m_sliders[0], 47);
    EXPECT_EQ(page->m_sliders[0].GetPos(), 45);
    Shot("kind5_days");
    Click(page->m_btnTab[2]);
    Shot("kind5_audio");
    EXPECT_EQ(Sent(), (Changes{{2648, 45}}));
    // A row switched off loses its sound when the Audio tab opens next.
    Click(page->m_btnTab[1]);
    // Switching row 0 off writes 2616. The next Audio tab zeroes row 0's sound at 2632 and
    // disables its On.
    Click(page->m_off[0]);
    Click(page->m_btnTab[2]);
    EXPECT_FALSE(page->m_on[0].IsButtonEnabled());
    EXPECT_EQ(Sent(), (Changes{{2616, 0}, {2632, 0}, {2648, 45}}));
}

TEST_F(RecordPagesTest, NormalProfilesStepAndWriteOnlyTheirProfile)
{
    Open();
    Menu(1, SetupPageId::RecordKind0);
    CRecordKindPage* page = Kind();
    ASSERT_NE(page, nullptr);
    CString caption;
    page->m_profileCaption.GetWindowText(caption);
    EXPECT_STREQ(caption.GetString(), "Normal : 1 profile");
    EXPECT_EQ(page->GetDlgItem(480), nullptr) << "no All Check on the profile page";
    Shot("kind0_resolution");
    // Profiles are numbered 0..3 and wrap: Prev from 0 goes to 3, and two Nexts go through 0 to 1.
    Click(page->m_btnPrev);
    EXPECT_EQ(page->Profile(), 3);
    Click(page->m_btnNext);
    Click(page->m_btnNext);
    EXPECT_EQ(page->Profile(), 1);
    Click(page->m_btnTab[1]);
    DragTo(page->m_sliders[6], 12);
    const Changes sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << "profile 2's disabled camera is 0 already; only its channel 7 rate changes";
    // Profile index 1's block is 10288 + 48 = 10336, with rates at +16. Row 6 is therefore 10358.
    EXPECT_EQ(sent[0], (std::pair<uint32_t, uint8_t>{10352 + 6, 12}));
    Click(page->m_btnNext);
    EXPECT_EQ(page->Tab(), 1) << "the tab stays";
    // The realistic image's rate for profile index 2, row 6, is 5 + 22 = 27.
    EXPECT_EQ(page->m_sliders[6].GetPos(), 5 + (12 + 10) % 26) << "profile 3's rate";
    Shot("kind0_rate");
    Click(page->m_btnTab[2]);
    Shot("kind0_audio");

    // Copy Cam within profile 3: Save comes back to profile 3.
    Click(page->m_btnCopyCam);
    auto* copy = Page<CCopyCamPage>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Profile(), 2);
    // The copy page keeps the kind page's profile index 2, so Save returns there.
    Click(copy->m_targets[4]);
    Click(copy->m_btnSave);
    ASSERT_NE(Kind(), nullptr);
    EXPECT_EQ(Kind()->Profile(), 2);
    Click(Kind()->m_btnCopyCam);
    Click(Page<CCopyCamPage>()->m_btnCancel);
    ASSERT_NE(Kind(), nullptr);
    EXPECT_EQ(Kind()->Profile(), 0) << "Cancel returns to profile 1";
}

TEST_F(RecordPagesTest, CopyCamOfKindOneAndARefusedCopy)
{
    Open();
    Menu(1, SetupPageId::RecordKind1);
    CRecordKindPage* page = Kind();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->m_btnCommand.IsWindowVisible()) << "More from 3.2 on; the image is 3.12";
    Click(page->m_btnCopyCam);
    wintest::Pump(10);
    auto* copy = Page<CCopyCamPage>();
    ASSERT_NE(copy, nullptr);
    // Source radio 0 is on by default. Clicking radio 3 clears it and makes row 3 the source, and
    // target 7 is marked.
    EXPECT_TRUE(copy->m_radios[0].Check());
    Click(copy->m_radios[3]);
    wintest::Pump(5);
    EXPECT_FALSE(copy->m_radios[0].Check()) << "one source at a time";
    EXPECT_EQ(copy->Source(), 3);
    Click(copy->m_targets[7]);
    Shot("copycam");
    Click(copy->m_btnSave);
    ASSERT_NE(Kind(), nullptr);
    EXPECT_EQ(Kind()->Kind(), 1);
    EXPECT_EQ(Kind()->Tab(), 0) << "back on the Resolution tab";
    const Changes sent = Sent();
    for (const auto& [offset, value] : sent) {
        // Only target 7's bytes may change: single bytes at five bases, four bytes each in 5132
        // and 5196, and eight in 5260.
        const bool ok = offset == 4060 + 7 || offset == 688 + 7 || offset == 704 + 7 || offset == 3088 + 7 ||
                        offset == 10268 + 7 || (offset >= 5132 + 28 && offset < 5132 + 32) ||
                        (offset >= 5196 + 28 && offset < 5196 + 32) || (offset >= 5260 + 56 && offset < 5260 + 64);
        EXPECT_TRUE(ok) << offset;
    }
    EXPECT_EQ(host.image[5132 + 28], host.image[5132 + 12]) << "presets travel";
    // Resolution, rate, two sensor bytes, four numbers, four modes and the
    // low bytes of four values differ between cameras 4 and 8 (audio agrees).
    EXPECT_EQ(sent.size(), 16u);

    // Kind 2 to the disabled camera: the warning, and nothing written.
    Menu(1, SetupPageId::RecordKind2);
    Click(Kind()->m_btnCopyCam);
    copy = Page<CCopyCamPage>();
    // The disabled camera is row 1, so Save must raise the warning.
    Click(copy->m_targets[1]);
    bool shown = false;
    SetCopyWarningHook([&](CMessageDlg* box) {
        // The deferred check runs while Save is still waiting on the box, since shown is checked
        // right after the click returns. It reads the box, then closes it with OK.
        QTimer::singleShot(50, [&, box] {
            shown = true;
            EXPECT_EQ(box->m_nLines, 2);
            EXPECT_EQ(box->m_nAlpha, 200) << "the message boxes' opacity";
            ASSERT_EQ(host.openBoxes, std::vector<CMessageDlg*>{box}) << "registered as the open box";
            EXPECT_STREQ(box->m_szText[0], "A disabled camera still has recording set.");
            rztest::SaveScreenshot(box->GetWidget(), "record_copycam_warning");
            Click(box->m_btnOk, QPoint(20, 10));
        });
    });
    const Changes before = Sent();
    Click(copy->m_btnSave);
    EXPECT_TRUE(shown);
    // Two entries: the box when it opens and nullptr when it closes.
    ASSERT_EQ(host.openBoxes.size(), 2u);
    EXPECT_EQ(host.openBoxes[1], nullptr) << "and let go when it closes";
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(frame->CurrentPageId(), SetupPageId::CopyCam) << "the page stays";
}

TEST_F(RecordPagesTest, GeneralRecordPickers)
{
    Open();
    Menu(1, SetupPageId::RecordGeneral);
    auto* page = Page<CRecordGeneralPage>();
    ASSERT_NE(page, nullptr);
    Shot("general");
    // The frame reads host.image directly, so this rate takes effect without reopening.
    host.image[647] = 3;
    Click(page->Value(8));
    // Item 4 on row 8 writes 644 and lowers 647 to 1, which limits row 9's list to rates 0 and 1.
    PickItem(4);
    CString text;
    page->Value(9).GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "1 FPS");
    Click(page->Value(9));
    ASSERT_NE(frame->ListPopup(), nullptr);
    EXPECT_EQ(frame->ListPopup()->Count(), 2) << "rates 0 and 1 under 1080P";
    frame->ClosePopups();
    Click(page->Value(6));
    ASSERT_NE(frame->NumberPopup(), nullptr);
    QLineEdit* line = frame->NumberPopup()->m_edit.GetLineEdit();
    ASSERT_NE(line, nullptr);
    // Types 45 into the number popup. Closing the popups commits it, and it is stored as 30 at
    // 5129.
    line->selectAll();
    wintest::Key(line, Qt::Key_4, Qt::NoModifier, "4");
    wintest::Key(line, Qt::Key_5, Qt::NoModifier, "5");
    rztest::SaveScreenshot(frame->GetWidget(), "record_general_number");
    frame->ClosePopups();
    wintest::Pump(5);
    EXPECT_EQ(Sent(), (Changes{{644, 4}, {647, 1}, {5129, 30}})) << "45 stores 30";
}

TEST_F(RecordPagesTest, PresetPageSwapsAndValues)
{
    Open();
    Menu(1, SetupPageId::RecordKind1);
    Click(Kind()->m_btnTab[3]);
    auto* page = Page<CPresetTabbedPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_btnTab[3].GetSkinState(), 1);
    // The Camera 2 button shows camera index 2, whose presets start at 5132 + 8. Label 4 is slot
    // 0.
    Click(page->m_btnCamera[2]);
    EXPECT_EQ(page->Camera(), 2);
    Shot("preset");
    // Camera 3 holds 3, 6, 9, 12: 9 for slot 0 swaps slots 0 and 2.
    Click(page->Label(4));
    ASSERT_NE(frame->ListPopup(), nullptr);
    EXPECT_EQ(frame->ListPopup()->Count(), 16);
    // Item 8 puts 9 in slot 0, and slot 2 takes the 3, giving 5140 = 9 and 5142 = 3.
    PickItem(8);
    QLineEdit* first = page->m_edits[0].GetLineEdit();
    QLineEdit* second = page->m_edits[1].GetLineEdit();
    // Focus in, select all, typed digits, then focus out. The focus out makes the page store the
    // value.
    auto type = [](QLineEdit* line, const char* text) {
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(line, &in);
        line->selectAll();
        for (const char* c = text; *c; ++c)
            wintest::Key(line, Qt::Key_0 + (*c - '0'), Qt::NoModifier, QString(QChar(*c)));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(line, &out);
        wintest::Pump(5);
    };
    type(first, "70000");
    EXPECT_EQ(first->text(), "1");
    type(second, "999");
    EXPECT_EQ(second->text(), "999");
    // Camera index 2's values start at 5260 + 16, two bytes each, high byte first. 70000 becomes 1
    // (0, 1) and 999 becomes 0x03E7.
    EXPECT_EQ(Sent(), (Changes{{5140, 9}, {5142, 3}, {5260 + 16, 0}, {5260 + 17, 1}, {5260 + 18, 0x03}, {5260 + 19, 0xE7}}));
    Click(page->m_btnTab[1]);
    ASSERT_NE(Kind(), nullptr);
    EXPECT_EQ(Kind()->Tab(), 1) << "the Rate tab of kind 1";
}

// A close sent to the preset page itself keeps a value still being typed,
// and the page goes without touching the edits' watches it had.
TEST_F(RecordPagesTest, PresetPageClosedByItselfKeepsTheTypedValue)
{
    Open();
    Menu(1, SetupPageId::RecordKind1);
    Click(Kind()->m_btnTab[3]);
    auto* page = Page<CPresetTabbedPage>();
    ASSERT_NE(page, nullptr);
    QLineEdit* line = page->m_edits[1].GetLineEdit();
    line->selectAll();
    for (const char* c = "77"; *c; ++c)
        wintest::Key(line, Qt::Key_0 + (*c - '0'), Qt::NoModifier, QString(QChar(*c)));
    // The value is never committed with a focus out. The close itself must store it before the
    // page goes.
    page->SendMessage(WM_CLOSE);
    wintest::Pump(5);
    wintest::FlushDeletes();
    EXPECT_EQ(frame->CurrentPage(), nullptr);
    // Camera 1's second preset value, 16 bits big-endian at 5262.
    EXPECT_EQ(Sent(), (Changes{{5262, 0}, {5263, 77}}));
}

TEST_F(RecordPagesTest, AutoDeleteSlider)
{
    // Set before served is copied, so 120 counts as the recorder's own value.
    host.image[3104] = 120;
    served = host.image;
    Open();
    Menu(2, SetupPageId::AutoDelete);
    auto* page = Page<CAutoDeletePage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_slider.GetPos(), 99);
    EXPECT_TRUE(Sent().empty()) << "120 stays until the slider moves";
    Shot("autodelete");
    DragTo(page->m_slider, 0);
    EXPECT_EQ(Sent(), (Changes{{3104, 0}}));
    CString text;
    page->m_label.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "None");
}

// Layouts by version and recorder, without a recorder.
TEST_F(RecordPagesTest, LayoutTable)
{
    struct Version {
        BYTE major, minor;
        bool more;
    } versions[] = {{1, 5, false}, {3, 1, false}, {3, 2, true}, {4, 0, true}};
    for (const Version& v : versions) {
        // Bytes 0 and 1 carry the version the frame reads when it opens.
        host.image[0] = v.major;
        host.image[1] = v.minor;
        Open();
        for (SetupPageId id : {SetupPageId::RecordKind2, SetupPageId::RecordKind4, SetupPageId::RecordKind5}) {
            Menu(1, id);
            // Before 2.0, kinds 2, 4 and 5 open on tab 1 with tab 0 disabled, while kind 1 always
            // opens on tab 0.
            const bool old = v.major < 2;
            EXPECT_EQ(Kind()->Tab(), old ? 1 : 0) << int(v.major) << "." << int(v.minor);
            EXPECT_EQ(Kind()->m_btnTab[0].IsButtonEnabled(), old ? FALSE : TRUE);
        }
        Menu(1, SetupPageId::RecordKind1);
        EXPECT_EQ(Kind()->Tab(), 0);
        EXPECT_EQ(Kind()->m_btnCommand.IsWindowVisible(), v.more ? TRUE : FALSE);
        if (v.major == 1)
            Shot("kind4_version1");
        frame->DestroyWindow();
        delete frame;
        // Reset so TearDown does not destroy this frame again.
        frame = nullptr;
        wintest::FlushDeletes();
    }
    struct Audio {
        int channels, recType, rows;
    } audio[] = {{16, 0, 8}, {8, 1, 1}, {16, 1, 4}, {4, 2, 4}};
    for (const Audio& a : audio) {
        host.caps.channels = a.channels;
        host.caps.recType = a.recType;
        Open();
        Menu(1, SetupPageId::RecordKind4);
        Click(Kind()->m_btnTab[2]);
        int shown = 0;
        for (int r = 0; r < 16; ++r)
            shown += Kind()->m_on[r].IsWindowVisible() ? 1 : 0;
        EXPECT_EQ(shown, a.rows) << a.channels << "/" << a.recType;
        frame->DestroyWindow();
        delete frame;
        frame = nullptr;
        wintest::FlushDeletes();
    }
    // Caps are reset before the all-960H and hidden-row layout.
    host.caps = SetupCaps{};
    host.caps.all960H = 1;
    host.caps.hideRecordRow = 1;
    Open();
    Menu(1, SetupPageId::RecordKind2);
    Click(Kind()->m_resValues[5]);
    ASSERT_NE(frame->ListPopup(), nullptr);
    // With all-960H set, the list on kind 2's row 5 has 5 entries.
    EXPECT_EQ(frame->ListPopup()->Count(), 5) << "all-960H lists";
    Menu(1, SetupPageId::RecordGeneral);
    auto* general = Page<CRecordGeneralPage>();
    CRect rc;
    general->Value(11).GetWindowRect(&rc);
    general->ScreenToClient(&rc);
    // Row 11 moves to slot 10. Rows start at 8 and are 23 apart, so its top is 238.
    EXPECT_EQ(rc.top, 8 + 23 * 10);
    EXPECT_FALSE(general->Value(4).IsWindowVisible());
    Shot("general_hidden_row");
}

TEST_F(RecordPagesTest, ScreenshotsOfTheOtherKindTabs)
{
    Open();
    for (SetupPageId id : {SetupPageId::RecordKind1, SetupPageId::RecordKind4}) {
        Menu(1, id);
        CRecordKindPage* page = Kind();
        ASSERT_NE(page, nullptr);
        // Kind 1 has three kind tabs here, since its tab 3 opens the preset page. Kind 4 has four.
        const int tabs = page->Kind() == 1 ? 3 : 4;
        for (int t = 0; t < tabs; ++t) {
            Click(page->m_btnTab[t]);
            EXPECT_EQ(page->Tab(), t);
            Shot("kind" + std::to_string(page->Kind()) + "_tab" + std::to_string(t));
        }
    }
    EXPECT_TRUE(Sent().empty()) << "the realistic image needs no opening write";
}
