// The play list built from writer-made Download folders: the order and joins
// of split downloads, the start node of a request, requests that find
// nothing, audio masks, the lower-case tag and a damaged middle part.
#include <filesystem>

#include <gtest/gtest.h>

#include "localplay/LocalPlayList.h"
#include "tests/localplay/PlayFixture.h"
#include "tests/support/TempDir.h"

using namespace localplay;
using namespace rztest;

namespace {

constexpr size_t kBlock = rec::kVidFrameHeaderSize + 200;

// N in three parts of ten seconds (1000-1028) and M (1005-1007), which
// sorts between N and N_001.
struct SplitFolder {
    TempDir dir;
    std::string folder = dir.path() + "/Download/";
    SplitFolder()
    {
        std::filesystem::create_directories(folder);
        Stream n;
        n.Seconds(1000, 29, {0});
        auto parts = WriteDownload(folder, "N", n, rec::kFirstBlockOffset + kBlock * 9, 7000);
        EXPECT_EQ(parts.size(), 3u);
        Stream m;
        m.Seconds(1005, 3, {1});
        WriteDownload(folder, "M", m);
    }
    std::vector<std::string> Names(CLocalPlayList& list)
    {
        std::lock_guard<std::mutex> lock(list.Lock());
        std::vector<std::string> out;
        for (auto& node : list.Nodes())
            out.push_back(RecordingNameOf(node.vidPath));
        return out;
    }
};

} // namespace

TEST(LocalPlayList, SplitDownloadPlaysAsOneWithAnotherRecordingBetween)
{
    SplitFolder f;
    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 1003;
    ASSERT_TRUE(BuildPlayList(f.folder, req, &list));
    EXPECT_EQ(f.Names(list), (std::vector<std::string>{"N", "N_001", "N_002", "M"}));
    std::lock_guard<std::mutex> lock(list.Lock());
    const auto& n = list.Nodes();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_FALSE(n[0].joinsPrev);
    EXPECT_TRUE(n[0].joinsNext);
    EXPECT_TRUE(n[1].joinsPrev && n[1].joinsNext);
    EXPECT_TRUE(n[2].joinsPrev);
    EXPECT_FALSE(n[2].joinsNext);
    EXPECT_FALSE(n[3].joinsPrev || n[3].joinsNext);
    EXPECT_TRUE(list.JoinedToNext(0) && list.JoinedToNext(1));
    EXPECT_FALSE(list.JoinedToNext(2));
    // The start node begins at the frame of the requested second; its
    // start-at is the request, every other node starts at its segment.
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(n[0].startAt, 1003u);
    EXPECT_EQ(n[0].vidStart, rec::kFirstBlockOffset + 3 * kBlock);
    EXPECT_EQ(n[1].startAt, n[1].start);
    EXPECT_EQ(n[1].vidStart, n[1].vidRangeStart);
    EXPECT_EQ(n[0].vidRangeStart, rec::kFirstBlockOffset);
    EXPECT_EQ(n[0].vidRangeEnd, rec::kFirstBlockOffset + 10 * kBlock);
}

TEST(LocalPlayList, RequestsPositionTheListOrFindNothing)
{
    SplitFolder f;
    // G: two segments with a hole (2000-2004, 2010-2014).
    Stream g;
    g.Seconds(2000, 5, {2});
    g.Seconds(2010, 5, {2});
    WriteDownload(f.folder, "G", g);

    struct Case {
        const char* name;
        DWORD start;
        bool found;
        const char* current;
        DWORD startAt;
    } cases[] = {
        {"", 999, true, "N", 1000},        // the first node that starts later
        {"N_001", 1012, true, "N_001", 1012},
        {"N", 1012, false, "", 0},         // not in that recording
        {"G", 2007, false, "", 0},         // in its hole
        {"G", 2011, true, "G", 2011},
        {"", 5000, false, "", 0},
        {"missing", 1003, false, "", 0},
    };
    for (const auto& c : cases) {
        CLocalPlayList list;
        LocalPlayRequest req;
        req.name = c.name;
        req.start = c.start;
        EXPECT_EQ(BuildPlayList(f.folder, req, &list), c.found) << c.name << " " << c.start;
        std::lock_guard<std::mutex> lock(list.Lock());
        if (!c.found) {
            EXPECT_TRUE(list.Empty());
            EXPECT_TRUE(list.Nodes().empty());
            continue;
        }
        const auto& node = list.Nodes()[size_t(list.Current())];
        EXPECT_EQ(RecordingNameOf(node.vidPath), c.current) << c.name;
        EXPECT_EQ(node.startAt, c.startAt) << c.name;
    }
}

