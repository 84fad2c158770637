// The remote setup frame, its menus, pickers and pages with real widgets and
// real events on the offscreen platform, over an image made here; and the
// pages' tables without widgets.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "setup/RemoteSetupDlg.h"
#include "setup/SetupMenus.h"
#include "setup/SetupPage.h"
#include "setup/SetupPages.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestPaths.h"

using namespace setupdb;

namespace {

// Resources shared by the tests; SetUp asserts they are loaded.
HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

// A string loader with the signature PageContext::text expects; the first argument is ignored.
std::string BundleText(void*, UINT id) { return ResLoadString(Bundle(), id); }

// An image as the recorder sends it: a version, a pattern everywhere, and a
// few values the tests look for.
std::vector<BYTE> MakeImage(BYTE major, BYTE minor)
{
    // Seed 7 makes every run's image the same. Each byte takes the low eight bits of a draw.
    std::vector<BYTE> image(kImageSize);
    std::mt19937 rng(7);
    for (BYTE& b : image)
        b = static_cast<BYTE>(rng());
    // Bytes 0 and 1 hold the database version, which the frame reads to gate rows and buttons.
    image[0] = major;
    image[1] = minor;
    for (int c = 0; c < 16; ++c) {
        image[72 + c] = c == 3 ? 1 : 0; // covert on channel 4
        image[10172 + c] = 1;           // every channel enabled
        // snprintf bounds each title to its 32-byte slot at 88 + 32c and ends it with a zero.
        std::snprintf(reinterpret_cast<char*>(&image[88 + 32 * c]), 32, "Cam %d", c + 1);
    }
    // The overview chooser at 5420 starts at 1, so choosing 4 shows as a change.
    image[5420] = 1;
    image[4460] = 0, image[4461] = 0, image[4462] = 0, image[4463] = 30; // 30 s, big-endian
    return image;
}

// A page context for loading tables without a frame: version, channel count and recorder type,
// with strings from the shared bundle.
PageContext Context(BYTE major, BYTE minor, int channels = 16, int recType = 0)
{
    PageContext ctx;
    ctx.dbMajor = major;
    ctx.dbMinor = minor;
    ctx.channels = channels;
    ctx.recType = recType;
    ctx.text = &BundleText;
    return ctx;
}

// A host with no session and no owner. Image hands out a span over image, so everything the frame
// writes lands in image. Notices go nowhere.
class FakeHost : public IRemoteSetupHost {
public:
    CSessionWnd* Session() override { return nullptr; }
    std::span<BYTE> Image() override { return image; }
    HINSTANCE Resources() override { return Bundle(); }
    BYTE Opacity() override { return 255; }
    void PostNotice(CWnd*, int, int) override {}
    CWnd* Owner() override { return nullptr; }
    SetupCaps Caps() override { return caps; }
    // Edited in place through Image while a frame is open.
    std::vector<BYTE> image;
    // Default capabilities, unless a test sets channels, recType or unicodeTitles before Open.
    SetupCaps caps;
};

// Clicks 5 pixels in from the widget's top-left corner unless told otherwise.
void Click(CWnd& w, QPoint at = QPoint(5, 5)) { wintest::Click(w.GetWidget(), at); }

class RemoteSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Bundle(), nullptr);
        // Saved here and restored in TearDown, whatever the frame did to the resource handle.
        m_saved = AfxGetResourceHandle();
        host.image = MakeImage(3, 19);
        // served keeps the image as it was handed to the frame, in the order it travels;
        // comparisons with it go through Network().
        served = host.image;
    }
    void TearDown() override
    {
        // A test that destroyed its own frame set frame to null, so it is not destroyed twice.
        if (frame) {
            frame->DestroyWindow();
            delete frame;
        }
        // FlushDeletes runs deletions still queued. Clearing the hook keeps a later test's
        // RunRemoteSetupFrame from running this test's callback.
        wintest::FlushDeletes();
        SetRemoteSetupModalHook(nullptr);
        AfxSetResourceHandle(m_saved);
    }
    // The frame, modeless, so a test can look at it between events.
    void Open()
    {
        frame = new CRemoteSetupDlg(host);
        // Create makes the frame modeless, so it runs no loop of its own. Pump lets it lay out its
        // first menu and page.
        ASSERT_TRUE(frame->Create(IDD_REMOTE_SETUP, nullptr));
        frame->ShowWindow(SW_SHOW);
        wintest::Pump(20);
    }
    // Null when the shown page is not a table page.
    CTablePage* Table() { return dynamic_cast<CTablePage*>(frame->CurrentPage()); }
    void Shot(const char* name) { rztest::SaveScreenshot(frame->GetWidget(), name); }
    // The held image as it would travel (the frame holds it in host order).
    std::vector<BYTE> Network() const
    {
        std::vector<BYTE> copy = host.image;
        // DbToNetwork works on the copy, so the frame's image stays in the order the frame holds
        // it.
        DbToNetwork(copy);
        return copy;
    }
    // A 32-bit field as the frame holds it (host order).
    DWORD Image32(size_t offset) const
    {
        DWORD v;
        // memcpy reads the four bytes without alignment concerns. A duration of 60 written by the
        // frame reads as 60 here, though it travels as 0, 0, 0, 60.
        std::memcpy(&v, &host.image[offset], 4);
        return v;
    }

    FakeHost host;
    std::vector<BYTE> served;
    // Set by Open. Tests that build a frame themselves delete it and set this to null before
    // returning.
    CRemoteSetupDlg* frame = nullptr;
    HINSTANCE m_saved = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Tables

TEST(SetupTables, CheckedRowsRule)
{
    // Each case gives the checked marks, the pressed row, the channel count and the rows
    // RowsToWrite must return.
    struct Case {
        std::vector<bool> checked;
        int row, channels;
        std::vector<int> written;
    } cases[] = {
        {{false, true, false, false, true}, 4, 8, {1, 4}},
        {{false, true, false, false, true}, 2, 8, {2}},            // unchecked row: alone
        {{true, true, true, true, true, true}, 1, 4, {0, 1, 2, 3}}, // never past the channel count
        {{}, 0, 16, {0}},
    };
    // Case one: row 4 is checked, so every checked row is written, 1 and 4. Case three: all six
    // rows are marked but there are four channels, so rows 0 to 3. Case four: no marks at all, so
    // row 0 alone.
    for (const Case& c : cases)
        EXPECT_EQ(RowsToWrite(c.checked, c.row, c.channels), c.written) << "row " << c.row;
    // An eligibility test leaves rows out of the rule, never the row itself.
    const auto odd = [](const void*, int r) { return r % 2 == 1; };
    // With all rows checked and odd rows eligible, pressing row 1 writes 1 and 3. Pressing row 2,
    // which fails the test itself, writes row 2 alone.
    EXPECT_EQ(RowsToWrite({true, true, true, true}, 1, 4, odd), (std::vector<int>{1, 3}));
    EXPECT_EQ(RowsToWrite({true, true, true, true}, 2, 4, odd), (std::vector<int>{2}));
}

