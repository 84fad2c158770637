// The record pages' loading and answer logic without widgets, over the test
// recorder's realistic and stale images (converted to host order as the
// frame does), and random images for the rule that every write lands in a
// field of the page that made it.
#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "setup/RecordPagesModel.h"
#include "tools/recorder-sim/SimSetupImage.h"

using namespace recpages;
using namespace setupdb;
using Changes = std::vector<std::pair<uint32_t, uint8_t>>;

namespace {

// Text lookup handed to the page context: it renders any text id as "#" followed by the number, so
// an expectation such as "#5643" shows which id the model asked for without any resource bundle.
std::string Id(void*, UINT id) { return "#" + std::to_string(id); }

// Builds a simulated recorder image and converts it to host order, then keeps a second copy as the
// baseline, so Changed() lists only the bytes the model wrote since construction or the last
// Commit(). The record context is wired to the page context and carries the image's version.
struct Fixture {
    explicit Fixture(rzsim::SimImageKind kind = rzsim::SimImageKind::Realistic, BYTE major = 3, BYTE minor = 12)
    {
        rzsim::SimImageOptions o;
        o.kind = kind;
        o.major = major;
        o.minor = minor;
        bytes = rzsim::BuildSetupImage(o);
        // The conversion runs before the baseline is copied, so both copies are in host order and
        // Changed() compares like with like.
        DbToHost(bytes);
        before = bytes;
        page.text = &Id;
        rc.page = &page;
        rc.dbMajor = major;
        rc.dbMinor = minor;
    }
    // The tests write f.bytes directly and read the model's writes back from f.bytes after calling
    // it through this image, so they rely on both sides seeing the same bytes.
    SetupImage Image() { return SetupImage(bytes); }
    Changes Changed() const { return rzsim::ChangedBytes(before, bytes); }
    // Moves the baseline forward, so the next Changed() covers only the steps after this call.
    void Commit() { before = bytes; }

    std::vector<BYTE> bytes, before;
    PageContext page;
    RecordContext rc;
};

// Turns row numbers into the 16-entry check mask the model takes. Each row must lie in 0..15.
std::array<bool, 16> Marks(std::initializer_list<int> rows)
{
    std::array<bool, 16> m{};
    for (int r : rows)
        m[static_cast<size_t>(r)] = true;
    return m;
}

} // namespace

TEST(RecordKindModel, AudioRowsTabsAndVersions)
{
    struct Rows {
        int channels, recType, rows;
    } rows[] = {{16, 0, 8}, {8, 0, 8}, {4, 0, 4}, {8, 1, 1}, {4, 1, 1}, {16, 1, 4}, {4, 2, 4}, {16, 3, 4}};
    for (const Rows& r : rows)
        EXPECT_EQ(AudioRows(r.channels, r.recType), r.rows) << r.channels << "/" << r.recType;

    struct Version {
        BYTE major, minor;
        int firstTab2, firstTab1;
        bool resolution2, more;
    } versions[] = {
        {1, 9, kTabRate, kTabResolution, false, false},
        {2, 0, kTabResolution, kTabResolution, true, false},
        {3, 1, kTabResolution, kTabResolution, true, false},
        {3, 2, kTabResolution, kTabResolution, true, true},
        {4, 0, kTabResolution, kTabResolution, true, true},
    };
    // Kinds 2, 4 and 5 share their first tab and the Resolution tab's state. Before 2.0 they open
    // on Rate with Resolution disabled. Kinds 0 and 1 keep Resolution enabled. More appears from
    // 3.2 on.
    for (const Version& v : versions) {
        RecordContext rc;
        rc.dbMajor = v.major;
        rc.dbMinor = v.minor;
        for (int kind : {2, 4, 5}) {
            EXPECT_EQ(FirstTab(kind, 0, rc), v.firstTab2) << int(v.major) << "." << int(v.minor);
            EXPECT_EQ(ResolutionTabEnabled(kind, rc), v.resolution2);
        }
        EXPECT_EQ(FirstTab(1, 0, rc), v.firstTab1);
        EXPECT_TRUE(ResolutionTabEnabled(0, rc) && ResolutionTabEnabled(1, rc));
        EXPECT_EQ(MoreShown(rc), v.more);
    }
    // A nonzero second argument picks the tab instead: 1 gives Rate, 2 gives Audio, and 7 lands on
    // Resolution.
    RecordContext rc;
    EXPECT_EQ(FirstTab(1, 1, rc), kTabRate);
    EXPECT_EQ(FirstTab(1, 2, rc), kTabAudio);
    EXPECT_EQ(FirstTab(1, 7, rc), kTabResolution);
}

