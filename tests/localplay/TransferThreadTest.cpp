// The download writer over real files and over memory: segments, entries,
// back links, summary and trailers read back through the reader; splits,
// names and link ids; the messages to the main window.
#include <chrono>
#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/win/Wnd.h"
#include "tests/localplay/DownloadFixture.h"
#include "tests/localplay/MemoryFileLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

using namespace rec;
using namespace rztest;

namespace {

std::vector<BYTE> ReadWholeFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Source {
    std::vector<std::vector<BYTE>> video, audio, all;
    void V(std::vector<BYTE> b)
    {
        video.push_back(WithoutBackLink(b));
        all.push_back(std::move(b));
    }
    void A(std::vector<BYTE> b)
    {
        audio.push_back(b);
        all.push_back(std::move(b));
    }
};

// Key change, two keys in one second, a forward jump of 3 s and a step back.
Source SegmentStream()
{
    Source s;
    s.V(MakeVideoBlock(100, 1, 0, 300));
    s.V(MakeVideoBlock(100, 1, 1, 200));
    s.A(MakeAudioBlock(100, 0x3));
    s.V(MakeVideoBlock(101, 1, 0, 250, 0, 0, 2));
    s.A(MakeAudioBlock(101, 0x1));
    s.V(MakeVideoBlock(101, 2, 0, 260, 2, 0x1));      // new key within the second
    s.V(MakeVideoBlock(102, 2, 0, 270, 2, 0x1));
    s.A(MakeAudioBlock(102, 0x10004));                // bit 16 is not a channel
    s.V(MakeVideoBlock(105, 2, 2, 280, 4, 0x4));      // +3 s
    s.V(MakeVideoBlock(104, 2, 2, 290, 4, 0x4));      // back by one: same segment
    s.V(MakeVideoBlock(104, 2, 2, 295, 4, 0x4, 3));   // same second: no entry
    s.V(MakeVideoBlock(105, 2, 3, 300, 4, 0x8));
    return s;
}

std::unique_ptr<CTransferThread> MakeWriter(const std::string& folder, const std::string& name, PostLog& log,
                                            IRecordingFileLayer* files = nullptr, uint64_t threshold = 0,
                                            std::function<DWORD()> clock = {})
{
    TransferConfig c;
    c.folder = folder;
    c.name = name;
    c.fileSizeKiB = 1234;
    c.files = files;
    c.post = log.Hook();
    if (threshold)
        c.splitThreshold = threshold;
    c.clock = clock ? clock : [] { return DWORD(0x5F000000); };
    return std::make_unique<CTransferThread>(c);
}

} // namespace

