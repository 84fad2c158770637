#include "media/PlaybackBuffer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"

namespace {

DWORD LE32At(const std::vector<BYTE>& v, size_t offset)
{
    return offset + 4 <= v.size() ? LoadLE32(v.data() + offset) : 0;
}

template <size_t N>
DWORD LE32At(const std::array<BYTE, N>& a, size_t offset)
{
    return offset + 4 <= N ? LoadLE32(a.data() + offset) : 0;
}

// The media time of a frame header as the pacing sees it.
std::int64_t FrameMediaTime(const FrameDescriptor& d) { return PlayMediaTime(d.time_sec, d.time_usec); }

// Shift of the scaled distance for each speed step.
bool SpeedShift(int speed, int* shift, bool* backward)
{
    static constexpr int kShift[] = {0, 1, 2, 4, 6, 8};
    if (speed >= 1 && speed <= 6) {
        *shift = kShift[speed - 1];
        *backward = false;
        return true;
    }
    if (speed <= -2 && speed >= -6) {
        *shift = kShift[-speed - 1];
        *backward = true;
        return true;
    }
    return false;
}

constexpr std::int64_t kLateReanchorMs = 1000;
constexpr std::int64_t kGapReanchorMs = 3000;
constexpr std::int64_t kAnchorLeadMs = 100;
constexpr std::int64_t kAudioDropAheadMs = -200;
constexpr std::int64_t kAudioHoldAheadMs = 1000;
// How long an idle thread naps on the real clock when nothing wakes it.
constexpr std::int64_t kRealIdleNapMs = 50;
// How long the audio thread naps while play is not at normal speed: every
// change of the play state wakes it, so this is only a backstop.
constexpr std::int64_t kRealOffSpeedNapMs = 500;

}  // namespace

std::int64_t SteadyPlayClock::TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyPlayClock::SleepMs(DWORD ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool IsPlayAudioContent(const BYTE* content, size_t length)
{
    return content && length >= PlayRecord::kAudioMagicOffset + 4 &&
           LoadLE32(content + PlayRecord::kAudioMagicOffset) == PlayRecord::kAudioMagic;
}

std::int64_t PlayMediaTime(DWORD sec, DWORD usec)
{
    return std::int64_t(sec) * 1000 + (std::int32_t(usec) >> 10);
}

CPlaybackBuffer::CPlaybackBuffer(PlayShared* shared, IPlaybackTarget* target, CrcFn crc, IPlayClock* clock,
                                 bool startThreads)
    : m_shared(shared), m_target(target), m_crc(crc), m_clock(clock ? clock : &m_steady)
{
    if (!clock) {
        m_idleNapMs = kRealIdleNapMs;
        m_offSpeedNapMs = kRealOffSpeedNapMs;
    }
    if (startThreads) {
        m_videoThread = std::thread([this] { VideoMain(); });
        m_audioThread = std::thread([this] { AudioMain(); });
    }
}

CPlaybackBuffer::~CPlaybackBuffer() { Stop(); }

void CPlaybackBuffer::Wake()
{
    std::lock_guard<std::mutex> lock(m_napLock);
    m_videoCv.notify_all();
    m_audioCv.notify_all();
}

void CPlaybackBuffer::WakeOne(bool audio)
{
    std::lock_guard<std::mutex> lock(m_napLock);
    (audio ? m_audioCv : m_videoCv).notify_all();
}

void CPlaybackBuffer::Nap(std::int64_t ms, bool audio)
{
    if (ms <= 0) {
        m_clock->SleepMs(0);
        return;
    }
    if (m_clock != &m_steady) {
        m_clock->SleepMs(DWORD(ms));
        return;
    }
    std::unique_lock<std::mutex> lock(m_napLock);
    (audio ? m_audioCv : m_videoCv).wait_for(lock, std::chrono::milliseconds(ms));
}

void CPlaybackBuffer::Stop()
{
    std::lock_guard<std::mutex> stopping(m_stopLock);
    m_videoStop = 1;
    m_audioStop = 1;
    Wake();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audioThread.joinable())
        m_audioThread.join();
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_video.clear();
    }
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.clear();
}

