// The local player: plays the play list of downloaded recordings without a
// recorder. Its reader thread walks the list through each node's files,
// releases frames paced by their recorded time and the chosen speed, and
// queues them to the sixteen per-channel decoder sinks; its audio reader
// thread feeds the selected channel's sound to an audio output, kept in step
// with the picture.
//
// The UI thread steers it through PlayControl, the slider seek calls and the
// jump request. Mode, speed, seek and jump fields, the stop flags and the
// clocks are atomics; PlayControl's state changes are serialised between the
// UI thread and the reader by one lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "localplay/LocalPlayList.h"
#include "localplay/LocalPlayerHost.h"
#include "localplay/ReusedThread.h"
#include "media/FrameDescriptor.h"

namespace localplay {

// The layout for the highest channel of a node (0-15): split code and page
// table on the first file, and the page table a later file takes.
struct LocalLayout {
    int splitCode;
    PageTable pages;
};
LocalLayout LayoutForFirstFile(int highestChannel);
PageTable PagesForLaterFile(int highestChannel);

// The pacing delay of a frame at `frameMs` against base `baseMs`, for a
// speed and a mode; `previous` is kept for speeds without a rule.
int64_t PacingDelay(int64_t frameMs, int64_t baseMs, int speed, int mode, int64_t previous);

struct LocalPlayerConfig {
    ILocalPlayerHost* host = nullptr;
    CLocalPlayList* list = nullptr;
    DecoderSinkFactory decoders;      // one sink per channel
    AudioOutputFactory audio;         // null: no sound
    IPlayerClock* clock = nullptr;    // the real clock when null
};

class CLocalPlayer {
public:
    // Play modes (the PlayControl codes in force).
    enum Mode { kStepBack = 1, kReverse = 2, kForward = 3, kPause = 4, kStepForward = 7, kPlay = 8,
                kSlowBack = 10, kSlowForward = 11 };

    explicit CLocalPlayer(LocalPlayerConfig config);
    ~CLocalPlayer();
    CLocalPlayer(const CLocalPlayer&) = delete;
    CLocalPlayer& operator=(const CLocalPlayer&) = delete;

    // UI thread. View state 3, mode 3 speed 0, the decoder sinks, the play
    // buttons and slider, then the reader thread.
    bool StartPlay();
    // UI thread or reader.
    void PlayControl(int code);
    // The speed to show: 10 and 11 in the slow modes, 1..6 forward, the
    // reverse speeds -2..-6 as -1..-5, 0 otherwise.
    int GetSpeedStep() const;
    // UI thread: stops both threads and the decoders and returns the video
    // window to its idle view; the sub-toolbar is closed unless kept.
    void StopPlay(bool keepToolbar);
    // True while the reader thread runs; a player whose reader has ended
    // counts as stopped.
    bool IsRunning() const { return m_bReaderRunning.load(); }

    // The position slider (range 0 .. RangeEnd - RangeStart).
    void OnSliderPress() { m_nSeekState = 1; }
    void OnSliderMove() { m_nSeekState = 2; }
    void OnSliderRelease(DWORD position);
    // Continue at node `index` of the play list at the reader's next frame.
    void RequestJump(int index);
    // The node a jump waits for, -1 when none is asked for.
    int PendingJump() const { return m_bJumpRequest.load(std::memory_order_acquire) ? m_nJumpNode.load() : -1; }
    // The set of visible channels changed (main window).
    void RequestResync() { m_bResync = 1; }
    // UI thread: the layout changed; the sound stops until the reader
    // starts it again.
    void StopSound() { StopAudio(); }

    // The time shown by the player's clock (the last frame released).
    DWORD ClockTime() const { return m_nClockTime.load(); }
    int Mode() const { return m_nPlayMode.load(); }
    int Speed() const { return m_nSpeed.load(); }
    DWORD RangeStart() const { return m_nRangeStart.load(); }
    DWORD RangeEnd() const { return m_nRangeEnd.load(); }
    int SeekState() const { return m_nSeekState.load(); }
    bool ResyncPending() const { return m_bResync.load() != 0; }
    DWORD Generation() const { return m_nGeneration.load(); }
    bool AudioRunning() const { return m_bAudioRunning.load(); }
    CLocalPlayList* PlayList() const { return m_cfg.list; }

