#include "localplay/TransferThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "media/FrameDescriptor.h"
#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"
#include "platform/win/Wnd.h"

using namespace rec;

namespace {

constexpr size_t kQueueHeadSize = 24;  // packet header, is-video, length
constexpr size_t kQueueSpare = 1;
constexpr size_t kMaxNameBytes = 100;
constexpr DWORD kMaxSegmentsBeforeSplit = 1022;
constexpr int64_t kProgressIntervalMs = 50;
constexpr int kMaxNameTries = 100000;
// What QueueCount adds to the blocks waiting (as the session expects).
constexpr DWORD kQueueCountBase = 2;
// Blocks the worker takes at once at most (each waits with a copy of the
// writer's state until its batch is written).
constexpr size_t kBatchBlocks = 512;
// Pending bytes that are written without waiting for a quiet moment.
constexpr size_t kFlushBytes = 1u << 20;
// How long the worker keeps looking for the next block before it sleeps:
// briefly, or while blocks come in bursts of kBurstBlocks or more, a little
// longer than the receive thread's shortest back-off.
constexpr int kSpinUs = 50;
constexpr size_t kBurstBlocks = 3;
constexpr int kBurstSpinUs = 1500;

// Real zeros for the summary and the slot table of a new .idx: a sparse hole
// could leave the in-place writes at close without space.
constexpr size_t kIdxZeroBytes = kIdxSummarySize + kIdxSlotCount * kIdxSegmentSize;
const BYTE g_zeros[kIdxZeroBytes] = {};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

} // namespace

CTransferThread::CTransferThread(TransferConfig config) : m_config(std::move(config))
{
    m_files = m_config.files ? m_config.files : &PosixRecordingFileLayer();
    if (!m_config.clock)
        m_config.clock = [] { return static_cast<DWORD>(std::time(nullptr)); };
    if (m_config.splitThreshold == 0)
        m_config.splitThreshold = 0x40000000;
    m_strName = CleanName(m_config.name);
    TRACE("m_file_size : %d\n", static_cast<int>(m_config.fileSizeKiB));
}

CTransferThread::~CTransferThread()
{
    Stop();
    CloseHandles();
}

std::string CTransferThread::CleanName(const std::string& raw)
{
    std::string s;
    s.reserve(raw.size());
    for (char ch : raw) {
        auto u = static_cast<unsigned char>(ch);
        s.push_back(u < 0x20 || u == 0x7F || ch == '/' || ch == '\\' ? '_' : ch);
    }
    size_t dots = 0;
    while (dots < s.size() && s[dots] == '.')
        ++dots;
    s.erase(0, dots);
    // Never leave half a character.
    return CutUtf8(s, kMaxNameBytes);
}

// ---------------------------------------------------------------------------
// Start, stop, producer

BOOL CTransferThread::Start()
{
    if (m_bStarted || m_bStopped)
        return FALSE;
    if (!OpenPart(0)) {
        PostNotice(kNoticeDownloadIncomplete);
        return FALSE;
    }
    m_bStarted = true;
    if (!m_config.ownThread) {
        Post(WM_TRANS_START, m_config.fileSizeKiB, 0);
        return TRUE;
    }
    try {
        m_thread = std::thread([this] { Worker(); });
    } catch (...) {
        m_bStarted = false;
        ClosePart(0);
        CloseHandles();
        PostNotice(kNoticeDownloadIncomplete);
        return FALSE;
    }
    Post(WM_TRANS_START, m_config.fileSizeKiB, 0);
    return TRUE;
}