TEST(TransferThread, SegmentsEntriesAndTrailersReadBack)
{
    TempDir dir;
    std::string folder = dir.path() + "/";
    PostLog log;
    auto w = MakeWriter(folder, "Cam backup", log);
    ASSERT_TRUE(w->Start());
    Source s = SegmentStream();
    for (auto& b : s.all)
        ASSERT_TRUE(Push(*w, b));
    w->Stop();
    EXPECT_TRUE(w->Completed());

    std::string idx = folder + "Cam backup.idx";
    CRecordingReader r;
    ASSERT_EQ(r.Open(idx), OpenResult::Ok);
    EXPECT_TRUE(r.IsClosedPart());
    EXPECT_EQ(r.LinkId(), 0u);
    EXPECT_EQ(r.NextLinkId(), 0u);
    EXPECT_EQ(r.EarliestStart(), 100u);
    EXPECT_EQ(r.LatestEnd(), 105u);

    // Three segments: key 1; key 2 from the same second; after the jump.
    ASSERT_EQ(r.Segments().size(), 3u);
    struct Expect {
        DWORD start, end, videoMask, audioMask;
        BYTE kind;
        DWORD eventMask;
        uint64_t entries;
    } expect[] = {{100, 101, 0x3, 0x3, 0, 0, 2}, {101, 102, 0x1, 0x4, 2, 0x1, 2}, {105, 105, 0xC, 0, 4, 0x8, 3}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& seg = r.Segments()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(seg.record.magic, kSegmentMagic);
        EXPECT_EQ(seg.record.start, expect[i].start);
        EXPECT_EQ(seg.record.end, expect[i].end);
        EXPECT_EQ(seg.record.videoMask, expect[i].videoMask);
        EXPECT_EQ(seg.record.audioMask, expect[i].audioMask);
        EXPECT_EQ(seg.record.Kind(), expect[i].kind);
        EXPECT_EQ(seg.record.eventMask, expect[i].eventMask);
        EXPECT_EQ(seg.entryCount, expect[i].entries);
        EXPECT_FALSE(seg.recovered);
    }
    // Per-channel byte counts of the first segment: header and data.
    EXPECT_EQ(r.Segments()[0].record.videoBytes[0], 192u + 300 + 192 + 250);
    EXPECT_EQ(r.Segments()[0].record.videoBytes[1], 192u + 200);

    // One entry a second; the entry of second 101 is the frame of 101.
    FrameIndexEntry e;
    VidFrameHeader h;
    ASSERT_TRUE(r.ReadEntry(r.Segments()[0], CRecordingReader::EntryIndexForTime(r.Segments()[0], 101), &e));
    ASSERT_TRUE(r.ReadVideoHeader(e.vidOffset, &h));
    EXPECT_EQ(h.Time(), 101u);
    EXPECT_EQ(e.audOffset, 64u);  // the block of 100 s is the latest before it
    // Out of range seconds clamp to the segment's entries.
    EXPECT_EQ(CRecordingReader::EntryIndexForTime(r.Segments()[2], 0xFFFFFFFF), 2u);
    EXPECT_EQ(CRecordingReader::EntryIndexForTime(r.Segments()[2], 1), 0u);
    // The first entry of the part has no audio yet.
    ASSERT_TRUE(r.ReadEntry(r.Segments()[0], 0, &e));
    EXPECT_EQ(e.vidOffset, 64u);
    EXPECT_EQ(e.audOffset, 0u);
    ASSERT_TRUE(r.ReadVideoHeader(64, &h));
    EXPECT_EQ(h.BackLink(), 64u);
    EXPECT_EQ(h.Name(), "CAM");

    EXPECT_EQ(ReadFrames(r), s.video);
    EXPECT_EQ(ReadAudio(r), s.audio);

    // Sizes: header, summary, slots, 7 entries, trailer.
    auto idxBytes = ReadWholeFile(idx);
    EXPECT_EQ(idxBytes.size(), 262400u + 8 * 7);
    auto vidBytes = ReadWholeFile(folder + "Cam backup.vid");
    IdxTrailer t;
    t.Decode(&vidBytes[vidBytes.size() - 64]);
    EXPECT_EQ(t.magic, kTrailerMagic);
    VidFrameHeader last;
    ASSERT_TRUE(r.ReadVideoHeader(t.lastVidPos, &last));
    EXPECT_EQ(last.Time(), 105u);
    // The three files begin with the same header.
    auto audBytes = ReadWholeFile(folder + "Cam backup.aud");
    EXPECT_TRUE(std::equal(idxBytes.begin(), idxBytes.begin() + 64, vidBytes.begin()));
    EXPECT_TRUE(std::equal(idxBytes.begin(), idxBytes.begin() + 64, audBytes.begin()));

    // Progress counts written stream bytes; the last one is the total.
    uint64_t total = 0;
    for (auto& b : s.all)
        total += b.size();
    EXPECT_EQ(w->BytesWritten(), total);
    ASSERT_FALSE(log.Progress().empty());
    EXPECT_EQ(log.Progress().back(), total >> 10);
    EXPECT_EQ(log.Count(WM_TRANS_START), 1);
    EXPECT_EQ(log.Count(WM_TRANS_END), 1);
    EXPECT_TRUE(log.Notices().empty());
}

