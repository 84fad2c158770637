// libFuzzer entry for the recording files, in two modes chosen by the first
// byte:
//  - even: arbitrary files. Three length words split the rest into an .idx
//    (its first 1,216 bytes: header, summary and four segment slots; zeros
//    up to the first entry; then the rest as entries and tail), a .vid and
//    an .aud. The part is opened and every segment, entry, frame and audio
//    block is walked.
//  - odd: a round trip. The rest is a list of blocks (16-bit little-endian
//    length, then the block) pushed through the writer into memory; reading
//    the parts back must give exactly the blocks the writer accepted.
// Built with RZ_RECORDING_SEEDS it is instead a program that writes a seed
// corpus into the folder given: writer-made downloads, closed and cut, and
// block lists.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "localplay/RecordingReader.h"
#include "localplay/TransferThread.h"
#include "tests/localplay/DownloadFixture.h"
#include "fuzz/PooledFileLayer.h"
#include "tests/localplay/MemoryFileLayer.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr size_t kSparseIdxHead = 1216;

void WalkPart(const rec::CRecordingReader& r)
{
    volatile uint64_t sink = 0;
    Bytes data;
    for (size_t i = 0; i < r.Segments().size(); ++i) {
        const auto& seg = r.Segments()[i];
        // Every entry, its frame header and its audio block.
        uint64_t entries = std::min<uint64_t>(seg.entryCount, 4096);
        for (uint64_t k = 0; k < entries; ++k) {
            rec::FrameIndexEntry e;
            if (!r.ReadEntry(seg, k, &e))
                continue;
            rec::VidFrameHeader h;
            if (r.ReadVideoHeader(e.vidOffset, &h))
                sink = sink + h.Time() + h.Name().size();
            rec::AudBlockHeader a;
            if (r.ReadAudioBlock(e.audOffset, &a, &data))
                sink = sink + data.size();
        }
        // The segment's frames one after the other, as playback reads them.
        rec::FrameIndexEntry first;
        if (r.ReadEntry(seg, 0, &first)) {
            uint64_t limit = r.SegmentVideoLimit(i);
            rec::VidFrameHeader h;
            uint64_t pos = first.vidOffset;
            for (int steps = 0; steps < 4096 && pos < limit && r.ReadVideoFrame(pos, &h, &data); ++steps)
                pos = rec::CRecordingReader::NextVideoOffset(pos, h);
        }
        sink = sink + rec::CRecordingReader::EntryIndexForTime(seg, seg.record.start + 3) +
               rec::CRecordingReader::EntryIndexForTime(seg, 0xFFFFFFFFu);
    }
    // The audio file from its start.
    rec::AudBlockHeader a;
    uint64_t apos = 0;
    for (int steps = 0; steps < 4096 && r.ReadAudioBlock(apos, &a, &data); ++steps)
        apos = rec::CRecordingReader::NextAudioOffset(apos, a);
}

[[maybe_unused]] void RunFiles(const uint8_t* data, size_t size)
{
    if (size < 12)
        return;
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
    // The slot table is mostly zeros: only its head comes from the input,
    // unless the first length word's top bit asks for a short .idx as is.
    // The files' storage is kept from input to input: a fresh quarter
    // megabyte of slot table each time costs more in page faults than the
    // whole walk.
    static Bytes idx, vid, aud;
    if (lens[0] & 0x80000000u) {
        idx.assign(data, data + take[0]);
    } else {
        idx.assign(rec::kIdxEntriesOffset, 0);
        size_t head = std::min(take[0], kSparseIdxHead);
        std::copy(data, data + head, idx.begin());
        idx.insert(idx.end(), data + head, data + take[0]);
    }
    vid.assign(data + take[0], data + take[0] + take[1]);
    aud.assign(data + take[0] + take[1], data + take[0] + take[1] + take[2]);
    rec::CRecordingReader r;
    if (r.Open(std::make_unique<CMemoryRecordingSource>(idx), std::make_unique<CMemoryRecordingSource>(vid),
               std::make_unique<CMemoryRecordingSource>(aud)) == rec::OpenResult::Ok)
        WalkPart(r);
}

// A block of the input, where it lies.
struct Span {
    const uint8_t* data;
    size_t size;
};

// The writer's own acceptance rule, restated so that a writer that keeps a
// bad block or loses a good one is caught.
bool Acceptable(Span b, bool* video)
{
    *video = b.size >= 20 && LoadLE32(b.data + 16) == rec::kVideoMarker;
    if (*video)
        return b.size >= rec::kVidFrameHeaderSize && LoadLE32(b.data + 28) == b.size - rec::kVidFrameHeaderSize;
    if (b.size < rec::kAudBlockHeaderSize || LoadLE32(b.data + 28) != b.size - rec::kAudBlockHeaderSize)
        return false;
    int channels = rec::CountChannels(LoadLE32(b.data + 48));
    return channels > 0 && b.size - rec::kAudBlockHeaderSize == size_t(channels) * rec::kAudioBytesPerChannel;
}

// A block read back against the one pushed: the same bytes, but for a
// video frame's back link, which is the writer's (ReadFrames gives it as
// zero).
bool SameBlock(const Bytes& got, Span want, bool video)
{
    if (got.size() != want.size)
        return false;
    if (!video)
        return std::equal(got.begin(), got.end(), want.data);
    constexpr size_t link = rec::VidFrameHeader::kOffBackLink;
    return std::equal(got.begin(), got.begin() + link, want.data) &&
           std::equal(got.begin() + link + 4, got.end(), want.data + link + 4);
}

