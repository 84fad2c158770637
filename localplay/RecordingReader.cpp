#include "localplay/RecordingReader.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/Trace.h"

namespace rec {

namespace {

bool HeaderOk(const IRecordingSource& src, DWORD* linkId)
{
    BYTE raw[IdxHeader::kSize];
    if (!src.ReadExact(0, raw, sizeof raw))
        return false;
    IdxHeader h;
    if (!h.Decode(raw) || h.magic != kHeaderMagic)
        return false;
    if (linkId)
        *linkId = h.linkId;
    return true;
}

// The index's summary, decoded; false when it cannot be read.
bool ReadSummary(const IRecordingSource& idx, IdxSummary* out)
{
    BYTE raw[IdxSummary::kSize];
    if (!idx.ReadExact(kIdxSummaryOffset, raw, sizeof raw))
        return false;
    out->Decode(raw);
    return true;
}

bool TrailerOk(const IRecordingSource& src, uint64_t minSize, IdxTrailer* out)
{
    if (src.Size() < minSize + kIdxTrailerSize)
        return false;
    BYTE raw[IdxTrailer::kSize];
    if (!src.ReadExact(src.Size() - kIdxTrailerSize, raw, sizeof raw))
        return false;
    out->Decode(raw);
    return out->magic == kTrailerMagic;
}

// A block as the writer accepts it: 320 bytes of G.711 for each channel of
// the mask. Used where no trailer says where the audio ends.
bool WriterShapedAudio(const AudBlockHeader& h)
{
    int channels = h.ChannelCount();
    return h.Marker() != kVideoMarker && channels > 0 && h.Length() == DWORD(channels) * kAudioBytesPerChannel;
}

} // namespace

std::string CRecordingReader::SiblingPath(const std::string& path, const char* extension)
{
    if (path.size() < 3)
        return {};
    return path.substr(0, path.size() - 3) + extension;
}

namespace {

// An audio file of a part that has none: the part's header and a trailer.
class CEmptyAudioSource : public IRecordingSource {
public:
    explicit CEmptyAudioSource(const BYTE header[kIdxHeaderSize])
    {
        std::copy(header, header + kIdxHeaderSize, m_bytes.begin());
        IdxTrailer t;
        t.Encode(&m_bytes[kIdxHeaderSize]);
    }
    uint64_t Size() const override { return m_bytes.size(); }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) const override
    {
        if (offset >= m_bytes.size())
            return 0;
        size_t n = std::min<size_t>(count, m_bytes.size() - size_t(offset));
        std::copy_n(m_bytes.begin() + ptrdiff_t(offset), n, static_cast<BYTE*>(buffer));
        return n;
    }

private:
    std::array<BYTE, kIdxHeaderSize + kIdxTrailerSize> m_bytes{};
};

} // namespace

OpenResult CRecordingReader::Open(const std::string& idxPath)
{
    return Open(idxPath, false);
}

OpenResult CRecordingReader::Open(const std::string& idxPath, bool audioOptional)
{
    Close();
    std::string paths[3] = {idxPath, SiblingPath(idxPath, "vid"), SiblingPath(idxPath, "aud")};
    std::unique_ptr<IRecordingSource> sources[3];
    for (int i = 0; i < 3; ++i) {
        auto file = std::make_unique<CFileRecordingSource>();
        switch (file->Open(paths[i])) {
        case CFileRecordingSource::Status::Ok:
            break;
        case CFileRecordingSource::Status::Missing:
            if (i == 2 && audioOptional && sources[0]) {
                BYTE header[kIdxHeaderSize];
                if (!sources[0]->ReadExact(0, header, sizeof header))
                    return OpenResult::NotRecording;
                sources[2] = std::make_unique<CEmptyAudioSource>(header);
                continue;
            }
            return OpenResult::Missing;
        case CFileRecordingSource::Status::Locked:
            TRACE("Recording in progress, skipped: %s\n", paths[i].c_str());
            return OpenResult::InProgress;
        case CFileRecordingSource::Status::Failed:
            return OpenResult::Failed;
        }
        sources[i] = std::move(file);
    }
    bool noAudio = dynamic_cast<CEmptyAudioSource*>(sources[2].get()) != nullptr;
    if (audioOptional && sources[0] && !HeaderOk(*sources[2], nullptr)) {
        // An audio file that is not one (empty, cut, overwritten) costs the
        // part its sound, not its picture.
        BYTE header[kIdxHeaderSize];
        if (!sources[0]->ReadExact(0, header, sizeof header))
            return OpenResult::NotRecording;
        sources[2] = std::make_unique<CEmptyAudioSource>(header);
        noAudio = true;
    }
    OpenResult r = Open(std::move(sources[0]), std::move(sources[1]), std::move(sources[2]));
    m_audioMissing = r == OpenResult::Ok && noAudio;
    return r;
}

