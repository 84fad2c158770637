// The decoder module over real H.264 made at test time with libx264: one
// picture per frame, fetches that never drain, no cropping, length-prefixed
// input, and junk that is refused without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <QCoreApplication>

#include "media/Hi264Api.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/SimVideo.h"

namespace {

// Each test gets its own loaded function table from SetUp, which TearDown releases after the test
// has destroyed its handles.
class Hi264Module : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = LoadHi264Module();
        // A table that loads but reports itself unusable, or that lacks the enhance entry, stops
        // the test before any decoder call.
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(api->Usable());
        ASSERT_NE(api->enhance, nullptr);
    }
    void TearDown() override { FreeHi264Module(api); }
    // Encodes a clip of the given channel's picture with libx264 at test time; EXPECT is used
    // rather than ASSERT because gtest's fatal assertions only compile in functions returning
    // void.
    std::vector<rzsim::EncodedFrame> Clip(int w, int h, int frames, int channel = 3)
    {
        std::vector<rzsim::EncodedFrame> out;
        std::string error;
        EXPECT_TRUE(rzsim::EncodeChannelClip(channel, w, h, 15, frames, out, error)) << error;
        return out;
    }
    Hi264Handle Create(int w, int h)
    {
        // The third and fourth words give the size in 16-pixel blocks, so 176 x 128 becomes 11 x
        // 8; the other words are passed as they stand.
        const uint32_t attr[8] = {0, 0, static_cast<uint32_t>(w / 16), static_cast<uint32_t>(h / 16), 2, 1, 0, 0};
        return api->create(attr);
    }
    const Hi264Api* api = nullptr;
};

}  // namespace

TEST_F(Hi264Module, EachFrameGivesItsPictureAndFetchingDoesNotDrain)
{
    const auto clip = Clip(176, 128, 6);
    Hi264Handle h = Create(176, 128);
    ASSERT_NE(h, nullptr);
    const rzsim::YuvColour bg = rzsim::ChannelColour(3);
    // Each access unit is fed once with au and must yield a picture at once, checked against the
    // channel's flat colour within 6 levels in every plane.
    for (size_t i = 0; i < clip.size(); ++i) {
        Hi264Picture pic{};
        const auto& f = clip[i];
        ASSERT_EQ(api->au(h, f.data.data(), static_cast<int>(f.data.size()), 0, &pic, 0), kHi264Picture) << i;
        EXPECT_EQ(pic.width, 176u);
        EXPECT_EQ(pic.rows, 128u);
        EXPECT_GE(pic.yStride, 176u);
        EXPECT_NEAR(pic.y[2 * pic.yStride + 2], bg.y, 6);
        EXPECT_NEAR(pic.u[pic.cStride + 1], bg.u, 6);
        EXPECT_NEAR(pic.v[pic.cStride + 1], bg.v, 6);
        // Asking again with the same bytes does not feed them twice, and a
        // fetch with no stream finds nothing more (and drains nothing).
        EXPECT_EQ(api->frame(h, f.data.data(), static_cast<int>(f.data.size()), 0, &pic, 0), kHi264NeedMore);
        EXPECT_EQ(api->frame(h, nullptr, 0, 0, &pic, 1), kHi264NeedMore);
    }
    api->destroy(h);
}

TEST_F(Hi264Module, TallPicturesAreNotCropped)
{
    // 1080 is not a multiple of 16, so the decoder is created for 1088 rows (68 blocks), and the
    // picture must come back with all 1088 rows rather than cropped to 1080.
    const auto clip = Clip(320, 1080, 1);
    Hi264Handle h = Create(320, 1088);
    ASSERT_NE(h, nullptr);
    Hi264Picture pic{};
    ASSERT_EQ(api->au(h, clip[0].data.data(), static_cast<int>(clip[0].data.size()), 0, &pic, 0), kHi264Picture);
    EXPECT_EQ(pic.rows, 1088u);
    api->destroy(h);
}

