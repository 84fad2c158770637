// The reader on its own: the tag test, a part that a running download holds,
// values that do not check, files cut anywhere, and a part left without its
// close read back as the writer would have closed it.
#include <fstream>

#include <gtest/gtest.h>

#include "tests/localplay/DownloadFixture.h"
#include "tests/localplay/MemoryFileLayer.h"
#include "tests/support/TempDir.h"

using namespace rec;
using namespace rztest;

namespace {

struct Written {
    MemoryFileLayer files;
    std::vector<std::vector<BYTE>> video, audio;
    std::vector<BYTE> idx, vid, aud;
};

// Three segments (a key change and a jump), two channels, audio between.
void WriteSample(Written* out)
{
    PostLog log;
    TransferConfig c;
    c.folder = "/dl/";
    c.name = "s";
    c.files = &out->files;
    c.post = log.Hook();
    CTransferThread w(c);
    ASSERT_TRUE(w.Start());
    DWORD times[] = {200, 200, 201, 202, 202, 203, 207, 208, 208, 209};
    DWORD keys[] = {1, 1, 1, 4, 4, 4, 4, 4, 4, 4};
    for (int i = 0; i < 10; ++i) {
        auto v = MakeVideoBlock(times[i], keys[i], i % 2, 120 + i, BYTE(keys[i] == 4 ? 1 : 0), DWORD(i), DWORD(i));
        Push(w, v);
        out->video.push_back(WithoutBackLink(v));
        if (i % 3 == 1) {
            auto a = MakeAudioBlock(times[i], i % 2 ? 0x2 : 0x3, DWORD(i));
            Push(w, a);
            out->audio.push_back(a);
        }
    }
    w.Stop();
    ASSERT_TRUE(w.Completed());
    out->idx = out->files.Get("/dl/s.idx");
    out->vid = out->files.Get("/dl/s.vid");
    out->aud = out->files.Get("/dl/s.aud");
}

OpenResult OpenBytes(CRecordingReader* r, const std::vector<BYTE>& idx, const std::vector<BYTE>& vid,
                     const std::vector<BYTE>& aud)
{
    return r->Open(std::make_unique<CMemoryRecordingSource>(idx), std::make_unique<CMemoryRecordingSource>(vid),
                   std::make_unique<CMemoryRecordingSource>(aud));
}

} // namespace

TEST(RecordingReader, TagIsComparedCaseBlindOverNineCharacters)
{
    struct Case {
        const char* tag;
        size_t size;
        bool ok;
    } cases[] = {{"RZrec7300", 9, true},     {"rzrec7300", 9, true},  {"RZREC7300xyz", 12, true},
                 {"RZrec730", 8, false},     {"RZrec7301", 9, false}, {"RZrec 7300", 10, false},
                 {"\0Zrec7300", 9, false}};
    for (const auto& c : cases)
        EXPECT_EQ(HasRecordingTag(reinterpret_cast<const BYTE*>(c.tag), c.size), c.ok) << c.tag;

    // A part whose tags are written in lower case is still a recording.
    Written w;
    WriteSample(&w);
    for (auto* file : {&w.idx, &w.vid, &w.aud})
        std::memcpy(file->data(), "rzrec7300", 9);
    CRecordingReader r;
    ASSERT_EQ(OpenBytes(&r, w.idx, w.vid, w.aud), OpenResult::Ok);
    EXPECT_EQ(ReadFrames(r), w.video);
    // Another tag, another magic, or a file too short is not.
    auto badTag = w.vid;
    badTag[0] = 'X';
    EXPECT_EQ(OpenBytes(&r, w.idx, badTag, w.aud), OpenResult::NotRecording);
    auto badMagic = w.aud;
    badMagic[16] ^= 1;
    EXPECT_EQ(OpenBytes(&r, w.idx, w.vid, badMagic), OpenResult::NotRecording);
    EXPECT_EQ(OpenBytes(&r, std::vector<BYTE>(w.idx.begin(), w.idx.begin() + 262335), w.vid, w.aud),
              OpenResult::NotRecording);
    EXPECT_EQ(OpenBytes(&r, w.idx, std::vector<BYTE>(w.vid.begin(), w.vid.begin() + 63), w.aud),
              OpenResult::NotRecording);
}