void CRecordingReader::Close()
{
    m_idx.reset();
    m_vid.reset();
    m_aud.reset();
    m_closed = false;
    m_linkId = m_nextLinkId = 0;
    m_earliest = m_latest = 0;
    m_entriesEnd = m_videoEnd = m_audioEnd = 0;
    m_lastVideo = 0;
    m_audioMissing = false;
    m_indexOnly = false;
    m_segments.clear();
    SetVideoReadAhead(0);
}

void CRecordingReader::SetVideoReadAhead(size_t bytes)
{
    m_readAhead = bytes;
    m_windowStart = 0;
    m_windowLen = 0;
    m_lastHeader = 0;
    m_refill = 0;
    if (bytes == 0)
        std::vector<BYTE>().swap(m_window);
}

bool CRecordingReader::ReadVideoBytes(uint64_t offset, BYTE* out, size_t count, bool mayRefill) const
{
    if (m_readAhead == 0 || count == 0 || count > m_readAhead)
        return m_vid->ReadExact(offset, out, count);
    if (offset >= m_windowStart && offset - m_windowStart <= m_windowLen &&
        m_windowLen - (offset - m_windowStart) >= count) {
        std::memcpy(out, m_window.data() + (offset - m_windowStart), count);
        return true;
    }
    if (!mayRefill)
        return m_vid->ReadExact(offset, out, count);
    // The window never reaches past the video end (the trailer, or what an
    // unclosed part ends with) nor past the size the source had at open.
    const uint64_t limit = std::min<uint64_t>(m_videoEnd, m_vid->Size());
    if (offset >= limit || limit - offset < count)
        return false;
    // A refill that carries on where the window ended doubles the next one,
    // up to the full size; any other (a seek, the first read) starts small,
    // so that a seek reads little more than the frame it lands on.
    const bool carriesOn = m_windowLen > 0 && offset >= m_windowStart && offset - m_windowStart >= m_windowLen &&
                           offset - m_windowStart - m_windowLen < m_readAhead;
    m_refill = carriesOn ? std::min(m_readAhead, m_refill * 2) : std::min(m_readAhead, kFirstRefill);
    const size_t want = size_t(std::min<uint64_t>(std::max(m_refill, count), limit - offset));
    // The window grows with the refills (at most to the read-ahead size): a
    // short play or a seek never pays for clearing the whole of it.
    if (m_window.size() < want)
        m_window.resize(want);
    const size_t got = m_vid->ReadAt(offset, m_window.data(), want);
    m_windowStart = offset;
    m_windowLen = got;
    if (got < count) {
        m_windowLen = 0;
        return false;
    }
    std::memcpy(out, m_window.data(), count);
    return true;
}

