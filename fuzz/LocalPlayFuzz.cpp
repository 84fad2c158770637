// libFuzzer entry for local playback over one part made of the input. Its
// first byte chooses what this input drives, its second is the seek's
// position; then three little-endian length words split the rest into an
// .idx (its first 1,216 bytes, zeros up to the first frame index entry, then
// the rest), a .vid and an .aud, written as one recording of a Download
// folder. What an input drives is one of: a local search page's scan of the
// folder (the calendar, the event list or the file list); the play list
// built from it with its first nodes moved to a few times and a bookmark
// looked for in it; or a player with no decoders and a clock that never waits,
// playing it forward with sound, backward from its end, or seeking at its
// first frame: while playing, from a pause there, or after reverse play with
// the slider held down from there on. Each input costing one of these, not
// all of them, is what lets the fuzzer try a thousand a second. A player
// that does not come to rest within an hour of its own clock is a hang.
// Built with RZ_LOCALPLAY_SEEDS it writes a seed corpus of writer-made parts,
// each for every one of those choices, into the folder given instead.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzFolder.h"
#include "localplay/Bookmarks.h"
#include "localplay/LocalPlayer.h"
#include "localsearch/FileListPage.h"
#include "localsearch/LocalCalendar.h"
#include "localsearch/LocalEventPage.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/localplay/PlayerFakes.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr size_t kSparseIdxHead = 1216;

// What an input drives (its first byte, modulo the count).
enum Op : uint8_t { kCalendar, kEvents, kFileList, kList, kForward, kReverse, kSeek, kSeekPaused, kHeldReverse, kOps };
// The choice and the seek position, then the three length words.
[[maybe_unused]] constexpr size_t kHead = 2;
[[maybe_unused]] constexpr size_t kLengths = 12;

[[maybe_unused]] std::string Folder()
{
    static const std::string folder = fuzzfolder::Make("rz_fuzz_localplay");
    return folder;
}

[[maybe_unused]] void Split(const uint8_t* data, size_t size, Bytes* idx, Bytes* vid, Bytes* aud)
{
    size_t lens[3];
    for (int i = 0; i < 3; ++i)
        lens[i] = LoadLE32(data + 4 * i);
    data += 12;
    size -= 12;
    size_t take[3];
    for (int i = 0; i < 3; ++i) {
        take[i] = std::min(lens[i], size);
        size -= take[i];
    }
    idx->assign(rec::kIdxEntriesOffset, 0);
    size_t head = std::min(take[0], kSparseIdxHead);
    std::memcpy(idx->data(), data, head);
    idx->insert(idx->end(), data + head, data + take[0]);
    vid->assign(data + take[0], data + take[0] + take[1]);
    aud->assign(data + take[0] + take[1], data + take[0] + take[1] + take[2]);
}

// Makes the file at `path` hold `bytes`, writing only the blocks that differ
// from what it held (`*last`, which then takes `bytes`).
[[maybe_unused]] void WriteChanges(const std::string& path, const Bytes& bytes, Bytes* last)
{
    constexpr size_t kBlock = 4096;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        std::abort();
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
        const size_t len = std::min(kBlock, bytes.size() - at);
        if (at + len <= last->size() && std::memcmp(bytes.data() + at, last->data() + at, len) == 0)
            continue;
        if (::pwrite(fd, bytes.data() + at, len, off_t(at)) != ssize_t(len))
            std::abort();
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0)
        std::abort();
    ::close(fd);
    *last = bytes;
}

// Time moves on by what was asked, at least kStepMs a sleep, and no real time
// passes: the player polls its pacing every millisecond or two, and stepping
// time 50 ms (a frame at 20 per second) at a time reaches the same code in
// a fiftieth of the calls (how evenly frames are paced is not what this
// fuzzes; a frame is released at most a step late). A thread that
// waits for the player is woken by the player's own threads when they ask
// the clock to wait and find what it waits for: a player that paces frames
// seconds apart asks thousands of times, and waking the waiter on each (a
// switch of threads there and back every millisecond of the player's time)
// cost more than the play.
class NeverWaits : public localplay::IPlayerClock {
public:
    uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(DWORD ms) override
    {
        if (m_hold.load()) {
            std::unique_lock<std::mutex> lock(m_holdLock);
            m_holdChanged.wait(lock, [this] { return !m_hold.load(); });
        }
        m_now += std::max<DWORD>(ms, kStepMs);
        Check();
        // Now and then the player's threads let the other one run.
        if ((++m_calls & 63) == 0)
            std::this_thread::yield();
    }

