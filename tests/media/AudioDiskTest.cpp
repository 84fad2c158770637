// The audio path end to end on SDL's disk driver: what the output plays
// lands in SDL_DISKAUDIOFILE, and the microphone reads SDL_DISKAUDIOFILEIN.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/AudioMikeThread.h"
#include "media/AudioOutThread.h"
#include "media/MuLaw.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class TalkRecorder : public ITalkSender {
public:
    BOOL SendTalkMessage(const TalkHeader& header, const BYTE* payload, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        headers.push_back(header);
        payloads.emplace_back(payload, payload + length);
        return TRUE;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return payloads.size();
    }
    std::mutex m_lock;
    std::vector<TalkHeader> headers;
    std::vector<std::vector<BYTE>> payloads;
};

} // namespace

TEST(AudioDisk, WrittenBlocksReachTheOutputFile)
{
    rztest::TempDir dir;
    rztest::ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    // A few times faster than real time: each chunk plays out (and the live
    // rule halts at its end) long before the next is complete.
    env.Set("SDL_DISKAUDIODELAY", "2");

    constexpr int kWrites = 4;
    auto block = [](int write, int b) {
        std::vector<BYTE> v(kAudioBlockBytes);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<BYTE>(0x10 + write * 37 + b * 11 + i * 3);
        return v;
    };
    {
        CAudioOutThread out(AudioTiming::Live, 2);
        ASSERT_NE(out.SoundOutput()->Buffer(), nullptr) << "the disk driver gives a device";
        for (int w = 0; w < kWrites; ++w) {
            for (int b = 0; b < 13; ++b)
                ASSERT_TRUE(out.QueueBlock(1, block(w, b).data(), kAudioBlockBytes));
            for (int i = 0; i < rztest::kEventWaitMs / 2 && out.WriteCount() < w + 1; ++i)
                Sleep(2);
            ASSERT_EQ(out.WriteCount(), w + 1);
            // Let the chunk play out and the rule halt the buffer.
            for (int i = 0; i < rztest::kEventWaitMs / 2 && !out.SoundOutput()->IsHalted(); ++i)
                Sleep(2);
            Sleep(50);
        }
    }
    const auto file = ReadFile(dir.file("out.raw"));
    ASSERT_FALSE(file.empty());
    // The first chunk starts in the last chunk of the buffer and is lost to
    // the start-up halt; every later one is heard whole.
    for (int w = 1; w < kWrites; ++w) {
        std::vector<BYTE> pcm;
        for (int b = 0; b < 13; ++b) {
            const auto blk = block(w, b);
            for (BYTE c : blk) {
                const SHORT s = MuLawToLinear(c);
                BYTE two[2];
                std::memcpy(two, &s, 2);
                pcm.insert(pcm.end(), two, two + 2);
            }
        }
        EXPECT_NE(std::search(file.begin(), file.end(), pcm.begin(), pcm.end()), file.end()) << "write " << w;
    }
}

TEST(AudioDisk, TheMicrophoneFileArrivesAsEncodedChunks)
{
    rztest::TempDir dir;
    // One and a half seconds of a 440 Hz tone at 8000 Hz.
    std::vector<SHORT> tone(12000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<SHORT>(12000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
    {
        std::ofstream f(dir.file("mic.raw"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
    }
    rztest::ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", dir.file("unused-out.raw"));
    env.Set("SDL_DISKAUDIOFILEIN", dir.file("mic.raw"));
    env.Set("SDL_DISKAUDIODELAY", "4");

    TalkRecorder sender;
    {
        CAudioMikeThread mike(&sender);
        ASSERT_TRUE(mike.Capture()->IsRecording()) << "the disk driver gives a capture device";
        for (int i = 0; i < rztest::kEventWaitMs / 5 && sender.Count() < 2; ++i)
            Sleep(5);
    }
    ASSERT_GE(sender.payloads.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(sender.headers[k], (TalkHeader{0x8980, 0x40000FA0, 0, 0}));
        std::vector<BYTE> expected(4000);
        for (int i = 0; i < 4000; ++i)
            expected[i] = LinearToMuLaw(tone[k * 4000 + i]);
        EXPECT_EQ(sender.payloads[k], expected) << "chunk " << k;
    }
}

TEST(AudioDisk, WithoutACaptureDeviceNothingIsSent)
{
    rztest::ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    TalkRecorder sender;
    {
        CAudioMikeThread mike(&sender);
        EXPECT_FALSE(mike.Capture()->IsRecording());
        // Nothing can mark the absence of a device's data: the pause gives a
        // wrong sender the chance to send before the thread is joined.
        Sleep(250);
    }
    EXPECT_EQ(sender.Count(), 0u);
}
