// The local recording files of a download: each part is an index (.idx), a
// video file (.vid) and an audio file (.aud) that begin with the same 64-byte
// header and end with a 64-byte trailer. Every record is little-endian and is
// encoded and decoded here, byte by byte, so no buffer is ever cast to a
// struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/WinTypes.h"

namespace rec {

// Fixed sizes and positions.
constexpr size_t kTagSize = 16;
constexpr size_t kTagCompareLength = 9;
constexpr char kTagText[] = "RZrec7300";
constexpr size_t kIdxHeaderSize = 64;
constexpr size_t kIdxSummarySize = 128;
constexpr size_t kIdxSegmentSize = 256;
constexpr size_t kIdxSlotCount = 1024;
constexpr size_t kFrameIndexEntrySize = 8;
constexpr size_t kIdxTrailerSize = 64;
constexpr size_t kVidFrameHeaderSize = 192;
constexpr size_t kAudBlockHeaderSize = 64;
constexpr size_t kRecorderFrameHeaderOffset = 128;
constexpr size_t kRecorderFrameHeaderSize = 64;

constexpr uint64_t kIdxSummaryOffset = kIdxHeaderSize;
constexpr uint64_t kIdxSlotsOffset = kIdxSummaryOffset + kIdxSummarySize;
constexpr uint64_t kIdxEntriesOffset = kIdxSlotsOffset + kIdxSlotCount * kIdxSegmentSize;
static_assert(kIdxSlotsOffset == 192);
static_assert(kIdxEntriesOffset == 262336);
// The first video frame and the first audio block of a part.
constexpr uint64_t kFirstBlockOffset = kIdxHeaderSize;

// A part holds at most this many segment records; a summary that counts
// more was never written by a closing writer.
constexpr DWORD kMaxSegmentRecords = 1023;

// The largest block of the download stream (the session's reassembly buffer).
constexpr size_t kMaxStreamBlock = 6266880;
constexpr size_t kMaxVideoData = kMaxStreamBlock - kVidFrameHeaderSize;
constexpr size_t kAudioBytesPerChannel = 320;
constexpr size_t kMaxAudioData = 16 * kAudioBytesPerChannel;

// Magic numbers.
constexpr DWORD kHeaderMagic = 0x20070516;
constexpr DWORD kSummaryMagic = 0xCAFECAFE;
constexpr DWORD kSegmentMagic = 0xBC987302;
constexpr DWORD kTrailerMagic = 0x19720505;
constexpr DWORD kVideoMarker = 0x20061123;
// The .aud offset a reader gives an entry whose audio is not there (the
// play list then gives its node no sound).
constexpr DWORD kNoAudioOffset = 0xFFFFFFFF;

// True when the first 9 bytes of the tag field read "RZrec7300" in any
// letter case. False for fewer than 9 bytes.
bool HasRecordingTag(const BYTE* data, size_t size);
void PutTag(BYTE* record);

// Header of each of the three files of a part.
struct IdxHeader {
    static constexpr size_t kSize = kIdxHeaderSize;
    static constexpr size_t kOffMagic = 16;
    static constexpr size_t kOffLinkId = 32;
    static_assert(kOffLinkId + 4 <= kSize);

    DWORD magic = kHeaderMagic;
    DWORD linkId = 0;  // 0 in a download's first part

    void Encode(BYTE out[kSize]) const;
    // False when the tag is not a recording tag.
    bool Decode(const BYTE in[kSize]);
};

// Summary of a part, filled when the part is closed.
struct IdxSummary {
    static constexpr size_t kSize = kIdxSummarySize;
    static constexpr size_t kOffMagic = 16;
    static constexpr size_t kOffEarliest = 24;
    static constexpr size_t kOffLatest = 28;
    static constexpr size_t kOffCount = 32;
    static_assert(kOffCount + 4 <= kSize);

    DWORD magic = kSummaryMagic;
    DWORD earliestStart = 0;
    DWORD latestEnd = 0;
    DWORD count = 0;

    void Encode(BYTE out[kSize]) const;
    void Decode(const BYTE in[kSize]);
};

// One segment: a run of video frames with one key and no forward jump.
struct IdxSegment {
    static constexpr size_t kSize = kIdxSegmentSize;
    static constexpr size_t kOffMagic = 16;
    static constexpr size_t kOffStart = 24;
    static constexpr size_t kOffEnd = 28;
    static constexpr size_t kOffFirstEntry = 32;
    static constexpr size_t kOffVideoMask = 36;
    static constexpr size_t kOffAudioMask = 40;
    static constexpr size_t kOffVideoMask2 = 44;
    static constexpr size_t kOffKindBytes = 48;
    static constexpr size_t kOffEventMask = 52;
    static constexpr size_t kOffVideoBytes = 80;
    static constexpr size_t kOffAudioBytes = 144;
    static_assert(kOffAudioBytes + 16 * 4 <= kSize);

    DWORD magic = kSegmentMagic;
    DWORD start = 0;
    DWORD end = 0;
    DWORD firstEntry = 0;  // .idx offset of the segment's first FrameIndexEntry
    DWORD videoMask = 0;
    DWORD audioMask = 0;
    std::array<BYTE, 4> kindBytes{};  // bytes 48-51 of the last frame header
    DWORD eventMask = 0;
    std::array<DWORD, 16> videoBytes{};
    std::array<DWORD, 16> audioBytes{};

    // The copy of the video mask at offset 44 as read (Decode), and the
    // mask a player uses: both copies ANDed for a stored record, the one
    // mask of a record rebuilt by the reader.
    DWORD videoMaskCopy = 0;
    bool copyRead = false;
    DWORD PlayVideoMask() const { return copyRead ? (videoMask & videoMaskCopy) : videoMask; }
    DWORD PlayAudioMask() const { return copyRead ? (videoMaskCopy & audioMask) : (videoMask & audioMask); }