TEST(SetupTables, ActionAndVersionGatesGiveRowsAndPlaces)
{
    // Fields of the rows shown, top to bottom, by version.
    struct Case {
        BYTE major, minor;
        std::vector<u32> offsets;
    } cases[] = {
        {1, 99, {4032, 4033, 4034, 4035}},
        {2, 4, {4032, 4033, 4034, 4035}},
        {2, 5, {4032, 4033, 4034, 4035, 4460}},
        {2, 7, {4032, 4033, 4034, 4035, 4520, 4460}},
        {3, 0, {4032, 4033, 4034, 4035, 4520, 4460}},
        {3, 10, {4032, 4033, 4034, 4035, 4520, 4460}},
        {3, 11, {4032, 4033, 4034, 10105, 4035, 4520, 4460}},
        {4, 0, {4032, 4033, 4034, 10105, 4035, 4520, 4460}},
    };
    // The image's own version bytes are 0.0; only the context's version decides the rows.
    std::vector<BYTE> bytes = MakeImage(0, 0);
    const SetupImage image(bytes);
    for (const Case& c : cases) {
        const PageContext ctx = Context(c.major, c.minor);
        const PageSpec& spec = *TableSpecFor(SetupPageId::EventAction, ctx);
        const std::vector<RowState> rows = LoadRows(spec, image, ctx);
        std::vector<u32> offsets;
        for (size_t i = 0; i < rows.size(); ++i) {
            const RowSpec& r = spec.rows[static_cast<size_t>(rows[i].spec)];
            // A row is either a word field or a byte field; the offset taken is the start of
            // whichever it has.
            offsets.push_back(r.word ? r.word->at.offset : r.byte.at.offset);
            // A slot equal to the index means the shown rows fill their places without gaps.
            EXPECT_EQ(rows[i].slot, static_cast<int>(i)) << "rows flow 23 pixels apart";
        }
        // From 2.5 the duration at 4460 appears. From 2.7 the field at 4520 comes before it. From
        // 3.11, 10105 stands between 4034 and 4035.
        EXPECT_EQ(offsets, c.offsets) << int(c.major) << "." << int(c.minor);
    }
    // Major is compared before minor: 3.0 is at least 2.0 but not at least 3.1.
    EXPECT_TRUE(DbAtLeast(3, 0, 2, 0));
    EXPECT_FALSE(DbAtLeast(3, 0, 3, 1));
}

TEST(SetupTables, StoredValuesOutsideTheListsShowNothingAndLoadingWritesNothing)
{
    std::vector<BYTE> bytes = MakeImage(3, 19);
    bytes[5421] = 5;  // spot row 8 has five items
    bytes[639] = 7;   // row 12 has seven
    bytes[5420] = 9;  // overview chooser
    bytes[10683] = 5; // relay mode
    // A copy taken before loading, compared at the end to show that loading wrote nothing.
    const std::vector<BYTE> before = bytes;
    // image works on bytes itself, as the later change to 10679 shows in the next load.
    const SetupImage image(bytes);
    const PageContext ctx = Context(3, 19);
    const auto spot = LoadRows(*TableSpecFor(SetupPageId::SpotSetting, ctx), image, ctx);
    ASSERT_EQ(spot.size(), 14u);
    // Stored values one past the end of each list (5 of five items, 7 of seven) show as empty.
    EXPECT_EQ(spot[8].value, "");
    EXPECT_EQ(spot[12].value, "");
    EXPECT_EQ(LoadRows(*TableSpecFor(SetupPageId::EventOverview, ctx), image, ctx)[7].value, "");
    PageContext timing = ctx;
    // arg1 selects the timing page's variant. With 8, row 0 shows nothing for the stored values.
    timing.arg1 = 8;
    EXPECT_EQ(LoadRows(*TableSpecFor(SetupPageId::EventTiming, timing), image, timing)[0].value, "");
    timing.arg1 = 6;
    bytes[10679] = 45;
    // With arg1 6, row 0 is a duration, so 45 shows as "45 " followed by the rest of its text.
    EXPECT_EQ(LoadRows(*TableSpecFor(SetupPageId::EventTiming, timing), image, timing)[0].value.substr(0, 3), "45 ")
        << "a duration shows as its number";
    // The test puts 10679 back itself, so any remaining difference from before would come from
    // loading.
    bytes[10679] = before[10679];
    EXPECT_EQ(bytes, before);
}

TEST(SetupTables, StatusDisabledClearsExactlyTheRecordBytes)
{
    // Every byte is 0xEE, so every byte WriteRow touches shows up as changed.
    std::vector<BYTE> bytes(kImageSize, 0xEE);
    SetupImage image(bytes);
    const PageContext ctx = Context(3, 19);
    const PageSpec& spec = *TableSpecFor(SetupPageId::CameraStatus, ctx);
    const auto rows = LoadRows(spec, image, ctx);
    // Row 2 is channel 2, and value 0 disables it.
    WriteRow(spec, image, rows[2], 0);
    std::vector<size_t> changed;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0xEE)
            changed.push_back(i);
    // Channel 2's enable byte at 10172 + 2, then its byte in four pairs of 48-byte records and in
    // ten further records.
    std::vector<size_t> expected = {10174};
    for (size_t p = 0; p < 4; ++p)
        expected.push_back(10304 + 48 * p + 2), expected.push_back(10320 + 48 * p + 2);
    for (size_t o : {688, 704, 720, 736, 2352, 2368, 2552, 2568, 2616, 2632})
        expected.push_back(o + 2);
    // changed is collected in ascending order, so the expectation is sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    // Re-enabling writes only the enable byte; 690, the first record byte cleared above, stays 0.
    WriteRow(spec, image, rows[2], 1);
    EXPECT_EQ(bytes[10174], 1);
    EXPECT_EQ(bytes[690], 0) << "enabling restores nothing";
}