bool CTransferThread::PushBlock(const DWORD packetHeader[4], const BYTE* payload, size_t length,
                                const std::atomic<bool>* abandon)
{
    if (!packetHeader || (!payload && length))
        return false;
    if (m_bStop.load())
        return false;
    // A dead writer takes nothing: the producer must never wait on it.
    if (m_bFailed.load())
        return true;
    Block block;
    block.length = length;
    block.bytes.reset(new (std::nothrow) BYTE[length + kQueueHeadSize + kQueueSpare]);
    if (!block.bytes) {
        ++m_nDropped;
        return false;
    }
    BYTE* b = block.bytes.get();
    std::memset(b, 0, kQueueHeadSize);
    for (int i = 0; i < 4; ++i)
        std::memcpy(b + 4 * i, &packetHeader[i], 4);  // host order, as received
    b[16] = length >= 20 && LoadLE32(payload + 16) == kVideoMarker ? 1 : 0;
    StoreLE32(b + 20, static_cast<DWORD>(length));
    if (length)
        std::memcpy(b + kQueueHeadSize, payload, length);
    b[kQueueHeadSize + length] = 0;

    std::unique_lock<std::mutex> lock(m_cs);
    // Hold the receive thread while the queue is full, so that TCP slows the
    // recorder down; a single block larger than the limit still goes alone.
    while (m_config.ownThread && m_nQueued > 0 && m_nQueued + length > m_config.queueLimit) {
        if (m_bStop.load() || (abandon && abandon->load()))
            return false;
        if (m_bFailed.load())
            return true;
        m_cvRoom.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (m_bStop.load())
        return false;
    m_nQueued += length;
    if (m_nQueued > m_nPeakQueued.load())
        m_nPeakQueued.store(m_nQueued);
    m_pQueue.push_back(std::move(block));
    m_nQueueCount.store(static_cast<DWORD>(m_pQueue.size() + kQueueCountBase), std::memory_order_release);
    lock.unlock();
    m_cvWork.notify_one();
    return true;
}

void CTransferThread::Stop()
{
    std::lock_guard<std::mutex> stopLock(m_stopLock);
    if (m_bStopped)
        return;
    m_bStopped = true;
    {
        std::lock_guard<std::mutex> lock(m_cs);
        m_bStop.store(true);
    }
    m_cvWork.notify_all();
    m_cvRoom.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    else if (m_bStarted && !m_config.ownThread)
        Worker();
    // The files are closed now: the progress window may go.
    if (m_bStarted)
        Post(WM_TRANS_END, 0, 0);
}

bool CTransferThread::Completed() const
{
    return m_bStopped && m_bStarted && !m_bFailed.load() && m_nDropped.load() == 0 && m_bAllClosed;
}

std::vector<std::string> CTransferThread::PartPaths() const
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_partPaths;
}

// ---------------------------------------------------------------------------
// Worker

void CTransferThread::Worker()
{
    // Every block waiting is taken at once, so that the receive thread,
    // which backs off by the number of blocks it sees waiting, is held back
    // only when the files really fall behind, not whenever this thread is
    // a little late to wake. The bytes still count against the queue's
    // limit until they are written.
    const size_t batchLimit = std::max<size_t>(1, m_config.queueLimit / 4);
    std::deque<Block> batch;
    bool worked = false;
    bool hot = false;
    // Bytes of handled blocks not yet given back to the queue's limit: they
    // count until they are written.
    size_t held = 0;
    auto release = [&] {
        if (held == 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_cs);
            m_nQueued -= held;
        }
        held = 0;
        m_cvRoom.notify_all();
    };
    auto flush = [&] {
        if (m_part.idx >= 0 && !m_bFailed.load())
            FlushPending();
        m_pending.clear();
        release();
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_cs);
            if (worked && m_pQueue.empty() && !m_bStop.load()) {
                // A look before sleeping. The receive thread backs off once a
                // few blocks wait, and a thread put to sleep may wake long
                // after that many have come: once blocks have come in a burst
                // (a batch of several) the worker keeps looking for as long
                // as one back-off lasts, until a look finds nothing; else
                // only briefly. Blocks not yet written wait for a quiet
                // moment (or enough of them), so that while the stream runs
                // the worker is seldom away in a write.
                lock.unlock();
                const int spinUs = hot ? kBurstSpinUs : kSpinUs;
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinUs);
                bool found = false;
                while (!m_bStop.load() && std::chrono::steady_clock::now() < until) {
                    if (m_nQueueCount.load(std::memory_order_acquire) != kQueueCountBase) {
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    hot = false;
                    flush();
                }
                lock.lock();
            }
            worked = false;
            m_cvWork.wait_for(lock, std::chrono::milliseconds(10),
                              [this] { return !m_pQueue.empty() || m_bStop.load(); });
            if (m_pQueue.empty()) {
                if (m_bStop.load())
                    break;
                continue;
            }
            worked = true;
            size_t taken = 0;
            do {
                taken += m_pQueue.front().length;
                batch.push_back(std::move(m_pQueue.front()));
                m_pQueue.pop_front();
            } while (!m_pQueue.empty() && batch.size() < kBatchBlocks &&
                     taken + m_pQueue.front().length <= batchLimit);
            m_nQueueCount.store(static_cast<DWORD>(m_pQueue.size() + kQueueCountBase), std::memory_order_release);
            if (batch.size() >= kBurstBlocks)
                hot = true;
        }
        while (!batch.empty()) {
            Block& block = batch.front();
            held += block.length;
            Handle(block);
            batch.pop_front();
        }
        size_t pendingBytes = 0;
        for (const Pending& p : m_pending)
            pendingBytes += p.block.length;
        // A small queue limit (tests) must not wait for a quiet moment.
        if (pendingBytes >= std::min(kFlushBytes, batchLimit) || m_pending.size() >= kBatchBlocks || m_bStop.load())
            flush();
        else if (m_pending.empty())
            release();
    }
    m_pending.empty() ? release() : flush();
    if (m_part.idx >= 0 && !m_bFailed.load())
        ClosePart(0);
    CloseHandles();
    if (!m_bFailed.load()) {
        PostProgress(true);
        if (m_nDropped.load() > 0 || !m_bAllClosed)
            PostNotice(kNoticeDownloadIncomplete);
    }
    TRACE("Transfer end...\n");
}