TEST(RecordingReader, PartOfARunningDownloadIsSkipped)
{
    TempDir dir;
    PostLog log;
    TransferConfig c;
    c.folder = dir.path() + "/";
    c.name = "live";
    c.post = log.Hook();
    CTransferThread w(c);
    ASSERT_TRUE(w.Start());
    Push(w, MakeVideoBlock(10, 1, 0, 100));
    CRecordingReader r;
    EXPECT_EQ(r.Open(c.folder + "live.idx"), OpenResult::InProgress);
    w.Stop();
    ASSERT_EQ(r.Open(c.folder + "live.idx"), OpenResult::Ok);
    EXPECT_EQ(ReadFrames(r).size(), 1u);
    EXPECT_EQ(r.Open(c.folder + "nothing.idx"), OpenResult::Missing);
}

// Killed just before its close: no summary, no trailers, and the record of
// the segment in progress never written. The reader rebuilds that segment
// as the writer would have closed it.
TEST(RecordingReader, UnclosedPartReadsAsTheWriterWouldHaveClosedIt)
{
    Written w;
    WriteSample(&w);
    CRecordingReader closed;
    ASSERT_EQ(OpenBytes(&closed, w.idx, w.vid, w.aud), OpenResult::Ok);
    ASSERT_TRUE(closed.IsClosedPart());
    ASSERT_EQ(closed.Segments().size(), 3u);

    auto idx = w.idx, vid = w.vid, aud = w.aud;
    idx.resize(idx.size() - 64);
    vid.resize(vid.size() - 64);
    aud.resize(aud.size() - 64);
    std::fill(idx.begin() + 64, idx.begin() + 192, 0);            // summary
    std::fill(idx.begin() + 192 + 2 * 256, idx.begin() + 192 + 3 * 256, 0);  // last record
    CRecordingReader r;
    ASSERT_EQ(OpenBytes(&r, idx, vid, aud), OpenResult::Ok);
    EXPECT_FALSE(r.IsClosedPart());
    EXPECT_EQ(r.NextLinkId(), 0u);
    ASSERT_EQ(r.Segments().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& a = closed.Segments()[i];
        const auto& b = r.Segments()[i];
        EXPECT_EQ(b.recovered, i == 2);
        EXPECT_EQ(b.firstEntry, a.firstEntry);
        EXPECT_EQ(b.entryCount, a.entryCount);
        EXPECT_EQ(b.record.start, a.record.start);
        EXPECT_EQ(b.record.end, a.record.end);
        EXPECT_EQ(b.record.videoMask, a.record.videoMask);
        EXPECT_EQ(b.record.audioMask, a.record.audioMask);
        EXPECT_EQ(b.record.kindBytes, a.record.kindBytes);
        EXPECT_EQ(b.record.eventMask, a.record.eventMask);
        EXPECT_EQ(b.record.videoBytes, a.record.videoBytes);
    }
    EXPECT_EQ(r.EarliestStart(), closed.EarliestStart());
    EXPECT_EQ(r.LatestEnd(), closed.LatestEnd());
    EXPECT_EQ(r.VideoEnd(), closed.VideoEnd());
    EXPECT_EQ(r.AudioEnd(), closed.AudioEnd());
    EXPECT_EQ(ReadFrames(r), w.video);
    EXPECT_EQ(ReadAudio(r), w.audio);

    // A summary count above 1023 cannot come from a closing writer: the
    // part is read as unclosed.
    auto big = w.idx;
    StoreLE32(&big[64 + 32], 5000);
    ASSERT_EQ(OpenBytes(&r, big, w.vid, w.aud), OpenResult::Ok);
    EXPECT_FALSE(r.IsClosedPart());
    EXPECT_EQ(ReadFrames(r), w.video);
}