TEST(TransferThread, DownloadWithoutAudioOrVideo)
{
    MemoryFileLayer files;
    PostLog log;
    {
        auto w = MakeWriter("/dl/", "v", log, &files);
        ASSERT_TRUE(w->Start());
        Push(*w, MakeVideoBlock(50, 9, 0, 100));
        Push(*w, MakeVideoBlock(51, 9, 0, 100));
        w->Stop();
    }
    EXPECT_EQ(files.Get("/dl/v.aud").size(), 128u);
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/v", &r), OpenResult::Ok);
    ASSERT_EQ(r.Segments().size(), 1u);
    for (uint64_t i = 0; i < r.Segments()[0].entryCount; ++i) {
        FrameIndexEntry e;
        ASSERT_TRUE(r.ReadEntry(r.Segments()[0], i, &e));
        EXPECT_EQ(e.audOffset, 0u);
    }

    // Ended before its first frame: a closed part with no segment record
    // at all (no zero record pointing readers at the header bytes).
    {
        auto w = MakeWriter("/dl/", "empty", log, &files);
        ASSERT_TRUE(w->Start());
        Push(*w, MakeAudioBlock(50, 1));
        w->Stop();
        EXPECT_TRUE(w->Completed());
    }
    CRecordingReader e;
    ASSERT_EQ(files.OpenPart("/dl/empty", &e), OpenResult::Ok);
    EXPECT_TRUE(e.IsClosedPart());
    EXPECT_TRUE(e.Segments().empty());
    EXPECT_EQ(files.Get("/dl/empty.idx").size(), 262400u);
    BYTE slot0[256];
    std::memcpy(slot0, files.Get("/dl/empty.idx").data() + 192, 256);
    EXPECT_TRUE(std::all_of(slot0, slot0 + 256, [](BYTE b) { return b == 0; }));
}

TEST(TransferThread, SplitsAtThresholdAndChainsParts)
{
    MemoryFileLayer files;
    PostLog log;
    // The clock stands still: link ids must still differ.
    auto w = MakeWriter("/dl/", "N", log, &files, 4096);
    ASSERT_TRUE(w->Start());
    Source s;
    for (DWORD t = 0; t < 40; ++t) {
        s.V(MakeVideoBlock(1000 + t, 1, 0, 700, 0, 0, t));
        if (t % 3 == 0)
            s.A(MakeAudioBlock(1000 + t, 0x1, t));
    }
    for (auto& b : s.all)
        Push(*w, b);
    w->Stop();
    EXPECT_TRUE(w->Completed());

    auto parts = w->PartPaths();
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts[0], "/dl/N.idx");
    EXPECT_EQ(parts[1], "/dl/N_001.idx");
    EXPECT_EQ(parts[2], "/dl/N_002.idx");

    std::vector<std::vector<BYTE>> video, audio;
    DWORD expectLink = 0;
    DWORD previousLink = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i]);
        CRecordingReader r;
        ASSERT_EQ(files.OpenPart(parts[i].substr(0, parts[i].size() - 4), &r), OpenResult::Ok);
        EXPECT_TRUE(r.IsClosedPart());
        EXPECT_EQ(r.LinkId(), expectLink);
        if (i + 1 < parts.size()) {
            EXPECT_NE(r.NextLinkId(), 0u);
            EXPECT_GT(r.NextLinkId(), previousLink);
        } else {
            EXPECT_EQ(r.NextLinkId(), 0u);
        }
        previousLink = expectLink = r.NextLinkId();
        // Each part stands alone: its first frame links to itself.
        VidFrameHeader h;
        ASSERT_TRUE(r.ReadVideoHeader(64, &h));
        EXPECT_EQ(h.BackLink(), 64u);
        FrameIndexEntry e;
        ASSERT_TRUE(r.ReadEntry(r.Segments()[0], 0, &e));
        EXPECT_EQ(e.vidOffset, 64u);
        EXPECT_TRUE(e.audOffset == 0 || e.audOffset == 64) << e.audOffset;
        // The split comes after the frame whose header starts at or beyond
        // the threshold, and not before.
        if (i + 1 < parts.size()) {
            auto vid = files.Get(parts[i].substr(0, parts[i].size() - 4) + ".vid");
            IdxTrailer t;
            t.Decode(&vid[vid.size() - 64]);
            EXPECT_GE(t.lastVidPos, 4096u);
            EXPECT_LT(t.lastVidPos - (192 + 700), 4096u);
        }
        for (auto& f : ReadFrames(r))
            video.push_back(f);
        for (auto& a : ReadAudio(r))
            audio.push_back(a);
    }
    EXPECT_EQ(video, s.video);
    EXPECT_EQ(audio, s.audio);
}

TEST(TransferThread, AudioFileSplitsToo)
{
    MemoryFileLayer files;
    PostLog log;
    auto w = MakeWriter("/dl/", "a", log, &files, 8192);
    ASSERT_TRUE(w->Start());
    Push(*w, MakeVideoBlock(10, 1, 0, 10));
    for (int i = 0; i < 8; ++i)
        Push(*w, MakeAudioBlock(10, 0xF, DWORD(i)));  // 1344 bytes each
    Push(*w, MakeVideoBlock(11, 1, 0, 10));
    w->Stop();
    ASSERT_EQ(w->PartPaths().size(), 2u);
    EXPECT_LT(files.Get("/dl/a.aud").size(), 8192u + 1344 + 64 + 1);
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/a_001", &r), OpenResult::Ok);
    EXPECT_EQ(ReadAudio(r).size(), 1u);
    EXPECT_EQ(ReadFrames(r).size(), 1u);
}