TEST(RecordKindModel, DaysQuantisation)
{
    // Pairs of input and quantised days: values below 5 rise to 5, and others drop to a multiple
    // of 5. For example, 47 becomes 45 and 89 becomes 85.
    const std::pair<int, int> cases[] = {{0, 5}, {3, 5}, {5, 5}, {47, 45}, {85, 85}, {89, 85}, {90, 90}};
    for (auto [v, d] : cases)
        EXPECT_EQ(QuantiseDays(v), d) << v;
    Fixture f;
    // Byte 2648 holds kind 5's days. A stored 120 is shown at the top position, 90, but it is left
    // as stored.
    f.bytes[2648] = 120;
    const KindFields k5{5, 0};
    EXPECT_EQ(DaysPosition(f.Image(), k5), 90) << "above 90 shows 90";
    SetupImage image = f.Image();
    // For kind 5 the fourth tab moves the days. Position 47 is quantised to 45 and that value is
    // stored.
    EXPECT_EQ(MoveSlider(image, k5, f.rc, {}, kTabFourth, 0, 47).position, 45);
    EXPECT_EQ(f.bytes[2648], 45);
    EXPECT_TRUE(MoveSlider(image, k5, f.rc, {}, kTabRate, 0, 47).rows.empty()) << "only the Days tab moves days";
}

TEST(RecordKindModel, OpeningWritesAreTheDocumentedOnes)
{
    // The stale image lets opening a tab repair values. Each Commit isolates the writes of the
    // next opening.
    Fixture f(rzsim::SimImageKind::Stale);
    SetupImage image = f.Image();
    const KindFields k2{2, 0};
    OpenTab(image, k2, f.rc, kTabResolution);
    EXPECT_TRUE(f.Changed().empty());
    OpenTab(image, k2, f.rc, kTabRate);
    // Kind 2's rate row starts at 720, so 721 is row 1, the disabled camera.
    EXPECT_EQ(f.Changed(), (Changes{{721, 0}})) << "the disabled camera's rate only";
    f.Commit();
    OpenTab(image, k2, f.rc, kTabAudio);
    // Audio rows start at 736. Rows 1 and 6 are zeroed because their rates at 721 and 726 are 0.
    EXPECT_EQ(f.Changed(), (Changes{{737, 0}, {742, 0}})) << "audio where the rate is 0";
    f.Commit();

    const KindFields k5{5, 0};
    OpenTab(image, k5, f.rc, kTabRate);
    EXPECT_EQ(f.Changed(), (Changes{{2617, 0}}));
    f.Commit();
    OpenTab(image, k5, f.rc, kTabAudio);
    // Kind 5's audio bytes are 2632..2647, and each is zeroed only when its On byte, 16 bytes
    // lower, is not 1.
    for (const auto& [offset, value] : f.Changed()) {
        EXPECT_TRUE(offset >= 2632 && offset < 2648 && value == 0) << offset;
        EXPECT_NE(f.bytes[offset - 16], 1) << "only rows whose On byte is not 1";
    }
    f.Commit();

    const KindFields profile3{0, 2};
    OpenTab(image, profile3, f.rc, kTabRate);
    // Kind 0's profile index 2 owns the 48 bytes from 10288 + 2×48, with rates at +16. Row 1's
    // rate is therefore byte 10401.
    EXPECT_EQ(f.Changed(), (Changes{{10288 + 96 + 16 + 1, 0}})) << "profile 3 only";
}