void CPlaybackBuffer::Append(const PacketWords& packet, const BYTE* content, size_t length)
{
    // Only a thread that found its queue empty naps for an append: a frame
    // waiting for its due time is not to be woken by the next one arriving.
    bool wasEmpty = false;
    const bool audio = IsPlayAudioContent(content, length);
    if (audio) {
        AudioEntry e;
        e.content.assign(content, content + length);
        std::lock_guard<std::mutex> lock(m_audioLock);
        wasEmpty = m_audio.empty();
        m_audio.push_back(std::move(e));
    } else {
        VideoEntry e = MakeVideoEntry(packet, content, length);
        std::lock_guard<std::mutex> lock(m_videoLock);
        wasEmpty = m_video.empty();
        m_video.push_back(std::move(e));
    }
    if (wasEmpty)
        WakeOne(audio);
}

void CPlaybackBuffer::FlushVideo()
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    m_video.clear();
    m_creditCount = 0;
}

void CPlaybackBuffer::FlushAudio()
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.clear();
}

int CPlaybackBuffer::VideoPending()
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    return int(m_video.size());
}

int CPlaybackBuffer::AudioPending()
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    return int(m_audio.size());
}

// ------------------------------------------------------------ video

void CPlaybackBuffer::VideoMain()
{
    while (!VideoStopAsked())
        StepVideo();
}

void CPlaybackBuffer::StepVideo()
{
    switch (m_shared->cmdState.load()) {
    case 0:
        PacedStep();
        break;
    case 1:
        IdleNap();
        break;
    case 2:
    case 3:
        if (m_shared->busy.load()) {
            Nap(1);
            break;
        }
        if (m_shared->cmdState.load() == 2)
            ResyncStep();
        else
            OnePictureStep();
        break;
    default:
        break;
    }
}

CPlaybackBuffer::VideoEntry CPlaybackBuffer::MakeVideoEntry(const PacketWords& packet, const BYTE* content,
                                                            size_t length)
{
    VideoEntry e;
    e.contentSize = length;
    if (!content || length < PlayRecord::kDataOffset)
        return e;
    // A length word beyond the record is cut to what the record holds: the
    // frame still moves the clock and goes to its decoder, and the size its
    // frame header gives is cut to that length in turn.
    const DWORD dataLen = static_cast<DWORD>(
        std::min<size_t>(LoadLE32(content + PlayRecord::kLengthOffset), length - PlayRecord::kDataOffset));
    std::memcpy(e.head.data(), content, PlayRecord::kDataOffset);
    StoreLE32(e.head.data() + PlayRecord::kLengthOffset, dataLen);
    auto* block = static_cast<std::uint8_t*>(AllocQueueBlock(kDecoderBlockHeadSize + dataLen + kStreamBlockSpare));
    if (!block)
        return e;
    std::memcpy(block + kFrameDescriptorSize, packet.data(), kBlockPacketHeaderSize);
    std::memcpy(block + kDecoderBlockHeadSize, content + PlayRecord::kDataOffset, dataLen);
    block[kDecoderBlockHeadSize + dataLen] = 0;
    e.block.reset(block);
    return e;
}

bool CPlaybackBuffer::EmptyQueueCheck()
{
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        if (!m_video.empty())
            return false;
    }
    EmptyQueueFound();
    return true;
}

void CPlaybackBuffer::EmptyQueueFound()
{
    BYTE done = 1;
    // The end of the data pauses play once.
    if (m_shared->finish.compare_exchange_strong(done, 2))
        m_target->PauseAtEnd();
    IdleNap();
}

void CPlaybackBuffer::CreditRule()
{
    // The credit is handed over under the queue lock: a flush (and the
    // restart behind it) comes wholly before the count or after the credit
    // is with the sender.
    std::lock_guard<std::mutex> lock(m_videoLock);
    CreditRuleLocked();
}

void CPlaybackBuffer::CreditRuleLocked()
{
    const int half = m_creditWindow.load() / 2;
    if (m_creditCount >= half) {
        m_creditCount = 0;
        if (half)
            m_target->SendCredit(DWORD(half));
    }
    ++m_creditCount;
}