void CTransferThread::Handle(Block& block)
{
    const BYTE* b = block.bytes.get();
    DWORD word0 = 0;
    std::memcpy(&word0, b, 4);
    DWORD command = (word0 >> 7) & 0x1FF;
    if (m_bFailed.load() || m_bEnded)
        return;
    if (command == kCmdTransOnDone || command == kCmdTransOnFail) {
        m_bEnded = true;
        if (m_part.idx >= 0)
            ClosePart(0);
        return;
    }
    if (command != kCmdTransOnData)
        return;
    const BYTE* payload = b + kQueueHeadSize;
    bool isVideo = b[16] != 0;
    if (!CheckBlock(payload, block.length, isVideo)) {
        ++m_nDropped;
        TRACE("Download block dropped: %zu bytes\n", block.length);
        return;
    }
    if (m_part.idx < 0)
        return;
    if (isVideo)
        HandleVideo(block);
    else
        HandleAudio(block);
}

bool CTransferThread::CheckBlock(const BYTE* payload, size_t length, bool isVideo) const
{
    if (length > kMaxStreamBlock)
        return false;
    if (isVideo)
        return length >= kVidFrameHeaderSize &&
               LoadLE32(payload + VidFrameHeader::kOffLength) == length - kVidFrameHeaderSize;
    if (length < kAudBlockHeaderSize || LoadLE32(payload + AudBlockHeader::kOffLength) != length - kAudBlockHeaderSize)
        return false;
    int channels = CountChannels(LoadLE32(payload + AudBlockHeader::kOffMask));
    return channels > 0 && length - kAudBlockHeaderSize == size_t(channels) * kAudioBytesPerChannel;
}

void CTransferThread::ResetSegmentState(PartState& s) const
{
    s.videoMask = s.audioMask = 0;
    s.videoBytes.fill(0);
    s.audioBytes.fill(0);
}