    // 0 plain recording, 1, 2 or 4 an event recording.
    BYTE Kind() const { return kindBytes[2]; }

    void Encode(BYTE out[kSize]) const;
    void Decode(const BYTE in[kSize]);
};

struct FrameIndexEntry {
    static constexpr size_t kSize = kFrameIndexEntrySize;
    DWORD vidOffset = 0;
    DWORD audOffset = 0;  // 0 while the part holds no audio block yet

    void Encode(BYTE out[kSize]) const;
    void Decode(const BYTE in[kSize]);
};

// The last 64 bytes of each file of a closed part.
struct IdxTrailer {
    static constexpr size_t kSize = kIdxTrailerSize;
    static constexpr size_t kOffMagic = 16;
    static constexpr size_t kOffNextLinkId = 32;
    static constexpr size_t kOffLastVidPos = 36;
    static_assert(kOffLastVidPos + 4 <= kSize);

    DWORD magic = kTrailerMagic;
    DWORD nextLinkId = 0;  // .idx only
    DWORD lastVidPos = 0;  // .vid and .aud only

    void Encode(BYTE out[kSize]) const;
    void Decode(const BYTE in[kSize]);
};

// The recorder's video block header, kept as received except the back link.
// Accessors over the raw bytes; the caller owns a whole 192-byte header.
struct VidFrameHeader {
    static constexpr size_t kSize = kVidFrameHeaderSize;
    static constexpr size_t kOffMarker = 16;
    static constexpr size_t kOffTime = 24;
    static constexpr size_t kOffLength = 28;
    static constexpr size_t kOffBackLink = 32;
    static constexpr size_t kOffSegmentKey = 40;
    static constexpr size_t kOffEventMask = 44;
    static constexpr size_t kOffKindBytes = 48;
    static constexpr size_t kOffWatermarkMarker = 51;
    static constexpr size_t kOffWatermark = 53;
    static constexpr size_t kOffFlag = 56;
    static constexpr size_t kOffMicroseconds = 84;
    static constexpr size_t kOffNameCrc = 92;
    static constexpr size_t kOffName = 96;
    static constexpr size_t kNameSize = 32;
    // Byte 36 of the recorder's frame header: the channel in its low nibble.
    static constexpr size_t kOffChannel = kRecorderFrameHeaderOffset + 36;
    static_assert(kRecorderFrameHeaderOffset + kRecorderFrameHeaderSize == kSize);

    std::array<BYTE, kSize> bytes{};

    DWORD Marker() const { return LoadLE32(&bytes[kOffMarker]); }
    bool IsVideo() const { return Marker() == kVideoMarker; }
    DWORD Time() const { return LoadLE32(&bytes[kOffTime]); }
    DWORD Length() const { return LoadLE32(&bytes[kOffLength]); }
    DWORD BackLink() const { return LoadLE32(&bytes[kOffBackLink]); }
    void SetBackLink(DWORD v) { StoreLE32(&bytes[kOffBackLink], v); }
    DWORD SegmentKey() const { return LoadLE32(&bytes[kOffSegmentKey]); }
    DWORD EventMask() const { return LoadLE32(&bytes[kOffEventMask]); }
    std::array<BYTE, 4> KindBytes() const
    {
        return {bytes[kOffKindBytes], bytes[kOffKindBytes + 1], bytes[kOffKindBytes + 2], bytes[kOffKindBytes + 3]};
    }
    BYTE Kind() const { return bytes[kOffKindBytes + 2]; }
    BYTE WatermarkMarker() const { return bytes[kOffWatermarkMarker]; }
    WORD Watermark() const { return LoadLE16(&bytes[kOffWatermark]); }
    BYTE Flag() const { return bytes[kOffFlag]; }
    DWORD Microseconds() const { return LoadLE32(&bytes[kOffMicroseconds]); }
    DWORD NameCrc() const { return LoadLE32(&bytes[kOffNameCrc]); }
    int Channel() const { return bytes[kOffChannel] & 0x0F; }
    const BYTE* RecorderHeader() const { return &bytes[kRecorderFrameHeaderOffset]; }
    // The on-screen name, cut at its first NUL and never longer than its
    // 32-byte field.
    std::string Name() const;
};

// The recorder's audio block header, kept unchanged.
struct AudBlockHeader {
    static constexpr size_t kSize = kAudBlockHeaderSize;
    static constexpr size_t kOffMarker = 16;
    static constexpr size_t kOffTime = 24;
    static constexpr size_t kOffLength = 28;
    static constexpr size_t kOffSeconds = 40;
    static constexpr size_t kOffMicroseconds = 44;
    static constexpr size_t kOffMask = 48;
    static_assert(kOffMask + 4 <= kSize);

    std::array<BYTE, kSize> bytes{};

    DWORD Marker() const { return LoadLE32(&bytes[kOffMarker]); }
    DWORD Time() const { return LoadLE32(&bytes[kOffTime]); }
    DWORD Length() const { return LoadLE32(&bytes[kOffLength]); }
    DWORD Seconds() const { return LoadLE32(&bytes[kOffSeconds]); }
    DWORD Microseconds() const { return LoadLE32(&bytes[kOffMicroseconds]); }
    DWORD Mask() const { return LoadLE32(&bytes[kOffMask]); }
    // Channels among bits 0-15 of the mask; the higher bits carry nothing.
    int ChannelCount() const;
};

// Number of set bits among bits 0-15.
int CountChannels(DWORD mask);

} // namespace rec
