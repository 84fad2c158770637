// The one reader of a downloaded recording part (.idx, .vid, .aud). Every
// local page and the local player read the files through it, and it checks
// every offset, length and count before it uses one: a damaged or hostile
// file gives fewer segments or a failed read, never a read out of bounds.
//
// A part that a crash, a kill or a full disk left without its trailers is
// read too: its written segment records are kept, the frames behind the last
// of them are walked and cut into segments by the writer's own rules, and it
// ends at its last whole frame. The reader never writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "localplay/RecordingFormat.h"
#include "localplay/RecordingSource.h"

namespace rec {

// One segment as a reader sees it: its record (as stored, or rebuilt for a
// segment recovered from an unclosed part) and its checked entries.
struct RecordingSegment {
    IdxSegment record;
    uint64_t firstEntry = 0;  // .idx offset of its first FrameIndexEntry
    uint64_t entryCount = 0;  // at least 1
    bool recovered = false;
};

enum class OpenResult {
    Ok,
    Missing,       // one of the three files is not there
    InProgress,    // a running download holds the files
    NotRecording,  // too short, wrong tag or wrong header magic
    Failed,        // could not be read
};

class CRecordingReader {
public:
    CRecordingReader() = default;
    CRecordingReader(const CRecordingReader&) = delete;
    CRecordingReader& operator=(const CRecordingReader&) = delete;

    // Opens the part whose .idx is at `idxPath`; the .vid and .aud paths are
    // the same path with the last three characters replaced.
    OpenResult Open(const std::string& idxPath);
    // The same, but a missing .aud reads as a part without audio (an empty
    // audio file) instead of failing the open.
    OpenResult Open(const std::string& idxPath, bool audioOptional);
    // Opens a part over three sources (taken over by the reader).
    OpenResult Open(std::unique_ptr<IRecordingSource> idx, std::unique_ptr<IRecordingSource> vid,
                    std::unique_ptr<IRecordingSource> aud);
    // Opens a part for what its index says, as the pages that list
    // recordings read it: the three files as Open(idxPath, true) does, or,
    // when the .vid or the .aud is missing or not a recording, the .idx
    // alone. Then the segments and times are those its records and summary
    // give, IsIndexOnly() is true, and no frame or block can be read.
    OpenResult OpenIndex(const std::string& idxPath);
    OpenResult OpenIndexOnly(std::unique_ptr<IRecordingSource> idx);
    bool IsIndexOnly() const { return m_indexOnly; }
    void Close();
    bool IsOpen() const { return m_idx != nullptr; }

    // True when the part was closed by its writer (summary and all three
    // trailers present); false for a part read by recovery.
    bool IsClosedPart() const { return m_closed; }
    // Link id of the part's header (0 in a download's first part) and of its
    // .idx trailer (0 when the part is the last one, or was never closed).
    DWORD LinkId() const { return m_linkId; }
    DWORD NextLinkId() const { return m_nextLinkId; }
    DWORD EarliestStart() const { return m_earliest; }
    DWORD LatestEnd() const { return m_latest; }
    const std::vector<RecordingSegment>& Segments() const { return m_segments; }
    // Where the video and audio blocks end (the trailer, or the end of the
    // last whole block of an unclosed part).
    uint64_t VideoEnd() const { return m_videoEnd; }
    uint64_t AudioEnd() const { return m_audioEnd; }
    // The .vid offset of the part's last frame header (the trailer's value,
    // or the last whole frame of an unclosed part); 0 when there is none.
    uint64_t LastVideoOffset() const { return m_lastVideo; }
    // The part was opened without a usable audio file (its entries then
    // read with audio offset 0).
    bool AudioMissing() const { return m_audioMissing; }

    // Entry `index` of a segment (0-based), checked: its .vid offset lies in
    // [64, video end - 192], else it is refused; an .aud offset that is
    // neither 0 nor in [64, audio end - 64] comes back as kNoAudioOffset.
    bool ReadEntry(const RecordingSegment& segment, uint64_t index, FrameIndexEntry* out) const;
    // The entry index of second `time` of a segment (one entry a second from
    // its start), clamped to the segment's entries.
    static uint64_t EntryIndexForTime(const RecordingSegment& segment, DWORD time);
    // Where the frames and the audio blocks of segment `i` stop: the offsets
    // of the first entry of the next segment whose entry reads, or the video
    // and audio ends.
    uint64_t SegmentVideoLimit(size_t i) const;
    uint64_t SegmentAudioLimit(size_t i) const;