void CTransferThread::HandleVideo(Block& block)
{
    const BYTE* payload = block.bytes.get() + kQueueHeadSize;
    const size_t length = block.length;
    PartState s = m_state;
    VidFrameHeader h;
    std::memcpy(h.bytes.data(), payload, kVidFrameHeaderSize);
    FrameDescriptor desc;
    ParseFrameHeader(h.RecorderHeader(), &desc);
    int c = desc.channel & 0x0F;
    DWORD t = h.Time();

    if (static_cast<int32_t>(t - s.prevFrameTime) >= 2)
        s.haveKey = false;
    s.prevFrameTime = t;
    if (!s.haveKey || h.SegmentKey() != s.key) {
        if (s.segOpen) {
            if (!WriteSegmentRecord(s))
                return;
        } else {
            s.segOpen = true;
        }
        ResetSegmentState(s);
        // The first frame of every segment is indexed, whatever its time.
        s.forceEntry = true;
        s.haveKey = true;
        s.key = h.SegmentKey();
        s.segStart = t;
        s.segListPos = static_cast<DWORD>(s.idxPos);
    }
    s.videoMask |= 1u << c;
    s.videoBytes[c] += length;

    // The frame: its header with the back link, then its data straight from
    // the queued block, which the pending list keeps until it is written.
    s.lastVidPos = static_cast<DWORD>(s.vidPos);
    h.SetBackLink(s.prevVidPos);
    Pending& p = m_pending.emplace_back();
    p.video = true;
    p.head = h;
    p.offset = s.vidPos;
    p.before = m_state;
    p.block = std::move(block);
    s.prevVidPos = s.lastVidPos;
    s.vidPos += length;
    s.lastVid = h;

    // Its entry only once the frame (and every block before it) is written.
    if (t != s.lastEntryTime || s.forceEntry) {
        if (!FlushPending(false))
            return;
        FrameIndexEntry e{s.lastVidPos, s.lastAudPos};
        BYTE raw[FrameIndexEntry::kSize];
        e.Encode(raw);
        if (!WriteBytes(m_part.idx, raw, sizeof raw, s.idxPos))
            return;
        s.lastEntryTime = t;
        s.forceEntry = false;
        s.idxPos += FrameIndexEntry::kSize;
        m_nBytesDone += length;
        PostProgress(false);
    }
    m_state = s;

    if (m_state.lastVidPos >= m_config.splitThreshold || m_state.recordCount >= kMaxSegmentsBeforeSplit)
        Split();
}

void CTransferThread::HandleAudio(Block& block)
{
    const BYTE* payload = block.bytes.get() + kQueueHeadSize;
    const size_t length = block.length;
    PartState s = m_state;
    s.lastAudPos = static_cast<DWORD>(s.audPos);
    DWORD mask = LoadLE32(payload + AudBlockHeader::kOffMask);
    int channels = CountChannels(mask);
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i)) {
            s.audioMask |= 1u << i;
            s.audioBytes[i] = length / size_t(channels);
        }
    Pending& p = m_pending.emplace_back();
    p.offset = s.audPos;
    p.before = m_state;
    p.block = std::move(block);
    s.audPos += length;
    m_state = s;
    // Entries keep .aud offsets in 32 bits: the audio file splits as the
    // video file does.
    if (m_state.audPos >= m_config.splitThreshold)
        Split();
}

// Writes the pending blocks, each file's in as few calls as the file layer
// can make of them. A block that does not go out whole ends the download:
// the state falls back to just before it (the blocks before it stay, any
// written after it are cut off by Fail) and nothing later is written.
bool CTransferThread::FlushPending(bool countLast)
{
    if (m_pending.empty())
        return true;
    size_t failedAt = m_pending.size();
    int error = 0;
    std::vector<struct iovec> iov;
    std::vector<IRecordingFileLayer::WriteRun> runs;
    std::vector<size_t> index;
    iov.reserve(2 * m_pending.size());
    for (bool video : {true, false}) {
        iov.clear();
        runs.clear();
        index.clear();
        for (size_t i = 0; i < failedAt; ++i) {
            Pending& p = m_pending[i];
            if (p.video != video)
                continue;
            BYTE* payload = p.block.bytes.get() + kQueueHeadSize;
            const size_t first = iov.size();
            if (video) {
                iov.push_back({p.head.bytes.data(), kVidFrameHeaderSize});
                iov.push_back({payload + kVidFrameHeaderSize, p.block.length - kVidFrameHeaderSize});
            } else {
                iov.push_back({payload, p.block.length});
            }
            runs.push_back({iov.data() + first, static_cast<int>(iov.size() - first), p.offset});
            index.push_back(i);
        }
        if (runs.empty())
            continue;
        ssize_t result = 0;
        const size_t done = m_files->WriteRuns(video ? m_part.vid : m_part.aud, runs.data(), runs.size(), &result);
        if (done < runs.size()) {
            failedAt = index[done];
            // A short count on a regular file means the space or the size
            // limit ran out.
            error = result < 0 ? static_cast<int>(-result) : ENOSPC;
        }
    }
    // A frame whose entry is still to be written counts once that is.
    const size_t counted = failedAt == m_pending.size() && !countLast ? failedAt - 1 : failedAt;
    for (size_t i = 0; i < counted; ++i)
        m_nBytesDone += m_pending[i].block.length;
    if (failedAt == m_pending.size()) {
        m_pending.clear();
        if (countLast)
            PostProgress(false);
        return true;
    }
    m_state = m_pending[failedAt].before;
    m_pending.clear();
    Fail(error, IsSpaceError(error) ? kNoticeDownloadDiskFull : kNoticeDownloadIncomplete);
    return false;
}