TEST(SetupPickers, PlacementRowsAndNumberBox)
{
    // The left edge is the label's left plus the anchor minus half the width, plus one: 300 + 10 −
    // 90 + 1 = 221. The top is one below the anchor: 200 + 7 + 1 = 208.
    EXPECT_EQ(PopupOrigin(CRect(300, 200, 422, 214), 10, 7, 180), CPoint(300 + 10 - 90 + 1, 208));
    // A label partly off the left edge gives x −69, from −40 − 30 + 1 (61 / 2 is 30), and it is
    // left there.
    EXPECT_EQ(PopupOrigin(CRect(-40, 900, 0, 914), 0, 0, 61), CPoint(-40 - 30 + 1, 901)) << "never moved back";
    struct Rows {
        int count, rows;
    } four[] = {{0, 0}, {4, 1}, {5, 2}, {8, 2}};
    // With the true flag, items go four to a row: 5 to 8 items take two rows, each 21 pixels high.
    for (const Rows& r : four) {
        const SetupListLayout l = LayOutListPopup(r.count, 160, true);
        EXPECT_EQ(l.rows, r.rows) << r.count << " items";
        EXPECT_EQ(l.bodyHeight, 21 * r.rows);
    }
    EXPECT_EQ(LayOutListPopup(40, 100, false).items.size(), 40u) << "every item of a long list is laid out";
    // In one column the 40th label starts at 9 + 21 × 39 = 828.
    EXPECT_EQ(LayOutListPopup(40, 100, false).items[39].label.top, 9 + 21 * 39);

    // 30 -> 305 -> 1 -> 14 -> 147 -> 14 in range 1-60.
    std::optional<int> last;
    // step keeps the last accepted value between calls, as the picker would.
    auto step = [&](const std::string& text, int min, int max) {
        const NumberStep s = StepNumberBox(text, min, max, last);
        if (s.accepted)
            last = s.value;
        return s.text;
    };
    // 305 is above 60 with nothing accepted yet, and the box shows the minimum, 1.
    EXPECT_EQ(step("305", 1, 60), "1");
    EXPECT_EQ(step("14", 1, 60), "14");
    // 147 is above 60, so the box falls back to 14, the last accepted value.
    EXPECT_EQ(step("147", 1, 60), "14");
    last.reset();
    EXPECT_EQ(step("", 0, 99), "0") << "an emptied box is 0 at once";
    // Digit strings past the int range saturate at INT_MAX or INT_MIN; text without digits parses
    // as 0.
    EXPECT_EQ(ParseSaturatingDecimal("99999999999999999999999"), 2147483647);
    EXPECT_EQ(ParseSaturatingDecimal("-99999999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(ParseSaturatingDecimal("abc"), 0);
}

TEST(SetupMenus, ButtonsInScreenOrderAndFirstPages)
{
    struct Case {
        int menu;
        std::vector<int> visible;
        SetupPageId first;
    } cases[] = {
        {0, {451, 452, 454, 455}, SetupPageId::CameraCovert},
        {1, {450, 451, 452, 453, 455, 456, 454}, SetupPageId::RecordGeneral},
        {2, {450, 451, 453, 454, 455, 456, 457, 458, 459}, SetupPageId::Basic},
        {3, {450, 451, 452, 453}, SetupPageId::EmailSetup},
    };
    for (const Case& c : cases) {
        const MenuSpec& m = SetupMenuSpec(c.menu);
        std::vector<int> visible;
        SetupPageId first = SetupPageId::None;
        for (const MenuButtonSpec& b : m.buttons) {
            // Visible ids follow the spec's order, which is the screen order; that is why menu 1
            // lists 456 before 454.
            if (b.page != SetupPageId::None)
                visible.push_back(b.id);
            // firstButton names the button whose page the menu opens on.
            if (b.id == m.firstButton)
                first = b.page;
        }
        EXPECT_EQ(visible, c.visible) << "menu " << c.menu;
        EXPECT_EQ(first, c.first);
    }
    // Each entry sits at the index of its id, so a page id can index PageEntries directly.
    for (int i = 0; i < static_cast<int>(SetupPageId::Count); ++i)
        EXPECT_EQ(static_cast<int>(PageEntries()[i].id), i) << "the registry is in id order";
}

// ---------------------------------------------------------------------------
// The frame with widgets

TEST_F(RemoteSetupTest, OpensOnTheCovertPageAndTheCheckedRowsRuleWrites)
{
    Open();
    ASSERT_EQ(frame->MenuIndex(), 0);
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::CameraCovert);
    CTablePage* page = Table();
    ASSERT_NE(page, nullptr);
    // Channel 4 starts covert (byte 75 is 1 in MakeImage), so its On shows skin state 1.
    EXPECT_EQ(page->On(3).GetSkinState(), 1) << "channel 4 is covert";
    Click(page->Check(1));
    Click(page->Check(4));
    ASSERT_TRUE(page->Check(1).Check());
    Click(page->On(4));
    // Row 4 is checked along with row 1, so both 73 and 76 are written.
    EXPECT_EQ(host.image[73], 1);
    EXPECT_EQ(host.image[76], 1);
    Click(page->On(2)); // unchecked: alone
    EXPECT_EQ(host.image[74], 1);
    // Channels 0, 5, 6 and 7 keep the 0 that MakeImage gave them.
    for (int c : {0, 5, 6, 7})
        EXPECT_EQ(host.image[72 + c], 0) << c;
    // Saves a picture of the frame under the given name.
    Shot("remote_setup_covert");
}

TEST_F(RemoteSetupTest, FourChannelsHideRowsAndAllCheckTouchesOnlyThem)
{
    // Set before Open so the frame is built for four channels.
    host.caps.channels = 4;
    Open();
    CTablePage* page = Table();
    ASSERT_NE(page, nullptr);
    Click(page->m_btnCheckAll);
    int checked = 0;
    for (int r = 0; r < 16; ++r)
        checked += page->Check(r).Check();
    // Check all marks only the four rows that exist.
    EXPECT_EQ(checked, 4);
    EXPECT_FALSE(page->On(4).IsWindowVisible());
    // With rows 0 to 3 checked, one press writes only 72 to 75; the bytes of channels 4 to 15 stay
    // 0.
    Click(page->On(0));
    for (int c = 4; c < 16; ++c)
        EXPECT_EQ(host.image[72 + c], 0);
}

TEST_F(RemoteSetupTest, EveryMenuButtonOpensAPageAndPicksGoToTheShownPageOnly)
{
    Open();
    for (int menu = 0; menu < 4; ++menu) {
        frame->ShowMenu(menu);
        wintest::Pump(10);
        for (const MenuButtonSpec& b : SetupMenuSpec(menu).buttons) {
            // Buttons without a page have nothing to open and are skipped.
            if (b.page == SetupPageId::None)
                continue;
            Click(*frame->Menu()->Button(b.id));
            wintest::Pump(5);
            EXPECT_EQ(frame->CurrentPageId(), b.page) << "button " << b.id;
            // One screenshot per page, named by the page id's number.
            rztest::SaveScreenshot(frame->GetWidget(), "remote_setup_page_" + std::to_string(int(b.page)));
        }
    }
    // The status page: a list picker for row 3, then a page change drops its
    // answer; a new picker's answer writes.
    frame->ShowMenu(0);
    Click(*frame->Menu()->Button(455));
    CTablePage* status = Table();
    ASSERT_NE(status, nullptr);
    Click(status->Value(2));
    ASSERT_NE(frame->ListPopup(), nullptr);
    rztest::SaveScreenshot(frame->ListPopup()->GetWidget(), "remote_setup_list_picker");
    // The page's serial is kept so an answer can be aimed at it after it is gone.
    const unsigned gone = status->Serial();
    Click(*frame->Menu()->Button(451));
    EXPECT_EQ(frame->ListPopup(), nullptr) << "pickers close before pages";
    // Row 2 and item 0 would disable channel 2 if the page still existed; 10174 stays 1.
    frame->OnListChosen(gone, 2, 0);
    EXPECT_EQ(host.image[10174], 1) << "an answer for a page that has gone reaches nobody";
    Click(*frame->Menu()->Button(455));
    status = Table();
    // A new status page starts with no marks, so rows 2 and 6 are checked again.
    Click(status->Check(2));
    Click(status->Check(6));
    Click(status->Value(2));
    ASSERT_NE(frame->ListPopup(), nullptr);
    Click(*frame->ListPopup()->Label(0));
    EXPECT_EQ(frame->ListPopup(), nullptr);
    EXPECT_EQ(host.image[10174], 0);
    EXPECT_EQ(host.image[10178], 0);
    // 690 and 694 are the first record bytes of channels 2 and 6. 10175, channel 3's enable byte,
    // is untouched because row 3 was not checked.
    EXPECT_EQ(host.image[690], 0);
    EXPECT_EQ(host.image[694], 0);
    EXPECT_EQ(host.image[10175], 1);
}

TEST_F(RemoteSetupTest, SpotActionAndOverviewWriteTheirFields)
{
    // Zeroed so that choosing item 4 shows as a change.
    host.image[639] = 0;
    Open();
    Click(*frame->Menu()->Button(454));
    CTablePage* spot = Table();
    ASSERT_NE(spot, nullptr);
    Click(spot->Value(12));
    ASSERT_NE(frame->ListPopup(), nullptr);
    ASSERT_EQ(frame->ListPopup()->Count(), 7);
    Click(*frame->ListPopup()->Label(4));
    EXPECT_EQ(host.image[639], 4);
    Click(spot->On(4));
    // Row 4's On writes 637.
    EXPECT_EQ(host.image[637], 1);

    frame->ShowMenu(3);
    Click(*frame->Menu()->Button(452));
    CTablePage* action = Table();
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->Rows().size(), 7u) << "3.19 shows every row";
    Click(action->Value(6));
    ASSERT_NE(frame->ListPopup(), nullptr);
    rztest::SaveScreenshot(frame->GetWidget(), "remote_setup_action_picker");
    Click(action->On(4)); // Yes on type 4 closes the picker
    EXPECT_EQ(frame->ListPopup(), nullptr);
    EXPECT_EQ(host.image[4035], 1);
    Click(action->Value(6));
    Click(*frame->ListPopup()->Label(3));
    // The duration reads 60 in host order; it travels as 0, 0, 0, 0x3C.
    EXPECT_EQ(Image32(4460), 60u);

    Click(*frame->Menu()->Button(453));
    CTablePage* overview = Table();
    ASSERT_NE(overview, nullptr);
    Click(overview->Value(7));
    Click(*frame->ListPopup()->Label(4));
    EXPECT_EQ(host.image[5420], 4);
    Click(overview->Value(6)); // durations
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::EventTiming);
    CTablePage* timing = Table();
    Click(timing->Value(1));
    Click(*frame->ListPopup()->Label(2));
    // Item 2 of row 1 stores 30.
    EXPECT_EQ(host.image[10680], 30);
    Shot("remote_setup_timing");
    // The command button returns to the overview.
    Click(timing->m_btnCommand);
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::EventOverview);
    Click(Table()->Value(0)); // event type 0 on a four-output recorder
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::EventChannelBits);
    auto* bits = dynamic_cast<CEventChannelBitsPage*>(frame->CurrentPage());
    ASSERT_NE(bits, nullptr);
    const BYTE before = host.image[10615];
    Click(bits->Box(1, 3));
    EXPECT_EQ(host.image[10615] ^ before, 0x02) << "only bit 1 of channel 4's byte";
    Shot("remote_setup_channel_bits");
}