OpenResult CRecordingReader::Open(std::unique_ptr<IRecordingSource> idx, std::unique_ptr<IRecordingSource> vid,
                                  std::unique_ptr<IRecordingSource> aud)
{
    Close();
    if (!idx || !vid || !aud)
        return OpenResult::Failed;
    if (idx->Size() < kIdxEntriesOffset || vid->Size() < kFirstBlockOffset || aud->Size() < kFirstBlockOffset)
        return OpenResult::NotRecording;
    DWORD link = 0;
    if (!HeaderOk(*idx, &link) || !HeaderOk(*vid, nullptr) || !HeaderOk(*aud, nullptr))
        return OpenResult::NotRecording;

    IdxSummary summary;
    if (!ReadSummary(*idx, &summary))
        return OpenResult::Failed;

    m_idx = std::move(idx);
    m_vid = std::move(vid);
    m_aud = std::move(aud);
    m_linkId = link;

    IdxTrailer idxTrailer, vidTrailer, audTrailer;
    m_closed = summary.magic == kSummaryMagic && summary.count <= kMaxSegmentRecords &&
               TrailerOk(*m_idx, kIdxEntriesOffset, &idxTrailer) &&
               TrailerOk(*m_vid, kFirstBlockOffset, &vidTrailer) && TrailerOk(*m_aud, kFirstBlockOffset, &audTrailer);
    if (m_closed) {
        uint64_t entryBytes = m_idx->Size() - kIdxTrailerSize - kIdxEntriesOffset;
        m_entriesEnd = kIdxEntriesOffset + entryBytes / kFrameIndexEntrySize * kFrameIndexEntrySize;
        m_videoEnd = m_vid->Size() - kIdxTrailerSize;
        m_audioEnd = m_aud->Size() - kIdxTrailerSize;
        m_nextLinkId = idxTrailer.nextLinkId;
        m_lastVideo = vidTrailer.lastVidPos;
        m_earliest = summary.earliestStart;
        m_latest = summary.latestEnd;
        if (!ReadClosedSegments(summary.count)) {
            Close();
            return OpenResult::Failed;
        }
    } else {
        Recover();
    }
    return OpenResult::Ok;
}

OpenResult CRecordingReader::OpenIndex(const std::string& idxPath)
{
    const OpenResult whole = Open(idxPath, true);
    if (whole == OpenResult::Ok || whole == OpenResult::InProgress)
        return whole;
    auto idx = std::make_unique<CFileRecordingSource>();
    switch (idx->Open(idxPath)) {
    case CFileRecordingSource::Status::Ok:
        break;
    case CFileRecordingSource::Status::Missing:
        return OpenResult::Missing;
    case CFileRecordingSource::Status::Locked:
        return OpenResult::InProgress;
    case CFileRecordingSource::Status::Failed:
        return OpenResult::Failed;
    }
    return OpenIndexOnly(std::move(idx));
}

OpenResult CRecordingReader::OpenIndexOnly(std::unique_ptr<IRecordingSource> idx)
{
    Close();
    if (!idx)
        return OpenResult::Failed;
    DWORD link = 0;
    if (idx->Size() < kIdxEntriesOffset || !HeaderOk(*idx, &link))
        return OpenResult::NotRecording;
    IdxSummary summary;
    if (!ReadSummary(*idx, &summary))
        return OpenResult::Failed;
    m_idx = std::move(idx);
    m_linkId = link;
    m_indexOnly = true;
    IdxTrailer trailer;
    if (summary.magic == kSummaryMagic && summary.count <= kMaxSegmentRecords &&
        TrailerOk(*m_idx, kIdxEntriesOffset, &trailer)) {
        const uint64_t entryBytes = m_idx->Size() - kIdxTrailerSize - kIdxEntriesOffset;
        m_entriesEnd = kIdxEntriesOffset + entryBytes / kFrameIndexEntrySize * kFrameIndexEntrySize;
        m_nextLinkId = trailer.nextLinkId;
        m_earliest = summary.earliestStart;
        m_latest = summary.latestEnd;
        if (!ReadClosedSegments(summary.count)) {
            Close();
            return OpenResult::Failed;
        }
        return OpenResult::Ok;
    }
    // Never closed: the records written so far, the last one's entries up
    // to the last whole entry (its frames cannot be walked without them).
    const uint64_t entryBytes = m_idx->Size() - kIdxEntriesOffset;
    m_entriesEnd = kIdxEntriesOffset + entryBytes / kFrameIndexEntrySize * kFrameIndexEntrySize;
    ReadWrittenRecords();
    if (!m_segments.empty())
        m_segments.back().entryCount = (m_entriesEnd - m_segments.back().firstEntry) / kFrameIndexEntrySize;
    std::vector<RecordingSegment> kept;
    for (auto& s : m_segments)
        if (s.entryCount > 0)
            kept.push_back(s);
    m_segments.swap(kept);
    FinishTimes();
    return OpenResult::Ok;
}

bool CRecordingReader::EntryOffsetFits(uint64_t offset, uint64_t previous) const
{
    return offset >= kIdxEntriesOffset && (offset - kIdxEntriesOffset) % kFrameIndexEntrySize == 0 &&
           offset + kFrameIndexEntrySize <= m_entriesEnd && offset >= previous;
}