    // Wakes the waiting harness when what it waits for has come.
    void Check()
    {
        if (m_waiting.load()) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_done && !m_met && m_done()) {
                m_met = true;
                m_changed.notify_one();
            }
        }
    }

    // The player's threads stop at their next sleep until Go: a player is
    // set up (its mode, its node) before its reader takes its first step.
    void Hold() { m_hold = true; }
    void Go()
    {
        {
            std::lock_guard<std::mutex> lock(m_holdLock);
            m_hold = false;
        }
        m_holdChanged.notify_all();
    }

    // Waits for `done` while the clock has moved less than `limitMs`. A
    // player whose reader has ended never asks the clock again: the wait
    // looks again after a millisecond all the same.
    bool WaitUntil(const std::function<bool()>& done, uint64_t limitMs)
    {
        const uint64_t start = NowMs();
        std::unique_lock<std::mutex> lock(m_lock);
        m_done = done;
        m_met = false;
        m_waiting = true;
        bool ok = true;
        while (!m_met && !done()) {
            if (NowMs() - start > limitMs) {
                ok = false;
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        m_waiting = false;
        m_done = nullptr;
        return ok;
    }

private:
    static constexpr DWORD kStepMs = 50;
    std::atomic<uint64_t> m_now{1000};
    std::atomic<uint32_t> m_calls{0};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_hold{false};
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<bool()> m_done; // under m_lock
    bool m_met = false;           // under m_lock
};

// The decoders and the sound output take what they are given, read it and
// let it go: the tests' logging fakes kept a record of every frame and
// block, which here is only cost.
// The seek is asked for at the first frame the player releases: the reader
// waits in its decoder's Append, on the frame, until the harness has asked.
class FirstFrameGate {
public:
    explicit FirstFrameGate(NeverWaits& clock) : m_clock(clock) {}
    void Arm() { m_armed = true; }
    // Reader thread.
    void Reached()
    {
        if (!m_armed.load())
            return;
        m_reached = true;
        m_clock.Check();
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_armed.load(); });
    }
    bool IsReached() const { return m_reached.load(); }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_armed = false;
        }
        m_changed.notify_all();
    }

private:
    NeverWaits& m_clock;
    std::atomic<bool> m_armed{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::atomic<bool> m_reached{false};
};

class ReadingSink : public localplay::ILocalDecoderSink {
public:
    explicit ReadingSink(FirstFrameGate* gate) : m_gate(gate) {}
    bool Append(void* block) override
    {
        m_gate->Reached();
        FrameDescriptor d;
        PacketWords p{};
        const std::uint8_t* data = nullptr;
        if (ReadDecoderBlock(block, &d, &p, &data) && d.length)
            m_sink = m_sink + data[0] + data[d.length - 1];
        FreeQueueBlock(block);
        return true;
    }
    int Pending() override { return 0; }

private:
    FirstFrameGate* m_gate;
    volatile size_t m_sink = 0;
};

class ReadingAudio : public IAudioOutput {
public:
    BOOL QueueBlock(int, const BYTE* block, size_t length) override
    {
        if (length)
            m_sink = m_sink + block[0] + block[length - 1];
        return TRUE;
    }
    void Pause() override {}
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override {}

private:
    volatile size_t m_sink = 0;
};

// How long, in the player's own time, it may take to come to rest: an input
// holds a few hundred frames at most, and no wait between two frames is
// longer than the player's three-second resync. No real time is counted: on
// a loaded machine a player is merely slow, and one that stops its clock
// without coming to rest is a hang libFuzzer's own time limit reports with
// the input.
constexpr uint64_t kRestLimitMs = 60 * 60 * 1000;

bool WaitPlayer(NeverWaits& clock, const std::function<bool()>& done)
{
    return clock.WaitUntil(done, kRestLimitMs);
}