TEST_F(RemoteSetupTest, OneOutputRecorderFlipsBitZero)
{
    // With recType 2, the overview's row 0 opens the flag page instead of the bits page.
    host.caps.recType = 2;
    Open();
    frame->ShowMenu(3);
    Click(*frame->Menu()->Button(453));
    Click(Table()->Value(0));
    auto* flags = dynamic_cast<CEventChannelFlagPage*>(frame->CurrentPage());
    ASSERT_NE(flags, nullptr);
    const BYTE before = host.image[10615];
    // Flag(3) flips bit 0 of the same byte 10615 whose bit 1 Box(1, 3) flips.
    Click(flags->Flag(3));
    EXPECT_EQ(host.image[10615] ^ before, 0x01);
    Shot("remote_setup_channel_flag");
}

TEST_F(RemoteSetupTest, TheSameTopButtonChangesNothingAndAnotherOpensItsFirstPage)
{
    Open();
    CTablePage* page = Table();
    Click(page->Check(3));
    CSetupMenu* menu = frame->Menu();
    // Top button 0 is the menu already shown.
    Click(frame->m_btnTop[0]);
    EXPECT_EQ(frame->Menu(), menu);
    EXPECT_EQ(frame->CurrentPage(), page);
    EXPECT_TRUE(page->Check(3).Check()) << "the page keeps its state";
    const SetupPageId firsts[4] = {SetupPageId::CameraCovert, SetupPageId::RecordGeneral, SetupPageId::Basic,
                                   SetupPageId::EmailSetup};
    // The loop ends on menu 0, so the covert page is built again and its marks start clear.
    for (int m : {1, 2, 3, 0}) {
        Click(frame->m_btnTop[m]);
        EXPECT_EQ(frame->MenuIndex(), m);
        EXPECT_EQ(frame->CurrentPageId(), firsts[m]);
    }
    EXPECT_FALSE(Table()->Check(3).Check()) << "a page made again starts unchecked";
}

TEST_F(RemoteSetupTest, ListPickerOfFortyItemsScrollsToTheLast)
{
    Open();
    CTablePage* page = Table();
    SetupListRequest r;
    for (int i = 0; i < 40; ++i)
        r.items.push_back("rule " + std::to_string(i));
    r.nCount = 40;
    r.nWidth = 120;
    page->Caption(0).GetWindowRect(&r.rcLabel);
    frame->ShowListPopup(page, 99, r, FALSE);
    CSetupListPopup* list = frame->ListPopup();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 40);
    CRect rc;
    list->GetWindowRect(&rc);
    // 40 rows of 21 pixels plus margins pass 800, so the window stops at 800.
    EXPECT_EQ(rc.Height(), 800) << "40 rows pass the 800-pixel screen: the picker stops at its height";
    list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    // One notch of 120 scrolls one row of 21 pixels.
    EXPECT_EQ(list->ScrollOffset(), 21) << "one notch, one row";
    list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * 50)), 0);
    // 50 notches would go far past the end. The offset stops at 40 × 21 + 10 − 800 = 50, where the
    // last row meets the window's bottom.
    EXPECT_EQ(list->ScrollOffset(), 40 * 21 + 10 - 800) << "down to the last row and no further";
    Click(*list->Label(39));
    EXPECT_EQ(frame->ListPopup(), nullptr) << "the last item can be chosen";
}