bool CRecordingReader::ReadClosedSegments(DWORD count)
{
    std::vector<BYTE> slots(size_t(count) * kIdxSegmentSize);
    if (count && !m_idx->ReadExact(kIdxSlotsOffset, slots.data(), slots.size()))
        return false;
    uint64_t previous = kIdxEntriesOffset;
    for (DWORD i = 0; i < count; ++i) {
        RecordingSegment seg;
        seg.record.Decode(&slots[size_t(i) * kIdxSegmentSize]);
        // A record that points at no entry describes no frame.
        if (seg.record.firstEntry == 0)
            continue;
        if (!EntryOffsetFits(seg.record.firstEntry, previous)) {
            TRACE("Recording segment %u skipped: entry offset %u\n", i, seg.record.firstEntry);
            continue;
        }
        seg.firstEntry = seg.record.firstEntry;
        previous = seg.firstEntry;
        m_segments.push_back(seg);
    }
    // Each segment's entries run up to the next segment's first one.
    std::vector<RecordingSegment> kept;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        uint64_t limit = i + 1 < m_segments.size() ? m_segments[i + 1].firstEntry : m_entriesEnd;
        m_segments[i].entryCount = (limit - m_segments[i].firstEntry) / kFrameIndexEntrySize;
        if (m_segments[i].entryCount > 0)
            kept.push_back(m_segments[i]);
    }
    m_segments.swap(kept);
    return true;
}

void CRecordingReader::ReadWrittenRecords()
{
    uint64_t previous = kIdxEntriesOffset;
    for (size_t i = 0; i < kMaxSegmentRecords; ++i) {
        BYTE raw[IdxSegment::kSize];
        if (!m_idx->ReadExact(kIdxSlotsOffset + i * kIdxSegmentSize, raw, sizeof raw))
            break;
        RecordingSegment seg;
        seg.record.Decode(raw);
        if (seg.record.magic != kSegmentMagic || !EntryOffsetFits(seg.record.firstEntry, previous))
            break;
        seg.firstEntry = previous = seg.record.firstEntry;
        m_segments.push_back(seg);
    }
    for (size_t i = 0; i + 1 < m_segments.size(); ++i)
        m_segments[i].entryCount = (m_segments[i + 1].firstEntry - m_segments[i].firstEntry) / kFrameIndexEntrySize;
}

void CRecordingReader::Recover()
{
    // While the part is open nothing marks where each file ends: only whole
    // entries, frames and blocks that check count.
    uint64_t entryBytes = m_idx->Size() - kIdxEntriesOffset;
    m_entriesEnd = kIdxEntriesOffset + entryBytes / kFrameIndexEntrySize * kFrameIndexEntrySize;
    m_videoEnd = m_vid->Size();
    m_audioEnd = m_aud->Size();
    m_nextLinkId = 0;
    ReadWrittenRecords();

    // Walk the frames from the last record's first frame; should that frame
    // not check, the record before it gets the walk.
    bool walked = false;
    while (!walked) {
        if (m_segments.empty()) {
            walked = WalkFrom(kIdxEntriesOffset, false);
            break;
        }
        walked = WalkFrom(m_segments.back().firstEntry, true);
        if (!walked)
            m_segments.pop_back();
    }
    if (!walked) {
        m_videoEnd = kFirstBlockOffset;
        WalkAudio(0);
        m_segments.clear();
    }
    // Drop segments whose entries the walk did not reach.
    std::vector<RecordingSegment> kept;
    for (auto& s : m_segments)
        if (s.entryCount > 0)
            kept.push_back(s);
    m_segments.swap(kept);
    FinishTimes();
}

namespace {

struct Run {
    RecordingSegment seg;
    DWORD audStart = 0;
    std::array<uint64_t, 16> videoBytes{};
    std::array<uint64_t, 16> audioBytes{};
};

} // namespace