void CPlaybackBuffer::CompleteDescriptor(const VideoEntry& e, FrameDescriptor* desc)
{
    const std::array<BYTE, PlayRecord::kDataOffset>& c = e.head;
    *desc = FrameDescriptor{};
    ParseFrameHeader(c.data() + PlayRecord::kFrameHeaderOffset, desc);
    desc->length = LE32At(c, PlayRecord::kLengthOffset);
    desc->size = std::min(desc->size, desc->length);
    desc->name_utf16 = c[PlayRecord::kNameFlagOffset];
    const BYTE* name = c.data() + PlayRecord::kNameOffset;
    if (m_crc && m_crc(0, name, PlayRecord::kNameSize) == LE32At(c, PlayRecord::kNameCrcOffset)) {
        std::memcpy(desc->name, name, PlayRecord::kNameSize);
    } else {
        char text[sizeof desc->name] = {};
        std::snprintf(text, sizeof text, "CH%d", desc->channel + 1);
        std::memcpy(desc->name, text, sizeof text);
    }
    desc->generation = m_shared->generation.load();
    m_lastFrame[desc->channel & 15] = *desc;
}

void CPlaybackBuffer::ShowTime(DWORD seconds)
{
    m_shared->playTime = seconds;
    // The clocks show whole seconds: a queue of frames tells them only of a
    // new one (and of the first after a restart).
    if (m_shownTimeValid && seconds == m_shownTime)
        return;
    m_shownTime = seconds;
    m_shownTimeValid = true;
    m_target->ShowPlayTime(seconds);
}

void CPlaybackBuffer::HandToDecoder(const FrameDescriptor& desc, VideoEntry& e, bool hasDecoder)
{
    const int channel = desc.channel & 15;
    if (!hasDecoder || !e.block)
        return;
    // The block already holds the packet header and the frame data.
    desc.Encode(e.block.get());
    std::uint8_t* block = e.block.release();
    if (!m_target->QueueFrame(channel, block))
        FreeQueueBlock(block);
}

void CPlaybackBuffer::Reanchor(std::int64_t media, std::int64_t tick)
{
    m_anchorMedia = media;
    m_anchorTick = tick;
}

void CPlaybackBuffer::PacedStep()
{
    VideoEntry e;
    {
        // One lock for the look, the take and the frame's credit: a flush
        // comes wholly before the frame or after its credit is with the
        // sender.
        std::unique_lock<std::mutex> lock(m_videoLock);
        if (m_video.empty()) {
            lock.unlock();
            EmptyQueueFound();
            return;
        }
        e = std::move(m_video.front());
        m_video.pop_front();
        CreditRuleLocked();
    }
    if (!e.block) {
        // A record too short for its head: dropped, its credit kept.
        TRACE("play frame of %u bytes dropped\n", unsigned(e.contentSize));
        ++m_nDropped;
        return;
    }
    FrameDescriptor desc;
    if (m_shared->restart.load()) {
        ++m_shared->generation;
        m_shownTimeValid = false;  // a new play position: the clocks hear of it
    }
    CompleteDescriptor(e, &desc);
    const std::int64_t media = FrameMediaTime(desc);
    if (m_shared->reanchor.exchange(0)) {
        m_currentMedia = media;
        Reanchor(media - kAnchorLeadMs, m_clock->TickMs());
    }
    ShowTime(LE32At(e.head, PlayRecord::kClockOffset));
    const bool decoded = m_target->HasDecoder(desc.channel & 15);
    if (decoded) {
        m_lastVideoTime = media;
        if (m_audioHolding.load())
            WakeOne(true);  // the audio thread holds for this picture
    }
    HandToDecoder(desc, e, decoded);
    ++m_nReleased;
    // A released frame gives way to nothing: the decoders poll their queues
    // and the next frame's wait is a nap of its own.
    if (m_shared->restart.exchange(0))
        return;

    // Pace: the frame just handed over holds back the taking of the next
    // one until its own time comes due.
    m_currentMedia = media;
    const std::int64_t start = m_clock->TickMs();
    const int speed = m_shared->speed.load();
    std::int64_t due = 0;
    int shift = 0;
    bool backward = false;
    if (SpeedShift(speed, &shift, &backward))
        due = (backward ? m_anchorMedia - m_currentMedia : m_currentMedia - m_anchorMedia) >> shift;
    for (;;) {
        if (VideoStopAsked() || m_shared->speed.load() != speed || m_shared->paused.load() ||
            m_shared->restart.load())
            break;
        const std::int64_t now = m_clock->TickMs();
        const std::int64_t elapsed = now - m_anchorTick;
        if (elapsed < due) {
            if (now - start > kGapReanchorMs) {
                // A gap in the recording: start again from this frame.
                Reanchor(m_currentMedia, now);
                break;
            }
            // Until the frame is due or the gap rule applies; a state change
            // wakes the nap early.
            Nap(std::min(due - elapsed, kGapReanchorMs + 1 - (now - start)));
            continue;
        }
        if (elapsed - due >= kLateReanchorMs)
            Reanchor(m_currentMedia, now);  // far behind: no burst of catch-up frames
        break;
    }
}