namespace {

// A wheel turn of `dy` (120 a notch) over the middle of `w`.
void Wheel(QWidget* w, int dy)
{
    // Qt's positive angle delta turns away from the user, so the tests pass negative values to
    // scroll down.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Every item of a list picker can be reached where the user can point: the
// list is turned down with the wheel until the item's label shows, and the
// label must then be what the picker holds at a point on the screen.
TEST_F(RemoteSetupTest, EveryItemOfAListPickerCanBeReachedOnTheScreen)
{
    Open();
    CTablePage* page = Table();
    ASSERT_NE(page, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The picker must fit into the available part of the primary screen, which must be taller than
    // the press point.
    ASSERT_GT(screen.height(), 400) << "the press point below is on the screen";
    struct Case {
        int count;
        int wheelStep; // angle of one turn: 120 a notch, less for fine wheels and touchpads
        bool staysUnderThePress;
    } cases[] = {
        {5, 120, true},    // fits below the press point: placed as ever
        {30, 120, false},  // fits on the screen but not below the press point
        {64, 120, false},  // taller than the screen: cut to it, scrolls
        {64, 40, false},   // the same with a fine wheel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, turns of " << c.wheelStep);
        SetupListRequest r;
        for (int i = 0; i < c.count; ++i)
            r.items.push_back("entry " + std::to_string(i));
        r.nCount = c.count;
        r.nWidth = 160;
        // Pressed at screen y 360.
        r.rcLabel = CRect(200, 350, 350, 364);
        r.nAnchorX = 75;
        r.nAnchorY = 10;
        frame->ShowListPopup(page, 99, r, FALSE);
        CSetupListPopup* list = frame->ListPopup();
        ASSERT_NE(list, nullptr);
        QWidget* popup = list->GetWidget();
        // The part of the picker that lies on the screen.
        const QRect shown = QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size()) & screen;
        // Only the five-item picker keeps its top at 361; the larger ones are moved up or cut.
        EXPECT_EQ(popup->geometry().top() == 361, c.staysUnderThePress);
        for (int k = 0; k < c.count; ++k) {
            QWidget* label = list->Label(k)->GetWidget();
            const auto labelRect = [&] { return QRect(label->mapToGlobal(QPoint(0, 0)), label->size()); };
            // Turns the wheel until the label is inside the shown part. The cap of 400 turns makes
            // an unreachable item fail instead of hanging.
            for (int turns = 0; turns < 400 && !shown.contains(labelRect()); ++turns)
                Wheel(popup, -c.wheelStep);
            const QRect at = labelRect();
            ASSERT_TRUE(shown.contains(at)) << "item " << k << " stays off the screen at " << at.top();
            const QPoint middle = at.center();
            // childAt at the label's centre must find the label or a widget inside it, so a press
            // there reaches the item.
            QWidget* hit = popup->childAt(popup->mapFromGlobal(middle));
            ASSERT_TRUE(hit == label || label->isAncestorOf(hit)) << "item " << k;
        }
        // The last one is chosen by a press at that point.
        QWidget* last = list->Label(c.count - 1)->GetWidget();
        // The last label is pressed at its centre.
        wintest::Click(last, QPoint(last->width() / 2, last->height() / 2));
        EXPECT_EQ(frame->ListPopup(), nullptr) << "the last item was chosen";
    }
}

TEST_F(RemoteSetupTest, NumberPickerKeepsItsBoxInRangeAndReportsOnFocusLoss)
{
    Open();
    CTablePage* page = Table();
    SetupListRequest r;
    r.items = {"30"};
    r.nCount = 1;
    r.nWidth = 80;
    page->Caption(0).GetWindowRect(&r.rcLabel);
    // The number picker takes 1 to 60 and starts from the single item "30".
    frame->ShowNumberPopup(page, 5, r, 1, 60);
    CSetupNumberPopup* number = frame->NumberPopup();
    ASSERT_NE(number, nullptr);
    QLineEdit* line = number->m_edit.GetLineEdit();
    line->setFocus();
    line->end(false);
    const char* typed[] = {"5", "4", "7"};
    const char* shown[] = {"1", "14", "14"};
    // With 30 in the box, typing 5 makes 305, which is over 60 and shows 1.
    line->setText("30");
    for (int i = 0; i < 3; ++i) {
        if (i == 1)
            line->setText("1");
        line->end(false);
        wintest::Key(line, Qt::Key_unknown, Qt::NoModifier, typed[i]);
        wintest::Pump(5);
        EXPECT_EQ(line->text().toStdString(), shown[i]) << i;
    }
    // Value holds the last accepted number.
    EXPECT_EQ(number->Value(), 14);
    frame->ClosePopups();
    EXPECT_EQ(frame->NumberPopup(), nullptr);
}

namespace {
// The opening write of the enable tab: 55 into rec_k5_days, which the test checks at byte 2648.
void MarkOpened(SetupImage& image, const PageContext&) { image.Set(rec_k5_days, 55); }
// Item 0 is "no" and item 1 is "yes".
std::vector<std::string> TwoItems(const PageContext&, const RowSpec&) { return {"no", "yes"}; }
} // namespace

TEST_F(RemoteSetupTest, TabsShowTheirOwnRowsClearMarksAndMakeTheirOpeningWrites)
{
    Open();
    // A page spec built by hand with two tabs. Tab 0 has an on/off row over cam_covert. Tab 1 has
    // a list row over cam_enable and an opening write.
    PageSpec spec;
    spec.id = SetupPageId::None;
    spec.dialogId = 9999;
    spec.perChannel = true;
    spec.checkRows = true;
    spec.top = 25;
    TabSpec covert;
    covert.caption = 5661;
    RowSpec onOff;
    onOff.byte = cam_covert;
    covert.rows = {onOff};
    TabSpec enable;
    enable.caption = 6123;
    RowSpec list;
    list.kind = RowKind::List;
    list.byte = cam_enable;
    list.items = &TwoItems;
    list.width = 100;
    enable.rows = {list};
    enable.onOpen = &MarkOpened;
    spec.tabs = {covert, enable};
    // Zeroed so the tab's write of 55 shows.
    host.image[2648] = 0;
    auto* page = new CTablePage(frame, spec);
    ASSERT_TRUE(page->CreatePage(frame->MakeContext(0, 0), 12345));
    page->ShowWindow(SW_SHOW);
    wintest::Pump(10);
    // On tab 0 the row is an on/off switch, so On shows and Value does not.
    EXPECT_TRUE(page->On(0).IsWindowVisible());
    EXPECT_FALSE(page->Value(0).IsWindowVisible());
    Click(page->Check(2));
    Click(page->TabButton(1));
    EXPECT_EQ(page->Tab(), 1);
    EXPECT_FALSE(page->Check(2).Check()) << "marks are cleared when the tab changes";
    EXPECT_TRUE(page->Value(0).IsWindowVisible());
    EXPECT_FALSE(page->On(0).IsWindowVisible());
    EXPECT_EQ(host.image[2648], 55) << "the tab's opening write";
    CString shown;
    page->Value(0).GetWindowText(shown);
    // "yes" is item 1 of TwoItems, so row 0's enable byte reads 1; MakeImage enables every
    // channel.
    EXPECT_STREQ(shown.GetString(), "yes");
    rztest::SaveScreenshot(page->GetWidget(), "remote_setup_tabs");
    // The page is destroyed here, before TearDown destroys the frame.
    page->DestroyWindow();
    delete page;
    wintest::FlushDeletes();
}

// The tabs of every page mark the chosen one in green, where the command
// buttons light up yellow.
TEST_F(RemoteSetupTest, TabsMarkTheChosenOneGreen)
{
    Open();
    const SetupPageId pages[] = {SetupPageId::RecordKind0, SetupPageId::RecordKind1, SetupPageId::RecordKind2,
                                 SetupPageId::RecordKind4, SetupPageId::RecordKind5, SetupPageId::Preset,
                                 SetupPageId::PtzSetup,    SetupPageId::PtzLimit,    SetupPageId::PtzController,
                                 SetupPageId::AlarmTimer,  SetupPageId::NtpSetup};
    for (SetupPageId id : pages) {
        SCOPED_TRACE(static_cast<int>(id));
        frame->ShowPage(id);
        ASSERT_EQ(frame->CurrentPageId(), id);
        int tabs = 0;
        // Tab buttons carry ids 470 to 473. A page may have fewer, but each listed page must have
        // at least two.
        for (int tabId = 470; tabId <= 473; ++tabId) {
            auto* tab = dynamic_cast<CSkinCaptionButton*>(frame->CurrentPage()->GetDlgItem(tabId));
            if (!tab)
                continue;
            ++tabs;
            // Every tab must carry the same four text colours.
            EXPECT_EQ(tab->m_crText[0], 0xFFFFFFu) << tabId;
            EXPECT_EQ(tab->m_crText[1], 0x0DB861u) << tabId;
            EXPECT_EQ(tab->m_crText[2], 0x0DB861u) << tabId;
            EXPECT_EQ(tab->m_crText[3], 0xB2AEABu) << tabId;
        }
        EXPECT_GE(tabs, 2);
    }
}

TEST_F(RemoteSetupTest, KeysEndNothing)
{
    Open();
    for (int key : {Qt::Key_Return, Qt::Key_Escape})
        wintest::Key(frame->GetWidget(), key);
    wintest::Key(frame->GetWidget(), Qt::Key_F4, Qt::AltModifier);
    wintest::Pump(20);
    // Return, Escape and Alt+F4 leave the frame shown, with its page.
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_NE(frame->CurrentPage(), nullptr);
}

TEST_F(RemoteSetupTest, Utf16TitlesRefuseA64thCharacterAndWriteTypedOnes)
{
    host.caps.unicodeTitles = 1;
    // image works on host.image, so the titles are written there before the frame opens.
    SetupImage image(host.image);
    // Title 0 has 63 units, one below the limit. Title 1, "Käfig", has five. Title 3 holds the
    // lone surrogate.
    image.SetUtf16(cam_title_w, std::u16string(63, u'x'), 0);
    image.SetUtf16(cam_title_w, u"K\u00e4fig", 1);
    // A lone half of a surrogate pair, as a recorder may hold it.
    const std::u16string lone = {u'A', char16_t(0xD83D), u'B'};
    image.SetUtf16(cam_title_w, lone, 3);
    // served is taken after the titles are written.
    served = host.image;
    Open();
    Click(*frame->Menu()->Button(452));
    auto* titles = dynamic_cast<CCameraNamePage*>(frame->CurrentPage());
    ASSERT_NE(titles, nullptr);
    // Network() turns the held image back into the travelling order, so equality means opening the
    // page changed nothing.
    EXPECT_EQ(Network(), served) << "showing titles writes nothing";
    QLineEdit* line = titles->m_edits[0].GetLineEdit();
    line->setFocus();
    line->end(false);
    wintest::Key(line, Qt::Key_unknown, Qt::NoModifier, "y");
    wintest::Pump(10);
    // 'y' would be the 64th character and is refused, so the text stays at 63.
    EXPECT_EQ(line->text().size(), 63);
    EXPECT_EQ(Network(), served) << "a refused change writes nothing";
    QLineEdit* second = titles->m_edits[1].GetLineEdit();
    second->setFocus();
    second->end(false);
    wintest::Key(second, Qt::Key_unknown, Qt::NoModifier, "z");
    wintest::Pump(10);
    std::vector<size_t> changed;
    const std::vector<BYTE> now = Network();
    for (size_t i = 0; i < served.size(); ++i)
        if (now[i] != served[i])
            changed.push_back(i);
    // "Käfig" has five units, so z is unit 5, at bytes 10 and 11 of the field at 11372 + 128. Byte
    // 10 already held 0, so only byte 11 differs.
    EXPECT_EQ(changed, (std::vector<size_t>{11372 + 128 + 11})) << "only the new character's bytes";
    EXPECT_EQ(host.image[11372 + 128 + 10], 0);
    EXPECT_EQ(host.image[11372 + 128 + 11], 'z');
    // A 70-character paste is refused whole.
    QLineEdit* third = titles->m_edits[2].GetLineEdit();
    const QString before = third->text();
    third->setFocus();
    third->selectAll();
    // 70 characters replacing the whole selection are refused whole, so the text and the field
    // stay as they were.
    titles->m_edits[2].ReplaceSel(std::string(70, 'p').c_str());
    wintest::Pump(10);
    EXPECT_EQ(third->text(), before);
    EXPECT_EQ(Network()[11372 + 256 + 1], served[11372 + 256 + 1]);
    // Editing a title that holds a lone surrogate keeps it: only the typed
    // character is new.
    const std::vector<BYTE> beforeLone = Network();
    QLineEdit* fourth = titles->m_edits[3].GetLineEdit();
    fourth->setFocus();
    fourth->end(false);
    wintest::Key(fourth, Qt::Key_unknown, Qt::NoModifier, "C");
    wintest::Pump(10);
    // The lone surrogate is kept, and C follows it as unit 3.
    EXPECT_EQ(SetupImage(host.image).GetUtf16(cam_title_w, 3), lone + u"C");
    std::vector<size_t> changedLone;
    const std::vector<BYTE> afterLone = Network();
    for (size_t i = 0; i < served.size(); ++i)
        if (afterLone[i] != beforeLone[i])
            changedLone.push_back(i);
    // Unit 3 of the fourth title takes bytes 6 and 7 of the field at 11372 + 3 × 128; only byte 7
    // differs.
    EXPECT_EQ(changedLone, (std::vector<size_t>{11372 + 3 * 128 + 7}));
    Shot("remote_setup_titles");
}

TEST_F(RemoteSetupTest, OkWithoutEditsGivesTheBytesBackAndCancelWipes)
{
    // OK after visiting every page of the display and event menus.
    SetRemoteSetupModalHook([](CRemoteSetupDlg* f) {
        // singleShot defers the clicks until the modal loop of RunRemoteSetupFrame runs.
        QTimer::singleShot(0, [f] {
            for (int menu : {0, 3})
                for (const MenuButtonSpec& b : SetupMenuSpec(menu).buttons)
                    if (b.page != SetupPageId::None) {
                        f->ShowMenu(menu);
                        f->Menu()->Press(b.id);
                    }
            f->ShowEventTimingPage(6);
            f->ShowEventChannelBitsPage(4);
            f->ShowEventChannelFlagPage(5);
            Click(f->m_btnOk);
        });
    });
    // IDOK with an image equal to served: visiting every page wrote nothing.
    EXPECT_EQ(RunRemoteSetupFrame(host), IDOK);
    EXPECT_EQ(host.image, served);

    // PostClose ends the frame without OK, giving IDCANCEL and a zeroed image.
    SetRemoteSetupModalHook([](CRemoteSetupDlg* f) { QTimer::singleShot(0, [f] { f->PostClose(); }); });
    EXPECT_EQ(RunRemoteSetupFrame(host), IDCANCEL);
    EXPECT_EQ(host.image, std::vector<BYTE>(kImageSize, 0)) << "nothing of a cancelled image stays";

    // The whole sequence wipes after OK as well (sending needs a session).
    host.image = served;
    SetRemoteSetupModalHook([](CRemoteSetupDlg* f) { QTimer::singleShot(0, [f] { Click(f->m_btnOk); }); });
    // RunRemoteSetup, the whole sequence, also zeroes the image after OK; with no session nothing
    // is sent.
    EXPECT_EQ(RunRemoteSetup(host), IDOK);
    EXPECT_EQ(host.image, std::vector<BYTE>(kImageSize, 0));
}

namespace {

class MailHost : public FakeHost {
public:
    // Records each payload and reports success, so the test can see what the button sends.
    BOOL SendTestMail(const std::vector<BYTE>& payload) override
    {
        sent.push_back(payload);
        return TRUE;
    }
    std::vector<std::vector<BYTE>> sent;
};

// Drags a slider of the time picker with the mouse to `target`.
int DragTo(CSkinSliderCtrl& slider, int target)
{
    // Scans x from 0 to 189 for the pixel whose position is nearest target, keeping the leftmost
    // of equals. It then presses and releases there and returns the position the slider took.
    int best = 0, bestPos = -1000;
    for (int x = 0; x < 190; ++x) {
        const int p = slider.PosFromPixel(x);
        if (std::abs(p - target) < std::abs(bestPos - target)) {
            best = x;
            bestPos = p;
        }
    }
    wintest::Mouse(slider.GetWidget(), QEvent::MouseButtonPress, QPoint(best, 4), Qt::LeftButton, Qt::LeftButton);
    wintest::Mouse(slider.GetWidget(), QEvent::MouseButtonRelease, QPoint(best, 4), Qt::LeftButton, Qt::NoButton);
    wintest::Pump(20);
    return slider.GetPos();
}

} // namespace

TEST_F(RemoteSetupTest, MailTextModeScheduleAndTestMail)
{
    MailHost mail;
    mail.image = host.image;
    // The first four bytes of field 0 are zeroed, so the box starts empty; mode 0 is set at 4024.
    std::memset(&mail.image[3512], 0, 4);
    mail.image[4024] = 0;
    // Built by hand because Open would use host, not mail.
    frame = new CRemoteSetupDlg(mail);
    ASSERT_TRUE(frame->Create(IDD_REMOTE_SETUP, nullptr));
    frame->ShowWindow(SW_SHOW);
    frame->ShowMenu(3);
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::EmailSetup);
    auto* page = dynamic_cast<CEmailSetupPage*>(frame->CurrentPage());
    ASSERT_NE(page, nullptr);
    // At 3.19 Change is shown.
    EXPECT_TRUE(page->m_btnChange.IsWindowVisible()) << "3.19";
    EXPECT_TRUE(page->m_btnTestMail.IsWindowVisible());
    const std::vector<BYTE> before = mail.image;
    QLineEdit* line = page->m_edits[0].GetLineEdit();
    line->setFocus();
    // 'a' is taken as 'A', while '!' and '#' are refused, so only bytes 3512 and 3513 change.
    for (const char* c : {"a", "!", "#"})
        wintest::Key(line, Qt::Key_unknown, Qt::NoModifier, c);
    wintest::Pump(10);
    EXPECT_EQ(mail.image[3512], 'A') << "typed letters are capitals";
    EXPECT_EQ(mail.image[3513], 0);
    EXPECT_EQ(std::memcmp(&mail.image[3514], &before[3514], 126), 0) << "the rest of the field stays";
    // FakeHost has no session, so its SendTestMail returns FALSE.
    EXPECT_FALSE(host.SendTestMail(TestMailPayload(SetupImage(mail.image)))) << "without a session nothing goes";
    Click(page->m_btnTestMail);
    ASSERT_EQ(mail.sent.size(), 1u);
    // The test mail carries bytes 3512 to 4027 as they stand in the frame's image.
    EXPECT_EQ(mail.sent[0], std::vector<BYTE>(mail.image.begin() + 3512, mail.image.begin() + 4028));

    // A box taking the focus closes the open mode picker, which can then
    // write nothing.
    Click(page->m_labels[5]);
    ASSERT_NE(frame->ListPopup(), nullptr);
    // Giving focus to box 2 closes the mode picker without a choice.
    page->m_edits[2].GetLineEdit()->setFocus(Qt::MouseFocusReason);
    wintest::Pump(5);
    EXPECT_EQ(frame->ListPopup(), nullptr);
    EXPECT_EQ(mail.image[4024], 0);

    // Third mode, Change, 07:30:00 by dragging the sliders.
    Click(page->m_labels[5]);
    ASSERT_NE(frame->ListPopup(), nullptr);
    // Item 2 writes 2 at 4024 and makes Change lead to the weekday layout.
    Click(*frame->ListPopup()->Label(2));
    EXPECT_EQ(mail.image[4024], 2);
    Click(page->m_btnChange);
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::EmailSchedule);
    auto* schedule = dynamic_cast<CEmailSchedulePage*>(frame->CurrentPage());
    ASSERT_NE(schedule, nullptr);
    EXPECT_TRUE(schedule->m_labels[6].IsWindowVisible()) << "the weekday layout";
    EXPECT_FALSE(schedule->m_labels[2].IsWindowVisible());
    Click(schedule->m_labels[6]);
    CSetupTimePopup* picker = frame->TimePopup();
    ASSERT_NE(picker, nullptr);
    rztest::SaveScreenshot(frame->GetWidget(), "remote_setup_schedule");
    rztest::SaveScreenshot(picker->GetWidget(), "remote_setup_time_picker");
    EXPECT_EQ(DragTo(picker->m_sliders[0], 7), 7);
    EXPECT_EQ(DragTo(picker->m_sliders[1], 30), 30);
    EXPECT_EQ(DragTo(picker->m_sliders[2], 0), 0);
    // OK closes the picker first, so its values reach the page.
    Click(frame->m_btnOk);
    EXPECT_EQ(mail.image[10202], 7);
    EXPECT_EQ(mail.image[10203], 30);
    EXPECT_EQ(mail.image[10204], 0);
    // Destroyed here, before mail goes out of scope. frame is set to null so TearDown leaves it
    // alone.
    frame->DestroyWindow();
    delete frame;
    frame = nullptr;
}

