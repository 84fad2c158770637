// The setup image accessors, the byte-order conversion and the version test.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/SessionHost.h"
#include "setup/SetupImage.h"

using namespace setupdb;

namespace {

static_assert(kImageSize == kSetupDbImageSize, "the setup image and the session's held copy differ in size");

std::vector<BYTE> RandomImage(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<BYTE> image(size);
    for (BYTE& b : image)
        b = static_cast<BYTE>(rng());
    return image;
}

// Counts the writes the accessors refuse, in place of the debug assertion.
int g_faults = 0;
void CountFault(const char*) { ++g_faults; }

class SetupImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_faults = 0;
        m_previous = SetWriteFaultHook(&CountFault);
    }
    void TearDown() override { SetWriteFaultHook(m_previous); }

    WriteFaultHook m_previous = nullptr;
};

TEST(SetupSwap, RunTotals)
{
    u32 fields = 0, bytes = 0;
    for (const SwapRun& r : kSwapRuns) {
        fields += r.count;
        bytes += r.width * r.count;
    }
    EXPECT_EQ(fields, 143u);
    EXPECT_EQ(bytes, 308u);
    EXPECT_LE(kSwapRuns[9].End(), 10244u);
}

TEST(SetupSwap, RoundTripLeavesEveryByteAndOutsideRunsUntouched)
{
    for (size_t size : {size_t{kImageSize}, size_t{5000}, size_t{4462}, size_t{0}, size_t{3}}) {
        SCOPED_TRACE(size);
        const std::vector<BYTE> original = RandomImage(size, static_cast<unsigned>(size));
        std::vector<BYTE> image = original;
        DbToHost(image);
        for (size_t b = 0; b < size; ++b) {
            bool inRun = false;
            for (const SwapRun& r : kSwapRuns) {
                // Only elements wholly inside the span are converted.
                const size_t last = std::min<size_t>(r.End(), size / r.width * r.width);
                inRun = inRun || (b >= r.offset && b < last);
            }
            if (!inRun) {
                ASSERT_EQ(image[b], original[b]) << "byte " << b;
            }
        }
        DbToNetwork(image);
        EXPECT_EQ(image, original);
    }
}

