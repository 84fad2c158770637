// The test recorder's download stream on its own: what a request covers,
// the size it announces and the key frame at the start of each segment.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tools/recorder-sim/SimCodec.h"
#include "tools/recorder-sim/SimDownload.h"

namespace {

using namespace rzsim;

std::vector<std::vector<EncodedFrame>> Clips()
{
    std::vector<std::vector<EncodedFrame>> clips(16);
    for (int i = 0; i < 5; ++i) {
        EncodedFrame f;
        f.key = i == 0;
        f.data.assign(i == 0 ? 900 : 100 + i, static_cast<uint8_t>(i));
        clips[0].push_back(f);
    }
    return clips;
}

SimDownloadStream Stream()
{
    SimDownloadStream s;
    SimDownloadStream::Setup su;
    su.ranges = DefaultDownloadRanges(1000);
    su.presentMask = 0x1;
    su.fps = 5;
    su.audioMask = 0x1;
    s.Configure(su);
    return s;
}

}  // namespace

TEST(SimDownload, DefaultRecordingHasThreeSegmentsEachStartingAtAKey)
{
    const auto clips = Clips();
    SimDownloadStream s = Stream();
    SimRangeRequest q{0xFFFF, 0x3F, 0, 0xFFFFFFFF};
    ASSERT_TRUE(s.Start(q));
    uint64_t bytes = 0;
    int video = 0, audio = 0;
    uint32_t lastKey = 0, lastSecond = 0;
    std::set<uint32_t> seconds;
    std::vector<uint8_t> b;
    while (s.Next(clips, &b)) {
        bytes += b.size();
        uint32_t marker = 0, second = 0, length = 0, key = 0;
        GetLe32(b, 16, marker);
        GetLe32(b, 24, second);
        GetLe32(b, 28, length);
        if (marker != 0x20061123) {
            ++audio;
            EXPECT_EQ(length + 64, b.size());
            continue;
        }
        ++video;
        EXPECT_EQ(length + 192, b.size());
        GetLe32(b, 40, key);
        // A new key or a jump of 2 s or more starts a segment: at a key frame.
        if (video == 1 || key != lastKey || second - lastSecond >= 2) {
            EXPECT_EQ(b.size(), 192u + 900u) << second;
        }
        EXPECT_EQ(b[56], 1);
        EXPECT_EQ(FieldText(b, 96, 32), "CAM 01");
        uint32_t crc = 0;
        GetLe32(b, 92, crc);
        EXPECT_EQ(crc, Crc32(std::span<const uint8_t>(b.data() + 96, 32)));
        lastKey = key;
        lastSecond = second;
        seconds.insert(second);
    }
    EXPECT_EQ(video, 14 * 5);
    EXPECT_EQ(audio, 14 * 25);
    EXPECT_EQ(seconds.size(), 14u);
    EXPECT_EQ(seconds.count(1010), 0u);
    EXPECT_EQ(seconds.count(1013), 1u);
    EXPECT_EQ(bytes, Stream().StreamBytes(q, clips));
}

TEST(SimDownload, RequestsChooseSecondsChannelsAndKinds)
{
    const auto clips = Clips();
    const struct {
        SimRangeRequest q;
        uint64_t blocks;
    } cases[] = {
        {{0x1, 0x00, 1002, 1003}, 2 * 30},  // two seconds, kind 0 takes all
        {{0x1, 0x01, 1009, 1013}, 2 * 30},  // plain recordings; 1010-1012 hold nothing
        {{0x1, 0x02, 0, 0xFFFFFFFF}, 0},    // no alarm recording
        {{0x2, 0x3F, 0, 0xFFFFFFFF}, 0},    // a channel without a camera
        {{0x1, 0x3F, 1016, 1016}, 30},      // the last second
    };
    for (const auto& k : cases) {
        SimDownloadStream s = Stream();
        uint64_t n = 0;
        std::vector<uint8_t> b;
        if (s.Start(k.q))
            while (s.Next(clips, &b))
                ++n;
        EXPECT_EQ(n, k.blocks) << k.q.start << " " << int(k.q.kinds);
        EXPECT_EQ(Stream().StreamBytes(k.q, clips) == 0, k.blocks == 0);
    }
}