bool CRecordingReader::WalkFrom(uint64_t startEntry, bool keepFirstRun)
{
    if (startEntry + kFrameIndexEntrySize > m_entriesEnd)
        return false;
    BYTE raw[FrameIndexEntry::kSize];
    if (!m_idx->ReadExact(startEntry, raw, sizeof raw))
        return false;
    FrameIndexEntry first;
    first.Decode(raw);
    VidFrameHeader h;
    if (!ReadVideoHeader(first.vidOffset, &h))
        return false;

    std::vector<Run> runs;
    Run run;
    run.seg.firstEntry = startEntry;
    run.audStart = first.audOffset;
    if (keepFirstRun)
        run.seg = m_segments.back();
    run.seg.recovered = !keepFirstRun;

    uint64_t pos = first.vidOffset;
    uint64_t nextEntry = startEntry;  // the next entry not yet matched to a frame
    bool entriesUsable = true;
    FrameIndexEntry pending = first;
    bool havePending = true;
    DWORD key = h.SegmentKey();
    DWORD prevTime = h.Time();
    uint64_t prevPos = 0;
    uint64_t goodEnd = pos;
    bool firstFrame = true;

    while (ReadVideoHeader(pos, &h)) {
        // Entries are written in frame order, each after its frame: an entry
        // that points before this frame can belong to no later one.
        if (entriesUsable && !havePending && nextEntry + kFrameIndexEntrySize <= m_entriesEnd &&
            m_idx->ReadExact(nextEntry, raw, sizeof raw)) {
            pending.Decode(raw);
            havePending = true;
        }
        if (havePending && pending.vidOffset < pos) {
            entriesUsable = false;
            havePending = false;
        }
        bool hasEntry = havePending && pending.vidOffset == pos;
        // A frame header carries its predecessor's offset; a chain that
        // disagrees is not the writer's.
        if (!firstFrame && h.BackLink() != prevPos)
            break;

        bool begins = false;
        if (!firstFrame) {
            bool jumped = static_cast<int32_t>(h.Time() - prevTime) >= 2;
            begins = jumped || h.SegmentKey() != key;
        }
        if (begins) {
            // A segment without its first entry cannot be indexed: the part
            // ends before it.
            if (!hasEntry)
                break;
            run.seg.entryCount = (nextEntry - run.seg.firstEntry) / kFrameIndexEntrySize;
            runs.push_back(run);
            run = Run{};
            run.seg.recovered = true;
            run.seg.firstEntry = nextEntry;
            run.audStart = pending.audOffset;
            key = h.SegmentKey();
        }
        if (hasEntry) {
            nextEntry += kFrameIndexEntrySize;
            havePending = false;
        }
        if (run.seg.recovered) {
            IdxSegment& r = run.seg.record;
            if (begins || firstFrame) {
                r.start = h.Time();
                r.firstEntry = static_cast<DWORD>(run.seg.firstEntry);
            }
            r.end = h.Time();
            int c = h.Channel();
            r.videoMask |= 1u << c;
            run.videoBytes[c] += kVidFrameHeaderSize + h.Length();
            r.kindBytes = h.KindBytes();
            r.eventMask = h.EventMask();
        }
        firstFrame = false;
        prevTime = h.Time();
        prevPos = pos;
        pos = NextVideoOffset(pos, h);
        goodEnd = pos;
    }
    if (firstFrame)
        return false;
    run.seg.entryCount = (nextEntry - run.seg.firstEntry) / kFrameIndexEntrySize;
    runs.push_back(run);
    m_videoEnd = goodEnd;
    m_lastVideo = prevPos;

    // The first run is the last stored record's (or a recovered one); the
    // rest follow it.
    if (!keepFirstRun) {
        m_segments.clear();
        m_segments.push_back(runs.front().seg);
    }

    // Audio blocks written from a run's first frame up to the next run's go
    // to that run: those after the run's first entry's block, up to and
    // including the next run's first entry's block.
    uint64_t audioPos = first.audOffset ? first.audOffset : kFirstBlockOffset;
    AudBlockHeader a;
    m_audioEnd = m_aud->Size();
    // An audio file cut short after the part was written may end before
    // the block that entry names: its whole blocks are then found from the
    // start (blocks before the first run's are counted to no run).
    if (!ReadAudioHeader(audioPos, &a))
        audioPos = kFirstBlockOffset;
    // Every block before the one an entry names was whole when the entry
    // was written.
    uint64_t audioGood = audioPos;
    while (ReadAudioHeader(audioPos, &a) && (audioPos == 0 || WriterShapedAudio(a))) {
        size_t r = runs.size();
        while (r > 0 && !(runs[r - 1].audStart < audioPos))
            --r;
        if (r > 0 && runs[r - 1].seg.recovered) {
            Run& target = runs[r - 1];
            int channels = a.ChannelCount();
            for (int i = 0; i < 16; ++i)
                if (a.Mask() & (1u << i)) {
                    target.seg.record.audioMask |= 1u << i;
                    target.audioBytes[i] = a.Length() / DWORD(channels);
                }
        }
        audioPos = NextAudioOffset(audioPos, a);
        audioGood = audioPos;
    }
    m_audioEnd = std::max<uint64_t>(audioGood, kFirstBlockOffset);

    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        if (r.seg.recovered)
            for (int c = 0; c < 16; ++c) {
                r.seg.record.videoBytes[c] = static_cast<DWORD>(r.videoBytes[c]);
                r.seg.record.audioBytes[c] = static_cast<DWORD>(r.audioBytes[c]);
            }
        if (i == 0)
            m_segments.back() = r.seg;
        else
            m_segments.push_back(r.seg);
    }
    return true;
}