TEST(LocalPlayList, AudioMaskNeedsAudioDataInTheSegment)
{
    TempDir dir;
    std::string folder = dir.path() + "/";
    Stream s;
    s.Seconds(100, 2, {0, 1});
    s.Audio(101, 0x3);
    s.Seconds(102, 2, {0, 1});
    s.Seconds(110, 3, {0, 1});  // jumps start segments without audio
    s.Seconds(120, 3, {0, 1});
    auto parts = WriteDownload(folder, "A", s);
    ASSERT_EQ(parts.size(), 1u);
    // The second segment's record claims audio it has no data for.
    PatchLE32(parts[0], rec::kIdxSlotsOffset + rec::kIdxSegmentSize + rec::IdxSegment::kOffAudioMask, 0x3);

    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 100;
    ASSERT_TRUE(BuildPlayList(folder, req, &list));
    std::lock_guard<std::mutex> lock(list.Lock());
    ASSERT_EQ(list.Nodes().size(), 3u);
    EXPECT_EQ(list.Nodes()[0].audioMask, 0x3u);
    EXPECT_TRUE(list.Nodes()[0].hasAudio);
    EXPECT_EQ(list.Nodes()[1].audioMask, 0u);
    EXPECT_FALSE(list.Nodes()[1].hasAudio);
    EXPECT_EQ(list.Nodes()[1].videoMask, 0x3u);
}

TEST(LocalPlayList, MissingOrEmptyAudioFileLeavesThePicture)
{
    for (bool remove : {true, false}) {
        TempDir dir;
        std::string folder = dir.path() + "/";
        Stream s;
        s.Seconds(100, 2, {0});
        s.Audio(100, 0x1);
        s.Seconds(102, 2, {0});
        auto parts = WriteDownload(folder, "q", s);
        const std::string aud = rec::CRecordingReader::SiblingPath(parts[0], "aud");
        if (remove)
            std::filesystem::remove(aud);
        else
            WriteAll(aud, {});
        CLocalPlayList list;
        LocalPlayRequest req;
        req.start = 100;
        ASSERT_TRUE(BuildPlayList(folder, req, &list)) << remove;
        std::lock_guard<std::mutex> lock(list.Lock());
        ASSERT_EQ(list.Nodes().size(), 1u);
        EXPECT_FALSE(list.Nodes()[0].hasAudio);
        EXPECT_EQ(list.Nodes()[0].audioMask, 0u);
        // Every second stays reachable, the ones after the audio block too.
        PlayListNode node = list.Nodes()[0];
        ASSERT_TRUE(SeekNodeToTime(&node, 103));
        EXPECT_EQ(node.vidStart, rec::kFirstBlockOffset + 3 * (rec::kVidFrameHeaderSize + 200));
        EXPECT_EQ(node.audStart, 0u);
    }
}

// An audio file cut in the middle (its header intact) costs the segments
// behind the cut their sound, never their picture.
TEST(LocalPlayList, AudioFileCutInTheMiddleKeepsEverySegmentsPicture)
{
    TempDir dir;
    std::string folder = dir.path() + "/";
    Stream s;
    for (DWORD t : {100u, 110u, 120u}) {  // three segments, each with sound
        s.Audio(t, 0x1);
        s.Seconds(t, 4, {0});
        s.Audio(t + 2, 0x1);
    }
    auto parts = WriteDownload(folder, "cut", s);
    ASSERT_EQ(parts.size(), 1u);
    const std::string aud = rec::CRecordingReader::SiblingPath(parts[0], "aud");
    std::vector<BYTE> bytes = ReadAll(aud);
    const size_t block = rec::kAudBlockHeaderSize + rec::kAudioBytesPerChannel;
    ASSERT_EQ(bytes.size(), rec::kFirstBlockOffset + 6 * block + rec::kIdxTrailerSize);
    bytes.resize(rec::kFirstBlockOffset + 3 * block + block / 2);  // in the second segment's 2nd block
    WriteAll(aud, bytes);

    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 100;
    ASSERT_TRUE(BuildPlayList(folder, req, &list));
    std::lock_guard<std::mutex> lock(list.Lock());
    const auto& n = list.Nodes();
    ASSERT_EQ(n.size(), 3u);
    const DWORD vidEnd = DWORD(rec::kFirstBlockOffset + 12 * (rec::kVidFrameHeaderSize + 200));
    EXPECT_EQ(n[0].vidRangeEnd, n[1].vidRangeStart);
    EXPECT_EQ(n[1].vidRangeEnd, n[2].vidRangeStart);
    EXPECT_EQ(n[2].vidRangeEnd, vidEnd);
    // Sound up to the last whole block: the first two segments keep theirs,
    // the last has none.
    EXPECT_TRUE(n[0].hasAudio);
    EXPECT_TRUE(n[1].hasAudio);
    EXPECT_EQ(n[0].audRangeEnd, rec::kFirstBlockOffset + 2 * block);
    EXPECT_EQ(n[1].audRangeEnd, rec::kFirstBlockOffset + 3 * block);
    EXPECT_FALSE(n[2].hasAudio);
    EXPECT_EQ(n[2].audioMask, 0u);
}