TEST(RecordKindModel, ResolutionChoicesOnMixedAndAll960HRecorders)
{
    Fixture f;
    f.rc.mixedChannels = 1;
    f.rc.analog[2] = 1;
    SetupImage image = f.Image();
    const KindFields k2{2, 0};
    // The mixed recorder lists 6 resolutions for a digital row, and analog row 2's list ends with
    // 960H.
    EXPECT_EQ(ResolutionItems(f.rc, 0).size(), 6u);
    EXPECT_EQ(ResolutionItems(f.rc, 2).back(), "960H");
    ChooseResolution(image, k2, f.rc, Marks({0, 1, 2}), 0, 4);
    // Resolution bytes for kind 2 start at 4044 + 16×2 = 4076. Item 4 stores 4 on digital rows and
    // 3 on the analog row, and every checked row's rate becomes 30.
    EXPECT_EQ(f.Changed(), (Changes{{720, 30}, {721, 30}, {722, 30}, {4076, 4}, {4077, 4}, {4078, 3}}))
        << "1080P, 720P on the analog row, rate 30 on every written row, the disabled camera's too";
    f.Commit();
    ChooseResolution(image, k2, f.rc, Marks({0, 2}), 2, 4);
    EXPECT_EQ(f.bytes[4076], 5);
    EXPECT_EQ(f.bytes[4078], 5) << "the analog row's fifth item is 960H";
    // Item 5 is beyond the analog list's five entries, so the call writes nothing and returns no
    // rows.
    EXPECT_TRUE(ChooseResolution(image, k2, f.rc, {}, 2, 5).empty()) << "past the five items";

    Fixture g;
    g.rc.all960H = 1;
    SetupImage gi = g.Image();
    // The all-960H recorder stores 5 for item 4 at 4044 + 16×5 + 3 = 4127. Kind 5 writes no rate
    // with it.
    ChooseResolution(gi, KindFields{5, 0}, g.rc, {}, 3, 4);
    EXPECT_EQ(g.Changed(), (Changes{{4124 + 3, 5}})) << "kind 5 writes no rate";
    // Byte 4060 is kind 1's row 0 resolution. A stored 6 is past the known values and shows no
    // text.
    g.bytes[4060] = 6;
    EXPECT_EQ(ViewRow(gi, KindFields{1, 0}, g.rc, kTabResolution, 0).resText, "") << "above 5: empty";
}

