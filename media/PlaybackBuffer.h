// The remote-play pacing buffer. The recorder sends playback frames ahead of
// time, within a window of frame credits the client grants; the receive
// thread queues each whole PLAY_DATA content here, and two threads release
// it: the video thread hands each frame to its channel's decoder when its
// time stamp, scaled by the play speed, comes due, keeps the play time
// current and returns credits; the audio thread hands the heard channel's
// sound to the audio output a little ahead of the video.
//
// The play state machine of the session steers the video thread through the
// shared state below. Nothing here touches a widget or waits for the UI
// thread: the video and audio threads only call the target's thread-safe
// calls, and Stop() joins both threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/AudioOutput.h"
#include "media/FrameDescriptor.h"
#include "platform/sys/WinTypes.h"

// The session's play state, shared without a lock between the session's
// threads and the pacing threads: each member is one atomic word.
struct PlayShared {
    // Video step: 0 paced play, 1 idle, 2 resynchronise after a restart,
    // 3 one picture per channel.
    std::atomic<int> cmdState{1};
    // 1 normal forward, 2..6 faster forward, -2 normal backward, -3..-6 faster backward.
    std::atomic<int> speed{1};
    // Last direction handled: 1 backward play, 2 backward stepping, 3 forward
    // play, 7 forward restart from pause.
    std::atomic<int> state{3};
    std::atomic<BYTE> paused{0};
    // 0; 1 after PLAY_ON_DONE; 2 once play has paused on an empty queue.
    std::atomic<BYTE> finish{0};
    // Set at every start and restart: the next frame released starts a new
    // generation and re-anchors the pacing.
    std::atomic<BYTE> restart{0};
    std::atomic<BYTE> reanchor{0};
    std::atomic<std::uint32_t> generation{0};
    // Recorder time (seconds) of the last frame released: the play clock
    // shows it and a restart starts from it.
    std::atomic<DWORD> playTime{0};
    // Channels of the last audio block taken.
    std::atomic<int> audioMask{0};
    // Non-zero while a button sequence is changing the words above: the
    // resync and one-picture steps wait, so they never act on a half-made
    // change (a new step with the old direction).
    std::atomic<int> busy{0};
};

// Where released frames and sound go, and how the buffer talks back to the
// session. Called from the pacing threads; every call must be thread-safe
// and must not wait for the UI thread.
class IPlaybackTarget {
public:
    virtual ~IPlaybackTarget() = default;
    // PLAY_FRAME_CREDIT with `frames`: handed to the session's command
    // sender, which puts it on the wire and takes the 50 ms pause after it on
    // its own thread. Called under the video queue's lock, so that a flush
    // comes wholly before or after it: it must not wait.
    virtual void SendCredit(DWORD frames) = 0;
    // The end of the data has been played out: pause play (the session's
    // pause button).
    virtual void PauseAtEnd() = 0;
    // Takes a decoder block (NewDecoderBlock) for the channel's decoder;
    // false when the channel has no decoder (the caller frees the block).
    virtual bool QueueFrame(int channel, void* block) = 0;
    virtual bool HasDecoder(int channel) = 0;
    // The recorder time of the frame being released, for the clocks: every
    // frame's, also one of a channel without a decoder.
    virtual void ShowPlayTime(DWORD seconds) { (void)seconds; }
    virtual DWORD VisibleChannelMask() = 0;
    // The main window's selected audio channel follows the block's mask;
    // its slot among the mask's channels is what is heard.
    virtual void UpdateAudioChannel(DWORD mask) { (void)mask; }
    // The sound was switched off while a block's mask was being passed on:
    // the switch had already cleared the audio mask, so clear it again.
    virtual void ClearAudioMask() {}
    virtual int AudioChannelSlot(DWORD mask) { (void)mask; return 0; }
    // Queues one 320-byte block to the audio output; false without one.
    virtual bool QueueAudio(int slot, const BYTE* block, size_t length) = 0;
    virtual bool HasAudioOutput() = 0;
};