void CPlaybackBuffer::ResyncStep()
{
    if (EmptyQueueCheck())
        return;
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        if (m_video.empty())
            return;
        const VideoEntry& e = m_video.front();
        if (!e.block) {
            drop = true;
        } else {
            FrameDescriptor d;
            ParseFrameHeader(e.head.data() + PlayRecord::kFrameHeaderOffset, &d);
            const std::int64_t frame = FrameMediaTime(d);
            const std::int64_t reference = FrameMediaTime(m_lastFrame[d.channel & 15]);
            const bool paused = m_shared->paused.load() != 0;
            switch (m_shared->state.load()) {
            case 1:
                if (frame <= reference) {
                    m_shared->speed = -2;
                    m_shared->cmdState = 3;
                } else {
                    drop = true;
                }
                break;
            case 2:
                if (frame > reference) {
                    drop = true;
                } else if (!paused) {
                    m_shared->cmdState = 0;
                } else {
                    m_shared->speed = -2;
                    m_shared->cmdState = 3;
                }
                break;
            case 3:
                if (frame < reference) {
                    drop = true;
                } else if (!paused) {
                    m_shared->cmdState = 0;
                } else {
                    m_shared->speed = 1;
                    m_shared->cmdState = 3;
                }
                break;
            case 7:
                if (frame >= reference) {
                    m_shared->speed = 1;
                    m_shared->cmdState = 3;
                } else {
                    drop = true;
                }
                break;
            default:
                break;
            }
        }
        if (drop)
            m_video.pop_front();
    }
    if (drop) {
        ++m_nDropped;
        CreditRule();
    } else {
        WakeOne(true);  // paced play again: the sound may go on
    }
    m_clock->SleepMs(0);
}

void CPlaybackBuffer::OnePictureStep()
{
    VideoEntry e;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        if (m_video.empty()) {
            // Nothing to show yet: only wait.
            goto idle;
        }
        {
            VideoEntry& front = m_video.front();
            if (!front.block) {
                m_video.pop_front();
                dropped = true;
                goto done;
            }
            FrameDescriptor d;
            ParseFrameHeader(front.head.data() + PlayRecord::kFrameHeaderOffset, &d);
            const DWORD bit = DWORD(1) << (d.channel & 15);
            const int state = m_shared->state.load();
            if (m_shared->paused.load() || state == 7) {
                if (m_shared->restart.load()) {
                    if (d.frame_type != kFrameTypeKey) {
                        // After a restart the picture must start at a key frame.
                        m_video.pop_front();
                        dropped = true;
                        goto done;
                    }
                } else if (m_shownMask & bit) {
                    m_shownMask = 0;
                    m_shared->cmdState = 1;
                    goto done;
                } else if (m_target->VisibleChannelMask() & bit) {
                    m_shownMask |= bit;
                }
            } else if (state == 1) {
                if (m_shownMask & bit) {
                    m_shownMask = 0;
                    m_shared->cmdState = 1;
                    goto done;
                }
                m_shownMask |= bit;
            }
            e = std::move(front);
            m_video.pop_front();
        }
    }
    if (m_shared->restart.exchange(0)) {
        ++m_shared->generation;
        m_shownTimeValid = false;
    }
    {
        FrameDescriptor desc;
        CompleteDescriptor(e, &desc);
        CreditRule();
        if (m_shared->reanchor.exchange(0)) {
            m_currentMedia = FrameMediaTime(desc);
            Reanchor(m_currentMedia - kAnchorLeadMs, m_clock->TickMs());
        }
        ShowTime(LE32At(e.head, PlayRecord::kClockOffset));
        HandToDecoder(desc, e, m_target->HasDecoder(desc.channel & 15));
        ++m_nReleased;
    }
    m_clock->SleepMs(0);
    return;