TEST(RecordKindModel, SlidersOnOffAndAllCheck)
{
    Fixture f;
    SetupImage image = f.Image();
    const KindFields k4{4, 0};
    // Moving row 5's slider with rows 3, 5 and 9 checked applies the move to all three checked
    // rows and returns them.
    const SliderResult r = MoveSlider(image, k4, f.rc, Marks({3, 5, 9}), kTabRate, 5, 0);
    EXPECT_EQ(r.rows, (std::vector<int>{3, 5, 9}));
    for (int ch : {3, 5, 9}) {
        // Kind 4's rates start at 2552 and its audio at 2568. A rate of 0 also zeroes the row's
        // audio, and that row's On/Off and check controls turn off.
        EXPECT_EQ(f.bytes[2552 + ch], 0);
        EXPECT_EQ(f.bytes[2568 + ch], 0);
        const KindRowView v = ViewRow(image, k4, f.rc, kTabAudio, ch);
        EXPECT_FALSE(v.onOffEnabled || v.checkEnabled || v.on) << ch;
    }
    EXPECT_TRUE(PressOnOff(image, k4, f.rc, {}, kTabAudio, 3, true).empty()) << "no sound without a rate";

    f.Commit();
    MoveSlider(image, k4, f.rc, {}, kTabFourth, 5, 0);
    // Kind 4's fourth-tab bytes start at 2584. Position 0 snaps to 1, and the stored byte at 2589
    // is 2.
    EXPECT_EQ(f.Changed(), (Changes{{2589, 2}})) << "position 0 goes back to 1 and stores 2";
    f.bytes[2590] = 3;
    // A stored 3 on row 6 shows position 0 with no text.
    EXPECT_EQ(ViewRow(image, k4, f.rc, kTabFourth, 6).slider, 0);
    EXPECT_EQ(ViewRow(image, k4, f.rc, kTabFourth, 6).sliderText, "");
    f.bytes[2560] = 45;
    // Rate 45 at row 8 is drawn at 30 with text id 5643 after it, while the byte keeps 45.
    EXPECT_EQ(ViewRow(image, k4, f.rc, kTabRate, 8).slider, 30);
    EXPECT_EQ(ViewRow(image, k4, f.rc, kTabRate, 8).sliderText, "30 #5643");
    EXPECT_EQ(f.bytes[2560], 45) << "shown clamped, kept as stored";

    // CheckAll returns the rows the All Check may mark: not the disabled camera on Rate, and not
    // rows 3 and 5 on Audio, whose rates were zeroed above.
    const auto rate = CheckAll(image, k4, f.rc, kTabRate);
    EXPECT_FALSE(rate[1]) << "the disabled camera";
    EXPECT_TRUE(rate[0] && rate[15]);
    const auto audio = CheckAll(image, k4, f.rc, kTabAudio);
    EXPECT_FALSE(audio[3] || audio[5]) << "rows without a rate";

    f.Commit();
    const auto rows = PressOnOff(image, KindFields{2, 0}, f.rc, Marks({0, 7, 8, 12}), kTabAudio, 0, true);
    // Kind 2's Audio tab has only rows 0–7 here, so the marked rows 8 and 12 are dropped from the
    // result.
    EXPECT_EQ(rows, (std::vector<int>{0, 7})) << "the Audio tab's eight rows on a 16-channel recorder";
}

