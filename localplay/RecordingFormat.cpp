/*
 * Each record is encoded and decoded byte by byte in little-endian order through the header's
 * offset constants. Every Encode except FrameIndexEntry's zeroes the whole record, writes the tag
 * and then its fields, so bytes no field covers stay zero. Of the Decode methods, only
 * IdxHeader::Decode checks the tag.
 */
#include "localplay/RecordingFormat.h"

#include <bit>
#include <cstring>

namespace rec {

bool HasRecordingTag(const BYTE* data, size_t size)
{
    // A null pointer or fewer than 9 bytes cannot hold the tag, so both give false before any byte
    // is read.
    if (!data || size < kTagCompareLength)
        return false;
    for (size_t i = 0; i < kTagCompareLength; ++i) {
        char a = static_cast<char>(data[i]);
        char b = kTagText[i];
        // Only ASCII A-Z is folded, on both sides, so "rzREC7300" matches. Other bytes must be
        // equal exactly.
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

void PutTag(BYTE* record)
{
    std::memset(record, 0, kTagSize);
    // Only the 9 tag letters are copied, not the string's NUL. Bytes 9-15 of the 16-byte field
    // stay zero from the memset above.
    std::memcpy(record, kTagText, kTagCompareLength);
}

// Bits 16-31 are masked off first, so 0x00010003 counts 2 channels.
int CountChannels(DWORD mask) { return std::popcount(mask & 0xFFFFu); }

void IdxHeader::Encode(BYTE out[kSize]) const
{
    std::memset(out, 0, kSize);
    PutTag(out);
    StoreLE32(out + kOffMagic, magic);
    StoreLE32(out + kOffLinkId, linkId);
}

bool IdxHeader::Decode(const BYTE in[kSize])
{
    magic = LoadLE32(in + kOffMagic);
    linkId = LoadLE32(in + kOffLinkId);
    // The fields are filled even when the tag does not match, so a caller must check the result
    // before trusting them.
    return HasRecordingTag(in, kSize);
}

void IdxSummary::Encode(BYTE out[kSize]) const
{
    std::memset(out, 0, kSize);
    PutTag(out);
    StoreLE32(out + kOffMagic, magic);
    StoreLE32(out + kOffEarliest, earliestStart);
    StoreLE32(out + kOffLatest, latestEnd);
    StoreLE32(out + kOffCount, count);
}

void IdxSummary::Decode(const BYTE in[kSize])
{
    magic = LoadLE32(in + kOffMagic);
    earliestStart = LoadLE32(in + kOffEarliest);
    latestEnd = LoadLE32(in + kOffLatest);
    count = LoadLE32(in + kOffCount);
}

void IdxSegment::Encode(BYTE out[kSize]) const
{
    std::memset(out, 0, kSize);
    PutTag(out);
    StoreLE32(out + kOffMagic, magic);
    StoreLE32(out + kOffStart, start);
    StoreLE32(out + kOffEnd, end);
    StoreLE32(out + kOffFirstEntry, firstEntry);
    StoreLE32(out + kOffVideoMask, videoMask);
    StoreLE32(out + kOffAudioMask, audioMask);
    // Offset 44 is written from videoMask again, so a record encoded here decodes with both copies
    // equal.
    StoreLE32(out + kOffVideoMask2, videoMask);
    std::memcpy(out + kOffKindBytes, kindBytes.data(), 4);
    StoreLE32(out + kOffEventMask, eventMask);
    for (size_t i = 0; i < 16; ++i) {
        StoreLE32(out + kOffVideoBytes + 4 * i, videoBytes[i]);
        StoreLE32(out + kOffAudioBytes + 4 * i, audioBytes[i]);
    }
}

void IdxSegment::Decode(const BYTE in[kSize])
{
    magic = LoadLE32(in + kOffMagic);
    start = LoadLE32(in + kOffStart);
    end = LoadLE32(in + kOffEnd);
    firstEntry = LoadLE32(in + kOffFirstEntry);
    videoMask = LoadLE32(in + kOffVideoMask);
    audioMask = LoadLE32(in + kOffAudioMask);
    videoMaskCopy = LoadLE32(in + kOffVideoMask2);
    // Marks the record as read, so PlayVideoMask and PlayAudioMask AND in the copy from offset 44.
    copyRead = true;
    std::memcpy(kindBytes.data(), in + kOffKindBytes, 4);
    eventMask = LoadLE32(in + kOffEventMask);
    for (size_t i = 0; i < 16; ++i) {
        videoBytes[i] = LoadLE32(in + kOffVideoBytes + 4 * i);
        audioBytes[i] = LoadLE32(in + kOffAudioBytes + 4 * i);
    }
}

void FrameIndexEntry::Encode(BYTE out[kSize]) const
{
    // The entry is exactly 8 bytes and both words are written, so no memset is needed.
    StoreLE32(out, vidOffset);
    StoreLE32(out + 4, audOffset);
}

void FrameIndexEntry::Decode(const BYTE in[kSize])
{
    vidOffset = LoadLE32(in);
    audOffset = LoadLE32(in + 4);
}

void IdxTrailer::Encode(BYTE out[kSize]) const
{
    std::memset(out, 0, kSize);
    PutTag(out);
    StoreLE32(out + kOffMagic, magic);
    StoreLE32(out + kOffNextLinkId, nextLinkId);
    StoreLE32(out + kOffLastVidPos, lastVidPos);
}

void IdxTrailer::Decode(const BYTE in[kSize])
{
    magic = LoadLE32(in + kOffMagic);
    nextLinkId = LoadLE32(in + kOffNextLinkId);
    lastVidPos = LoadLE32(in + kOffLastVidPos);
}

std::string VidFrameHeader::Name() const
{
    const char* p = reinterpret_cast<const char*>(&bytes[kOffName]);
    size_t n = 0;
    // Stops at the first NUL or after 32 bytes, so a name that fills its field without a NUL comes
    // back 32 characters long.
    while (n < kNameSize && p[n] != '\0')
        ++n;
    return std::string(p, n);
}

int AudBlockHeader::ChannelCount() const { return CountChannels(Mask()); }

} // namespace rec