TEST(TransferThread, SplitsAfterThe1022ndSegmentRecord)
{
    MemoryFileLayer files;
    PostLog log;
    auto w = MakeWriter("/dl/", "many", log, &files);
    ASSERT_TRUE(w->Start());
    for (DWORD k = 0; k < 1030; ++k)
        Push(*w, MakeVideoBlock(5000, k, 0, 1));
    w->Stop();
    ASSERT_EQ(w->PartPaths().size(), 2u);
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/many", &r), OpenResult::Ok);
    EXPECT_TRUE(r.IsClosedPart());
    EXPECT_EQ(r.Segments().size(), 1023u);
    // Two keys in one second give two entries with the same time.
    FrameIndexEntry a, b;
    ASSERT_TRUE(r.ReadEntry(r.Segments()[0], 0, &a));
    ASSERT_TRUE(r.ReadEntry(r.Segments()[1], 0, &b));
    EXPECT_NE(a.vidOffset, b.vidOffset);
    CRecordingReader r2;
    ASSERT_EQ(files.OpenPart("/dl/many_001", &r2), OpenResult::Ok);
    EXPECT_EQ(r2.Segments().size(), 1030u - 1023);
}

// Without a thread of its own the writer keeps every block until Stop and
// then writes them as its worker would: the same parts, byte for byte, and
// the same messages, however small the queue's limit (a pusher on the same
// thread must never wait for room).
TEST(TransferThread, WithoutAThreadStopWritesTheSameParts)
{
    Source s;
    for (DWORD t = 0; t < 30; ++t) {
        s.V(MakeVideoBlock(1000 + t, t < 12 ? 1 : 2, int(t % 3), 500, BYTE(t % 3), t, t));
        if (t % 2)
            s.A(MakeAudioBlock(1000 + t, t % 4 == 1 ? 0x1 : 0x3, t));
    }
    auto bad = MakeAudioBlock(1010, 0x3);
    StoreLE32(&bad[48], 0x7);
    s.all.insert(s.all.begin() + 9, bad);
    struct Run {
        MemoryFileLayer files;
        PostLog log;
        std::vector<std::string> parts;
        DWORD dropped = 0;
    };
    auto run = [&](Run& r, bool ownThread) {
        TransferConfig c;
        c.folder = "/dl/";
        c.name = "t";
        c.fileSizeKiB = 9;
        c.files = &r.files;
        c.post = r.log.Hook();
        c.clock = [] { return DWORD(0x5F000000); };
        c.splitThreshold = 6000;
        c.queueLimit = 1024;
        c.ownThread = ownThread;
        CTransferThread w(c);
        ASSERT_TRUE(w.Start());
        for (auto& b : s.all)
            ASSERT_TRUE(Push(w, b));
        if (!ownThread)
            EXPECT_EQ(r.files.Get("/dl/t.vid").size(), kFirstBlockOffset) << "a block written before Stop";
        w.Stop();
        r.parts = w.PartPaths();
        r.dropped = w.DroppedBlocks();
    };
    Run threaded, direct;
    run(threaded, true);
    run(direct, false);
    ASSERT_GE(threaded.parts.size(), 3u);
    EXPECT_EQ(direct.parts, threaded.parts);
    EXPECT_EQ(direct.dropped, 1u);
    EXPECT_EQ(threaded.dropped, 1u);
    for (const auto& p : threaded.parts) {
        std::string base = p.substr(0, p.size() - 4);
        for (const char* ext : {".idx", ".vid", ".aud"})
            EXPECT_EQ(direct.files.Get(base + ext), threaded.files.Get(base + ext)) << base << ext;
    }
    for (UINT m : {WM_TRANS_START, WM_TRANS_END})
        EXPECT_EQ(direct.log.Count(m), 1) << m;
    EXPECT_EQ(direct.log.Notices(), threaded.log.Notices());
    EXPECT_EQ(direct.log.Progress().back(), threaded.log.Progress().back());

    std::vector<std::vector<BYTE>> video, audio;
    for (const auto& p : direct.parts) {
        CRecordingReader r;
        ASSERT_EQ(direct.files.OpenPart(p.substr(0, p.size() - 4), &r), OpenResult::Ok);
        EXPECT_TRUE(r.IsClosedPart());
        for (auto& f : ReadFrames(r))
            video.push_back(f);
        for (auto& a : ReadAudio(r))
            audio.push_back(a);
    }
    EXPECT_EQ(video, s.video);
    EXPECT_EQ(audio, s.audio);
}

