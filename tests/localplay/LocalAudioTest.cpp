// The local player's sound: what reaches the PC's speaker through SDL's
// disk driver, and, with the fake clock, how the audio reader paces its
// blocks against its own clock and the picture.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "localplay/LocalPlayback.h"
#include "media/AudioOutThread.h"
#include "media/MuLaw.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

using namespace localplay;
using namespace rztest;

namespace {

// Hands the player's blocks to an output the test owns, so that the player
// stopping its sound at the end of the list does not cut off what the
// output still has to write.
class ForwardingOut : public IAudioOutput {
public:
    explicit ForwardingOut(std::shared_ptr<IAudioOutput> real) : m_real(std::move(real)) {}
    BOOL QueueBlock(int channel, const BYTE* block, size_t length) override
    {
        return m_real->QueueBlock(channel, block, length);
    }
    void Pause() override { m_real->Pause(); }
    void Resume() override { m_real->Resume(); }
    void Reset() override { m_real->Reset(); }
    int Pending() override { return m_real->Pending(); }
    void Stop() override {}

private:
    std::shared_ptr<IAudioOutput> m_real;
};

// A decoder sink that holds the reader thread in its first Append until the
// test opens the gate: the picture's clock then never starts, and the sound
// paces by its own clock alone.
class GatedSink : public FakeSink {
public:
    GatedSink(FrameLog* log, IPlayerClock* clock, std::atomic<bool>* open) : FakeSink(log, clock), m_open(open) {}
    bool Append(void* block) override
    {
        while (!m_open->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FakeSink::Append(block);
    }

private:
    std::atomic<bool>* m_open;
};

// What the sound and the picture stood at when a block was queued.
struct QueuedBlock {
    std::vector<BYTE> data;
    uint64_t at;          // the fake clock
    int64_t videoClock;
    bool offsetSet;
    int64_t offset;
};

// An output that records each block with the player's clocks at that moment.
class ClockedOut : public IAudioOutput {
public:
    ClockedOut(std::mutex* mutex, std::vector<QueuedBlock>* log, IPlayerClock* clock,
               std::unique_ptr<CLocalPlayer>* player)
        : m_mutex(mutex), m_log(log), m_clock(clock), m_player(player)
    {
    }
    BOOL QueueBlock(int, const BYTE* block, size_t length) override
    {
        QueuedBlock q{std::vector<BYTE>(block, block + length), m_clock->NowMs(), (*m_player)->VideoClock(), false, 0};
        q.offsetSet = (*m_player)->AvOffset(&q.offset);
        std::lock_guard<std::mutex> lock(*m_mutex);
        m_log->push_back(std::move(q));
        return TRUE;
    }
    void Pause() override {}
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override {}

private:
    std::mutex* m_mutex;
    std::vector<QueuedBlock>* m_log;
    IPlayerClock* m_clock;
    std::unique_ptr<CLocalPlayer>* m_player;
};

struct AudioRig {
    TempDir dir;
    std::string folder = dir.path() + "/Download/";
    FakeHost host;
    FakeClock clock;
    FrameLog log;
    AudioLog audio;
    AudioOutputFactory outputs;
    std::atomic<bool> gateOpen{true};
    std::mutex queuedMutex;
    std::vector<QueuedBlock> queued;
    CLocalPlayList list;
    std::unique_ptr<CLocalPlayer> player;