[[maybe_unused]] bool WaitRest(localplay::CLocalPlayer& p, NeverWaits& clock)
{
    return WaitPlayer(clock, [&] { return p.Mode() == localplay::CLocalPlayer::kPause || !p.IsRunning(); });
}

[[maybe_unused]] void ScanCalendar(const std::string& folder)
{
    using namespace localsearch;
    const auto segments = ScanCalendarSegments(folder);
    CalendarYearRecords(segments);
    for (const CalendarSegment& s : segments) {
        // The day of each segment's start, as a click on it would open.
        const std::time_t t = static_cast<std::time_t>(static_cast<int32_t>(s.start) < 0 ? 0 : s.start);
        std::tm tm{};
        if (gmtime_r(&t, &tm))
            DayNodes(segments, tm.tm_year + 1900, tm.tm_mon, tm.tm_mday - 1);
    }
}

[[maybe_unused]] void ScanEvents(const std::string& folder)
{
    using namespace localsearch;
    const LocalEventLists events = ScanLocalEvents(folder);
    for (const LocalEventItem& item : events.items)
        if (!events.Names(int(item.kind)) || item.index >= events.Names(int(item.kind))->size())
            std::abort();
}

[[maybe_unused]] void ScanFiles(const std::string& folder)
{
    using namespace localsearch;
    for (const FileListEntry& e : localsearch::ScanFileList(folder))
        FormatFileListTime(e.end, 0);
}

// Nodes moved to and looked at: they differ only in the segment they read,
// and every move opens the part again, so three are enough to reach a
// segment past the first two.
constexpr size_t kNodesMoved = 3;

[[maybe_unused]] void MoveInList(const std::string& folder, localplay::CLocalPlayList& list)
{
    using namespace localplay;
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        size_t n = std::min(list.Nodes().size(), kNodesMoved);
        for (size_t i = 0; i < n; ++i) {
            PlayListNode node = list.Nodes()[i];
            SeekNodeToTime(&node, node.start + 1);
            SeekNodeToTime(&node, node.end);
            SeekNodeToTime(&node, 0xFFFFFFF0u);
        }
    }
    BookmarkRecord mark;
    mark.inUse = 1;
    mark.path = folder + "f.vid";
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        if (!list.Nodes().empty())
            mark.time = list.Nodes().front().start + 1;
    }
    FindBookmarkNode(&list, mark, 0xFFFF);
}

[[maybe_unused]] void Play(localplay::CLocalPlayList& list, Op op, uint8_t seekTo)
{
    using namespace localplay;
    rztest::FakeHost host;
    NeverWaits clock;
    FirstFrameGate gate(clock);
    LocalPlayerConfig c;
    c.host = &host;
    c.list = &list;
    c.clock = &clock;
    c.decoders = [&gate](int) { return std::make_unique<ReadingSink>(&gate); };
    c.audio = [](int) { return std::make_unique<ReadingAudio>(); };
    CLocalPlayer player(c);
    const bool reverse = op == kReverse || op == kHeldReverse;
    const bool seek = op == kSeek || op == kSeekPaused || op == kHeldReverse;
    if (reverse) {
        // Backward from the end of the last node, as after a play to the end.
        std::lock_guard<std::mutex> lock(list.Lock());
        list.SetCurrent(int(list.Nodes().size()) - 1);
    }
    if (seek)
        gate.Arm();
    clock.Hold();
    player.StartPlay();
    player.PlayControl(reverse ? CLocalPlayer::kReverse : CLocalPlayer::kPlay);
    clock.Go();
    if (seek) {
        // At the first frame, or where a player that releases none rests.
        if (!WaitPlayer(clock, [&] { return gate.IsReached() || player.Mode() == CLocalPlayer::kPause ||
                                            !player.IsRunning(); }))
            std::abort();
        if (op == kSeek) {
            player.OnSliderRelease(seekTo);
            gate.Open();
        } else if (op == kSeekPaused) {
            // Paused there; the release then steps forward from the seek.
            player.PlayControl(CLocalPlayer::kPause);
            gate.Open();
            if (!WaitRest(player, clock))
                std::abort();
            player.OnSliderPress();
            player.OnSliderRelease(seekTo);
        } else {
            // The slider held from there on asks for nothing: reverse play
            // goes on to the start and rests there until the release.
            player.OnSliderPress();
            player.OnSliderMove();
            gate.Open();
            if (!WaitRest(player, clock)) {
                std::fprintf(stderr, "reverse with the slider held never rests: mode %d seek state %d\n",
                             player.Mode(), player.SeekState());
                std::abort();
            }
            player.OnSliderRelease(seekTo);
        }
        if (!WaitPlayer(clock, [&] { return player.SeekState() == 0 || !player.IsRunning(); })) {
            std::fprintf(stderr, "seek hangs: mode %d speed %d seek state %d\n", player.Mode(), player.Speed(),
                         player.SeekState());
            std::abort();
        }
    }
    if (!WaitRest(player, clock))
        std::abort();
    player.StopPlay(false);
}