TEST(CopyCamModel, CopiesWholeOrRefusesWhole)
{
    Fixture f;
    f.rc.mixedChannels = 1;
    f.rc.analog[5] = 1;
    SetupImage image = f.Image();
    // Resolution of kind 1's row 3, the copy's source, at 4060 + 3.
    f.bytes[4060 + 3] = 4; // the source holds 1080P
    f.Commit();
    // Arguments are kind 1, profile 0, source row 3 and the marked rows. The source's own mark is
    // skipped, so rows 4 and 5 are the targets.
    ASSERT_EQ(CopyCam(image, f.rc, 1, 0, 3, Marks({3, 4, 5})), CopyResult::Copied);
    std::set<uint32_t> changed;
    for (const auto& c : f.Changed())
        changed.insert(c.first);
    for (int ch : {4, 5}) {
        EXPECT_EQ(f.bytes[688 + ch], f.bytes[688 + 3]);
        EXPECT_EQ(f.bytes[704 + ch], f.bytes[704 + 3]);
        EXPECT_EQ(f.bytes[3088 + ch], f.bytes[3088 + 3]);
        EXPECT_EQ(f.bytes[10268 + ch], f.bytes[10268 + 3]);
        for (int s = 0; s < 4; ++s) {
            // Block 5132 holds four bytes per camera, so source row 3's block starts at +12.
            EXPECT_EQ(f.bytes[5132 + 4 * ch + s], f.bytes[5132 + 12 + s]);
            EXPECT_EQ(image.Get(preset_value, 4u * ch + s), image.Get(preset_value, 12u + s)) << "16-bit values";
        }
    }
    EXPECT_EQ(f.bytes[4064], 4);
    // Target 5 is analog, so the copied 1080P (4) becomes 720P (3) there, while digital row 4
    // keeps 4.
    EXPECT_EQ(f.bytes[4065], 3) << "1080P becomes 720P on the analog target";
    // Every changed byte must be one of the targets' own bytes. That means single bytes at five
    // per-camera bases, four bytes per camera in blocks 5132 and 5196 (offsets 16..23 for rows 4
    // and 5), and eight bytes per camera in block 5260 (32..47).
    for (uint32_t o : changed) {
        const bool target = [&] {
            for (int ch : {4, 5})
                for (uint32_t base : {4060u, 688u, 704u, 3088u, 10268u})
                    if (o == base + ch)
                        return true;
            return (o >= 5132 + 16 && o < 5132 + 24) || (o >= 5196 + 16 && o < 5196 + 24) ||
                   (o >= 5260 + 32 && o < 5260 + 48);
        }();
        EXPECT_TRUE(target) << "byte " << o << " is no target's";
    }

    Fixture g;
    SetupImage gi = g.Image();
    // When only the source is marked there is no target. A marked disabled camera makes the whole
    // copy fail, and nothing is written in either case.
    EXPECT_EQ(CopyCam(gi, g.rc, 2, 0, 0, Marks({0})), CopyResult::NoTarget) << "only the source checked";
    EXPECT_EQ(CopyCam(gi, g.rc, 2, 0, 0, Marks({1})), CopyResult::Refused) << "the disabled camera as target";
    EXPECT_TRUE(g.Changed().empty());
    Fixture stale(rzsim::SimImageKind::Stale);
    SetupImage si = stale.Image();
    // On the stale image a disabled camera that still records blocks kind 4's copy even when the
    // target is an enabled row.
    EXPECT_EQ(CopyCam(si, stale.rc, 4, 0, 0, Marks({7})), CopyResult::Refused)
        << "a disabled camera that records blocks every copy of the kind";
    EXPECT_TRUE(stale.Changed().empty());

    Fixture p;
    SetupImage pi = p.Image();
    ASSERT_EQ(CopyCam(pi, p.rc, 0, 2, 4, Marks({5})), CopyResult::Copied);
    // Kind 0's profile index 2 starts at 10288 + 96. Row 4 is copied to row 5 in each of the three
    // 16-byte rows of that profile, so the writes land at +5, +21 and +37.
    EXPECT_EQ(p.Changed(), (Changes{{10288 + 96 + 5, p.bytes[10288 + 96 + 4]},
                                    {10288 + 96 + 21, p.bytes[10288 + 96 + 20]},
                                    {10288 + 96 + 37, p.bytes[10288 + 96 + 36]}}))
        << "profile 3's bytes of the target only";
    p.rc.channels = 4;
    // With 4 channels, rows 9 and 10 are out of range and are not counted as targets.
    EXPECT_EQ(CopyCam(pi, p.rc, 0, 2, 9, Marks({9, 10})), CopyResult::NoTarget) << "beyond the channel count";
}