TEST(TransferThread, NamesClashesAndTimeNames)
{
    MemoryFileLayer files;
    files.Put("/dl/N.vid", {1});
    files.Put("/dl/N (2).idx", {1});
    files.Put("/dl/N (3)_001.aud", {1});
    PostLog log;
    // Every frame splits: two frames give three parts.
    auto w = MakeWriter("/dl/", "N", log, &files, 64);
    ASSERT_TRUE(w->Start());
    for (DWORD t = 0; t < 2; ++t)
        Push(*w, MakeVideoBlock(t + 10, 1, 0, 900));
    w->Stop();
    auto parts = w->PartPaths();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "/dl/N (3).idx");
    EXPECT_EQ(parts[1], "/dl/N (3)_002.idx");  // _001 was taken
    EXPECT_EQ(parts[2], "/dl/N (3)_003.idx");
    EXPECT_EQ(files.Get("/dl/N.vid"), std::vector<BYTE>{1});  // never replaced

    // No name: hexadecimal PC time; a later part of the same second takes
    // the next free time.
    files.Put("/dl/5f000000.idx", {1});
    auto t = MakeWriter("/dl/", "", log, &files, 64);
    ASSERT_TRUE(t->Start());
    Push(*t, MakeVideoBlock(10, 1, 0, 900));
    t->Stop();
    parts = t->PartPaths();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "/dl/5f000001.idx");
    EXPECT_EQ(parts[1], "/dl/5f000002.idx");
}

TEST(TransferThread, CleanNameTable)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"backup", "backup"},
        {"a/b\\c", "a_b_c"},
        {std::string("x\0y", 3), "x_y"},
        {"tab\there\x7f", "tab_here_"},
        {"...hidden", "hidden"},
        {"..", ""},
        {"../../etc/passwd", "_.._etc_passwd"},
        {std::string(150, 'a'), std::string(100, 'a')},
        // 99 ASCII bytes and a 2-byte character: the character is not cut.
        {std::string(99, 'a') + "\xc3\xa9" + "z", std::string(99, 'a')},
        {std::string(98, 'a') + "\xc3\xa9" + "z", std::string(98, 'a') + "\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTransferThread::CleanName(c.in), c.out) << c.in;
}

TEST(TransferThread, BadBlocksAreDroppedAndReported)
{
    MemoryFileLayer files;
    PostLog log;
    auto w = MakeWriter("/dl/", "bad", log, &files);
    ASSERT_TRUE(w->Start());
    Source s;
    s.V(MakeVideoBlock(10, 1, 0, 100));
    auto longer = MakeVideoBlock(10, 1, 0, 100);
    StoreLE32(&longer[28], 150);  // claims more than it holds
    auto shorter = MakeVideoBlock(10, 1, 0, 100);
    StoreLE32(&shorter[28], 50);
    auto noChannel = MakeAudioBlock(10, 0x10000);
    auto wrongSize = MakeAudioBlock(10, 0x3);
    StoreLE32(&wrongSize[48], 0x7);  // announces three channels, holds two
    std::vector<BYTE> tiny(20, 0);
    for (auto* b : {&longer, &shorter, &noChannel, &wrongSize, &tiny})
        Push(*w, *b);
    s.A(MakeAudioBlock(11, 0x1));
    s.V(MakeVideoBlock(11, 1, 0, 100));
    for (auto& b : s.all)
        Push(*w, b);
    // Commands other than data, done and fail are not blocks of the stream.
    Push(*w, MakeVideoBlock(12, 1, 0, 100), 101);
    w->Stop();
    EXPECT_EQ(w->DroppedBlocks(), 5u);
    EXPECT_FALSE(w->Completed());
    EXPECT_EQ(log.Notices(), std::vector<LPARAM>{NoticeOf(kNoticeDownloadIncomplete)});
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/bad", &r), OpenResult::Ok);
    EXPECT_EQ(ReadFrames(r), s.video);
    EXPECT_EQ(ReadAudio(r), s.audio);
}

