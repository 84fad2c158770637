// libFuzzer entry for local playback over one part made of the input: three
// little-endian length words split the rest into an .idx (its first 1,216
// bytes, zeros up to the first frame index entry, then the rest), a .vid and
// an .aud, written as one recording of a Download folder. The local search
// pages' scans (calendar, event list, file list) read the folder, the play
// list is built from it, every node is moved to a few times, a bookmark is
// looked for in it, and a player with no decoders and a clock that never waits
// plays it forward with sound, backward, and from a seek. A player that does
// not come to rest within an hour of its own clock is a hang.
// Built with RZ_LOCALPLAY_SEEDS it writes a seed corpus of writer-made parts
// into the folder given instead.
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

// Time moves on by what was asked and no real time passes. A thread that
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
        m_now += ms;
        if (m_waiting.load()) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_done && !m_met && m_done()) {
                m_met = true;
                m_changed.notify_one();
            }
        }
        // Now and then the player's threads let the other one run.
        if ((++m_calls & 63) == 0)
            std::this_thread::yield();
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
    std::atomic<uint64_t> m_now{1000};
    std::atomic<uint32_t> m_calls{0};
    std::atomic<bool> m_waiting{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<bool()> m_done; // under m_lock
    bool m_met = false;           // under m_lock
};

// The decoders and the sound output take what they are given, read it and
// let it go: the tests' logging fakes kept a record of every frame and
// block, which here is only cost.
class ReadingSink : public localplay::ILocalDecoderSink {
public:
    bool Append(void* block) override
    {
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

[[maybe_unused]] void Scan(const std::string& folder)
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
    const LocalEventLists events = ScanLocalEvents(folder);
    for (const LocalEventItem& item : events.items)
        if (!events.Names(int(item.kind)) || item.index >= events.Names(int(item.kind))->size())
            std::abort();
    for (const FileListEntry& e : ScanFileList(folder))
        FormatFileListTime(e.end, 0);
}

[[maybe_unused]] void Play(const std::string& folder)
{
    using namespace localplay;
    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 0;
    if (!BuildPlayList(folder, req, &list))
        return;
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        size_t n = std::min<size_t>(list.Nodes().size(), 64);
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

    rztest::FakeHost host;
    NeverWaits clock;
    LocalPlayerConfig c;
    c.host = &host;
    c.list = &list;
    c.clock = &clock;
    c.decoders = [](int) { return std::make_unique<ReadingSink>(); };
    c.audio = [](int) { return std::make_unique<ReadingAudio>(); };
    CLocalPlayer player(c);
    player.StartPlay();
    player.PlayControl(CLocalPlayer::kPlay);
    if (!WaitRest(player, clock))
        std::abort();
    player.PlayControl(CLocalPlayer::kReverse);
    if (!WaitRest(player, clock))
        std::abort();
    player.PlayControl(CLocalPlayer::kPlay);
    player.OnSliderRelease(1);
    if (!WaitPlayer(clock, [&] { return player.SeekState() == 0 || !player.IsRunning(); }) ||
        !WaitRest(player, clock)) {
        std::fprintf(stderr, "seek hangs: mode %d speed %d seek state %d\n", player.Mode(), player.Speed(),
                     player.SeekState());
        std::abort();
    }
    player.StopPlay(false);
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
    if (size < 12)
        return 0;
    // Kept from input to input, as are the files: the .idx's quarter
    // megabyte of slot table is the same zeros every time.
    static Bytes idx, vid, aud;
    static Bytes lastIdx, lastVid, lastAud;
    Split(data, size, &idx, &vid, &aud);
    const std::string folder = Folder();
    WriteChanges(folder + "f.idx", idx, &lastIdx);
    WriteChanges(folder + "f.vid", vid, &lastVid);
    WriteChanges(folder + "f.aud", aud, &lastAud);
    Scan(folder);
    Play(folder);
    return 0;
}

#else

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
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
        rztest::WriteAll(out + "/part" + std::to_string(variant), packed);
        std::filesystem::remove_all(dir);
    }
    return 0;
}

#endif