bool CTransferThread::WriteSegmentRecord(PartState& s)
{
    if (s.recordCount >= kIdxSlotCount)
        return true;
    // Nothing in the index before the blocks it covers.
    if (!FlushPending())
        return false;
    IdxSegment r;
    r.start = s.segStart;
    r.end = s.lastVid.Time();
    r.firstEntry = s.segListPos;
    r.videoMask = s.videoMask;
    r.audioMask = s.audioMask;
    r.kindBytes = s.lastVid.KindBytes();
    r.eventMask = s.lastVid.EventMask();
    for (int i = 0; i < 16; ++i) {
        r.videoBytes[i] = static_cast<DWORD>(s.videoBytes[i]);
        r.audioBytes[i] = static_cast<DWORD>(s.audioBytes[i]);
    }
    BYTE raw[IdxSegment::kSize];
    r.Encode(raw);
    if (!WriteBytes(m_part.idx, raw, sizeof raw, kIdxSlotsOffset + uint64_t(s.recordCount) * kIdxSegmentSize))
        return false;
    ++s.recordCount;
    if (s.earliest == 0 || static_cast<int32_t>(r.start) < static_cast<int32_t>(s.earliest))
        s.earliest = r.start;
    if (s.latest == 0 || static_cast<int32_t>(r.end) > static_cast<int32_t>(s.latest))
        s.latest = r.end;
    return true;
}

void CTransferThread::Split()
{
    DWORD link = NextLinkId();
    if (!ClosePart(link))
        return;
    if (!OpenPart(link))
        return;
}

DWORD CTransferThread::NextLinkId()
{
    // Strictly increasing, so that two splits in one second never share an
    // id and a reader can never join the wrong parts.
    DWORD now = m_config.clock();
    DWORD id = now > m_nLastLinkId ? now : m_nLastLinkId + 1;
    m_nLastLinkId = id;
    return id;
}

// ---------------------------------------------------------------------------
// Parts

bool CTransferThread::ChooseNames(std::string* base)
{
    auto taken = [this](const std::string& b) {
        return m_files->Exists(b + ".idx") || m_files->Exists(b + ".vid") || m_files->Exists(b + ".aud");
    };
    const std::string& folder = m_config.folder;
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        std::string candidate;
        char buf[64];
        if (m_strName.empty()) {
            // A time name; a later part of the same second takes the next
            // free number.
            DWORD t = m_config.clock();
            if (m_nLastTimeName && t <= m_nLastTimeName)
                t = m_nLastTimeName + 1;
            t += static_cast<DWORD>(tries);
            std::snprintf(buf, sizeof buf, "%x", t);
            candidate = folder + buf;
            if (!taken(candidate)) {
                m_nLastTimeName = t;
                *base = candidate;
                return true;
            }
        } else if (m_nPartNo == 0) {
            candidate = folder + m_strName;
            if (tries > 0) {
                std::snprintf(buf, sizeof buf, " (%d)", tries + 1);
                candidate += buf;
            }
            if (!taken(candidate)) {
                m_firstBase = candidate.substr(folder.size());
                *base = candidate;
                return true;
            }
        } else {
            std::snprintf(buf, sizeof buf, "_%03u", static_cast<unsigned>(m_nPartNo));
            candidate = folder + m_firstBase + buf;
            if (!taken(candidate)) {
                *base = candidate;
                return true;
            }
            ++m_nPartNo;
        }
    }
    return false;
}