TEST_F(Hi264Module, LengthPrefixedFramesAreAccepted)
{
    const auto clip = Clip(176, 128, 2);
    // Start codes to 4-byte lengths.
    std::vector<uint8_t> avcc;
    // Converts the first frame from start-code framing to four-byte lengths: each unit begins
    // after a three-byte 00 00 01 and ends where the next start code begins.
    const auto& d = clip[0].data;
    size_t i = 0;
    std::vector<size_t> starts;
    while (i + 3 < d.size()) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 3;
        } else {
            ++i;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : d.size();
        // Dropping trailing zeros also removes the extra leading zero of a following four-byte
        // start code, so n counts only the unit's own bytes.
        while (end > starts[k] && d[end - 1] == 0)
            --end;
        const uint32_t n = static_cast<uint32_t>(end - starts[k]);
        // The most significant byte goes first, so a 300-byte unit is prefixed 00 00 01 2C.
        for (int s = 3; s >= 0; --s)
            avcc.push_back(static_cast<uint8_t>(n >> (8 * s)));
        avcc.insert(avcc.end(), d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
    }
    Hi264Handle h = Create(176, 128);
    Hi264Picture pic{};
    EXPECT_EQ(api->au(h, avcc.data(), static_cast<int>(avcc.size()), 0, &pic, 0), kHi264Picture);
    api->destroy(h);
}

TEST_F(Hi264Module, JunkIsRefusedAndTheNextKeyFrameDecodes)
{
    const auto clip = Clip(176, 128, 1);
    Hi264Handle h = Create(176, 128);
    // A fixed seed and a linear congruential step make the junk the same on every run, and each
    // byte is the top eight bits of the state.
    uint32_t x = 99;
    for (int round = 0; round < 20; ++round) {
        // Sizes grow from 100 bytes in round 0 to 2,589 in round 19.
        std::vector<uint8_t> junk(100 + static_cast<size_t>(round) * 131);
        for (auto& b : junk) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        if (round % 2)
            std::memcpy(junk.data(), "\0\0\0\1\x65", 5);
        Hi264Picture pic{};
        const int r = api->au(h, junk.data(), static_cast<int>(junk.size()), 0, &pic, 0);
        // Any of the three ordinary results is accepted; the round only has to come back without
        // harm.
        EXPECT_TRUE(r == kHi264Stop || r == kHi264NeedMore || r == kHi264Picture);
    }
    Hi264Picture pic{};
    // After twenty rounds of junk, the same handle still decodes a real key frame at its full
    // width.
    EXPECT_EQ(api->au(h, clip[0].data.data(), static_cast<int>(clip[0].data.size()), 0, &pic, 0), kHi264Picture);
    EXPECT_EQ(pic.width, 176u);
    api->destroy(h);
    // A missing or all-zero attribute array gives no handle, and a null handle makes au return the
    // stop code.
    EXPECT_EQ(api->create(nullptr), nullptr);
    const uint32_t zero[8] = {};
    EXPECT_EQ(api->create(zero), nullptr);
    EXPECT_EQ(api->au(nullptr, nullptr, 0, 0, &pic, 1), kHi264Stop);
}

TEST(Hi264Loader, MissingModuleGivesNoTable)
{
    // A bare name with no module behind it, a relative path with .., and an empty name each give
    // no table.
    EXPECT_EQ(LoadHi264Module("no_such_decoder"), nullptr);
    EXPECT_EQ(LoadHi264Module("../hi_h264"), nullptr);
    EXPECT_EQ(LoadHi264Module(""), nullptr);
}

TEST(Hi264Loader, AModuleInTheCurrentFolderIsNotLoaded)
{
    // A working module of another name, in the folder the program runs in
    // but not beside it.
    rztest::TempDir dir;
    // The real module beside the test binary is copied under another name into a temporary folder,
    // and loading the copy by its full path shows it is a working module.
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/hi_h264.so";
    std::filesystem::copy_file(beside, dir.file("stray_decoder.so"));
    const Hi264Api* direct = LoadHi264ModuleFile(dir.file("stray_decoder.so").c_str());
    ASSERT_NE(direct, nullptr) << "the copy itself loads";
    FreeHi264Module(direct);
    // The working folder is switched only for the by-name load and restored before the check, so
    // the process never stays in a folder that TempDir removes.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const Hi264Api* api = LoadHi264Module("stray_decoder");
    std::filesystem::current_path(saved);
    EXPECT_EQ(api, nullptr);
    FreeHi264Module(api);
}