// A mail box takes at most 120 characters, in capitals, however they come:
// typed, pasted or dropped with the mouse. The 127-byte field then always
// holds what the box shows.
TEST_F(RemoteSetupTest, MailTextsTakeAtMost120CapitalsTypedPastedOrDropped)
{
    Open();
    frame->ShowMenu(3);
    auto* page = dynamic_cast<CEmailSetupPage*>(frame->CurrentPage());
    ASSERT_NE(page, nullptr);
    // 130 characters, ten more than the box takes.
    const QString many(130, QLatin1Char('a'));
    const std::function<void(QLineEdit*)> ways[] = {
        [](QLineEdit* line) {
            for (int i = 0; i < 130; ++i)
                wintest::Key(line, Qt::Key_A, Qt::NoModifier, "a");
        },
        [&](QLineEdit* line) {
            QApplication::clipboard()->setText(many);
            // Shift+Insert pastes the clipboard's text.
            wintest::Key(line, Qt::Key_Insert, Qt::ShiftModifier);
        },
        [&](QLineEdit* line) { EXPECT_TRUE(wintest::Drop(line, QPoint(3, 8), many)); },
    };
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // Box way maps to the field at 3512 + 128 × way.
        CMailTextEdit& edit = page->m_edits[way];
        edit.SetWindowText("");
        QLineEdit* line = edit.GetLineEdit();
        line->setFocus();
        ways[way](line);
        wintest::Pump(5);
        EXPECT_EQ(line->text(), QString(120, QLatin1Char('A')));
        const size_t at = 3512 + 128 * static_cast<size_t>(way);
        // 121 bytes are compared: 120 capitals, then the terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&host.image[at]), 121), std::string(120, 'A') + '\0');
    }
    // A dropped text with a character the box does not take goes nowhere.
    page->m_edits[3].SetWindowText("");
    // "a!b" holds a character the box does not take, so the drop is refused and the box stays
    // empty.
    EXPECT_FALSE(wintest::Drop(page->m_edits[3].GetLineEdit(), QPoint(3, 8), QStringLiteral("a!b")));
    EXPECT_TRUE(page->m_edits[3].GetLineEdit()->text().isEmpty());
}