    AudioRig()
    {
        std::filesystem::create_directories(folder);
        outputs = [this](int) { return std::make_unique<ClockedOut>(&queuedMutex, &queued, &clock, &player); };
    }
    ~AudioRig()
    {
        gateOpen = true;
        clock.Go();
        if (player)
            player->StopPlay(false);
    }
    bool Start(DWORD start)
    {
        LocalPlayRequest req;
        req.start = start;
        if (!BuildPlayList(folder, req, &list))
            return false;
        LocalPlayerConfig c;
        c.host = &host;
        c.list = &list;
        c.clock = &clock;
        c.decoders = [this](int) { return std::make_unique<GatedSink>(&log, &clock, &gateOpen); };
        c.audio = outputs;
        player = std::make_unique<CLocalPlayer>(c);
        clock.Hold();
        if (!player->StartPlay())
            return false;
        player->PlayControl(CLocalPlayer::kPlay);
        clock.Go();
        return true;
    }
    bool WaitPaused()
    {
        // Twelve seconds play in real time; a checked build on a busy
        // machine takes far longer.
        return WaitFor([this] { return player->Mode() == CLocalPlayer::kPause; }, 90000);
    }
};

// Channels 0 and 1 video four frames a second over `videoSeconds`, and a
// block of both channels each quarter second of `audioSeconds`, interleaved
// by time. Blocks are numbered by their time in milliseconds.
// From second `newSegmentAt` on (0: never) the frames carry another segment
// key, so the part holds two segments.
Stream Recording(const std::vector<std::pair<DWORD, DWORD>>& videoSeconds,
                 const std::vector<std::pair<DWORD, DWORD>>& audioSeconds, std::map<int64_t, std::vector<BYTE>>* blocks,
                 DWORD newSegmentAt = 0)
{
    auto inRanges = [](const std::vector<std::pair<DWORD, DWORD>>& ranges, DWORD t) {
        return std::any_of(ranges.begin(), ranges.end(), [t](auto r) { return t >= r.first && t < r.second; });
    };
    Stream s;
    DWORD last = 0;
    for (auto r : videoSeconds)
        last = std::max(last, r.second);
    for (auto r : audioSeconds)
        last = std::max(last, r.second);
    for (DWORD t = 100; t < last; ++t)
        for (int q = 0; q < 4; ++q) {
            if (inRanges(videoSeconds, t))
                for (int c : {0, 1}) {
                    FrameSpec f;
                    f.time = t;
                    f.usec = DWORD(q) * 250000;
                    f.channel = c;
                    f.key = q == 0;
                    f.segKey = newSegmentAt && t >= newSegmentAt ? 2 : 1;
                    s.Frame(f);
                }
            if (inRanges(audioSeconds, t)) {
                s.Audio(t, 0x3, DWORD(q) * 250000);
                if (blocks)
                    (*blocks)[int64_t(t) * 1000 + q * 250] = s.blocks.back();
            }
        }
    return s;
}

std::vector<BYTE> SlotOf(const std::vector<BYTE>& block, int slot)
{
    const size_t at = rec::kAudBlockHeaderSize + size_t(slot) * rec::kAudioBytesPerChannel;
    return std::vector<BYTE>(block.begin() + ptrdiff_t(at), block.begin() + ptrdiff_t(at + rec::kAudioBytesPerChannel));
}

// Each block queued (by its time in ms), matched by content against the
// recording's blocks of `slot`.
std::map<int64_t, QueuedBlock> Queued(AudioRig& rig, const std::map<int64_t, std::vector<BYTE>>& blocks, int slot)
{
    std::lock_guard<std::mutex> lock(rig.queuedMutex);
    std::map<int64_t, QueuedBlock> out;
    for (const auto& q : rig.queued)
        for (const auto& [ms, b] : blocks)
            if (SlotOf(b, slot) == q.data)
                out[ms] = q;
    return out;
}

} // namespace

// The selected channel's blocks, expanded from mu-law, are what the output
// writes to the speaker: SDL's disk driver with no delay plays each write at
// once and pads with silence, so the file is searched for each write's PCM.
TEST(LocalAudioDisk, TheSpeakerGetsTheSelectedChannelsBlocksExpanded)
{
    AudioRig rig;
    ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", rig.dir.file("speaker.raw"));
    env.Set("SDL_DISKAUDIODELAY", "0");

    std::map<int64_t, std::vector<BYTE>> blocks;
    WriteDownload(rig.folder, "d", Recording({{100, 112}}, {{100, 110}}, &blocks));
    std::shared_ptr<IAudioOutput> real = LocalAudioOutputs()(2);
    auto* thread = dynamic_cast<CAudioOutThread*>(real.get());
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(thread->SoundOutput()->Buffer(), nullptr) << "the disk driver gives a device";
    const int perWrite = thread->BlocksPerWrite();
    rig.outputs = [real](int) { return std::make_unique<ForwardingOut>(real); };
    rig.host.selectedAudio = 1;
    ASSERT_TRUE(rig.Start(100));
    ASSERT_TRUE(rig.WaitPaused());

    // The block at 100.000 lies within 200 ms of the first frame; the rest
    // play channel 1 (slot 1).
    std::vector<std::vector<BYTE>> kept;
    for (const auto& [ms, b] : blocks)
        if (ms >= 100200)
            kept.push_back(SlotOf(b, 1));
    const int writes = int(kept.size()) / perWrite;
    ASSERT_GE(writes, 3);
    ASSERT_TRUE(WaitFor([&] { return thread->WriteCount() >= writes; }, rztest::kEventWaitMs)) << thread->WriteCount();
    // The disk driver's own thread plays the last write into the file, which
    // is only complete once closed: nothing tells when it has played.
    Sleep(300);
    // The last holder closes the device, and the file is complete.
    rig.player->StopPlay(false);
    rig.player.reset();
    rig.outputs = nullptr;
    thread = nullptr;
    real.reset();

    const std::vector<BYTE> file = ReadAll(rig.dir.file("speaker.raw"));
    ASSERT_FALSE(file.empty());
    auto pcmOf = [&](int w, bool otherChannel) {
        std::vector<BYTE> pcm;
        for (int b = 0; b < perWrite; ++b) {
            const auto& src = otherChannel ? SlotOf(blocks.at(100250 + int64_t(w * perWrite + b) * 250), 0)
                                        : kept[size_t(w * perWrite + b)];
            for (BYTE c : src) {
                const SHORT s = MuLawToLinear(c);
                BYTE two[2];
                std::memcpy(two, &s, 2);
                pcm.insert(pcm.end(), two, two + 2);
            }
        }
        return pcm;
    };
    // The first write starts the halted buffer in its last chunk and is lost
    // to the live rule's start-up halt; every later one is heard whole, in
    // order.
    auto at = file.begin();
    for (int w = 1; w < writes; ++w) {
        const auto pcm = pcmOf(w, false);
        auto found = std::search(at, file.end(), pcm.begin(), pcm.end());
        EXPECT_NE(found, file.end()) << "write " << w << " heard whole, after the one before";
        if (found != file.end())
            at = found + ptrdiff_t(pcm.size());
        const auto other = pcmOf(w, true);
        EXPECT_EQ(std::search(file.begin(), file.end(), other.begin(), other.end()), file.end())
            << "channel 0 is not heard, write " << w;
    }
}

// With the fake clock: the first block kept starts the audio clock and
// later blocks follow their recorded times; a block more than a second
// ahead of the picture holds the reader until the picture is within 100 ms;
// a gap of more than 3 s in the sound re-bases the audio clock instead of
// waiting it out.
TEST(LocalAudioReader, PacingHoldAndRebase)
{
    struct Case {
        const char* what;
        std::vector<std::pair<DWORD, DWORD>> video, audio;
        bool pictureHeld;        // the picture's clock never starts
        int64_t before, after;   // blocks (ms) around the jump in the sound
        int64_t minWait, maxWait;
    } cases[] = {
        // A steady recording: each block a quarter second after the last.
        {"steady", {{100, 108}}, {{100, 106}}, false, 103000, 103250, 200, 330},
        // The sound jumps 4 s ahead of the picture at 102: the reader holds
        // (checked against the picture's clock below).
        {"hold", {{100, 110}}, {{100, 102}, {106, 110}}, false, 106000, 106250, 0, 1 << 30},
        // A 5 s hole in the sound with no picture to hold for: the wait is
        // cut to 3 s and the clock re-based on the block after the hole.
        {"re-base", {{100, 112}}, {{100, 103}, {108, 112}}, true, 108000, 108250, 2900, 3400},
    };
    for (const auto& c : cases) {
        AudioRig rig;
        std::map<int64_t, std::vector<BYTE>> blocks;
        WriteDownload(rig.folder, "p", Recording(c.video, c.audio, &blocks));
        rig.host.selectedAudio = 0;
        rig.gateOpen = !c.pictureHeld;
        ASSERT_TRUE(rig.Start(100)) << c.what;
        if (c.pictureHeld) {
            EXPECT_TRUE(WaitFor([&] { return Queued(rig, blocks, 0).count(c.after + 250) > 0; })) << c.what;
            rig.gateOpen = true;
        }
        ASSERT_TRUE(rig.WaitPaused()) << c.what;
        const auto q = Queued(rig, blocks, 0);
        EXPECT_EQ(q.count(100000), 0u) << c.what << ": the first 200 ms are dropped";
        EXPECT_EQ(q.count(100250), 1u) << c.what;
        ASSERT_EQ(q.count(c.before), 1u) << c.what;
        ASSERT_EQ(q.count(c.after), 1u) << c.what;
        const QueuedBlock& before = q.at(c.before);
        const QueuedBlock& after = q.at(c.after);
        const int64_t wait = int64_t(after.at) - int64_t(before.at);
        EXPECT_GE(wait, c.minWait) << c.what;
        EXPECT_LE(wait, c.maxWait) << c.what;
        if (c.pictureHeld) {
            EXPECT_EQ(after.videoClock, 0) << c.what << ": the picture never moved";
        } else {
            // The sound's clock is counted from the node's start second.
            const int64_t a = c.before - 100000;
            ASSERT_TRUE(before.offsetSet) << c.what;
            const int64_t ahead = before.offset + a - before.videoClock;
            const int64_t aheadAfter = after.offset + a - after.videoClock;
            if (std::string(c.what) == "hold") {
                EXPECT_GT(ahead, 1000) << c.what << ": the block was ahead of the picture";
                EXPECT_LT(aheadAfter, 100) << c.what << ": released within 100 ms of the picture";
                // Not held past the picture's next frames.
                EXPECT_GT(aheadAfter, -400) << c.what;
                EXPECT_GE(wait, 3000) << c.what;
            } else {
                EXPECT_LE(ahead, 1000) << c.what;
            }
        }
    }
}

// A block whose data holds more than sixteen channels (17 x 320 bytes, all
// inside the file): the reader takes the first sixteen slots, plays the
// selected channel's, skips the rest and reads the next block where it
// starts.
TEST(LocalAudioReader, OversizedBlockPlaysItsSlotAndTheNextBlockFollows)
{
    AudioRig rig;
    std::map<int64_t, std::vector<BYTE>> blocks;
    auto parts = WriteDownload(rig.folder, "o", Recording({{100, 105}}, {{100, 104}}, &blocks));
    ASSERT_EQ(parts.size(), 1u);
    const std::string aud = rec::CRecordingReader::SiblingPath(parts[0], "aud");
    auto bytes = ReadAll(aud);
    // After the fourth block (100.75), a block of time 100.9 with 17 slots,
    // slot k filled with 0x10 + k.
    const size_t blockSize = rec::kAudBlockHeaderSize + 2 * rec::kAudioBytesPerChannel;
    const size_t at = size_t(rec::kFirstBlockOffset) + 4 * blockSize;
    ASSERT_LT(at, bytes.size());
    std::vector<BYTE> big(rec::kAudBlockHeaderSize + 17 * rec::kAudioBytesPerChannel, 0);
    using H = rec::AudBlockHeader;
    StoreLE32(&big[H::kOffMarker], 0x2518F049);
    StoreLE32(&big[H::kOffTime], 100);
    StoreLE32(&big[H::kOffLength], DWORD(17 * rec::kAudioBytesPerChannel));
    StoreLE32(&big[H::kOffSeconds], 100);
    StoreLE32(&big[H::kOffMicroseconds], 900000);
    StoreLE32(&big[H::kOffMask], 0xFFFF);
    for (int k = 0; k < 17; ++k)
        std::fill_n(big.begin() + ptrdiff_t(rec::kAudBlockHeaderSize + size_t(k) * rec::kAudioBytesPerChannel),
                    rec::kAudioBytesPerChannel, BYTE(0x10 + k));
    bytes.insert(bytes.begin() + ptrdiff_t(at), big.begin(), big.end());
    WriteAll(aud, bytes);

    rig.host.selectedAudio = 1;
    ASSERT_TRUE(rig.Start(100));
    ASSERT_TRUE(rig.WaitPaused());
    std::vector<std::vector<BYTE>> got;
    {
        std::lock_guard<std::mutex> lock(rig.queuedMutex);
        for (const auto& q : rig.queued)
            got.push_back(q.data);
    }
    std::vector<std::vector<BYTE>> expected;
    for (const auto& [ms, b] : blocks) {
        if (ms < 100200)
            continue;
        expected.push_back(SlotOf(b, 1));
        if (ms == 100750)
            expected.push_back(std::vector<BYTE>(rec::kAudioBytesPerChannel, 0x11));
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "block " << i;
}

// A block whose length would carry the reader past the end of its node's
// sound ends that node's audio reader before it is played; the next node
// starts its own.
TEST(LocalAudioReader, BlockPassingTheNodesRangeEndsItsReader)
{
    AudioRig rig;
    std::map<int64_t, std::vector<BYTE>> blocks;
    auto parts = WriteDownload(rig.folder, "r", Recording({{100, 106}}, {{100, 106}}, &blocks, 103));
    ASSERT_EQ(parts.size(), 1u);
    DWORD rangeEnd = 0;
    {
        CLocalPlayList probe;
        LocalPlayRequest req;
        req.start = 100;
        ASSERT_TRUE(BuildPlayList(rig.folder, req, &probe));
        ASSERT_EQ(probe.Nodes().size(), 2u);
        rangeEnd = DWORD(probe.Nodes()[0].audRangeEnd);
    }
    // The block of 101.000 claims enough data to end one block past the
    // node's range (still inside the file).
    const size_t blockSize = rec::kAudBlockHeaderSize + 2 * rec::kAudioBytesPerChannel;
    const size_t at = size_t(rec::kFirstBlockOffset) + 4 * blockSize;
    ASSERT_LT(at + blockSize, rangeEnd);
    const std::string aud = rec::CRecordingReader::SiblingPath(parts[0], "aud");
    PatchLE32(aud, at + rec::AudBlockHeader::kOffLength, DWORD(rangeEnd + blockSize - at - rec::kAudBlockHeaderSize));

    rig.host.selectedAudio = 0;
    ASSERT_TRUE(rig.Start(100));
    ASSERT_TRUE(rig.WaitPaused());
    const auto q = Queued(rig, blocks, 0);
    // The patched block's own first slot is still 101.000's.
    EXPECT_EQ(q.count(101000), 0u) << "the block past the range is not played";
    for (int64_t ms : {100250, 100500, 100750})
        EXPECT_EQ(q.count(ms), 1u) << ms;
    for (int64_t ms = 101250; ms < 103000; ms += 250)
        EXPECT_EQ(q.count(ms), 0u) << ms << " lies past the patched block";
    // The second node's sound, after its own first 200 ms.
    EXPECT_EQ(q.count(103000), 0u);
    for (int64_t ms = 103250; ms < 105500; ms += 250)
        EXPECT_EQ(q.count(ms), 1u) << ms;
}

// The part's index goes away while playback is paused (the reader keeps its
// open files): on play the audio reader cannot open it and ends, and the
// picture goes on without sound instead of starting an output at every
// frame.
TEST(LocalAudioReader, AnIndexThatCannotBeOpenedStartsNoFurtherOutputs)
{
    AudioRig rig;
    std::map<int64_t, std::vector<BYTE>> blocks;
    auto parts = WriteDownload(rig.folder, "g", Recording({{100, 106}}, {{100, 106}}, &blocks));
    ASSERT_EQ(parts.size(), 1u);
    std::atomic<int> outputs{0};
    rig.outputs = [&rig, &outputs](int) {
        ++outputs;
        return std::make_unique<ClockedOut>(&rig.queuedMutex, &rig.queued, &rig.clock, &rig.player);
    };
    rig.host.selectedAudio = 0;
    ASSERT_TRUE(rig.Start(100));
    ASSERT_TRUE(WaitFor([&] { return Queued(rig, blocks, 0).size() >= 3; }));
    rig.player->PlayControl(CLocalPlayer::kPause);
    ASSERT_TRUE(rig.WaitPaused());
    ASSERT_EQ(outputs.load(), 1);
    std::filesystem::remove(parts[0]);
    const size_t before = Queued(rig, blocks, 0).size();
    rig.player->PlayControl(CLocalPlayer::kPlay);
    ASSERT_TRUE(WaitFor([&] { return rig.player->Mode() == CLocalPlayer::kForward; }));
    ASSERT_TRUE(rig.WaitPaused());
    EXPECT_GE(rig.log.Take().size(), 20u) << "the picture played on";
    EXPECT_EQ(outputs.load(), 2) << "one more output, whose reader ended at once";
    EXPECT_EQ(Queued(rig, blocks, 0).size(), before);
}