// Every file of a closed part cut at offsets across its layout: the reader
// never fails on it beyond "not a recording", and yields a run of whole,
// unchanged frames from the start, as many as the cut leaves (of 10).
TEST(RecordingReader, FilesCutAnywhere)
{
    Written w;
    WriteSample(&w);
    size_t firstFrame = w.video[0].size();
    struct Cut {
        int file;  // 0 idx, 1 vid, 2 aud
        size_t keep;
        size_t frames;
    } cuts[] = {
        // No entry at all, half of one: nothing to index. One entry: the
        // first segment up to the key change, whose entry is gone.
        {0, 0, 0}, {0, 262336, 0}, {0, 262340, 0}, {0, 262344, 3},
        // Every entry, the trailer cut: every frame.
        {0, w.idx.size() - 64, 10}, {0, w.idx.size() - 1, 10},
        // The video up to its last whole frame.
        {1, 64, 0}, {1, 64 + 100, 0}, {1, 64 + firstFrame, 1},
        {1, w.vid.size() - 64 - 5, 9}, {1, w.vid.size() - 64, 10}, {1, w.vid.size() - 1, 10},
        // A damaged audio file costs sound, never a frame: cut to its
        // header, inside its first block, in the middle, at its trailer.
        {2, 64, 10}, {2, 64 + 100, 10}, {2, 64 + (w.aud.size() - 128) / 2, 10},
        {2, w.aud.size() - 64, 10}, {2, w.aud.size() - 30, 10},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(testing::Message() << "file " << c.file << " keep " << c.keep);
        std::vector<BYTE> files[3] = {w.idx, w.vid, w.aud};
        files[c.file].resize(std::min(c.keep, files[c.file].size()));
        CRecordingReader r;
        OpenResult res = OpenBytes(&r, files[0], files[1], files[2]);
        if (res != OpenResult::Ok) {
            EXPECT_EQ(res, OpenResult::NotRecording);
            EXPECT_EQ(c.frames, 0u);
            continue;
        }
        EXPECT_FALSE(r.IsClosedPart());
        auto frames = ReadFrames(r);
        EXPECT_EQ(frames.size(), c.frames);
        EXPECT_EQ(frames, std::vector<std::vector<BYTE>>(w.video.begin(), w.video.begin() + frames.size()));
        auto audio = ReadAudio(r);
        EXPECT_EQ(audio, std::vector<std::vector<BYTE>>(w.audio.begin(), w.audio.begin() + audio.size()));
    }
}

// The index alone, as the listing pages read a part whose video is gone:
// the segments and times its records give, and no frame.
TEST(RecordingReader, IndexAloneGivesItsRecordsAndTimes)
{
    Written w;
    WriteSample(&w);
    CRecordingReader whole;
    ASSERT_EQ(OpenBytes(&whole, w.idx, w.vid, w.aud), OpenResult::Ok);
    CRecordingReader r;
    ASSERT_EQ(r.OpenIndexOnly(std::make_unique<CMemoryRecordingSource>(w.idx)), OpenResult::Ok);
    EXPECT_TRUE(r.IsIndexOnly());
    EXPECT_FALSE(whole.IsIndexOnly());
    ASSERT_EQ(r.Segments().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.Segments()[i].record.start, whole.Segments()[i].record.start);
        EXPECT_EQ(r.Segments()[i].record.end, whole.Segments()[i].record.end);
        EXPECT_EQ(r.Segments()[i].entryCount, whole.Segments()[i].entryCount);
    }
    EXPECT_EQ(r.EarliestStart(), whole.EarliestStart());
    EXPECT_EQ(r.LatestEnd(), whole.LatestEnd());
    EXPECT_TRUE(ReadFrames(r).empty());

    // Never closed, the last record not yet written: the records there are.
    auto idx = w.idx;
    idx.resize(idx.size() - 64);
    std::fill(idx.begin() + 64, idx.begin() + 192, 0);
    std::fill(idx.begin() + 192 + 2 * 256, idx.begin() + 192 + 3 * 256, 0);
    ASSERT_EQ(r.OpenIndexOnly(std::make_unique<CMemoryRecordingSource>(idx)), OpenResult::Ok);
    ASSERT_EQ(r.Segments().size(), 2u);
    EXPECT_EQ(r.EarliestStart(), 200u);
    EXPECT_EQ(r.LatestEnd(), whole.Segments()[1].record.end);
    // Not an index at all.
    EXPECT_EQ(r.OpenIndexOnly(std::make_unique<CMemoryRecordingSource>(w.vid)), OpenResult::NotRecording);
}