TEST(GeneralRecordModel, EdgeCases)
{
    Fixture f;
    SetupImage image = f.Image();
    // Byte 647 is the rate shown on row 9. Code 18 writes byte 644, the resolution.
    f.bytes[647] = 3;
    GeneralListChosen(image, f.rc, 18, 4);
    EXPECT_EQ(f.bytes[644], 4);
    // Choosing item 4 (1080P) caps the rate at 1. The later item 2 leaves the lowered rate alone.
    EXPECT_EQ(f.bytes[647], 1) << "1080P lowers the rate to 1";
    EXPECT_EQ(GeneralValueText(image, f.rc, 9), "1 FPS");
    GeneralListChosen(image, f.rc, 18, 2);
    EXPECT_EQ(f.bytes[647], 1) << "a lower rate stays";
    EXPECT_EQ(GeneralItems(image, f.rc, 9).size(), 13u);
    f.bytes[647] = 20;
    EXPECT_EQ(GeneralValueText(image, f.rc, 9), "20 FPS");

    // Byte 5129 is the rate shown on row 6. With byte 2 set to 1 (PAL) the display caps at 25, and
    // the stored 28 is left unchanged.
    f.bytes[5129] = 28;
    EXPECT_EQ(GeneralValueText(image, f.rc, 6), "28 FPS");
    f.bytes[2] = 1;
    EXPECT_EQ(GeneralValueText(image, f.rc, 6), "25 FPS") << "PAL";
    EXPECT_EQ(f.bytes[5129], 28);
    GeneralNumberEntered(image, f.rc, 14, 45);
    // An entered 45 is stored as 30. Entering 0 shows text id 6166 in place of a rate.
    EXPECT_EQ(f.bytes[5129], 30);
    GeneralNumberEntered(image, f.rc, 14, 0);
    EXPECT_EQ(GeneralValueText(image, f.rc, 6), "#6166");
    GeneralNumberEntered(image, f.rc, 24, 45);
    EXPECT_EQ(image.Get(post_event_time), 45);

    // Stored alarm modes 7, 0xFFFFFFFF and 0 each show a fixed text id, and none is rewritten by
    // being displayed.
    for (auto [stored, text] : {std::pair<u32, const char*>{7, "#5693"}, {0xFFFFFFFFu, "#5692"}, {0, "#5692"}}) {
        image.Set(alarm_mode, stored);
        EXPECT_EQ(GeneralValueText(image, f.rc, 4), text);
        EXPECT_EQ(image.Get(alarm_mode), stored) << "display only";
    }
    GeneralListChosen(image, f.rc, 10, 1);
    EXPECT_EQ(image.Get(alarm_mode), 1u);
    GeneralListChosen(image, f.rc, 22, 1);
    EXPECT_EQ(image.Get(pre_event_time), 1);

    // With all-960H set, a stored 4 still reads 1080P. Items 4 and 5 store 5 and 6 on both
    // resolution rows here.
    f.rc.all960H = 1;
    f.bytes[5128] = 4;
    EXPECT_EQ(GeneralValueText(image, f.rc, 5), "1080P") << "a stored 1080P still shows";
    EXPECT_EQ(GeneralItems(image, f.rc, 5).size(), 6u);
    GeneralListChosen(image, f.rc, 12, 4);
    EXPECT_EQ(f.bytes[5128], 5);
    GeneralListChosen(image, f.rc, 12, 5);
    EXPECT_EQ(f.bytes[5128], 6);
    GeneralListChosen(image, f.rc, 18, 4);
    EXPECT_EQ(f.bytes[644], 5);
    f.Commit();
    // Item 5 is past row 8's list, and code 14 is a number row, so neither writes.
    EXPECT_TRUE(GeneralListChosen(image, f.rc, 18, 5).empty()) << "past the list";
    EXPECT_TRUE(GeneralListChosen(image, f.rc, 14, 0).empty()) << "a number row takes no list answer";
    EXPECT_TRUE(f.Changed().empty());

    // Hiding the record row removes row 4 (slot -1) and moves row 11 up to slot 10.
    f.rc.hideRecordRow = 1;
    EXPECT_EQ(GeneralSlot(f.rc, 4), -1);
    EXPECT_EQ(GeneralSlot(f.rc, 11), 10);
}