    // A checked video frame header at `offset`: the video marker, the frame
    // wholly inside the video end, at most 6,266,880 - 192 data bytes, and a
    // back link of at least 64 below its own offset (64 for the first frame).
    bool ReadVideoHeader(uint64_t offset, VidFrameHeader* out) const;
    // A walk that goes forward frame by frame (the player's) reads the video
    // file through a window of up to `bytes` (0: off, the default): a header
    // or frame data that lies in the window is copied from it, and a header
    // past the window, further on than the last one read, refills it from
    // there (16 KiB after a jump, doubling while the walk goes on). Backward
    // steps and data outside the window read directly.
    // The same bytes come back either way; Open and Close turn it off.
    void SetVideoReadAhead(size_t bytes);

    // The header and its data.
    bool ReadVideoFrame(uint64_t offset, VidFrameHeader* header, std::vector<BYTE>* data) const;
    // The data of the frame at `offset` whose header the caller has already
    // read there with ReadVideoHeader: one read instead of the header again
    // and its data. `data` holds header.Length() bytes after it; the frame
    // must still lie wholly inside the video end.
    bool ReadVideoData(uint64_t offset, const VidFrameHeader& header, std::vector<BYTE>* data) const;
    // The offset of the frame after a checked one.
    static uint64_t NextVideoOffset(uint64_t offset, const VidFrameHeader& header)
    {
        return offset + kVidFrameHeaderSize + header.Length();
    }

    // A checked audio block header at `offset`: inside the audio end and at
    // most 16 x 320 data bytes. Offset 0 reads the file header as a block of
    // no data, so a walk that starts from an entry's 0 reaches offset 64.
    bool ReadAudioHeader(uint64_t offset, AudBlockHeader* out) const;
    bool ReadAudioBlock(uint64_t offset, AudBlockHeader* header, std::vector<BYTE>* data) const;
    // The player's read: a block of any length that lies wholly inside the
    // audio end, of whose data at most `cap` bytes are read (the next block
    // still follows the whole data).
    bool ReadAudioBlockCapped(uint64_t offset, AudBlockHeader* header, std::vector<BYTE>* data, size_t cap) const;
    static uint64_t NextAudioOffset(uint64_t offset, const AudBlockHeader& header)
    {
        return offset + kAudBlockHeaderSize + header.Length();
    }

    // "<folder>/<name>.vid" from "<folder>/<name>.idx": the last three
    // characters replaced. Empty when the path is shorter than that.
    static std::string SiblingPath(const std::string& path, const char* extension);

private:
    bool ReadClosedSegments(DWORD count);
    // The records an unclosed part has written so far, in slot order while
    // each checks; each one's entries run up to the next one's.
    void ReadWrittenRecords();
    void Recover();
    bool WalkFrom(uint64_t startEntry, bool keepFirstRun);
    void WalkAudio(uint64_t from);
    bool EntryOffsetFits(uint64_t offset, uint64_t previous) const;
    void FinishTimes();
    // `count` video bytes at `offset`, which the caller has checked to lie
    // inside the video end; through the read-ahead window when it is on and
    // `mayRefill` allows a refill.
    bool ReadVideoBytes(uint64_t offset, BYTE* out, size_t count, bool mayRefill) const;

    std::unique_ptr<IRecordingSource> m_idx, m_vid, m_aud;
    bool m_closed = false;
    DWORD m_linkId = 0;
    DWORD m_nextLinkId = 0;
    DWORD m_earliest = 0;
    DWORD m_latest = 0;
    uint64_t m_entriesEnd = 0;
    uint64_t m_videoEnd = 0;
    uint64_t m_audioEnd = 0;
    uint64_t m_lastVideo = 0;
    bool m_audioMissing = false;
    bool m_indexOnly = false;
    std::vector<RecordingSegment> m_segments;
    // The read-ahead window (only the reader's own thread uses a reader).
    size_t m_readAhead = 0;
    mutable std::vector<BYTE> m_window;
    mutable uint64_t m_windowStart = 0;
    mutable size_t m_windowLen = 0;
    mutable uint64_t m_lastHeader = 0;
    mutable size_t m_refill = 0;  // the size of the last refill
    static constexpr size_t kFirstRefill = 16 * 1024;
};

} // namespace rec