bool CTransferThread::OpenPart(DWORD linkId)
{
    Part part;
    int error = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!ChooseNames(&part.base)) {
            error = EEXIST;
            break;
        }
        part.idx = m_files->Create(part.base + ".idx");
        part.vid = part.idx >= 0 ? m_files->Create(part.base + ".vid") : -1;
        part.aud = part.vid >= 0 ? m_files->Create(part.base + ".aud") : -1;
        if (part.aud >= 0) {
            error = 0;
            break;
        }
        int failed = part.idx < 0 ? part.idx : part.vid < 0 ? part.vid : part.aud;
        error = -failed;
        // Undo the files this attempt made; a name that someone took in the
        // meantime just moves on to the next one.
        const char* ext[3] = {".idx", ".vid", ".aud"};
        int* fds[3] = {&part.idx, &part.vid, &part.aud};
        for (int i = 0; i < 3; ++i)
            if (*fds[i] >= 0) {
                m_files->Close(*fds[i]);
                m_files->Remove(part.base + ext[i]);
                *fds[i] = -1;
            }
        if (error != EEXIST)
            break;
    }
    if (error != 0) {
        TRACE("MakeFileOpen failed: %d\n", error);
        if (m_bStarted)
            Fail(error, IsSpaceError(error) ? kNoticeDownloadDiskFull : kNoticeDownloadIncomplete);
        return false;
    }
    if (!m_strName.empty())
        ++m_nPartNo;
    m_part = part;
    {
        std::lock_guard<std::mutex> lock(m_cs);
        m_partPaths.push_back(part.base + ".idx");
    }

    // A fresh part: its back links and audio offsets point into its own
    // files. The previous frame time carries on.
    PartState s;
    s.prevFrameTime = m_state.prevFrameTime;
    m_state = s;

    IdxHeader header;
    header.linkId = linkId;
    BYTE raw[IdxHeader::kSize];
    header.Encode(raw);
    struct iovec iov[2] = {{raw, sizeof raw}, {const_cast<BYTE*>(g_zeros), kIdxZeroBytes}};
    m_bOpening = true;
    m_nOpenError = 0;
    bool ok = Write(m_part.idx, iov, 2, 0) && WriteBytes(m_part.vid, raw, sizeof raw, 0) &&
              WriteBytes(m_part.aud, raw, sizeof raw, 0);
    m_bOpening = false;
    if (!ok) {
        // A part that could not even take its headers holds nothing.
        CloseHandles();
        for (const char* ext : {".idx", ".vid", ".aud"})
            m_files->Remove(part.base + ext);
        {
            std::lock_guard<std::mutex> lock(m_cs);
            m_partPaths.pop_back();
        }
        if (m_bStarted)
            Fail(m_nOpenError, IsSpaceError(m_nOpenError) ? kNoticeDownloadDiskFull : kNoticeDownloadIncomplete);
        return false;
    }
    TRACE("MakeFileOpen...\n");
    return true;
}

bool CTransferThread::ClosePart(DWORD linkId)
{
    if (m_part.idx < 0)
        return false;
    // The blocks first: a failure among them closes the part by itself.
    if (!FlushPending())
        return false;
    m_bClosing = true;
    PartState s = m_state;
    bool ok = true;
    // The segment in progress, only if there is one: a part without frames,
    // or a part that a split has just opened, gets no empty record.
    if (s.segOpen)
        ok = WriteSegmentRecord(s);
    if (ok) {
        IdxTrailer t;
        t.lastVidPos = s.lastVidPos;
        BYTE raw[IdxTrailer::kSize];
        t.Encode(raw);
        ok = WriteBytes(m_part.vid, raw, sizeof raw, s.vidPos) && WriteBytes(m_part.aud, raw, sizeof raw, s.audPos);
    }
    // The data must be on the disk before anything says the part is whole.
    ok = ok && Sync(m_part.vid) && Sync(m_part.aud);
    if (ok) {
        IdxSummary sum;
        sum.earliestStart = s.earliest;
        sum.latestEnd = s.latest;
        sum.count = s.recordCount;
        BYTE raw[IdxSummary::kSize];
        sum.Encode(raw);
        ok = WriteBytes(m_part.idx, raw, sizeof raw, kIdxSummaryOffset);
    }
    if (ok) {
        IdxTrailer t;
        t.nextLinkId = linkId;
        BYTE raw[IdxTrailer::kSize];
        t.Encode(raw);
        ok = WriteBytes(m_part.idx, raw, sizeof raw, s.idxPos);
    }
    ok = ok && Sync(m_part.idx);
    if (ok) {
        int rc = m_files->SyncFolder(m_config.folder);
        if (rc != 0) {
            Fail(-rc, kNoticeDownloadIncomplete);
            ok = false;
        }
    }
    m_bClosing = false;
    if (ok) {
        m_state = s;
        CloseHandles();
        TRACE("MakeFileClose...%x\n", linkId);
    }
    return ok;
}