done:
    if (dropped) {
        ++m_nDropped;
        CreditRule();
    }
    m_clock->SleepMs(0);
    return;
idle:
    IdleNap();
}

// ------------------------------------------------------------ audio

void CPlaybackBuffer::AudioMain()
{
    m_audioPaused = 0;
    while (m_audioStop.load() == 0) {
        if (m_shared->cmdState.load() != 0 || m_shared->speed.load() != 1) {
            Nap(m_offSpeedNapMs, true);
            continue;
        }
        StepAudio();
    }
}

void CPlaybackBuffer::StepAudio()
{
    AudioEntry e;
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        if (m_audio.empty()) {
            e.content.clear();
        } else {
            e = std::move(m_audio.front());
            m_audio.pop_front();
        }
    }
    if (e.content.empty()) {
        IdleNap(true);
        return;
    }
    if (m_audioPaused.load()) {
        ++m_nAudioDropped;
        return;
    }
    const std::vector<BYTE>& c = e.content;
    if (c.size() < PlayRecord::kAudioHeadSize) {
        ++m_nAudioDropped;
        return;
    }
    const DWORD mask = LE32At(c, PlayRecord::kAudioMaskOffset);
    m_shared->audioMask = int(mask);
    m_target->UpdateAudioChannel(mask);
    if (m_audioPaused.load()) {
        // Switched off between the check above and the mask landing: the
        // switch's clearing came first, so this block would leave the tiles
        // marked as heard for as long as the sound stays off.
        m_shared->audioMask = 0;
        m_target->ClearAudioMask();
        ++m_nAudioDropped;
        return;
    }
    const DWORD visible = m_target->VisibleChannelMask() & 0xFFFF;
    if (m_target->HasAudioOutput() && (mask & visible) != 0) {
        m_audioTime = PlayMediaTime(LE32At(c, PlayRecord::kAudioSecOffset), LE32At(c, PlayRecord::kAudioUsecOffset));
        if (m_lastVideoTime.load() - m_audioTime >= kAudioDropAheadMs) {
            // Too close to (or behind) the picture to be heard in time.
            ++m_nAudioDropped;
            m_clock->SleepMs(0);
            return;
        }
        const int slot = m_target->AudioChannelSlot(mask);
        const int channels = std::popcount(mask & 0xFFFFu);
        const size_t end = PlayRecord::kAudioHeadSize + size_t(kAudioBlockBytes) * size_t(slot + 1);
        if (slot < 0 || slot >= channels || end > c.size()) {
            // The head announces more channels than the block holds.
            ++m_nAudioDropped;
            return;
        }
        if (m_target->QueueAudio(slot, c.data() + end - kAudioBlockBytes, kAudioBlockBytes))
            ++m_nAudioQueued;
        else
            ++m_nAudioDropped;
        m_clock->SleepMs(0);
    } else {
        ++m_nAudioDropped;
    }
    // Far ahead of the picture: hold until the video catches up.
    m_audioHolding = true;
    while (m_audioStop.load() == 0 && m_audioTime - m_lastVideoTime.load() >= kAudioHoldAheadMs &&
           m_shared->speed.load() == 1 && m_shared->paused.load() == 0 && m_shared->restart.load() == 0)
        IdleNap(true);
    m_audioHolding = false;
    m_clock->SleepMs(0);
}