TEST_F(RemoteSetupTest, MailOnEventAndAttachImage)
{
    host.caps.channels = 8;
    // The attach bytes at 10208 + c are zeroed, so each press shows.
    for (int c = 0; c < 16; ++c)
        host.image[10208 + c] = 0;
    host.image[4519] = 0;
    Open();
    frame->ShowMenu(3);
    Click(*frame->Menu()->Button(451));
    CTablePage* onEvent = Table();
    ASSERT_NE(onEvent, nullptr);
    // At 3.19 the page has six rows.
    ASSERT_EQ(onEvent->Rows().size(), 6u);
    Click(onEvent->On(5)); // type 5 stands sixth from 3.11
    EXPECT_EQ(host.image[4519], 1);
    Shot("remote_setup_mail_on_event");
    Click(onEvent->m_btnCommand);
    ASSERT_EQ(frame->CurrentPageId(), SetupPageId::AttachImage);
    CTablePage* attach = Table();
    for (int r : {1, 4, 6})
        Click(attach->Check(r));
    // Rows 1, 4 and 6 are checked; one press on row 1 writes all three.
    Click(attach->On(1));
    std::vector<int> on;
    for (int c = 0; c < 16; ++c)
        if (host.image[10208 + c])
            on.push_back(c);
    EXPECT_EQ(on, (std::vector<int>{1, 4, 6}));
    Shot("remote_setup_attach_image");
    // The command button leads back to the mail-on-event page.
    Click(attach->m_btnCommand);
    EXPECT_EQ(frame->CurrentPageId(), SetupPageId::EmailOnEvent);
}