    // The audio clocks (milliseconds), shared by the two threads.
    int64_t VideoClock() const { return m_nVideoClock.load(); }
    int64_t AudioClock() const { return m_nAudioClock.load(); }
    // Video clock minus audio clock as fixed at the first block after an
    // audio start; false until it is.
    bool AvOffset(int64_t* offset) const
    {
        if (!m_bAvOffsetSet.load())
            return false;
        *offset = m_nAvOffset.load();
        return true;
    }

private:
    struct Reader;
    enum class Next { Continue, Reopen, End };

    void ReadLoop();
    bool SleepUnlessStopped(DWORD ms);
    Next OpenNode(Reader& r);
    Next Pass(Reader& r);
    Next Reverse(Reader& r, bool stepBack);
    Next Forward(Reader& r);
    Next StepForward(Reader& r);
    Next Release(Reader& r);
    Next Pace(Reader& r);
    void Skip(Reader& r);
    bool ReadNext(Reader& r);
    bool ReadPrev(Reader& r);
    bool AtNodeStart(const Reader& r) const;
    uint64_t FrameBefore(const Reader& r, uint64_t limit) const;
    void WaitQueue(int channel, int limit);
    // Walks to the nearest node with a visible channel; `joinedOnly` keeps
    // to the joined recording. -1: none.
    int FindVisibleNode(int from, int direction, bool joinedOnly);
    void SetCurrent(int index);
    // One step of a released seek (state 3 or 4): true when the seek moved
    // to another node, which the reader opens next; false when it has been
    // done in the reader's node.
    bool SeekStep(Reader& r);
    // Forward play that goes on into the next node takes the slider back
    // from a hold: its position follows the play again. A release that came
    // meanwhile is kept.
    void ForgetHeldSlider();
    bool MoveSeekNode();
    // Positions the reader on the latest frame of the current node not
    // later than the seek time.
    void SeekInNode(Reader& r);
    void ResetPiece(Reader& r);

    // Audio (the second thread).
    bool StartAudio(Reader& r, DWORD frameTime, uint64_t headerOffset, bool restart);
    bool FindAudioStart(Reader& r, DWORD frameTime, uint64_t headerOffset, bool restart);
    void StopAudio();
    void AudioReadLoop(PlayListNode node);

    ILocalPlayerHost& Host() const { return *m_cfg.host; }
    IPlayerClock& Clock() const { return *m_cfg.clock; }

    LocalPlayerConfig m_cfg;
    CReusedThread m_thread;
    std::atomic<BYTE> m_bStop{0};
    std::atomic<bool> m_bReaderRunning{false};
    CReusedThread m_audioThread;
    std::atomic<BYTE> m_bAudioStop{0};
    std::atomic<bool> m_bAudioRunning{false};
    std::atomic<DWORD> m_nAudioStartPos{64};
    std::recursive_mutex m_csAudio;
    std::recursive_mutex m_csControl;
    std::unique_ptr<IAudioOutput> m_pAudioOut;
    std::vector<std::unique_ptr<ILocalDecoderSink>> m_decoders;
    bool m_bStarted = false;
    bool m_bStopped = false;

    std::atomic<int> m_nPlayMode{0};
    std::atomic<int> m_nSpeed{0};
    std::atomic<DWORD> m_nRangeStart{0}, m_nRangeEnd{0};
    std::atomic<int> m_nSeekState{0};
    std::atomic<int> m_nSeekDir{0};
    std::atomic<DWORD> m_nSeekTime{0};
    std::atomic<DWORD> m_nGeneration{0};
    std::atomic<BYTE> m_bResync{1};
    std::atomic<BYTE> m_bRebase{1};
    std::atomic<BYTE> m_bSeekKeyWait{0};
    std::atomic<BYTE> m_bAudioRestart{1};
    std::atomic<int64_t> m_nVideoClock{0};
    std::atomic<int64_t> m_nAudioClock{0};
    std::atomic<int64_t> m_nAvOffset{0};
    std::atomic<BYTE> m_bAvOffsetSet{0};
    std::atomic<BYTE> m_bJumpRequest{0};
    std::atomic<int> m_nJumpNode{-1};
    std::atomic<DWORD> m_nClockTime{0};
    // Counts PlayControl calls, seeks and jumps: a paused reader wakes on it.
    std::atomic<uint32_t> m_nControlSeq{0};
};

} // namespace localplay
