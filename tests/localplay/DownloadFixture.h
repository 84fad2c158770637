// Synthetic download streams for the writer and the reader: video and audio
// blocks as the recorder sends them, pushed as the session pushes them, and
// read back through the reader for comparison.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "localplay/RecordingReader.h"
#include "localplay/TransferThread.h"

namespace rztest {

// Fills the header and data with bytes from a linear congruential generator seeded by seed and
// time, then overwrites the header fields. Equal arguments therefore give identical blocks, and
// different frames compare unequal byte for byte.
inline std::vector<BYTE> MakeVideoBlock(DWORD time, DWORD key, int channel, size_t dataLen, BYTE kind = 0,
                                        DWORD eventMask = 0, DWORD seed = 1)
{
    std::vector<BYTE> b(rec::kVidFrameHeaderSize + dataLen);
    DWORD x = seed * 2654435761u + time;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<BYTE>(x >> 16);
    }
    using H = rec::VidFrameHeader;
    StoreLE32(&b[H::kOffMarker], rec::kVideoMarker);
    StoreLE32(&b[H::kOffTime], time);
    StoreLE32(&b[H::kOffLength], static_cast<DWORD>(dataLen));
    StoreLE32(&b[H::kOffBackLink], 0);
    StoreLE32(&b[H::kOffSegmentKey], key);
    StoreLE32(&b[H::kOffEventMask], eventMask);
    b[H::kOffKindBytes + 2] = kind;
    // The name field is zeroed first, so everything after "CAM" is zero.
    std::memset(&b[H::kOffName], 0, H::kNameSize);
    std::memcpy(&b[H::kOffName], "CAM", 3);
    // Only the low four bits of the channel are kept, so channel 17 is stored as 1.
    b[H::kOffChannel] = static_cast<BYTE>(channel & 0x0F);
    return b;
}

// Builds an audio block sized from the channel count in mask: 0x3 gives two channels of
// kAudioBytesPerChannel bytes each. The block time is stored in both the time and the seconds
// fields.
inline std::vector<BYTE> MakeAudioBlock(DWORD time, DWORD mask, DWORD seed = 7)
{
    size_t channels = size_t(rec::CountChannels(mask));
    std::vector<BYTE> b(rec::kAudBlockHeaderSize + channels * rec::kAudioBytesPerChannel);
    DWORD x = seed * 40503u + time;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<BYTE>(x >> 24);
    }
    using H = rec::AudBlockHeader;
    StoreLE32(&b[H::kOffMarker], 0x2518F049);
    StoreLE32(&b[H::kOffTime], time);
    StoreLE32(&b[H::kOffLength], static_cast<DWORD>(channels * rec::kAudioBytesPerChannel));
    StoreLE32(&b[H::kOffSeconds], time);
    StoreLE32(&b[H::kOffMask], mask);
    return b;
}

inline bool Push(ITransferWriter& w, const std::vector<BYTE>& payload, DWORD command = kCmdTransOnData)
{
    // Word 0 holds the command shifted left by 7. Word 1 holds the payload size with bit 30 set.
    DWORD header[4] = {command << 7, static_cast<DWORD>(payload.size()) | (1u << 30), 0, 0};
    return w.PushBlock(header, payload.data(), payload.size());
}

// A video block as it should read back: the back link is the writer's.
inline std::vector<BYTE> WithoutBackLink(std::vector<BYTE> b)
{
    // A block shorter than a video header is returned unchanged.
    if (b.size() >= rec::kVidFrameHeaderSize)
        std::memset(&b[rec::VidFrameHeader::kOffBackLink], 0, 4);
    return b;
}

// Every frame of a part in file order, read through the segments (header
// and data, back link zeroed), and every audio block up to the audio end.
inline std::vector<std::vector<BYTE>> ReadFrames(const rec::CRecordingReader& r)
{
    std::vector<std::vector<BYTE>> out;
    // Each segment's first index entry gives its starting video offset. A segment whose entry
    // cannot be read is skipped, and each walk ends at the segment's video limit or at the first
    // frame that fails to read.
    for (size_t i = 0; i < r.Segments().size(); ++i) {
        rec::FrameIndexEntry e;
        if (!r.ReadEntry(r.Segments()[i], 0, &e))
            continue;
        uint64_t limit = r.SegmentVideoLimit(i);
        uint64_t pos = e.vidOffset;
        rec::VidFrameHeader h;
        std::vector<BYTE> data;
        while (pos < limit && r.ReadVideoFrame(pos, &h, &data)) {
            std::vector<BYTE> b(h.bytes.begin(), h.bytes.end());
            b.insert(b.end(), data.begin(), data.end());
            out.push_back(WithoutBackLink(b));
            pos = rec::CRecordingReader::NextVideoOffset(pos, h);
        }
    }
    return out;
}

inline std::vector<std::vector<BYTE>> ReadAudio(const rec::CRecordingReader& r)
{
    std::vector<std::vector<BYTE>> out;
    // Audio is walked from the first block offset until AudioEnd or until a block fails to read.
    uint64_t pos = rec::kFirstBlockOffset;
    rec::AudBlockHeader h;
    std::vector<BYTE> data;
    while (pos < r.AudioEnd() && r.ReadAudioBlock(pos, &h, &data)) {
        std::vector<BYTE> b(h.bytes.begin(), h.bytes.end());
        b.insert(b.end(), data.begin(), data.end());
        out.push_back(b);
        pos = rec::CRecordingReader::NextAudioOffset(pos, h);
    }
    return out;
}

// What the writer posted, in order.
struct PostLog {
    struct Post {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The writer posts from its own thread while the test reads, so every access goes through this
    // mutex.
    std::mutex mutex;
    std::vector<Post> posts;

    // The callback captures this PostLog, so the log must outlive the writer's use of the
    // callback.
    std::function<void(UINT, WPARAM, LPARAM)> Hook()
    {
        return [this](UINT m, WPARAM w, LPARAM l) {
            std::lock_guard<std::mutex> lock(mutex);
            posts.push_back({m, w, l});
        };
    }
    int Count(UINT message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& p : posts)
            n += p.message == message;
        return n;
    }
    std::vector<LPARAM> Notices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<LPARAM> out;
        for (auto& p : posts)
            if (p.message == WM_NOTICE)
                out.push_back(p.lParam);
        return out;
    }
    std::vector<WPARAM> Progress()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<WPARAM> out;
        for (auto& p : posts)
            if (p.message == WM_TRANS_PROGRESS)
                out.push_back(p.wParam);
        return out;
    }
};

// Builds the lParam a download notice carries: kNoticeDownload in the high 16 bits and the detail
// in the low bits. Tests compare it with Notices().
constexpr LPARAM NoticeOf(int detail) { return (kNoticeDownload << 16) | detail; }

} // namespace rztest
