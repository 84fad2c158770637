/*
 * Tests the microphone thread by feeding PCM straight into it and checking the talk messages that
 * leave. Most tests turn off the device and the sending thread and step the sender by hand on a
 * fake clock. A fake sender records each message's header, payload and arrival time. Ramp builds
 * host-order PCM and Encoded gives the mu-law bytes a payload should hold. Cases cover one buffer
 * per message, a cap of 200 waiting chunks that drops the oldest, capture split across uneven
 * device periods, refused formats, and the real sender thread's pace and teardown.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestClock.h"
#include "media/AudioMikeThread.h"
#include "media/MuLaw.h"
#include "tests/support/Waits.h"

namespace {

// Keeps what the session would have put on the wire.
class FakeTalkSender : public ITalkSender {
public:
    struct Message {
        TalkHeader header;
        std::vector<BYTE> payload;
        // The arrival time lets the last test check the gap between consecutive sends.
        std::chrono::steady_clock::time_point at;
    };
    BOOL SendTalkMessage(const TalkHeader& header, const BYTE* payload, size_t length) override
    {
        // The lock is needed because in the last test the sender thread appends while the test
        // thread reads Sent().
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.push_back({header, std::vector<BYTE>(payload, payload + length), std::chrono::steady_clock::now()});
        return TRUE;
    }
    std::vector<Message> Sent()
    {
        // Returns a copy under the lock, so the caller can inspect it while sends keep arriving.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }

private:
    std::mutex m_lock;
    std::vector<Message> m_sent;
};

// PCM bytes (host order) of `samples` samples starting at `first`.
std::vector<BYTE> Ramp(int samples, int first, int stride = 13)
{
    // Two bytes per sample. Sample i is (first + i) * stride, so Ramp(4000, -2000) runs from
    // -26000 up to 25987, which stays inside SHORT.
    std::vector<BYTE> v(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const SHORT s = static_cast<SHORT>((first + i) * stride);
        std::memcpy(&v[2 * i], &s, 2);
    }
    return v;
}

std::vector<BYTE> Encoded(const std::vector<BYTE>& pcm)
{
    // One mu-law byte per 16-bit sample; an odd trailing byte would be ignored.
    std::vector<BYTE> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        SHORT s;
        std::memcpy(&s, &pcm[2 * i], 2);
        out[i] = LinearToMuLaw(s);
    }
    return out;
}

// With no thread, nothing leaves until a test calls SendStep, so counts and order are
// deterministic.
CAudioMikeThread::Options Manual(IAudioClock* clock)
{
    CAudioMikeThread::Options o;
    o.useDevice = false;
    o.startThread = false;
    o.clock = clock;
    return o;
}

} // namespace

TEST(AudioMikeThread, EachBufferLeavesAsOneTalkMessage)
{
    FakeAudioClock clock;
    FakeTalkSender sender;
    CAudioMikeThread mike(&sender, Manual(&clock));
    auto pcm = Ramp(4000, -2000);
    CByteBuffer data(pcm.data(), static_cast<int>(pcm.size()));
    EXPECT_EQ(mike.OnSoundData(data), 0);
    EXPECT_EQ(mike.Count(), 1);

    // Each SendStep sends at most one waiting chunk and returns false once the queue is empty.
    ASSERT_TRUE(mike.SendStep());
    EXPECT_FALSE(mike.SendStep());
    const auto sent = sender.Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The second header word carries the sample count in its low bits: 0xFA0 is 4000 here, 0x0A is
    // 10 below, and 150 for the short last buffer.
    EXPECT_EQ(sent[0].header, (TalkHeader{0x8980, 0x40000FA0, 0, 0}));
    EXPECT_EQ(sent[0].payload, Encoded(pcm));
}

TEST(AudioMikeThread, AtMostTwoHundredChunksWaitAndTheOldestGoes)
{
    FakeAudioClock clock;
    FakeTalkSender sender;
    CAudioMikeThread mike(&sender, Manual(&clock));
    // Chunk k is 10 samples of the value k * 100.
    for (int k = 0; k < 201; ++k) {
        auto pcm = Ramp(10, k * 100, 1);
        for (int i = 0; i < 10; ++i) {
            const SHORT s = static_cast<SHORT>(k * 100);
            std::memcpy(&pcm[2 * i], &s, 2);
        }
        CByteBuffer data(pcm.data(), static_cast<int>(pcm.size()));
        mike.OnSoundData(data);
    }
    // Of the 201 chunks, 200 remain. The first one sent holds value 100, which is chunk 1.
    EXPECT_EQ(mike.Count(), 200);
    ASSERT_TRUE(mike.SendStep());
    const auto sent = sender.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, std::vector<BYTE>(10, LinearToMuLaw(100)));  // chunk 0 was dropped
    EXPECT_EQ(sent[0].header[1], 0x4000000Au);
}

TEST(AudioMikeThread, CaptureCopiesIntoBuffersAndSendsOnlyWhatWasRecorded)
{
    FakeAudioClock clock;
    FakeTalkSender sender;
    CAudioMikeThread mike(&sender, Manual(&clock));
    CSoundIn* in = mike.Capture();
    ASSERT_NE(in, nullptr);
    // 4000 samples of 16 bits make 8000 bytes per buffer.
    EXPECT_EQ(in->BufferSamples(), 4000u);
    EXPECT_EQ(in->BufferBytes(), 8000u);
    ASSERT_TRUE(in->Start());
    EXPECT_FALSE(in->Start());  // already recording: nothing changes
    EXPECT_TRUE(in->IsRecording());

    // Two and a bit buffers in device periods of uneven size.
    const auto pcm = Ramp(8000 + 150, 0, 3);
    size_t off = 0;
    for (DWORD period : {512u, 300u, 7000u, 4096u, 4392u})
        for (; period > 0 && off < pcm.size();) {
            const DWORD n = std::min<DWORD>(period, static_cast<DWORD>(pcm.size() - off));
            in->OnCaptured(pcm.data() + off, n);
            off += n;
            period -= n;
        }
    ASSERT_EQ(off, pcm.size());
    in->Stop();  // hands over the two full buffers and the short last one
    EXPECT_FALSE(in->IsRecording());
    EXPECT_EQ(in->DroppedBytes(), 0u);

    ASSERT_EQ(mike.Count(), 3);
    while (mike.SendStep()) {
    }
    const auto sent = sender.Sent();
    ASSERT_EQ(sent.size(), 3u);
    const auto all = Encoded(pcm);
    EXPECT_EQ(sent[0].payload, std::vector<BYTE>(all.begin(), all.begin() + 4000));
    EXPECT_EQ(sent[1].payload, std::vector<BYTE>(all.begin() + 4000, all.begin() + 8000));
    EXPECT_EQ(sent[2].payload, std::vector<BYTE>(all.begin() + 8000, all.end()));
    // 8150 - 8000 leaves 150 samples in the last buffer.
    EXPECT_EQ(sent[2].header[1], 0x40000000u | 150u);
}

TEST(AudioMikeThread, CaptureRefusesFormatsTheDeviceDoesNotTake)
{
    CSoundIn in(nullptr, false);
    CWaveFormat stereo;
    stereo.SetChannels(2);
    stereo.SetBufferSamples(4000);
    EXPECT_FALSE(in.Start(&stereo));
    CWaveFormat empty;
    empty.SetBufferSamples(0);
    EXPECT_FALSE(in.Start(&empty));
    EXPECT_FALSE(in.IsRecording());
}

TEST(AudioMikeThread, SenderKeepsItsPaceAndNothingLeavesAfterTeardown)
{
    FakeTalkSender sender;
    // These defaults keep the sender thread and the real clock, so the pacing measured below is
    // real.
    CAudioMikeThread::Options o;
    o.useDevice = false;
    auto mike = std::make_unique<CAudioMikeThread>(&sender, o);
    auto pcm = Ramp(4000, 0);
    for (int i = 0; i < 5; ++i) {
        CByteBuffer data(pcm.data(), static_cast<int>(pcm.size()));
        mike->OnSoundData(data);
    }
    for (int i = 0; i < rztest::kEventWaitMs / 5 && sender.Sent().size() < 3; ++i)
        Sleep(5);
    mike->Destroy();
    const auto sent = sender.Sent();
    ASSERT_GE(sent.size(), 3u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].at - sent[i - 1].at, std::chrono::milliseconds(95));
    // Destroy leaves no chunk waiting.
    EXPECT_EQ(mike->Count(), 0);
    const size_t before = sent.size();
    // The microphone is gone, so no later event can come: the pause only
    // gives a thread left running the chance to send.
    Sleep(150);
    EXPECT_EQ(sender.Sent().size(), before);
}