TEST(TransferThread, DoneClosesThePartAndLaterBlocksAreIgnored)
{
    MemoryFileLayer files;
    PostLog log;
    auto w = MakeWriter("/dl/", "d", log, &files);
    ASSERT_TRUE(w->Start());
    Push(*w, MakeVideoBlock(10, 1, 0, 100));
    Push(*w, {}, kCmdTransOnDone);
    Push(*w, MakeVideoBlock(11, 1, 0, 100));
    w->Stop();
    w->Stop();  // a second stop does nothing
    EXPECT_TRUE(w->Completed());
    EXPECT_EQ(log.Count(WM_TRANS_END), 1);
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/d", &r), OpenResult::Ok);
    EXPECT_TRUE(r.IsClosedPart());
    EXPECT_EQ(ReadFrames(r).size(), 1u);
}

TEST(TransferThread, OpenFailuresSendNothingAndSayIncomplete)
{
    TempDir dir;
    PostLog log;
    auto w = MakeWriter(dir.path() + "/missing/", "x", log);
    EXPECT_FALSE(w->Start());
    w->Stop();
    EXPECT_EQ(log.Count(WM_TRANS_START), 0);
    EXPECT_EQ(log.Count(WM_TRANS_END), 0);
    EXPECT_EQ(log.Notices(), std::vector<LPARAM>{NoticeOf(kNoticeDownloadIncomplete)});

    // A full disk at the first header: no half-made part stays behind.
    MemoryFileLayer files;
    files.fault = [](FileOp op, const std::string&, size_t) { return op == FileOp::Write ? -ENOSPC : 0L; };
    PostLog log2;
    auto f = MakeWriter("/dl/", "x", log2, &files);
    EXPECT_FALSE(f->Start());
    EXPECT_FALSE(files.Has("/dl/x.idx"));
    EXPECT_EQ(log2.Notices(), std::vector<LPARAM>{NoticeOf(kNoticeDownloadIncomplete)});
}

namespace {

class MessageSink : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER)
            got.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST(TransferThread, PostsToTheMainWindowThroughPostMessage)
{
    MessageSink main;
    ASSERT_TRUE(main.Create(nullptr, "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    MemoryFileLayer files;
    TransferConfig c;
    c.mainWnd = main.GetSafeHwnd();
    c.folder = "/dl/";
    c.name = "m";
    c.fileSizeKiB = 77;
    c.files = &files;
    CTransferThread w(c);
    ASSERT_TRUE(w.Start());
    Push(w, MakeVideoBlock(10, 1, 0, 3000));
    w.Stop();
    QElapsedTimer timer;
    timer.start();
    while (main.got.size() < 3 && timer.elapsed() < rztest::kEventWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(main.got.size(), 3u);
    EXPECT_EQ(main.got[0], std::make_pair(WM_TRANS_START, WPARAM(77)));
    EXPECT_EQ(main.got[1], std::make_pair(WM_TRANS_PROGRESS, WPARAM(3192 >> 10)));
    EXPECT_EQ(main.got[2], std::make_pair(WM_TRANS_END, WPARAM(0)));
    main.DestroyWindow();
}

// A frame time of 0 and a key of all ones are values like any other: the
// first frame still begins a segment and gets its entry.
TEST(TransferThread, TimeZeroAndKeyAllOnesStillMakeSegments)
{
    MemoryFileLayer files;
    PostLog log;
    auto w = MakeWriter("/dl/", "z", log, &files);
    ASSERT_TRUE(w->Start());
    Push(*w, MakeVideoBlock(0, 0xFFFFFFFF, 0, 50));
    Push(*w, MakeVideoBlock(0, 0xFFFFFFFF, 0, 60));
    Push(*w, MakeVideoBlock(1, 0, 0, 70));
    w->Stop();
    CRecordingReader r;
    ASSERT_EQ(files.OpenPart("/dl/z", &r), OpenResult::Ok);
    ASSERT_EQ(r.Segments().size(), 2u);
    EXPECT_EQ(r.Segments()[0].firstEntry, kIdxEntriesOffset);
    EXPECT_EQ(r.Segments()[0].entryCount, 1u);
    EXPECT_EQ(r.Segments()[1].entryCount, 1u);
    EXPECT_EQ(ReadFrames(r).size(), 3u);
}