[[maybe_unused]] void Drive(const std::string& folder, Op op, uint8_t seekTo)
{
    switch (op) {
    case kCalendar: ScanCalendar(folder); return;
    case kEvents: ScanEvents(folder); return;
    case kFileList: ScanFiles(folder); return;
    default: break;
    }
    localplay::CLocalPlayList list;
    localplay::LocalPlayRequest req;
    req.start = 0;
    if (!BuildPlayList(folder, req, &list))
        return;
    if (op == kList)
        MoveInList(folder, list);
    else
        Play(list, op, seekTo);
}

} // namespace

#if !defined(RZ_LOCALPLAY_SEEDS)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHead + kLengths)
        return 0;
    const Op op = Op(data[0] % kOps);
    const uint8_t seekTo = data[1];
    data += kHead;
    size -= kHead;
    // Kept from input to input, as are the files: the .idx's quarter
    // megabyte of slot table is the same zeros every time.
    static Bytes idx, vid, aud;
    static Bytes lastIdx, lastVid, lastAud;
    Split(data, size, &idx, &vid, &aud);
    const std::string folder = Folder();
    WriteChanges(folder + "f.idx", idx, &lastIdx);
    WriteChanges(folder + "f.vid", vid, &lastVid);
    WriteChanges(folder + "f.aud", aud, &lastAud);
    Drive(folder, op, seekTo);
    return 0;
}

#else

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // The writer's progress lines are not for the fuzz log.
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    for (int variant = 0; variant < 3; ++variant) {
        const std::string dir = out + "/tmp" + std::to_string(variant) + "/";
        std::filesystem::create_directories(dir);
        rztest::Stream s;
        for (DWORD t = 100; t < 104; ++t) {
            for (int c = 0; c <= variant; ++c) {
                rztest::FrameSpec f;
                f.time = t + (variant == 2 && t >= 102 ? 5 : 0);
                f.channel = c;
                f.len = 40;
                s.Frame(f);
            }
            s.Audio(t, 0x1);
        }
        auto parts = rztest::WriteDownload(dir, "f", s);
        if (parts.empty())
            return 1;
        Bytes idx = rztest::ReadAll(dir + "f.idx");
        Bytes vid = rztest::ReadAll(dir + "f.vid");
        Bytes aud = rztest::ReadAll(dir + "f.aud");
        // The input form: the idx's head and what follows its slot table.
        Bytes packed(12);
        Bytes idxPart(idx.begin(), idx.begin() + ptrdiff_t(kSparseIdxHead));
        idxPart.insert(idxPart.end(), idx.begin() + ptrdiff_t(rec::kIdxEntriesOffset), idx.end());
        StoreLE32(&packed[0], DWORD(idxPart.size()));
        StoreLE32(&packed[4], DWORD(vid.size()));
        StoreLE32(&packed[8], DWORD(aud.size()));
        packed.insert(packed.end(), idxPart.begin(), idxPart.end());
        packed.insert(packed.end(), vid.begin(), vid.end());
        packed.insert(packed.end(), aud.begin(), aud.end());
        for (uint8_t op = 0; op < kOps; ++op) {
            Bytes seed = {op, 1};
            seed.insert(seed.end(), packed.begin(), packed.end());
            rztest::WriteAll(out + "/part" + std::to_string(variant) + "-" + std::to_string(op), seed);
        }
        std::filesystem::remove_all(dir);
    }
    return 0;
}

#endif