void RunRoundTrip(const uint8_t* data, size_t size)
{
    // The blocks stay where they are in the input: only the writer's queue
    // copies them, as it does a received block.
    static std::vector<Span> video, audio;
    video.clear();
    audio.clear();
    static fuzzfiles::CPooledFileLayer files;
    files.Reset();
    rztest::PostLog log;
    TransferConfig c;
    c.folder = "/f/";
    c.name = "r";
    c.files = &files;
    c.post = log.Hook();
    c.clock = [] { return DWORD(1000); };
    c.splitThreshold = 16 * 1024;
    // The blocks are written on this thread at Stop: a thread started for
    // every input cost more than the writing and the reading back together,
    // and the order in which the blocks are batched no longer depends on
    // timing, so a saved input writes the same files again.
    c.ownThread = false;
    CTransferThread w(c);
    if (!w.Start())
        std::abort();
    while (size >= 2) {
        Span b{data + 2, std::min<size_t>(LoadLE16(data), size - 2)};
        data += 2 + b.size;
        size -= 2 + b.size;
        bool isVideo = false;
        if (Acceptable(b, &isVideo))
            (isVideo ? video : audio).push_back(b);
        const DWORD header[4] = {kCmdTransOnData << 7, DWORD(b.size) | (1u << 30), 0, 0};
        w.PushBlock(header, b.data, b.size);
    }
    w.Stop();
    size_t gotVideo = 0, gotAudio = 0;
    for (const auto& p : w.PartPaths()) {
        rec::CRecordingReader r;
        if (files.OpenPart(p.substr(0, p.size() - 4), &r) != rec::OpenResult::Ok || !r.IsClosedPart())
            std::abort();
        for (const auto& f : rztest::ReadFrames(r))
            if (gotVideo == video.size() || !SameBlock(f, video[gotVideo++], true))
                std::abort();
        for (const auto& a : rztest::ReadAudio(r))
            if (gotAudio == audio.size() || !SameBlock(a, audio[gotAudio++], false))
                std::abort();
        WalkPart(r);
    }
    if (gotVideo != video.size() || gotAudio != audio.size())
        std::abort();
}

} // namespace

#if !defined(RZ_RECORDING_SEEDS)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        RunRoundTrip(data + 1, size - 1);
    else
        RunFiles(data + 1, size - 1);
    return 0;
}

#else

#include <fstream>
#include <string>

namespace {

void Save(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<Bytes> SeedStream(int variant)
{
    std::vector<Bytes> s;
    for (DWORD i = 0; i < 8; ++i) {
        DWORD t = 50 + i + (variant && i >= 5 ? 3 : 0);
        s.push_back(rztest::MakeVideoBlock(t, int(i) < 3 + variant ? 1 : 2, int(i % 2), 40 + i, BYTE(i % 3), i, i));
        if (i % 2)
            s.push_back(rztest::MakeAudioBlock(t, i % 4 == 1 ? 0x1 : 0x3, i));
    }
    return s;
}

void PutSparseFiles(const std::string& folder, const std::string& name, const Bytes& idx, const Bytes& vid,
                    const Bytes& aud)
{
    Bytes out{0};
    size_t entries = idx.size() > rec::kIdxEntriesOffset ? idx.size() - rec::kIdxEntriesOffset : 0;
    size_t idxLen = kSparseIdxHead + entries;
    for (size_t v : {idxLen, vid.size(), aud.size()})
        for (int i = 0; i < 4; ++i)
            out.push_back(BYTE(v >> (8 * i)));
    out.insert(out.end(), idx.begin(), idx.begin() + kSparseIdxHead);
    out.insert(out.end(), idx.begin() + rec::kIdxEntriesOffset, idx.end());
    out.insert(out.end(), vid.begin(), vid.end());
    out.insert(out.end(), aud.begin(), aud.end());
    Save(folder, name, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    std::string folder = argv[1];
    for (int variant = 0; variant < 2; ++variant) {
        auto stream = SeedStream(variant);
        // Block lists for the round trip.
        Bytes list{1};
        for (const auto& b : stream) {
            list.push_back(BYTE(b.size()));
            list.push_back(BYTE(b.size() >> 8));
            list.insert(list.end(), b.begin(), b.end());
        }
        Save(folder, "blocks" + std::to_string(variant), list);
        RunRoundTrip(list.data() + 1, list.size() - 1);

        // The same download as files, closed and cut short.
        rztest::MemoryFileLayer files;
        rztest::PostLog log;
        TransferConfig c;
        c.folder = "/f/";
        c.name = "s";
        c.files = &files;
        c.post = log.Hook();
        {
            CTransferThread w(c);
            if (!w.Start())
                return 1;
            for (const auto& b : stream)
                rztest::Push(w, b);
            w.Stop();
        }
        Bytes idx = files.Get("/f/s.idx"), vid = files.Get("/f/s.vid"), aud = files.Get("/f/s.aud");
        PutSparseFiles(folder, "closed" + std::to_string(variant), idx, vid, aud);
        PutSparseFiles(folder, "cut" + std::to_string(variant), Bytes(idx.begin(), idx.end() - 64 - 8),
                       Bytes(vid.begin(), vid.end() - 64 - 20), Bytes(aud.begin(), aud.end() - 64));
    }
    std::printf("seeds written to %s\n", folder.c_str());
    return 0;
}

#endif