// Milliseconds and sleeps; tests put a fake clock here whose sleeps advance
// its time.
class IPlayClock {
public:
    virtual ~IPlayClock() = default;
    virtual std::int64_t TickMs() = 0;
    virtual void SleepMs(DWORD ms) = 0;
};

// The monotonic clock and real sleeps.
class SteadyPlayClock : public IPlayClock {
public:
    std::int64_t TickMs() override;
    void SleepMs(DWORD ms) override;
};

// Fixed layout of what the buffer reads of a PLAY_DATA content.
namespace PlayRecord {
constexpr size_t kAudioMagicOffset = 16;
constexpr DWORD kAudioMagic = 0x2518F049;
constexpr size_t kClockOffset = 24;
constexpr size_t kLengthOffset = 28;
constexpr size_t kNameFlagOffset = 56;
constexpr size_t kNameCrcOffset = 92;
constexpr size_t kNameOffset = 96;
constexpr size_t kNameSize = 32;
constexpr size_t kFrameHeaderOffset = 128;
constexpr size_t kDataOffset = 192;
static_assert(kFrameHeaderOffset + kFrameHeaderSize == kDataOffset, "the frame data follows the frame header");
constexpr size_t kAudioHeadSize = 64;
constexpr size_t kAudioMaskOffset = 36;
constexpr size_t kAudioSecOffset = 40;
constexpr size_t kAudioUsecOffset = 44;
}  // namespace PlayRecord

// True when a whole PLAY_DATA content is an audio block (long enough to hold
// the magic, and holding it).
bool IsPlayAudioContent(const BYTE* content, size_t length);
// Media time in ms: seconds x 1000 + (microseconds >> 10), the shift
// arithmetic on the 32-bit word.
std::int64_t PlayMediaTime(DWORD sec, DWORD usec);

class CPlaybackBuffer {
public:
    static constexpr int kDefaultCreditWindow = 186;
    using CrcFn = DWORD (*)(DWORD crc, const BYTE* data, size_t length);

    // shared and target outlive the buffer; clock null: the steady clock.
    // crc checks the channel names (null: every name fails and shows
    // "CH n"). startThreads false: no threads, tests drive StepVideo and
    // StepAudio themselves.
    CPlaybackBuffer(PlayShared* shared, IPlaybackTarget* target, CrcFn crc, IPlayClock* clock = nullptr,
                    bool startThreads = true);
    ~CPlaybackBuffer();
    CPlaybackBuffer(const CPlaybackBuffer&) = delete;
    CPlaybackBuffer& operator=(const CPlaybackBuffer&) = delete;

    // Producer (the receive thread): one whole content and the header words
    // of its last fragment. Audio or video is told by the content itself.
    void Append(const PacketWords& packet, const BYTE* content, size_t length);

    // Empty a queue; FlushVideo also restarts the credit count.
    void FlushVideo();
    void FlushAudio();
    void SetCreditWindow(int window) { m_creditWindow = window; }
    int CreditWindow() const { return m_creditWindow.load(); }
    // While set, audio entries are thrown away as they are taken.
    void SetAudioPaused(bool paused) { m_audioPaused = paused ? 1 : 0; }
    bool AudioPaused() const { return m_audioPaused.load() != 0; }

    // Asks both threads to end and joins them. Safe to call twice.
    void Stop();
    // The play state changed: a thread napping on the real clock looks again
    // at once (without it, within its idle nap).
    void Wake();

    // One pass of each thread's loop (what the threads run).
    void StepVideo();
    void StepAudio();

    int VideoPending();
    int AudioPending();
    // The last frame released for a channel (video thread, or tests once the
    // threads are stopped).
    const FrameDescriptor& LastFrame(int channel) const { return m_lastFrame[channel & 15]; }
    std::int64_t LastVideoTime() const { return m_lastVideoTime.load(); }
    DWORD ShownMask() const { return m_shownMask; }

