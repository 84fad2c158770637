#include "localplay/LocalPlayer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/sys/Trace.h"
#include "session/Crc32.h"

namespace localplay {

namespace {

constexpr uint64_t kNoFrame = UINT64_MAX;
constexpr size_t kVideoReadAhead = 256 * 1024;

class CRealPlayerClock : public IPlayerClock {
public:
    uint64_t NowMs() override
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(DWORD ms) override
    {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

int HighestChannel(DWORD mask)
{
    for (int c = 15; c >= 0; --c)
        if (mask & (1u << c))
            return c;
    return 0;
}

int LowestChannel(DWORD mask)
{
    for (int c = 0; c < 16; ++c)
        if (mask & (1u << c))
            return c;
    return -1;
}

std::string Lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsReverseMode(int mode)
{
    return mode == CLocalPlayer::kStepBack || mode == CLocalPlayer::kReverse || mode == CLocalPlayer::kSlowBack;
}

// Key frames kept at the fast speeds: one in n per channel.
int ThinningFor(int speed)
{
    switch (std::abs(speed)) {
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 1;
    }
}

const PageTable kPages4 = {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const PageTable kPages7 = {7, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const PageTable kPages8 = {8, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const PageTable kPages16 = {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};

} // namespace

IPlayerClock& RealPlayerClock()
{
    static CRealPlayerClock clock;
    return clock;
}

LocalLayout LayoutForFirstFile(int h)
{
    if (h <= 3)
        return {1, kPages4};
    if (h <= 6)
        return {3, kPages7};
    if (h == 7)
        return {6, kPages8};
    return {14, kPages16};
}

PageTable PagesForLaterFile(int h)
{
    if (h <= 3)
        return kPages4;
    if (h <= 7)
        return kPages8;
    return kPages16;
}

int64_t PacingDelay(int64_t t, int64_t b, int speed, int mode, int64_t previous)
{
    int64_t d = previous;
    switch (speed) {
    case 1: d = t - b; break;
    case 2: d = (t - b) >> 1; break;
    case 3: d = (t - b) >> 2; break;
    case 4: d = (t - b) >> 4; break;
    case 5: d = (t - b) >> 6; break;
    case 6: d = (t - b) >> 8; break;
    case -2: d = b - t; break;
    case -3: d = (b - t) >> 2; break;
    case -4: d = (b - t) >> 4; break;
    case -5: d = (b - t) >> 6; break;
    case -6: d = (b - t) >> 8; break;
    default: break;
    }
    if (mode == CLocalPlayer::kSlowBack)
        d = (b - t) * 2;
    else if (mode == CLocalPlayer::kSlowForward)
        d = (t - b) * 2;
    return d;
}

// What the reader thread keeps of the node it plays and the frame last read.
struct CLocalPlayer::Reader {
    rec::CRecordingReader file;
    std::string openPath;
    PlayListNode node;
    int index = -1;
    uint64_t pos = 0;                // .vid position of the next forward read
    rec::VidFrameHeader hdr;         // the frame last read
    uint64_t hdrOffset = kNoFrame;   // its offset
    uint64_t prevOffset = 0;         // the previous-frame offset reverse play reads next
    FrameDescriptor desc;
    std::vector<BYTE> data;
    WORD shown = 0;
    int skip[16] = {};
    int64_t baseMs = 0;
    uint64_t baseTick = 0;
    int64_t delay = 0;
    int lastH = -1;
    bool firstFile = true;
    std::string prevPath;
};

CLocalPlayer::CLocalPlayer(LocalPlayerConfig config) : m_cfg(std::move(config))
{
    if (!m_cfg.clock)
        m_cfg.clock = &RealPlayerClock();
}

CLocalPlayer::~CLocalPlayer()
{
    if (m_bStarted && !m_bStopped)
        StopPlay(true);
}

bool CLocalPlayer::StartPlay()
{
    if (m_bStarted || !m_cfg.host || !m_cfg.list)
        return false;
    m_bStarted = true;
    Host().SetViewState(3);
    m_nPlayMode = kForward;
    m_nSpeed = 0;
    Host().ClearRememberedMask();
    m_decoders.resize(16);
    for (int c = 0; c < 16; ++c)
        if (!m_decoders[c] && m_cfg.decoders)
            m_decoders[c] = m_cfg.decoders(c);
    Host().EnablePlayButtons(true);
    m_bReaderRunning = true;
    m_thread.Start([this] { ReadLoop(); });
    return true;
}

void CLocalPlayer::PlayControl(int code)
{
    std::lock_guard<std::recursive_mutex> lock(m_csControl);
    ++m_nControlSeq;
    const int mode = m_nPlayMode.load();
    const int speed = m_nSpeed.load();
    switch (code) {
    case kStepBack:
        m_nPlayMode = kStepBack;
        StopAudio();
        break;
    case kReverse:
        m_bRebase = 1;
        m_nPlayMode = kReverse;
        m_nSpeed = (speed > -6 && speed < 0) ? speed - 1 : -2;
        StopAudio();
        Host().SetPlayButtons(kBtnPlayBack, 0);
        break;
    case kForward:
        m_nPlayMode = kForward;
        if (speed == 7 && !m_bResync) {
            m_nSpeed = 1;
        } else if (speed > 0 && speed < 6) {
            m_nSpeed = speed + 1;
            m_bResync = 1;
            StopAudio();
        } else {
            m_nSpeed = 1;
            m_bResync = 1;
        }
        Host().SetPlayButtons(kBtnPlayForward, 0);
        break;
    case kPause:
        m_bRebase = 1;
        if (mode == kReverse || mode == kSlowBack) {
            m_nSpeed = 0;
            m_bResync = 1;
        } else if (mode == kForward || mode == kSlowForward) {
            if (speed >= 2 && speed <= 6)
                m_bResync = 1;
            m_nSpeed = 7;
        }
        m_nPlayMode = kPause;
        StopAudio();
        Host().SetPlayButtons(kBtnPause, 0);
        break;
    case kStepForward:
        m_nPlayMode = kStepForward;
        StopAudio();
        break;
    case kPlay:
        if (!((mode == kForward && speed == 1) || (speed == 7 && !m_bResync)))
            m_bResync = 1;
        m_nPlayMode = kForward;
        m_nSpeed = 1;
        Host().SetPlayButtons(kBtnPlay, 0);
        break;
    case kSlowBack:
    case kSlowForward:
        m_bResync = 1;
        m_nPlayMode = code;
        m_nSpeed = code;
        StopAudio();
        Host().SetPlayButtons(0, code == kSlowBack ? kBtnSlowBack : kBtnSlowForward);
        break;
    default:
        return;
    }
    const int now = m_nPlayMode.load();
    if (now != kReverse && now != kForward)
        Host().RepaintVideo(500);
}

int CLocalPlayer::GetSpeedStep() const
{
    const int mode = m_nPlayMode.load();
    const int speed = m_nSpeed.load();
    if (mode == kSlowBack)
        return 10;
    if (mode == kSlowForward)
        return 11;
    if (speed >= 1 && speed <= 6)
        return speed;
    if (speed < 0)
        return speed + 1;
    return 0;
}

void CLocalPlayer::OnSliderRelease(DWORD position)
{
    m_nSeekTime = m_nRangeStart.load() + position;
    m_nSeekState = 3;
    ++m_nControlSeq;
    if (m_nPlayMode.load() == kPause)
        PlayControl(m_nSpeed.load() == 7 ? kStepForward : kStepBack);
}

void CLocalPlayer::RequestJump(int index)
{
    m_nJumpNode.store(index, std::memory_order_relaxed);
    m_bJumpRequest.store(1, std::memory_order_release);
    ++m_nControlSeq;
}

void CLocalPlayer::StopPlay(bool keepToolbar)
{
    if (!m_bStarted || m_bStopped)
        return;
    m_bStopped = true;
    m_nGeneration = 0;
    m_nSpeed = 0;
    m_bAudioStop = 1;
    m_bStop = 1;
    if (m_thread.Joinable())
        m_thread.Join();
    StopAudio();
    // The sinks stop their decoders as they go.
    m_decoders.clear();
    Host().EndLocalView();
    if (!keepToolbar)
        Host().ClosePlayToolbar();
    Host().EnablePlayButtons(false);
}

bool CLocalPlayer::SleepUnlessStopped(DWORD ms)
{
    Clock().SleepMs(ms);
    return !m_bStop.load();
}

// ---- the reader thread ------------------------------------------------------

void CLocalPlayer::ReadLoop()
{
    Reader r;
    Host().WriteClientLog(4, 1);
    m_nGeneration = 0;
    m_nSeekState = 0;
    if (SleepUnlessStopped(200)) {
        Host().ShowPlayToolbar();
        m_bJumpRequest = 0;
        {
            std::lock_guard<std::mutex> lock(m_cfg.list->Lock());
            int cur = m_cfg.list->Current();
            if (cur >= 0 && size_t(cur) < m_cfg.list->Nodes().size())
                r.prevPath = m_cfg.list->Nodes()[size_t(cur)].vidPath;
        }
        while (!m_bStop.load()) {
            if (OpenNode(r) == Next::End)
                break;
            Next n = Next::Continue;
            while (n == Next::Continue)
                n = Pass(r);
            if (n == Next::End)
                break;
        }
    }
    // End: the files close with the reader.
    r.file.Close();
    StopAudio();
    Host().SetViewState(0);
    Host().EndLocalView();
    Host().WriteClientLog(4, 2);
    m_bReaderRunning = false;
}

CLocalPlayer::Next CLocalPlayer::OpenNode(Reader& r)
{
    // Let the decoders drain what the last node queued.
    for (int c = 0; c < 16; ++c)
        while (m_decoders.size() > size_t(c) && m_decoders[c] && m_decoders[c]->Pending() > 0)
            if (!SleepUnlessStopped(5))
                return Next::End;
    if (!SleepUnlessStopped(20))
        return Next::End;
    Host().ClearNewMask();

    DWORD rangeStart = 0, rangeEnd = 0;
    {
        std::lock_guard<std::mutex> lock(m_cfg.list->Lock());
        auto& nodes = m_cfg.list->Nodes();
        int cur = m_cfg.list->Current();
        if (cur < 0 || size_t(cur) >= nodes.size())
            return Next::End;
        r.index = cur;
        r.node = nodes[size_t(cur)];
        // The range of the joined recording around the node.
        size_t a = size_t(cur), b = size_t(cur);
        while (a > 0 && m_cfg.list->JoinedToNext(a - 1))
            --a;
        while (m_cfg.list->JoinedToNext(b))
            ++b;
        rangeStart = nodes[a].start;
        rangeEnd = nodes[b].end;
    }
    const int mode = m_nPlayMode.load();
    const bool newPiece = ((mode == kForward || mode == kSlowForward) && !r.node.joinsPrev) ||
                          ((mode == kReverse || mode == kSlowBack) && !r.node.joinsNext) ||
                          Lower(r.prevPath) != Lower(r.node.vidPath);
    TRACE("%d, %d...%s, %d %d, BlockIdx:%u...\n", mode, int(newPiece), r.node.vidPath.c_str(), int(r.node.joinsPrev),
          int(r.node.joinsNext), r.node.segmentIndex);
    r.prevPath = r.node.vidPath;

    if (m_nSeekState.load() == 0 && (r.firstFile || newPiece)) {
        for (int c = 0; c < 16; ++c) {
            Host().SetWatermarkState(c, -1);
            r.skip[c] = 0;
        }
        StopAudio();
        m_bSeekKeyWait = 0;
        m_bResync = 1;
        m_bRebase = 1;
        r.shown = 0;
        r.baseMs = 0;
        r.baseTick = 0;
        m_nRangeStart = rangeStart;
        m_nRangeEnd = rangeEnd;
        const int h = HighestChannel(r.node.videoMask);
        if (r.firstFile) {
            if (h != r.lastH) {
                r.lastH = h;
                LocalLayout l = LayoutForFirstFile(h);
                Host().SetLocalLayout(l.splitCode, l.pages);
            } else {
                if (!SleepUnlessStopped(50))
                    return Next::End;
                Host().ShowChannels(r.node.videoMask);
            }
        } else {
            if (h != r.lastH) {
                r.lastH = h;
                Host().SetPageTable(PagesForLaterFile(h));
            }
            Host().ShowChannels(r.node.videoMask);
        }
        Host().SetSliderRange(m_nRangeEnd.load() - m_nRangeStart.load());
    }

    const std::string idxPath = r.node.IdxPath();
    if (r.openPath != idxPath || !r.file.IsOpen()) {
        r.file.Close();
        r.openPath.clear();
        if (r.file.Open(idxPath, true) != rec::OpenResult::Ok)
            return Next::End;
        r.openPath = idxPath;
        // Forward play reads every frame header in turn: a window over the
        // .vid saves a system call per header.
        r.file.SetVideoReadAhead(kVideoReadAhead);
    }
    if (r.node.segmentIndex >= r.file.Segments().size())
        return Next::End;

    // A seek runs from its release on; a slider only held (or moved) asks
    // for nothing yet, and play goes on as it was, the slider left where
    // the hand holds it.
    const int seekState = m_nSeekState.load();
    const bool seeking = seekState >= 3;
    const bool sliderFree = seekState == 0;
    if (IsReverseMode(mode)) {
        if (!seeking) {
            if (sliderFree)
                Host().SetSliderPos(r.node.end - m_nRangeStart.load());
            r.prevOffset = FrameBefore(r, r.node.vidRangeEnd);
        } else {
            r.prevOffset = r.node.vidRangeStart;
        }
        r.pos = r.node.vidRangeEnd;
        r.hdrOffset = kNoFrame;
    } else {
        if (r.firstFile)
            Host().SetSliderPos(r.node.startAt - m_nRangeStart.load());
        else if (sliderFree)
            Host().SetSliderPos(r.node.start - m_nRangeStart.load());
        r.pos = r.node.vidStart;
        r.hdrOffset = kNoFrame;
    }
    r.firstFile = false;
    return Next::Continue;
}

uint64_t CLocalPlayer::FrameBefore(const Reader& r, uint64_t limit) const
{
    rec::VidFrameHeader h;
    if (limit < r.file.VideoEnd() && r.file.ReadVideoHeader(limit, &h))
        return h.BackLink();
    if (limit >= r.file.VideoEnd())
        return r.file.LastVideoOffset();
    return 0;
}

bool CLocalPlayer::AtNodeStart(const Reader& r) const
{
    // The frame last read was the node's first, or the back link leaves the
    // node (the first frame of a part links to itself).
    return r.prevOffset < r.node.vidRangeStart || r.prevOffset < rec::kFirstBlockOffset ||
           (r.hdrOffset != kNoFrame && r.prevOffset >= r.hdrOffset) || r.prevOffset >= r.node.vidRangeEnd;
}

bool CLocalPlayer::ReadNext(Reader& r)
{
    if (!r.file.ReadVideoHeader(r.pos, &r.hdr))
        return false;
    r.hdrOffset = r.pos;
    r.prevOffset = r.hdr.BackLink();
    MakeFrameDescriptor(r.hdr.RecorderHeader(), r.hdr.Length(), m_nGeneration.load(), &r.desc);
    r.desc.header_flag = r.hdr.Flag();
    return true;
}

bool CLocalPlayer::ReadPrev(Reader& r)
{
    if (r.prevOffset < rec::kFirstBlockOffset || !r.file.ReadVideoHeader(r.prevOffset, &r.hdr))
        return false;
    r.hdrOffset = r.prevOffset;
    r.prevOffset = r.hdr.BackLink();
    r.pos = rec::CRecordingReader::NextVideoOffset(r.hdrOffset, r.hdr);
    MakeFrameDescriptor(r.hdr.RecorderHeader(), r.hdr.Length(), m_nGeneration.load(), &r.desc);
    r.desc.header_flag = r.hdr.Flag();
    return true;
}

void CLocalPlayer::Skip(Reader& r)
{
    if (r.hdrOffset != kNoFrame)
        r.pos = rec::CRecordingReader::NextVideoOffset(r.hdrOffset, r.hdr);
}

void CLocalPlayer::WaitQueue(int channel, int limit)
{
    if (channel < 0 || size_t(channel) >= m_decoders.size() || !m_decoders[size_t(channel)])
        return;
    while (m_decoders[size_t(channel)]->Pending() + 2 > limit && !m_bStop.load())
        Clock().SleepMs(1);
}

int CLocalPlayer::FindVisibleNode(int from, int direction, bool joinedOnly)
{
    const WORD visible = Host().VisibleChannelMask();
    std::lock_guard<std::mutex> lock(m_cfg.list->Lock());
    auto& nodes = m_cfg.list->Nodes();
    int i = from;
    while (true) {
        int next = i + direction;
        if (next < 0 || size_t(next) >= nodes.size())
            return -1;
        if (joinedOnly && !m_cfg.list->JoinedToNext(size_t(std::min(i, next))))
            return -1;
        i = next;
        if (nodes[size_t(i)].videoMask & visible)
            return i;
    }
}

void CLocalPlayer::SetCurrent(int index)
{
    std::lock_guard<std::mutex> lock(m_cfg.list->Lock());
    if (index >= 0 && size_t(index) < m_cfg.list->Nodes().size())
        m_cfg.list->SetCurrent(index);
}

CLocalPlayer::Next CLocalPlayer::Pass(Reader& r)
{
    if (m_bStop.load())
        return Next::End;
    if (m_bJumpRequest.load(std::memory_order_acquire)) {
        StopAudio();
        SetCurrent(m_nJumpNode.load(std::memory_order_relaxed));
        m_bResync = 1;
        m_nSeekState = 0;
        PlayControl(kPlay);
        m_bJumpRequest = 0;
        Host().RecheckToolbar();
        return Next::Reopen;
    }
    switch (m_nPlayMode.load()) {
    case kPause: {
        // A seek asked for while playing that the reader's own pause (at
        // an end of the list) overtook goes on as a release while paused.
        if (m_nSeekState.load() >= 3) {
            PlayControl(m_nSpeed.load() == 7 ? kStepForward : kStepBack);
            return Next::Continue;
        }
        r.shown = 0;
        // Up to 50 ms, but a control, a seek or a jump ends the wait at once.
        const uint32_t seen = m_nControlSeq.load();
        for (int i = 0; i < 50 && m_nControlSeq.load() == seen && !m_bStop.load(); ++i)
            Clock().SleepMs(1);
        return Next::Continue;
    }
    case kReverse:
    case kSlowBack:
        return Reverse(r, false);
    case kStepBack:
        return Reverse(r, true);
    case kForward:
    case kSlowForward:
        return Forward(r);
    case kStepForward:
        return StepForward(r);
    default:
        Clock().SleepMs(50);
        return Next::Continue;
    }
}

CLocalPlayer::Next CLocalPlayer::Reverse(Reader& r, bool stepBack)
{
    if (m_nSeekState.load() >= 3) {
        if (SeekStep(r))
            return Next::Reopen;
        // The seek is done: reverse play continues from the frame it found,
        // and a step back shows each channel anew.
        m_nSeekState = 0;
        r.shown = 0;
        r.prevOffset = r.pos;
        r.hdrOffset = kNoFrame;
        return Next::Continue;
    }
    if (AtNodeStart(r)) {
        int found = FindVisibleNode(r.index, -1, stepBack);
        if (found >= 0) {
            SetCurrent(found);
            return Next::Reopen;
        }
        // The start of the list pauses, the slider held or not; a seek
        // asked for meanwhile goes on from the pause.
        if (m_nSeekState.load() < 3 && m_nPlayMode.load() != kPause)
            PlayControl(kPause);
        return Next::Continue;
    }
    if (!ReadPrev(r)) {
        // A frame that does not read ends the node in this direction.
        r.prevOffset = 0;
        return Next::Continue;
    }
    if (stepBack) {
        if (r.desc.frame_type != kFrameTypeKey)
            return Next::Continue;
        const WORD bit = WORD(1u << r.desc.channel);
        if (r.shown & bit) {
            PlayControl(kPause);
            // The next read, either way, starts at this frame again.
            r.pos = r.hdrOffset;
            r.prevOffset = r.hdrOffset;
            r.hdrOffset = kNoFrame;
            m_bResync = 1;
            return Next::Continue;
        }
        if (!(Host().VisibleChannelMask() & bit))
            return Next::Continue;
        r.shown |= bit;
        return Release(r);
    }
    WaitQueue(r.desc.channel, 10);
    if (r.desc.frame_type != kFrameTypeKey)
        return Next::Continue;
    const int speed = m_nSpeed.load();
    const int n = m_nPlayMode.load() == kSlowBack ? 1 : ThinningFor(speed);
    int& counter = r.skip[r.desc.channel];
    if (counter < n - 1) {
        ++counter;
        return Next::Continue;
    }
    counter = 0;
    return Release(r);
}

CLocalPlayer::Next CLocalPlayer::Forward(Reader& r)
{
    // A seek goes first, from the node the reader is in, even at its end:
    // it lands where it was asked for, and it ends in the node it moves
    // to, read or not (nothing to read there ends it at the node's start,
    // and play goes on from the next node as it would without a seek).
    if (m_nSeekState.load() >= 3) {
        StopAudio();
        if (SeekStep(r))
            return Next::Reopen;
        m_nSeekState = 0;
        return Next::Continue;
    }
    if (r.pos >= r.node.vidRangeEnd) {
        int found = FindVisibleNode(r.index, 1, false);
        if (found >= 0) {
            StopAudio();
            if (found == r.index + 1)
                ForgetHeldSlider();
            SetCurrent(found);
            return Next::Reopen;
        }
        StopAudio();
        if (m_nPlayMode.load() != kPause)
            PlayControl(kPause);
        return Next::Continue;
    }
    if (!ReadNext(r)) {
        // A frame that does not read ends the node.
        r.pos = r.node.vidRangeEnd;
        return Next::Continue;
    }
    const int speed = m_nSpeed.load();
    const int mode = m_nPlayMode.load();
    if (mode == kForward && speed == 1) {
        if (!m_bAudioRunning.load() && r.node.hasAudio && m_bAudioRestart.load())
            StartAudio(r, r.hdr.Time(), r.hdrOffset, true);
        return Release(r);
    }
    if (mode == kSlowForward)
        return Release(r);
    WaitQueue(r.desc.channel, 10);
    if (r.desc.frame_type != kFrameTypeKey) {
        Skip(r);
        return Next::Continue;
    }
    const int n = ThinningFor(speed);
    int& counter = r.skip[r.desc.channel];
    if (counter < n - 1) {
        ++counter;
        Skip(r);
        return Next::Continue;
    }
    counter = 0;
    return Release(r);
}

CLocalPlayer::Next CLocalPlayer::StepForward(Reader& r)
{
    // As in forward play, a seek goes first.
    if (m_nSeekState.load() >= 3) {
        if (SeekStep(r))
            return Next::Reopen;
        m_nSeekState = 0;
        m_bSeekKeyWait = 1;
        // The step after a seek shows each channel anew, even when the
        // release came before the reader was back in its pause.
        r.shown = 0;
        return Next::Continue;
    }
    if (r.pos >= r.node.vidRangeEnd) {
        int found = FindVisibleNode(r.index, 1, true);
        if (found >= 0) {
            SetCurrent(found);
            return Next::Reopen;
        }
        m_nPlayMode = kPause;
        return Next::Continue;
    }
    if (!ReadNext(r)) {
        r.pos = r.node.vidRangeEnd;
        return Next::Continue;
    }
    if (m_bSeekKeyWait.load() && r.desc.frame_type != kFrameTypeKey) {
        Skip(r);
        return Next::Continue;
    }
    const WORD bit = WORD(1u << r.desc.channel);
    if (r.shown & bit) {
        PlayControl(kPause);
        r.pos = r.hdrOffset;
        if (m_bSeekKeyWait.load()) {
            m_bResync = 1;
            m_bSeekKeyWait = 0;
        }
        return Next::Continue;
    }
    if (!(Host().VisibleChannelMask() & bit) || (m_bResync.load() && r.desc.frame_type == 1)) {
        Skip(r);
        return Next::Continue;
    }
    r.shown |= bit;
    return Release(r);
}

CLocalPlayer::Next CLocalPlayer::Release(Reader& r)
{
    const DWORD t = r.hdr.Time();
    m_nClockTime = t;
    Host().SetMainClock(t);
    const DWORD rs = m_nRangeStart.load();
    if (m_nSeekState.load() == 0 && t - rs <= m_nRangeEnd.load() - rs)
        Host().SetSliderPos(t - rs);

    // The on-screen name, when its check value holds; else "CHn".
    std::memset(r.desc.name, 0, sizeof r.desc.name);
    if (Crc32(0, &r.hdr.bytes[rec::VidFrameHeader::kOffName], rec::VidFrameHeader::kNameSize) == r.hdr.NameCrc()) {
        // The field is as wide as the header's: a name that fills it keeps
        // its last byte and goes on unterminated, as the decoders read it.
        static_assert(sizeof r.desc.name == rec::VidFrameHeader::kNameSize);
        const std::string name = r.hdr.Name();
        std::memcpy(r.desc.name, name.data(), std::min(name.size(), sizeof r.desc.name));
    } else {
        std::snprintf(r.desc.name, sizeof r.desc.name, "CH%d", r.desc.channel + 1);
    }

    const int64_t frameMs = int64_t(r.hdr.Time()) * 1000 + (r.hdr.Microseconds() >> 10);
    const WORD bit = WORD(1u << (r.desc.channel & 15));
    const bool visible = (Host().VisibleChannelMask() & bit) != 0;
    if (m_bResync.load() || m_bRebase.load()) {
        r.baseMs = frameMs - 100;
        r.baseTick = Clock().NowMs();
        if (m_bResync.load()) {
            ++m_nGeneration;
            if (!visible || r.desc.frame_type != kFrameTypeKey) {
                Skip(r);
                return Next::Continue;
            }
            m_bResync = 0;
        }
        m_bRebase = 0;
    }
    r.desc.generation = m_nGeneration.load();
    // The header was read and checked a moment ago: only the data now.
    if (!r.file.ReadVideoData(r.hdrOffset, r.hdr, &r.data)) {
        r.pos = r.node.vidRangeEnd;
        r.prevOffset = 0;
        return Next::Continue;
    }
    Skip(r);
    const int ch = r.desc.channel;
    if (visible && size_t(ch) < m_decoders.size() && m_decoders[size_t(ch)]) {
        const PacketWords packet = {0x901u, DWORD(ch & 0x0F) << 22, 0, 0};
        void* block = NewDecoderBlock(r.desc, packet, r.data.data(), r.data.size(), kLocalBlockSpare);
        if (block && !m_decoders[size_t(ch)]->Append(block))
            FreeQueueBlock(block);
        Clock().SleepMs(0);
    }

    // The watermark check runs at normal speed with the setting on.
    if (m_nSpeed.load() == 1 && Host().WatermarkSetting()) {
        if (r.hdr.WatermarkMarker() == 2) {
            WORD sum = WORD(Host().WatermarkSum(r.data.data(), int(r.data.size())) & 0xFFFF);
            if (sum == r.hdr.Watermark()) {
                Host().SetWatermarkState(ch, 1);
            } else {
                // The failed mark is up before the play stops on it.
                Host().SetWatermarkState(ch, 2);
                PlayControl(kPause);
            }
        } else {
            Host().SetWatermarkState(ch, 0);
        }
    } else {
        Host().SetWatermarkState(ch, -1);
    }

    if (m_bResync.load()) {
        Clock().SleepMs(0);
        return Next::Continue;
    }
    return Pace(r);
}

CLocalPlayer::Next CLocalPlayer::Pace(Reader& r)
{
    const int64_t t = int64_t(r.hdr.Time()) * 1000 + (r.hdr.Microseconds() >> 10);
    m_nVideoClock = t;
    const uint64_t releaseTick = Clock().NowMs();
    const int speed = m_nSpeed.load();
    r.delay = PacingDelay(t, r.baseMs, speed, m_nPlayMode.load(), r.delay);
    while (true) {
        if (m_bStop.load())
            return Next::End;
        const int mode = m_nPlayMode.load();
        if (m_nSpeed.load() != speed || mode == kStepBack || mode == kPause || mode == kStepForward)
            break;
        const uint64_t now = Clock().NowMs();
        if (int64_t(now - r.baseTick) >= r.delay)
            break;
        Clock().SleepMs(1);
        if (Clock().NowMs() - releaseTick > 3000) {
            // A hole in the recording costs at most this long.
            r.baseMs = t;
            r.baseTick = Clock().NowMs();
            break;
        }
    }
    return Next::Continue;
}

// ---- seeking ------------------------------------------------------------------

bool CLocalPlayer::SeekStep(Reader& r)
{
    if (m_nSeekState.load() == 3) {
        const DWORD ft = r.hdrOffset != kNoFrame ? r.hdr.Time() : 0;
        const DWORD st = m_nSeekTime.load();
        m_nSeekDir = int32_t(ft) < int32_t(st) ? 1 : int32_t(ft) > int32_t(st) ? 2 : 0;
        m_nSeekState = 4;
    }
    if (m_nSeekState.load() != 4)
        return false;
    m_bResync = 1;
    if (MoveSeekNode())
        return true;
    SeekInNode(r);
    return false;
}

void CLocalPlayer::ForgetHeldSlider()
{
    // Only a held slider is forgotten: a release that came meanwhile stays.
    for (int held : {1, 2})
        if (m_nSeekState.compare_exchange_strong(held, 0))
            return;
}

bool CLocalPlayer::MoveSeekNode()
{
    std::lock_guard<std::mutex> lock(m_cfg.list->Lock());
    auto& nodes = m_cfg.list->Nodes();
    int i = m_cfg.list->Current();
    if (i < 0 || size_t(i) >= nodes.size())
        return false;
    int32_t t = int32_t(m_nSeekTime.load());
    const int start = i;
    while (int32_t(nodes[size_t(i)].end) < t && size_t(i) + 1 < nodes.size())
        ++i;
    if (i == start)
        while (int32_t(nodes[size_t(i)].start) > t && i > 0)
            --i;
    if (i == start)
        return false;
    const bool reverse = IsReverseMode(m_nPlayMode.load());
    const auto& n = nodes[size_t(i)];
    if (i > start && t < int32_t(n.start)) {
        // In the gap before the node reached.
        t = reverse ? int32_t(nodes[size_t(i) - 1].end) : int32_t(n.start);
    } else if (i < start && t > int32_t(n.end)) {
        t = reverse || size_t(i) + 1 >= nodes.size() ? int32_t(n.end) : int32_t(nodes[size_t(i) + 1].start);
        if (!reverse && size_t(i) + 1 < nodes.size())
            i = i + 1;
    }
    m_nSeekTime = DWORD(t);
    m_cfg.list->SetCurrent(i);
    return true;
}

void CLocalPlayer::SeekInNode(Reader& r)
{
    const auto& segs = r.file.Segments();
    if (r.node.segmentIndex >= segs.size())
        return;
    const auto& seg = segs[r.node.segmentIndex];
    const int32_t t = int32_t(m_nSeekTime.load());
    uint64_t i = rec::CRecordingReader::EntryIndexForTime(seg, DWORD(t));
    // The entries of a whole segment point into its own frames. One that
    // points elsewhere is damage: handing the seek to the node it names
    // would send it back here for ever, so such an entry counts as one that
    // does not read.
    auto readAt = [&](uint64_t k, rec::FrameIndexEntry* e, rec::VidFrameHeader* h) {
        return r.file.ReadEntry(seg, k, e) && e->vidOffset >= r.node.vidRangeStart &&
               e->vidOffset < r.node.vidRangeEnd && r.file.ReadVideoHeader(e->vidOffset, h);
    };
    rec::FrameIndexEntry e;
    rec::VidFrameHeader h;
    // An entry that does not read: go back to the first one that does.
    while (!readAt(i, &e, &h)) {
        if (i == 0) {
            r.pos = r.node.vidRangeStart;
            return;
        }
        --i;
    }
    bool wentBack = false;
    // Bounded by the segment's entries in either direction.
    for (uint64_t guard = 0; guard <= seg.entryCount; ++guard) {
        const int32_t ft = int32_t(h.Time());
        if (ft <= 0) {
            if (i > 0) {
                rec::FrameIndexEntry pe;
                rec::VidFrameHeader ph;
                if (readAt(i - 1, &pe, &ph)) {
                    e = pe;
                    h = ph;
                }
            }
            break;
        }
        if (ft == t)
            break;
        if (ft < t) {
            if (wentBack)
                break;
            rec::FrameIndexEntry ne;
            rec::VidFrameHeader nh;
            if (i + 1 >= seg.entryCount || !readAt(i + 1, &ne, &nh) || int32_t(nh.Time()) > t)
                break;
            ++i;
            e = ne;
            h = nh;
            continue;
        }
        // Later than the seek time: one entry back.
        if (i == 0)
            break;
        rec::FrameIndexEntry pe;
        rec::VidFrameHeader ph;
        if (!readAt(i - 1, &pe, &ph))
            break;
        --i;
        e = pe;
        h = ph;
        wentBack = true;
    }
    r.pos = e.vidOffset;
    r.hdr = h;
    r.hdrOffset = kNoFrame;
}

// ---- audio ------------------------------------------------------------------------

bool CLocalPlayer::StartAudio(Reader& r, DWORD frameTime, uint64_t headerOffset, bool restart)
{
    std::lock_guard<std::recursive_mutex> lock(m_csAudio);
    if (!m_cfg.audio || !Host().WaveOutPresent())
        return false;
    if (!FindAudioStart(r, frameTime, headerOffset, restart))
        return false;
    if (m_audioThread.Joinable()) {
        // A reader that ended by itself: its output goes before a new one.
        m_bAudioStop = 1;
        m_audioThread.Join();
        if (m_pAudioOut)
            m_pAudioOut->Stop();
        m_pAudioOut.reset();
    }
    m_pAudioOut = m_cfg.audio(Host().AudioBufSetting());
    if (!m_pAudioOut)
        return false;
    if (r.node.hasAudio) {
        int sel = Host().SelectedAudioChannel();
        if (sel < 0 || sel > 15 || !(r.node.audioMask & (1u << sel)))
            Host().SetSelectedAudioChannel(LowestChannel(r.node.audioMask));
    }
    m_bAudioStop = 0;
    m_bAudioRunning = true;
    m_audioThread.Start([this, node = r.node] { AudioReadLoop(node); });
    return true;
}

bool CLocalPlayer::FindAudioStart(Reader& r, DWORD frameTime, uint64_t headerOffset, bool restart)
{
    const auto& segs = r.file.Segments();
    if (r.node.segmentIndex >= segs.size())
        return false;
    const auto& seg = segs[r.node.segmentIndex];
    for (uint64_t i = rec::CRecordingReader::EntryIndexForTime(seg, frameTime); i < seg.entryCount; ++i) {
        if (m_bStop.load())
            return false;
        rec::FrameIndexEntry e;
        if (!r.file.ReadEntry(seg, i, &e))
            return false;
        if (e.vidOffset >= headerOffset) {
            // The frame's audio is gone (a damaged audio file): no sound.
            if (e.audOffset == rec::kNoAudioOffset)
                return false;
            m_nAudioStartPos = e.audOffset;
            if (restart)
                m_bAudioRestart = 1;
            return true;
        }
    }
    return false;
}

void CLocalPlayer::StopAudio()
{
    std::lock_guard<std::recursive_mutex> lock(m_csAudio);
    if (!m_pAudioOut && !m_audioThread.Joinable())
        return;
    m_bAudioStop = 1;
    if (m_audioThread.Joinable())
        m_audioThread.Join();
    // Set once the reader is gone: a reader between its stop check and its
    // restart check would take the flag back, and the sound would never
    // start again after this stop.
    m_bAudioRestart = 1;
    if (m_pAudioOut)
        m_pAudioOut->Stop();
    m_pAudioOut.reset();
    for (int c = 0; c < 16; ++c)
        Host().ClearAudioMark(c);
}

void CLocalPlayer::AudioReadLoop(PlayListNode node)
{
    rec::CRecordingReader file;
    IAudioOutput* out = m_pAudioOut.get();
    auto finish = [&] { m_bAudioRunning = false; };
    if (file.Open(node.IdxPath(), true) != rec::OpenResult::Ok) {
        // Like a reader that ran to its end: the reader thread does not
        // start another (and another output) at every frame until the sound
        // is next stopped.
        m_bAudioRestart = 0;
        finish();
        return;
    }
    uint64_t pos = m_nAudioStartPos.load();
    if (pos == 0)
        pos = rec::kFirstBlockOffset;
    if (out)
        out->Reset();
    bool first = true;
    int64_t baseA = 0;
    uint64_t baseTick = 0;
    const int64_t nodeStartMs = int64_t(node.start) * 1000 + (node.firstUsec >> 10);
    rec::AudBlockHeader h;
    std::vector<BYTE> data;
    auto quiet = [this] {
        const int mode = m_nPlayMode.load();
        return m_nSpeed.load() != 1 || mode == kPause || mode == kSlowBack || mode == kSlowForward;
    };
    while (!m_bAudioStop.load()) {
        if (m_bAudioRestart.load()) {
            if (out)
                out->Resume();
            m_nVideoClock = 0;
            m_nAudioClock = 0;
            m_nAvOffset = 0;
            m_bAvOffsetSet = 0;
            m_bAudioRestart = 0;
            first = true;
        }
        if (pos >= node.audRangeEnd)
            break;
        // Data past 16 channels' worth is skipped, not read.
        if (!file.ReadAudioBlockCapped(pos, &h, &data, rec::kMaxAudioData))
            break;
        const uint64_t next = rec::CRecordingReader::NextAudioOffset(pos, h);
        // A block that would pass the node's range ends the reader.
        if (next > node.audRangeEnd && pos != 0)
            break;
        pos = next;
        const int64_t a = (int64_t(h.Seconds()) - int64_t(node.start)) * 1000 + (h.Microseconds() >> 10);
        if (first) {
            const int64_t blockMs = int64_t(h.Seconds()) * 1000 + (h.Microseconds() >> 10);
            if (int32_t(h.Time()) < int32_t(node.start) || blockMs - nodeStartMs < 200)
                continue;
            baseA = a - 100;
            baseTick = Clock().NowMs();
            first = false;
        }
        // The selected channel's 320 bytes, where the main window counts
        // them: with none selected the block's lowest channel becomes the
        // selected one; a block without the selected channel plays nothing.
        const DWORD mask = h.Mask() & 0xFFFF;
        const int slot = Host().AudioChannelSlot(mask);
        const int sel = Host().SelectedAudioChannel();
        if ((mask & Host().VisibleChannelMask()) && out && slot >= 0 &&
            size_t(slot + 1) * rec::kAudioBytesPerChannel <= data.size())
            out->QueueBlock(sel, &data[size_t(slot) * rec::kAudioBytesPerChannel], rec::kAudioBytesPerChannel);
        const int64_t d = a - baseA;
        const uint64_t releaseTick = Clock().NowMs();
        m_nAudioClock = a;
        const int64_t video = m_nVideoClock.load();
        bool held = false;
        if (video > 0 && a > 0) {
            if (!m_bAvOffsetSet.load()) {
                m_nAvOffset = video - a;
                m_bAvOffsetSet = 1;
            }
            if (m_nAvOffset.load() + a - video > 1000) {
                held = true;
                // Ahead of the picture: hold until within 100 ms again.
                while (true) {
                    if (m_bAudioStop.load()) {
                        finish();
                        return;
                    }
                    if (quiet())
                        break;
                    if (m_nAvOffset.load() + m_nAudioClock.load() - m_nVideoClock.load() < 100)
                        break;
                    Clock().SleepMs(2);
                }
            }
        }
        if (held)
            continue;
        while (true) {
            if (m_bAudioStop.load()) {
                finish();
                return;
            }
            if (quiet())
                break;
            if (int64_t(Clock().NowMs() - baseTick) >= d)
                break;
            Clock().SleepMs(2);
            if (Clock().NowMs() - releaseTick > 3000) {
                baseA = a;
                baseTick = Clock().NowMs();
                break;
            }
        }
    }
    finish();
}

} // namespace localplay