// A segment whose first index entry is damaged gives no node; the segment
// before it keeps its picture and sound up to the next one that reads.
TEST(LocalPlayList, ABadFirstEntryLeavesThePreviousSegmentWhole)
{
    TempDir dir;
    std::string folder = dir.path() + "/";
    Stream s;
    for (DWORD t : {100u, 110u, 120u}) {
        s.Audio(t, 0x1);
        s.Seconds(t, 3, {0});
    }
    auto parts = WriteDownload(folder, "bad", s);
    ASSERT_EQ(parts.size(), 1u);
    rec::CRecordingReader r;
    ASSERT_EQ(r.Open(parts[0]), rec::OpenResult::Ok);
    ASSERT_EQ(r.Segments().size(), 3u);
    const uint64_t entry = r.Segments()[1].firstEntry;
    rec::FrameIndexEntry third;
    ASSERT_TRUE(r.ReadEntry(r.Segments()[2], 0, &third));
    r.Close();
    PatchLE32(parts[0], entry, 5);  // a .vid offset inside the file header

    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 100;
    ASSERT_TRUE(BuildPlayList(folder, req, &list));
    std::lock_guard<std::mutex> lock(list.Lock());
    const auto& n = list.Nodes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].start, 100u);
    EXPECT_EQ(n[1].start, 120u);
    EXPECT_EQ(n[0].vidRangeEnd, third.vidOffset);
    EXPECT_EQ(n[0].audRangeEnd, third.audOffset);
    EXPECT_TRUE(n[0].hasAudio);
    EXPECT_EQ(n[1].vidRangeStart, third.vidOffset);
}

TEST(LocalPlayList, TagCaseAndFilesThatAreNotRecordings)
{
    TempDir dir;
    std::string folder = dir.path() + "/";
    Stream s;
    s.Seconds(100, 3, {0});
    auto parts = WriteDownload(folder, "lower", s);
    auto vid = ReadAll(rec::CRecordingReader::SiblingPath(parts[0], "vid"));
    std::memcpy(vid.data(), "rzrec7300", 9);
    WriteAll(rec::CRecordingReader::SiblingPath(parts[0], "vid"), vid);
    // Names that only look like recordings.
    WriteAll(folder + "junk.idx", std::vector<BYTE>(100, 0));
    WriteAll(folder + "junk.vid", std::vector<BYTE>(100, 0));
    WriteAll(folder + "x.idx.bak", std::vector<BYTE>(10, 0));
    EXPECT_EQ(ScanRecordingNames(folder), (std::vector<std::string>{"lower"}));
}

TEST(LocalPlayList, DamagedMiddlePartLeavesItsNeighboursUnjoined)
{
    SplitFolder f;
    // N_001's header magic is broken: it gives no node.
    PatchLE32(f.folder + "N_001.idx", rec::IdxHeader::kOffMagic, 0x12345678);
    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 1000;
    ASSERT_TRUE(BuildPlayList(f.folder, req, &list));
    auto names = f.Names(list);
    std::lock_guard<std::mutex> lock(list.Lock());
    ASSERT_EQ(list.Nodes().size(), 3u);
    EXPECT_EQ(names[0], "N");
    EXPECT_FALSE(list.Nodes()[0].joinsNext);
    EXPECT_FALSE(list.JoinedToNext(0));
    EXPECT_FALSE(list.JoinedToNext(1));
}

TEST(LocalPlayList, OrderIsStableAndLinkCyclesEnd)
{
    // Equal starts keep name order; a cycle of ids places each part once.
    std::vector<PartOrder> parts = {{"a", 5, 0, 11}, {"b", 5, 12, 0}, {"c", 3, 11, 12}, {"d", 0, 12, 11}};
    auto out = OrderParts(parts);
    std::vector<std::string> names;
    for (auto& p : out)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_EQ(out.size(), 4u);
}

TEST(LocalPlayList, SeekNodeToTimeMovesOnlyTheStartOffsets)
{
    SplitFolder f;
    CLocalPlayList list;
    LocalPlayRequest req;
    req.start = 1000;
    ASSERT_TRUE(BuildPlayList(f.folder, req, &list));
    std::lock_guard<std::mutex> lock(list.Lock());
    PlayListNode node = list.Nodes()[1];
    ASSERT_TRUE(SeekNodeToTime(&node, 1014));
    EXPECT_EQ(node.vidStart, rec::kFirstBlockOffset + 4 * kBlock);
    EXPECT_EQ(node.startAt, 1010u);
    PlayListNode gone = node;
    gone.vidPath = f.folder + "nothing.vid";
    EXPECT_FALSE(SeekNodeToTime(&gone, 1014));
}

TEST(LocalPlayList, DownloadFolderFollowsTheMode)
{
    EXPECT_EQ(LocalDownloadFolder("/home/u/RZ7300M", false, "/opt/x/rz7300m"), "/home/u/RZ7300M/Download/");
    EXPECT_EQ(LocalDownloadFolder("/home/u/RZ7300M/", false, ""), "/home/u/RZ7300M/Download/");
    EXPECT_EQ(LocalDownloadFolder("/home/u/RZ7300M", true, "/media/stick/rz7300m"), "/media/stick/Download/");
}