TEST(PresetModel, SwapsAndValues)
{
    struct Swap {
        std::array<u8, 4> before;
        int slot, item;
        std::array<u8, 4> after;
    } swaps[] = {
        {{3, 0, 5, 0}, 0, 4, {5, 0, 3, 0}},
        {{0, 0, 0, 2}, 1, 1, {0, 2, 0, 0}},
        {{7, 6, 5, 4}, 2, 4, {7, 6, 5, 4}},
        {{1, 2, 3, 4}, 3, 0, {4, 2, 3, 1}},
    };
    for (const Swap& s : swaps) {
        Fixture f;
        SetupImage image = f.Image();
        for (u32 k = 0; k < 4; ++k)
            image.Set(preset_no, s.before[k], 4 * 9 + k);
        PresetListChosen(image, f.rc, 9, 4 + s.slot, s.item);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(image.Get(preset_no, 4 * 9 + k), s.after[k]) << "slot " << s.slot << " item " << s.item;
    }
    Fixture f;
    SetupImage image = f.Image();
    image.Set(preset_no, 0, 4 * 2 + 3);
    // A preset number of 0 shows text id 5340.
    EXPECT_EQ(PresetLabelText(image, f.rc, 2, 7), "#5340");
    // Typed text outside 1..999, including empty text, stores 1. Any other value is stored as
    // typed, and the call returns what it stored.
    const std::pair<const char*, int> values[] = {{"0", 1}, {"1000", 1}, {"70000", 1}, {"", 1}, {"999", 999}, {"65", 65}};
    for (auto [typed, stored] : values) {
        EXPECT_EQ(PresetValueEdited(image, 4, 2, typed), stored) << typed;
        EXPECT_EQ(image.Get(preset_value, 4 * 4 + 2), stored);
    }
    f.bytes[3088 + 5] = 3;
    // Byte 3088 + 5 set to 3 blanks camera 5's label on row 13.
    EXPECT_EQ(PresetLabelText(image, f.rc, 5, 13), "");
    f.rc.channels = 8;
    EXPECT_EQ(PresetItems(f.rc, 4).size(), 8u);
    f.rc.channels = 250;
    // The item count follows the channel count, but it is never more than 100.
    EXPECT_EQ(PresetItems(f.rc, 5).size(), 100u) << "a request holds at most 100 items";
    f.rc.recType = 2;
    f.rc.channels = 16;
    EXPECT_EQ(PresetCameraButtons(f.rc), 4);
}

TEST(AutoDeleteModel, ShownClampedKeptUntilMoved)
{
    Fixture f;
    SetupImage image = f.Image();
    // Byte 3104 is the auto-delete value. A stored 120 is drawn at 99 but kept until the slider
    // moves, and position 0 shows text id 5243.
    f.bytes[3104] = 120;
    EXPECT_EQ(AutoDeletePosition(image), 99);
    EXPECT_EQ(AutoDeleteText(f.rc, 99), "99 #5342");
    EXPECT_EQ(AutoDeleteText(f.rc, 0), "#5243");
    EXPECT_EQ(f.bytes[3104], 120);
    AutoDeleteMoved(image, 0);
    EXPECT_EQ(f.bytes[3104], 0);
}