void CRecordingReader::WalkAudio(uint64_t from)
{
    m_audioEnd = m_aud->Size();
    uint64_t pos = from ? from : kFirstBlockOffset;
    uint64_t good = kFirstBlockOffset;
    AudBlockHeader a;
    while (ReadAudioHeader(pos, &a) && WriterShapedAudio(a)) {
        pos = NextAudioOffset(pos, a);
        good = pos;
    }
    m_audioEnd = good;
}

void CRecordingReader::FinishTimes()
{
    // Signed comparisons, as the writer's summary takes them.
    m_earliest = m_latest = 0;
    for (const auto& s : m_segments) {
        if (m_earliest == 0 || static_cast<int32_t>(s.record.start) < static_cast<int32_t>(m_earliest))
            m_earliest = s.record.start;
        if (m_latest == 0 || static_cast<int32_t>(s.record.end) > static_cast<int32_t>(m_latest))
            m_latest = s.record.end;
    }
}

bool CRecordingReader::ReadEntry(const RecordingSegment& segment, uint64_t index, FrameIndexEntry* out) const
{
    if (!m_idx || !out || index >= segment.entryCount)
        return false;
    uint64_t offset = segment.firstEntry + index * kFrameIndexEntrySize;
    if (offset < kIdxEntriesOffset || offset + kFrameIndexEntrySize > m_entriesEnd)
        return false;
    BYTE raw[FrameIndexEntry::kSize];
    if (!m_idx->ReadExact(offset, raw, sizeof raw))
        return false;
    FrameIndexEntry e;
    e.Decode(raw);
    // Without its audio file a part's entries point at no audio.
    if (m_audioMissing)
        e.audOffset = 0;
    if (m_videoEnd < kFirstBlockOffset + kVidFrameHeaderSize || e.vidOffset < kFirstBlockOffset ||
        e.vidOffset > m_videoEnd - kVidFrameHeaderSize)
        return false;
    // A damaged audio file costs the part its sound, not its picture: an
    // audio offset that names no block is no audio for this entry.
    if (e.audOffset != 0 &&
        (e.audOffset < kFirstBlockOffset || m_audioEnd < kFirstBlockOffset + kAudBlockHeaderSize ||
         e.audOffset > m_audioEnd - kAudBlockHeaderSize))
        e.audOffset = kNoAudioOffset;
    *out = e;
    return true;
}

uint64_t CRecordingReader::EntryIndexForTime(const RecordingSegment& segment, DWORD time)
{
    if (segment.entryCount == 0)
        return 0;
    int64_t second = int64_t(time) - int64_t(segment.record.start);
    if (second < 0)
        return 0;
    return std::min<uint64_t>(uint64_t(second), segment.entryCount - 1);
}

uint64_t CRecordingReader::SegmentVideoLimit(size_t i) const
{
    // A segment whose first entry does not read is passed over: the frames
    // before it run on to the next segment that can be found.
    for (size_t k = i + 1; k < m_segments.size(); ++k) {
        FrameIndexEntry e;
        if (ReadEntry(m_segments[k], 0, &e))
            return e.vidOffset;
    }
    return m_videoEnd;
}

uint64_t CRecordingReader::SegmentAudioLimit(size_t i) const
{
    for (size_t k = i + 1; k < m_segments.size(); ++k) {
        FrameIndexEntry e;
        if (ReadEntry(m_segments[k], 0, &e))
            return e.audOffset == kNoAudioOffset ? m_audioEnd : e.audOffset;
    }
    return m_audioEnd;
}