// Values that do not check are refused where they are used.
TEST(RecordingReader, ValuesThatDoNotCheckAreRefused)
{
    Written w;
    WriteSample(&w);
    CRecordingReader r;

    // Segment records: off the entry grid, beyond the entries, going back,
    // or pointing at nothing: each such record is skipped.
    struct SegCase {
        size_t slot;
        DWORD firstEntry;
        size_t segments;
    } segCases[] = {{1, 262337, 2}, {1, DWORD(w.idx.size()), 2}, {1, 262336 + 8 * 200, 2},
                    {1, 0, 2},      {1, 100, 2},                 {2, 262336, 2}};
    for (const auto& c : segCases) {
        SCOPED_TRACE(c.firstEntry);
        auto idx = w.idx;
        StoreLE32(&idx[192 + 256 * c.slot + 32], c.firstEntry);
        ASSERT_EQ(OpenBytes(&r, idx, w.vid, w.aud), OpenResult::Ok);
        EXPECT_EQ(r.Segments().size(), c.segments);
        EXPECT_EQ(ReadFrames(r), w.video);  // the segment before runs on over its frames
    }

    ASSERT_EQ(OpenBytes(&r, w.idx, w.vid, w.aud), OpenResult::Ok);
    const auto& seg = r.Segments()[0];
    FrameIndexEntry e;
    EXPECT_FALSE(r.ReadEntry(seg, seg.entryCount, &e));

    // Entries that point outside the data: a frame outside is refused, an
    // audio block outside is no audio (the entry keeps its frame).
    struct EntryCase {
        DWORD vid, aud;
        bool ok;
        DWORD audRead;
    } entryCases[] = {{64, 0, true, 0},
                      {63, 0, false, 0},
                      {DWORD(r.VideoEnd() - 191), 0, false, 0},
                      {64, 63, true, kNoAudioOffset},
                      {64, 64, true, 64},
                      {64, DWORD(r.AudioEnd() - 63), true, kNoAudioOffset}};
    for (const auto& c : entryCases) {
        auto idx = w.idx;
        StoreLE32(&idx[262336], c.vid);
        StoreLE32(&idx[262336 + 4], c.aud);
        CRecordingReader q;
        ASSERT_EQ(OpenBytes(&q, idx, w.vid, w.aud), OpenResult::Ok);
        e = FrameIndexEntry{};
        EXPECT_EQ(q.ReadEntry(q.Segments()[0], 0, &e), c.ok) << c.vid << " " << c.aud;
        if (c.ok) {
            EXPECT_EQ(e.vidOffset, c.vid);
            EXPECT_EQ(e.audOffset, c.audRead) << c.aud;
        }
    }

    // Frame headers: marker, length, back link.
    struct FrameCase {
        size_t offset;
        DWORD value;
    } frameCases[] = {{16, 0x20061124}, {28, 0xFFFFFFF0}, {28, DWORD(kMaxVideoData + 1)}, {32, 65}, {32, 0}};
    for (const auto& c : frameCases) {
        auto vid = w.vid;
        StoreLE32(&vid[64 + c.offset], c.value);
        CRecordingReader q;
        ASSERT_EQ(OpenBytes(&q, w.idx, vid, w.aud), OpenResult::Ok);
        VidFrameHeader h;
        EXPECT_FALSE(q.ReadVideoHeader(64, &h)) << c.offset;
    }
    VidFrameHeader h;
    ASSERT_TRUE(r.ReadVideoHeader(64, &h));
    uint64_t second = CRecordingReader::NextVideoOffset(64, h);
    auto vid = w.vid;
    StoreLE32(&vid[second + 32], DWORD(second));  // a back link to itself
    CRecordingReader q;
    ASSERT_EQ(OpenBytes(&q, w.idx, vid, w.aud), OpenResult::Ok);
    EXPECT_FALSE(q.ReadVideoHeader(second, &h));

    // Audio blocks: more than sixteen channels of data, or past the end.
    auto aud = w.aud;
    StoreLE32(&aud[64 + 28], DWORD(kMaxAudioData + 1));
    ASSERT_EQ(OpenBytes(&q, w.idx, w.vid, aud), OpenResult::Ok);
    AudBlockHeader a;
    EXPECT_FALSE(q.ReadAudioHeader(64, &a));
    EXPECT_TRUE(r.ReadAudioHeader(0, &a));  // the file header as a block of no data
    EXPECT_EQ(a.Length(), 0u);
    std::vector<BYTE> none;  // no data: nothing is copied into its (null) storage
    EXPECT_TRUE(r.ReadAudioBlock(0, &a, &none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(r.ReadAudioHeader(r.AudioEnd() - 63, &a));

    // The channel name is read within its field.
    vid = w.vid;
    std::memset(&vid[64 + 96], 'A', 32);
    vid[64 + 128] = 'B';
    ASSERT_EQ(OpenBytes(&q, w.idx, vid, w.aud), OpenResult::Ok);
    ASSERT_TRUE(q.ReadVideoHeader(64, &h));
    EXPECT_EQ(h.Name(), std::string(32, 'A'));
}

// The player's read-ahead window gives back the very bytes of direct reads:
// forward (refills), backward along the back links (direct reads), the data
// of a frame whose header was read, frames larger than the window, and a
// window that meets the end of the video; every read stays inside the file.
TEST(RecordingReader, ReadAheadWindowReadsTheSameBytes)
{
    Written w;
    WriteSample(&w);
    for (size_t window : {size_t(100), size_t(192), size_t(300), size_t(1000), size_t(1) << 20}) {
        SCOPED_TRACE(window);
        CRecordingReader r;
        ASSERT_EQ(OpenBytes(&r, w.idx, w.vid, w.aud), OpenResult::Ok);
        r.SetVideoReadAhead(window);
        EXPECT_EQ(ReadFrames(r), w.video);

        // Forward with ReadVideoData after each header, then back again.
        std::vector<uint64_t> offsets;
        uint64_t pos = kFirstBlockOffset;
        VidFrameHeader h;
        std::vector<BYTE> data;
        size_t i = 0;
        while (pos < r.VideoEnd() && r.ReadVideoHeader(pos, &h)) {
            ASSERT_TRUE(r.ReadVideoData(pos, h, &data));
            std::vector<BYTE> b(h.bytes.begin(), h.bytes.end());
            b.insert(b.end(), data.begin(), data.end());
            ASSERT_LT(i, w.video.size());
            EXPECT_EQ(WithoutBackLink(b), w.video[i++]);
            offsets.push_back(pos);
            pos = CRecordingReader::NextVideoOffset(pos, h);
        }
        EXPECT_EQ(i, w.video.size());
        for (size_t k = offsets.size(); k-- > 0;) {
            ASSERT_TRUE(r.ReadVideoHeader(offsets[k], &h));
            ASSERT_TRUE(r.ReadVideoData(offsets[k], h, &data));
            std::vector<BYTE> b(h.bytes.begin(), h.bytes.end());
            b.insert(b.end(), data.begin(), data.end());
            EXPECT_EQ(WithoutBackLink(b), w.video[k]);
        }
        // A header that does not lie where the data is asked for is refused
        // when its length would pass the video end.
        VidFrameHeader big = h;
        StoreLE32(&big.bytes[VidFrameHeader::kOffLength], DWORD(r.VideoEnd()));
        EXPECT_FALSE(r.ReadVideoData(offsets.back(), big, &data));
    }
}