// Random images and random answers: every changed byte lies in a field of
// the page that acted, and nothing reads or writes out of bounds.
TEST(RecordPagesModel, RandomImagesWriteOnlyTheirPagesFields)
{
    // Half-open byte ranges [at, at+n). The fixed seed makes every round reproducible.
    auto range = [](u32 at, u32 n) { return std::pair<u32, u32>{at, at + n}; };
    std::mt19937 rng(5);
    size_t kindWrites = 0, otherWrites = 0;
    for (int round = 0; round < 200; ++round) {
        // Major 0..4 and minor 0..19 reach both sides of the 2.0 and 3.2 thresholds. Channel
        // counts of 0..19 include counts beyond the 16 rows.
        Fixture f(rzsim::SimImageKind::Random, static_cast<BYTE>(rng() % 5), static_cast<BYTE>(rng() % 20));
        f.rc.channels = static_cast<int>(rng() % 20);
        f.rc.recType = static_cast<int>(rng() % 4);
        f.rc.all960H = rng() % 2;
        f.rc.mixedChannels = rng() % 2;
        for (BYTE& a : f.rc.analog)
            a = rng() % 2;
        f.rc.hideRecordRow = rng() % 2;
        SetupImage image = f.Image();
        const int kinds[] = {0, 1, 2, 4, 5};
        const int kind = kinds[rng() % 5];
        const int profile = static_cast<int>(rng() % 4);
        const KindFields kf{kind, profile};
        std::vector<std::pair<u32, u32>> allowed;
        // Kind 0 may touch only its profile's 48 bytes. Other kinds may touch their resolution,
        // rate and audio rows, with kind 5's rate range starting at 2616. They may also touch
        // sensitivity where the kind has it, days for kind 5, and for kind 1 every block CopyCam
        // carries.
        if (kind == 0)
            allowed = {range(10288 + 48 * profile, 48)};
        else
            allowed = {range(4044 + 16 * kind, 16), range(kind == 5 ? 2616 : kf.Rate(0).at.offset, 16),
                       range(kf.Audio(0).at.offset, 16)};
        if (kf.HasSens())
            allowed.push_back(range(kf.Sens(0).at.offset, 16));
        if (kind == 5)
            allowed.push_back(range(2648, 1));
        if (kind == 1)
            for (auto r : {range(5132, 64), range(5196, 64), range(5260, 128), range(3088, 16), range(10268, 16)})
                allowed.push_back(r);
        std::array<bool, 16> marks{};
        for (int step = 0; step < 30; ++step) {
            for (bool& m : marks)
                m = rng() % 3 == 0;
            // Tab -1 for kind 0, row -1 and 16..17, item -1 and 5..6, and positions -10..109 all
            // reach the out-of-range paths.
            const int tab = static_cast<int>(rng() % 5) - (kind == 0 ? 1 : 0);
            const int row = static_cast<int>(rng() % 18) - 1;
            switch (rng() % 6) {
            case 0: OpenTab(image, kf, f.rc, tab); break;
            case 1: ChooseResolution(image, kf, f.rc, marks, row, static_cast<int>(rng() % 8) - 1); break;
            case 2: MoveSlider(image, kf, f.rc, marks, tab, row, static_cast<int>(rng() % 120) - 10); break;
            case 3: PressOnOff(image, kf, f.rc, marks, tab, row, rng() % 2); break;
            case 4: CopyCam(image, f.rc, kind, profile, row, marks); break;
            default:
                // Reads every row's text so that view code also runs on random bytes.
                for (int r = 0; r < 16; ++r)
                    (void)ViewRow(image, kf, f.rc, tab, r).resText;
                break;
            }
        }
        kindWrites += f.Changed().size();
        for (const auto& change : f.Changed()) {
            const auto offset = change.first;
            const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                            [&](auto r) { return offset >= r.first && offset < r.second; });
            EXPECT_TRUE(inside) << "kind " << kind << " wrote byte " << offset;
        }
        // The general, preset and auto-delete pages on the same image.
        Fixture g(rzsim::SimImageKind::Random, 3, 12);
        g.rc.all960H = rng() % 2;
        SetupImage gi = g.Image();
        for (int step = 0; step < 30; ++step) {
            // Codes -2..29, numbers -50..149, preset values drawn from the full generator range
            // and positions -10..119 test each handler's bounds.
            const int code = static_cast<int>(rng() % 32) - 2;
            GeneralListChosen(gi, g.rc, code, static_cast<int>(rng() % 16) - 1);
            GeneralNumberEntered(gi, g.rc, code, static_cast<int>(rng() % 200) - 50);
            (void)GeneralValueText(gi, g.rc, code / 2);
            PresetListChosen(gi, g.rc, static_cast<int>(rng() % 18) - 1, code, static_cast<int>(rng() % 20) - 1);
            PresetValueEdited(gi, static_cast<int>(rng() % 18) - 1, static_cast<int>(rng() % 6) - 1,
                              std::to_string(static_cast<int>(rng())));
            AutoDeleteMoved(gi, static_cast<int>(rng() % 130) - 10);
        }
        // Bytes the general, preset and auto-delete pages may write.
        const std::vector<std::pair<u32, u32>> pages = {
            range(644, 10),  range(3104, 1),  range(4456, 4),   range(5128, 2),   range(5132, 64),
            range(5196, 64), range(5260, 128), range(3088, 16), range(10268, 16), range(10284, 3)};
        otherWrites += g.Changed().size();
        for (const auto& change : g.Changed()) {
            const auto offset = change.first;
            const bool inside = std::any_of(pages.begin(), pages.end(),
                                            [&](auto r) { return offset >= r.first && offset < r.second; });
            EXPECT_TRUE(inside) << "wrote byte " << offset;
        }
    }
    // Without enough writes the range checks would pass vacuously.
    EXPECT_GT(kindWrites, 1000u) << "the answers must write something to be checked";
    EXPECT_GT(otherWrites, 1000u);
}