// The e-mail on event rows by database version: which rows show, in which
// order on screen, and that a row the version hides is never written.
TEST_F(RemoteSetupTest, MailOnEventRowsFollowTheVersion)
{
    // The six on/off fields the page may show.
    const size_t fields[6] = {4028, 4029, 4030, 4031, 4519, 10104};
    struct Case {
        BYTE major, minor;
        std::vector<size_t> rows; // top to bottom
    } cases[] = {
        {2, 6, {4028, 4029, 4030, 4031}},
        {2, 7, {4028, 4029, 4030, 4031, 4519}},
        {3, 10, {4028, 4029, 4030, 4031, 4519}},
        {3, 11, {4028, 4029, 4030, 10104, 4031, 4519}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.major) << "." << int(c.minor));
        // Each case gets a fresh image at its version with the fields zeroed, so any press shows
        // as a change.
        host.image = MakeImage(c.major, c.minor);
        for (size_t f : fields)
            host.image[f] = 0;
        Open();
        frame->ShowMenu(3);
        Click(*frame->Menu()->Button(451));
        CTablePage* page = Table();
        ASSERT_NE(page, nullptr);
        std::vector<std::pair<int, int>> shown; // (y, row)
        for (int r = 0; r < static_cast<int>(page->Rows().size()); ++r)
            if (page->On(r).IsWindowVisible())
                shown.push_back({page->On(r).GetWidget()->y(), r});
        // The visible rows with their vertical position, sorted top to bottom.
        std::sort(shown.begin(), shown.end());
        std::vector<size_t> written;
        // Each visible row is pressed in turn and the field it changed is recorded, so written
        // lists the fields in screen order.
        for (auto [y, r] : shown) {
            const std::vector<BYTE> before = host.image;
            Click(page->On(r));
            for (size_t f : fields)
                if (host.image[f] != before[f])
                    written.push_back(f);
        }
        // Hidden rows are never pressed, so written must be exactly the version's rows.
        EXPECT_EQ(written, c.rows);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].first - shown[i - 1].first, 23) << "rows 23 pixels apart";
        // The frame is destroyed so the next Open builds a new one for the next version.
        frame->DestroyWindow();
        delete frame;
        frame = nullptr;
    }
}

// A time picker commits its values to its page when the page changes, as it
// does on OK.
TEST_F(RemoteSetupTest, TimePickerCommitsWhenThePageChanges)
{
    host.image[4024] = 0; // two times of day
    // Bytes 10192 to 10197 hold the two times, three bytes each; all are zeroed.
    for (size_t i = 10192; i < 10198; ++i)
        host.image[i] = 0;
    Open();
    frame->ShowMenu(3);
    frame->ShowEmailSchedulePage(0);
    auto* schedule = dynamic_cast<CEmailSchedulePage*>(frame->CurrentPage());
    ASSERT_NE(schedule, nullptr);
    Click(schedule->m_labels[3]); // the second time
    CSetupTimePopup* picker = frame->TimePopup();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(DragTo(picker->m_sliders[0], 9), 9);
    EXPECT_EQ(DragTo(picker->m_sliders[1], 45), 45);
    // The page change closes the picker, which commits 9, 45 and 0 to the second time at 10195 to
    // 10197.
    Click(*frame->Menu()->Button(451)); // another page
    EXPECT_EQ(frame->CurrentPageId(), SetupPageId::EmailOnEvent);
    EXPECT_EQ(frame->TimePopup(), nullptr);
    EXPECT_EQ((std::vector<BYTE>(host.image.begin() + 10192, host.image.begin() + 10198)),
              (std::vector<BYTE>{0, 0, 0, 9, 45, 0}));
}

// A press on the menu's bare background, or the mouse over the frame's,
// closes an open picker and chooses nothing.
TEST_F(RemoteSetupTest, TheMenuAndFrameBackgroundsClosePickers)
{
    Open();
    Click(*frame->Menu()->Button(455));
    CTablePage* status = Table();
    ASSERT_NE(status, nullptr);
    // Two ways: a press on the menu's background away from its buttons, and a mouse move over the
    // frame's background.
    const std::function<void()> ends[] = {
        [&] { wintest::Click(frame->Menu()->GetWidget(), QPoint(80, 300)); },
        [&] {
            wintest::Mouse(frame->GetWidget(), QEvent::MouseMove, QPoint(450, 40), Qt::NoButton, Qt::NoButton);
        },
    };
    for (const auto& end : ends) {
        const std::vector<BYTE> before = host.image;
        Click(status->Value(2));
        ASSERT_NE(frame->ListPopup(), nullptr);
        end();
        // Finishes the picker's deferred deletion before looking.
        wintest::FlushDeletes();
        EXPECT_EQ(frame->ListPopup(), nullptr);
        // The image is unchanged and the same page is still shown.
        EXPECT_EQ(host.image, before);
        EXPECT_EQ(frame->CurrentPage(), status);
    }
}

TEST_F(RemoteSetupTest, ChangeIsGatedAndTestMailAlwaysShown)
{
    // 3.18 hides Change; 3.19 and 4.0 show it.
    for (auto [major, minor, change] : {std::tuple{3, 18, false}, {3, 19, true}, {4, 0, true}}) {
        // The version bytes are set before Open, which reads them.
        host.image[0] = static_cast<BYTE>(major);
        host.image[1] = static_cast<BYTE>(minor);
        Open();
        frame->ShowMenu(3);
        auto* page = dynamic_cast<CEmailSetupPage*>(frame->CurrentPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_btnChange.IsWindowVisible() != FALSE, change) << major << "." << minor;
        EXPECT_TRUE(page->m_btnTestMail.IsWindowVisible());
        frame->DestroyWindow();
        delete frame;
        frame = nullptr;
        // Turns the image back into the order it travels in, since the frame left it in host
        // order, so the next Open starts from the same order as the first.
        setupdb::DbToNetwork(host.image);
    }
}