bool CRecordingReader::ReadVideoHeader(uint64_t offset, VidFrameHeader* out) const
{
    if (!m_vid || !out || offset < kFirstBlockOffset || offset > m_videoEnd ||
        m_videoEnd - offset < kVidFrameHeaderSize)
        return false;
    VidFrameHeader h;
    // Only a walk that moves on refills the window: reverse play steps back
    // one header at a time and would throw a window away at every frame.
    const bool forward = offset > m_lastHeader;
    if (m_readAhead)
        m_lastHeader = offset;
    if (!ReadVideoBytes(offset, h.bytes.data(), h.bytes.size(), forward))
        return false;
    if (!h.IsVideo() || h.Length() > kMaxVideoData || m_videoEnd - offset - kVidFrameHeaderSize < h.Length())
        return false;
    DWORD back = h.BackLink();
    bool linkOk = offset == kFirstBlockOffset ? back == kFirstBlockOffset : back >= kFirstBlockOffset && back < offset;
    if (!linkOk)
        return false;
    *out = h;
    return true;
}

bool CRecordingReader::ReadVideoFrame(uint64_t offset, VidFrameHeader* header, std::vector<BYTE>* data) const
{
    VidFrameHeader h;
    if (!data || !ReadVideoHeader(offset, &h))
        return false;
    data->resize(h.Length());
    if (!ReadVideoBytes(offset + kVidFrameHeaderSize, data->data(), data->size(), false))
        return false;
    if (header)
        *header = h;
    return true;
}

bool CRecordingReader::ReadVideoData(uint64_t offset, const VidFrameHeader& header, std::vector<BYTE>* data) const
{
    if (!m_vid || !data || offset < kFirstBlockOffset || offset > m_videoEnd ||
        m_videoEnd - offset < kVidFrameHeaderSize || header.Length() > kMaxVideoData ||
        m_videoEnd - offset - kVidFrameHeaderSize < header.Length())
        return false;
    data->resize(header.Length());
    return ReadVideoBytes(offset + kVidFrameHeaderSize, data->data(), data->size(), false);
}

bool CRecordingReader::ReadAudioHeader(uint64_t offset, AudBlockHeader* out) const
{
    if (!m_aud || !out || (offset != 0 && offset < kFirstBlockOffset) || offset > m_audioEnd ||
        m_audioEnd - offset < kAudBlockHeaderSize)
        return false;
    AudBlockHeader h;
    if (!m_aud->ReadExact(offset, h.bytes.data(), h.bytes.size()))
        return false;
    if (h.Length() > kMaxAudioData || m_audioEnd - offset - kAudBlockHeaderSize < h.Length())
        return false;
    // At offset 0 sits the file header, read as a block of no data.
    if (offset == 0 && h.Length() != 0)
        return false;
    *out = h;
    return true;
}

bool CRecordingReader::ReadAudioBlock(uint64_t offset, AudBlockHeader* header, std::vector<BYTE>* data) const
{
    AudBlockHeader h;
    if (!data || !ReadAudioHeader(offset, &h))
        return false;
    data->resize(h.Length());
    if (!m_aud->ReadExact(offset + kAudBlockHeaderSize, data->data(), data->size()))
        return false;
    if (header)
        *header = h;
    return true;
}

bool CRecordingReader::ReadAudioBlockCapped(uint64_t offset, AudBlockHeader* header, std::vector<BYTE>* data,
                                            size_t cap) const
{
    if (!m_aud || !header || !data || (offset != 0 && offset < kFirstBlockOffset) || offset > m_audioEnd ||
        m_audioEnd - offset < kAudBlockHeaderSize)
        return false;
    AudBlockHeader h;
    if (!m_aud->ReadExact(offset, h.bytes.data(), h.bytes.size()))
        return false;
    if (m_audioEnd - offset - kAudBlockHeaderSize < h.Length() || (offset == 0 && h.Length() != 0))
        return false;
    data->resize(std::min<size_t>(h.Length(), cap));
    if (!m_aud->ReadExact(offset + kAudBlockHeaderSize, data->data(), data->size()))
        return false;
    *header = h;
    return true;
}

} // namespace rec