    // Counters: frames handed over (to a decoder or discarded for want of
    // one), entries dropped (resync, key-frame wait, malformed), credits sent.
    unsigned FramesReleased() const { return m_nReleased.load(); }
    unsigned FramesDropped() const { return m_nDropped.load(); }
    unsigned AudioQueued() const { return m_nAudioQueued.load(); }
    unsigned AudioDropped() const { return m_nAudioDropped.load(); }

private:
    // A queued video record. The decoder block is made when the record is
    // queued (the receive thread copies the frame data once, into it), so a
    // release only fills in the descriptor and hands the block on.
    struct VideoEntry {
        // The record up to its frame data: clock, length, name, frame header.
        std::array<BYTE, PlayRecord::kDataOffset> head{};
        // Descriptor (filled at release), packet header, frame data, spare
        // byte; null for a record too short for its head.
        std::unique_ptr<std::uint8_t, void (*)(void*)> block{nullptr, &FreeQueueBlock};
        size_t contentSize = 0;
    };
    struct AudioEntry {
        std::vector<BYTE> content;
    };

    void VideoMain();
    void AudioMain();
    bool EmptyQueueCheck();
    // The queue was found empty: the end of the data pauses play once; a nap.
    void EmptyQueueFound();
    void PacedStep();
    void ResyncStep();
    void OnePictureStep();
    void CreditRule();
    void CreditRuleLocked();  // under m_videoLock
    // The frame's recorder time for the restart position and the clocks.
    void ShowTime(DWORD seconds);
    // The frame's descriptor from a checked content.
    void CompleteDescriptor(const VideoEntry& e, FrameDescriptor* desc);
    void HandToDecoder(const FrameDescriptor& desc, VideoEntry& e, bool hasDecoder);
    void Reanchor(std::int64_t media, std::int64_t tick);
    // The entry of a video content: its block, or none when the content is
    // too short for its record and data length.
    static VideoEntry MakeVideoEntry(const PacketWords& packet, const BYTE* content, size_t length);
    bool VideoStopAsked() const { return m_videoStop.load() != 0; }
    // Waits up to ms: on the real clock a state change or an append ends it
    // early; an injected clock sleeps it.
    void Nap(std::int64_t ms, bool audio = false);
    void IdleNap(bool audio = false) { Nap(m_idleNapMs, audio); }
    void WakeOne(bool audio);

    PlayShared* m_shared;
    IPlaybackTarget* m_target;
    CrcFn m_crc;
    SteadyPlayClock m_steady;
    IPlayClock* m_clock;

    std::atomic<BYTE> m_videoStop{0};
    std::atomic<BYTE> m_audioStop{0};
    std::thread m_videoThread;
    std::thread m_audioThread;
    std::mutex m_stopLock;
    // The real clock naps on a condition instead of polling every
    // millisecond; an injected clock keeps 1 ms steps.
    std::mutex m_napLock;
    std::condition_variable m_videoCv;
    std::condition_variable m_audioCv;
    std::int64_t m_idleNapMs = 1;
    std::int64_t m_offSpeedNapMs = 1;

    std::mutex m_videoLock;
    std::deque<VideoEntry> m_video;
    std::mutex m_audioLock;
    std::deque<AudioEntry> m_audio;
    // The audio thread holds for the picture to catch up: a released frame
    // wakes it (no one else needs that wake-up).
    std::atomic<bool> m_audioHolding{false};

    // Video thread only (the credit counter also under the video lock, for
    // the flush).
    int m_creditCount = 0;
    std::atomic<int> m_creditWindow{kDefaultCreditWindow};
    std::int64_t m_anchorTick = 0;
    std::int64_t m_anchorMedia = 0;
    std::int64_t m_currentMedia = 0;
    DWORD m_shownMask = 0;
    // The second the clocks were last told of.
    DWORD m_shownTime = 0;
    bool m_shownTimeValid = false;
    FrameDescriptor m_lastFrame[16];
    std::atomic<std::int64_t> m_lastVideoTime{0};

    // Audio thread only.
    std::atomic<BYTE> m_audioPaused{0};
    std::int64_t m_audioTime = 0;

    std::atomic<unsigned> m_nReleased{0}, m_nDropped{0}, m_nAudioQueued{0}, m_nAudioDropped{0};
};