TEST(SetupSwap, KnownValuesReadInHostOrder)
{
    std::vector<BYTE> image(kImageSize, 0);
    const BYTE duration[4] = {0x00, 0x00, 0x00, 0x3C};
    std::memcpy(&image[4460], duration, 4);
    const BYTE time[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(&image[4], time, 4);
    image[650] = 0x01; // post_event_time 0x0102
    image[651] = 0x02;
    image[5260 + 2 * 63] = 0x03; // the last preset value, 0x03E7
    image[5260 + 2 * 63 + 1] = 0xE7;
    image[10240] = 0x00; // alarm_timer_duration 0x000003E7
    image[10243] = 0xE7;
    image[10242] = 0x03;
    const BYTE ip[4] = {192, 168, 1, 20};
    std::memcpy(&image[4180], ip, 4);
    image[11372] = 0x00; // 'A' in the first UTF-16 title
    image[11373] = 0x41;

    DbToHost(image);
    SetupImage img(image);
    EXPECT_EQ(img.Get(action_duration), 60u);
    EXPECT_EQ(img.Get(dvr_time), 0x12345678u);
    EXPECT_EQ(img.Get(post_event_time), 0x0102);
    EXPECT_EQ(img.Get(preset_value, 63), 999);
    EXPECT_EQ(img.Get(alarm_timer_duration), 999u);
    // Bytes and texts keep the recorder's order.
    EXPECT_EQ(img.Get(ntp_server_ip, 0), 192);
    EXPECT_EQ(img.Get(ntp_server_ip, 3), 20);
    EXPECT_EQ(img.GetUtf16(cam_title_w, 0), u"A");

    img.Set(action_duration, 240);
    DbToNetwork(image);
    const BYTE expected[4] = {0x00, 0x00, 0x00, 0xF0};
    EXPECT_EQ(std::memcmp(&image[4460], expected, 4), 0);
}

TEST_F(SetupImageTest, NumbersAndBitsStayInsideTheirElement)
{
    std::vector<BYTE> image = RandomImage(kImageSize, 7);
    const std::vector<BYTE> before = image;
    SetupImage img(image);

    img.Set(cam_covert, 1, 5);
    img.Set(preset_value, 0xBEEF, 10);
    img.Set(xuser_right, 1, 26, 7);
    img.SetBit(evt_ch_output, 1, true, 0, 3);   // output 2 of channel 4, event type 0
    img.SetBit(evt_sys_output_t5, 0, false);
    std::vector<BYTE> expected = before;
    expected[77] = 1;
    WORD beef = 0xBEEF;
    std::memcpy(&expected[5260 + 20], &beef, 2);
    expected[5418 + 350 + 26] = 1;
    expected[10615] = static_cast<BYTE>(before[10615] | 0x02);
    expected[10677] = static_cast<BYTE>(before[10677] & ~0x01);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(g_faults, 0);

    EXPECT_EQ(img.Get(preset_value, 10), 0xBEEF);
    EXPECT_TRUE(img.GetBit(evt_ch_output, 1, 0, 3));
    EXPECT_FALSE(img.GetBit(evt_sys_output_t5, 0));
}

// Out of range: a read gives 0 or nothing, a write changes nothing and is
// reported once.
TEST_F(SetupImageTest, OutOfRangeReadsAndWrites)
{
    std::vector<BYTE> full(kImageSize, 0xA5);
    // A short image ends in the middle of action_duration and before every
    // field from 4462 on.
    std::vector<BYTE> shortImage(4462, 0xA5);
    const std::vector<BYTE> fullBefore = full, shortBefore = shortImage;
    SetupImage f(full), s(shortImage);

    EXPECT_EQ(f.Get(cam_covert, 16), 0);
    EXPECT_EQ(f.Get(user_right, 0, 8), 0);
    EXPECT_EQ(f.Get(xuser_group, 5), 0); // users 0-5 are not in the second block
    EXPECT_EQ(f.Get(xuser_group, 27), 0);
    EXPECT_EQ(f.GetText(xuser_pass, 0), "");
    EXPECT_EQ(f.GetUtf16(cam_title_w, 16), u"");
    EXPECT_FALSE(f.GetBit(evt_ch_output, 4, 0, 0)); // bits 4-7 are the recorder's
    EXPECT_FALSE(f.GetBit(evt_ch_output, 0, 4, 0));
    EXPECT_EQ(s.Get(action_duration), 0u);
    EXPECT_EQ(s.Get(mail_on_event_t5), 0);
    EXPECT_EQ(s.GetText(user_name, 0), "");
    EXPECT_EQ(s.GetUtf16(cam_title_w, 0), u"");
    EXPECT_EQ(s.Get(basic_choice), 0xA5A5A5A5u); // still wholly inside

    f.Set(cam_covert, 1, 16);
    f.Set(xuser_right, 1, 5, 0);
    f.Set(normal_profile, 1, 4, 0);
    f.SetText(xuser_name, "x", 30);
    f.SetUtf16(cam_title_w, u"x", 16);
    f.SetBit(evt_ch_output, 4, true, 0, 0);
    s.Set(action_duration, 5);
    s.Set(cam_enable, 0, 0);
    s.SetText(user_name, "x", 0);
    s.SetUtf16(cam_title_w, u"x", 0);
    EXPECT_EQ(g_faults, 10);
    EXPECT_EQ(full, fullBefore);
    EXPECT_EQ(shortImage, shortBefore);
}

TEST(SetupImageDeathTest, OutOfRangeWriteAssertsInDebugBuilds)
{
    std::vector<BYTE> image(100, 0);
    SetupImage img(image);
    EXPECT_DEBUG_DEATH(img.Set(cam_enable, 0, 0), "out of range");
}

TEST_F(SetupImageTest, LatinTexts)
{
    std::vector<BYTE> image(kImageSize, 0);
    SetupImage img(image);

    // A title that fills its slot with no terminator ends at the slot.
    std::memset(&image[88], 'T', 32);
    std::memset(&image[120], 'U', 32);
    EXPECT_EQ(img.GetText(cam_title, 0), std::string(31, 'T'));
    // Bytes are kept as they are, Latin-1 included.
    image[3512] = 0xE9;
    image[3513] = 'x';
    image[3514] = 0;
    EXPECT_EQ(img.GetText(mail_text, 0), "\xE9x");

    // A write stores the text and its zero; the slot's tail keeps its bytes.
    std::memset(&image[3640], 'm', 128);
    img.SetText(mail_text, "ab", 1);
    EXPECT_EQ(image[3640], 'a');
    EXPECT_EQ(image[3641], 'b');
    EXPECT_EQ(image[3642], 0);
    EXPECT_EQ(image[3643], 'm');
    EXPECT_EQ(image[3767], 'm');

    // A text too long for the slot is cut to leave room for the zero, and the
    // next slot is untouched.
    img.SetText(cam_title, std::string(40, 'Z'), 0);
    EXPECT_EQ(img.GetText(cam_title, 0), std::string(31, 'Z'));
    EXPECT_EQ(image[119], 0);
    EXPECT_EQ(image[120], 'U');
}

TEST_F(SetupImageTest, Utf16Titles)
{
    std::vector<BYTE> image(kImageSize, 0x55);
    SetupImage img(image);

    const std::u16string title = u"Caf\u00E9 \u6771\u4EAC \U0001F3A5";
    img.SetUtf16(cam_title_w, title, 2);
    EXPECT_EQ(img.GetUtf16(cam_title_w, 2), title);
    const size_t slot = 11372 + 128 * 2;
    EXPECT_EQ(image[slot], 0x00); // big-endian 'C'
    EXPECT_EQ(image[slot + 1], 0x43);
    for (size_t b = slot + 2 * title.size(); b < slot + 128; ++b)
        ASSERT_EQ(image[b], 0) << "the slot's tail is zero units";
    EXPECT_EQ(image[slot - 1], 0x55);
    EXPECT_EQ(image[slot + 128], 0x55);

    // Unterminated: 63 units are read, the 64th is the terminator's place.
    for (size_t u = 0; u < 64; ++u) {
        image[11372 + 2 * u] = 0x00;
        image[11372 + 2 * u + 1] = 0x61;
    }
    EXPECT_EQ(img.GetUtf16(cam_title_w, 0), std::u16string(63, u'a'));

    // A cut at 63 units never leaves half a pair behind.
    std::u16string longTitle(62, u'b');
    longTitle += u"\U0001F3A5";
    img.SetUtf16(cam_title_w, longTitle, 0);
    EXPECT_EQ(img.GetUtf16(cam_title_w, 0), std::u16string(62, u'b'));
    img.SetUtf16(cam_title_w, std::u16string(70, u'c'), 0);
    EXPECT_EQ(img.GetUtf16(cam_title_w, 0), std::u16string(63, u'c'));
    EXPECT_EQ(g_faults, 0);
}

TEST(SetupVersion, Gates)
{
    struct Version {
        BYTE major, minor;
    };
    const Version versions[] = {{1, 99}, {2, 4}, {2, 5}, {2, 7}, {3, 0}, {3, 10}, {3, 11}, {3, 18}, {3, 19}, {4, 0}};
    const Version gates[] = {{2, 0}, {2, 5}, {2, 7}, {3, 0}, {3, 1}, {3, 11}, {3, 19}};
    // passes[v][g], written out rather than computed.
    const bool passes[10][7] = {
        {0, 0, 0, 0, 0, 0, 0}, // 1.99
        {1, 0, 0, 0, 0, 0, 0}, // 2.4
        {1, 1, 0, 0, 0, 0, 0}, // 2.5
        {1, 1, 1, 0, 0, 0, 0}, // 2.7
        {1, 1, 1, 1, 0, 0, 0}, // 3.0
        {1, 1, 1, 1, 1, 0, 0}, // 3.10
        {1, 1, 1, 1, 1, 1, 0}, // 3.11
        {1, 1, 1, 1, 1, 1, 0}, // 3.18
        {1, 1, 1, 1, 1, 1, 1}, // 3.19
        {1, 1, 1, 1, 1, 1, 1}, // 4.0
    };
    for (int v = 0; v < 10; ++v)
        for (int g = 0; g < 7; ++g)
            EXPECT_EQ(DbAtLeast(versions[v].major, versions[v].minor, gates[g].major, gates[g].minor), passes[v][g])
                << int(versions[v].major) << "." << int(versions[v].minor) << " against " << int(gates[g].major)
                << "." << int(gates[g].minor);

    // Bytes are unsigned: a high version passes, it does not wrap negative.
    EXPECT_TRUE(DbAtLeast(200, 0, 3, 19));
    EXPECT_TRUE(DbAtLeast(3, 200, 3, 19));
    EXPECT_FALSE(DbAtLeast(2, 255, 3, 0));

    std::vector<BYTE> image(2);
    image[0] = 3;
    image[1] = 11;
    SetupImage img(image);
    EXPECT_TRUE(DbAtLeast(img.DbMajor(), img.DbMinor(), 3, 11));
    EXPECT_FALSE(DbAtLeast(img.DbMajor(), img.DbMinor(), 3, 12));
}

} // namespace