void CTransferThread::CloseHandles()
{
    for (int* fd : {&m_part.idx, &m_part.vid, &m_part.aud})
        if (*fd >= 0) {
            m_files->Close(*fd);
            *fd = -1;
        }
}

// ---------------------------------------------------------------------------
// Checked writes

bool CTransferThread::Write(int file, const struct iovec* iov, int count, uint64_t offset)
{
    size_t want = 0;
    for (int i = 0; i < count; ++i)
        want += iov[i].iov_len;
    ssize_t n = m_files->WriteAt(file, iov, count, offset);
    if (n == static_cast<ssize_t>(want))
        return true;
    // A short count on a regular file means the space or the size limit ran
    // out.
    int error = n < 0 ? static_cast<int>(-n) : ENOSPC;
    if (m_bOpening) {
        m_nOpenError = error;
        return false;
    }
    Fail(error, IsSpaceError(error) ? kNoticeDownloadDiskFull : kNoticeDownloadIncomplete);
    return false;
}

bool CTransferThread::WriteBytes(int file, const void* data, size_t size, uint64_t offset)
{
    struct iovec iov[1] = {{const_cast<void*>(data), size}};
    return Write(file, iov, 1, offset);
}

bool CTransferThread::Sync(int file)
{
    int rc = m_files->DataSync(file);
    if (rc == 0)
        return true;
    // A failed sync says nothing about space: the download is incomplete.
    Fail(rc < 0 ? -rc : EIO, kNoticeDownloadIncomplete);
    return false;
}

void CTransferThread::Fail(int error, int noticeDetail)
{
    if (m_bFailed.exchange(true))
        return;
    TRACE("Download write failed: %s\n", std::strerror(error));
    m_bAllClosed = false;
    if (m_part.idx >= 0) {
        // Cut every file back to its last whole block, entry or record.
        m_files->Truncate(m_part.vid, m_state.vidPos);
        m_files->Truncate(m_part.aud, m_state.audPos);
        m_files->Truncate(m_part.idx, m_state.idxPos);
        // Close what can still be closed; should that fail too, the part
        // stays open and is read by recovery.
        if (!m_bClosing)
            ClosePart(0);
        CloseHandles();
    }
    PostNotice(noticeDetail);
}

// ---------------------------------------------------------------------------
// Messages

void CTransferThread::PostProgress(bool force)
{
    if (m_bFailed.load())
        return;
    uint64_t kib = m_nBytesDone.load() >> 10;
    int64_t now = NowMs();
    if (!force && now - m_lastProgressMs < kProgressIntervalMs)
        return;
    if (force && kib == m_lastProgressKiB)
        return;
    m_lastProgressMs = now;
    m_lastProgressKiB = kib;
    Post(WM_TRANS_PROGRESS, static_cast<WPARAM>(static_cast<DWORD>(kib)), 0);
}

void CTransferThread::PostNotice(int detail)
{
    Post(WM_NOTICE, reinterpret_cast<WPARAM>(m_config.mainWnd), static_cast<LPARAM>((kNoticeDownload << 16) | detail));
}

void CTransferThread::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_config.post)
        m_config.post(message, wParam, lParam);
    else if (m_config.mainWnd)
        ::PostMessage(m_config.mainWnd, message, wParam, lParam);
}
