// Live view on the session's side: the decoder objects of the live channels,
// the live audio output, the split of each reassembled LIVE_DATA into a video
// frame for its channel's decoder or a sound block for the output, and what
// the video window and the decoders ask of the session (admission, tile
// decisions, titles, audio marks).
//
// The session calls in on its receive thread and on whichever thread starts
// or stops live; everything here is safe from any of them and never waits
// for the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "media/AudioOutput.h"
#include "media/DecoderThread.h"
#include "media/VideoWnd.h"
#include "session/SessionHost.h"
#include "session/SessionPlay.h"

class CSessionWnd;

// The main window's part in live view. Defaults stand in until the main
// window provides them.
class ILiveHost {
public:
    virtual ~ILiveHost() = default;
    // A new sound output for live (TRUE) or playback; null: no sound device.
    virtual std::unique_ptr<IAudioOutput> CreateAudioOutput(BOOL live)
    {
        (void)live;
        return nullptr;
    }
    // Moves the selected audio channel to one of the mask's channels when
    // the mask differs from the one it saw last.
    virtual void UpdateAudioChannel(DWORD audioMask) { (void)audioMask; }
    // Live starts: the next audio block's mask counts as new.
    virtual void ForgetAudioMask() {}
    // Slot (position among the mask's channels) of the selected audio channel.
    virtual int GetAudioChannelSlot(DWORD audioMask)
    {
        (void)audioMask;
        return 0;
    }
    // 2: the selected audio channel, 1: a channel with audio, else 0.
    virtual int GetChannelViewState(int channel)
    {
        (void)channel;
        return 0;
    }
    virtual std::string CameraName(int channel)
    {
        (void)channel;
        return {};
    }
    // The recorder's clock for the digital clock.
    virtual void SetRecorderTime(DWORD seconds) { (void)seconds; }
    // Remote playback: the recorder time of the picture being handed on, for
    // the play clock and the PC clock (from the pacing threads).
    virtual void SetPlayClockTime(DWORD seconds) { (void)seconds; }
    // The play clock's time while one exists, else 0.
    virtual DWORD PlayClockTime() { return 0; }
};

// The split code and the page counts of each split code that live view and
// remote playback use for a recorder of `channels` cameras.
struct LayoutRow {
    int split;
    std::array<UINT, vlayout::kSplitCodes> pages;
};
LayoutRow LiveLayout(int channels);

// Whether an audio block's head announces no more channels than it holds.
// Returns the offset of the slot's 320 bytes, or -1 to drop the block.
long LiveAudioSlotOffset(const BYTE* data, size_t length, DWORD* mask, int slot);

// One owner of the decoder objects per channel for both live view and
// remote playback: the session stops live before play starts and play before
// live comes back, so the two never hold decoders at once.
class CLiveStream : public ILiveSink, public IPlaySink, public IDecoderOwner, public IVideoOwner {
public:
    // wnd and api may be null (no window: nothing is drawn; no table: no
    // decoder). The session must be torn down before this object goes.
    CLiveStream(CSessionWnd* session, CVideoWnd* wnd, const Hi264Api* api, ILiveHost* host = nullptr);
    ~CLiveStream() override;
    CLiveStream(const CLiveStream&) = delete;
    CLiveStream& operator=(const CLiveStream&) = delete;

    // ILiveSink.
    void OnLiveStart(int channels) override;
    void OnLiveStop() override;
    void OnLiveChannelInfo(DWORD word) override;
    void OnLiveData(const BYTE* data, size_t length, DWORD recorderTime, BOOL videoBlocked) override;
    void StartAudio(BOOL live) override;
    void StopAudio() override;

    // IPlaySink.
    void OnPlayStart(int channels) override;
    void OnPlayStop() override;
    bool QueueFrame(int channel, void* block) override;
    bool HasDecoder(int channel) override;
    void ShowPlayTime(DWORD seconds) override;
    DWORD VisibleChannelMask() override;
    void UpdateAudioChannel(DWORD audioMask) override;
    int AudioChannelSlot(DWORD audioMask) override;
    std::unique_ptr<IAudioOutput> CreatePlayAudioOutput() override;

    // IDecoderOwner.
    const Hi264Api* DecoderApi() override { return m_api; }
    CRITICAL_SECTION* DecoderLibLock() override { return &m_csDecoderLib; }
    CVideoWnd* VideoWnd() override;
    bool RefuseLive(int channel) override;
    std::string CameraName(int channel) override;
    bool UnicodeTitles() override;
    std::string RecorderTitle(int channel) override;
    int AudioMarkState(int viewKind, int channel) override;
    DWORD PlayClockTime(int viewKind) override;

    // IVideoOwner.
    VideoSessionState SessionState() override;
    void SelectPtzChannel(int channel) override;

    // The session's video-loss mask of live view.
    WORD LiveMask() const { return m_wLiveMask.load(); }
    WORD VideoLossMask() override { return m_wLiveMask.load(); }
    CDecoderThread* Decoder(int channel);
    bool HasAudioOutput();
    // Counters for tests: frames queued to decoders, dropped as malformed,
    // audio blocks queued and dropped.
    unsigned FramesQueued() const { return m_nQueued.load(); }
    unsigned FramesDropped() const { return m_nDropped.load(); }
    unsigned AudioQueued() const { return m_nAudioQueued.load(); }
    unsigned AudioDropped() const { return m_nAudioDropped.load(); }
    // Live audio blocks whose mask the main window has seen.
    unsigned AudioBlocksSeen() const { return m_nAudioSeen.load(); }
    // Frames of remote playback handed to decoders.
    unsigned PlayFramesQueued() const { return m_nPlayQueued.load(); }

    // The video window as the session sees it.
    IVideoWindow* VideoWindowAdapter() { return &m_adapter; }
    // The main window has built its video window again (a new drawing
    // method) while no stream runs: everything of the connection goes to
    // the new one, which takes over the covert flags. UI thread.
    void SetVideoWindow(CVideoWnd* wnd);
    // Held, no stream can start and nothing of the session reaches the
    // window: the main window looks at the window and replaces it as one
    // step. The holder must not wait for a worker meanwhile.
    CRITICAL_SECTION* WindowLock() { return &m_csWnd; }

private:
    class Adapter : public IVideoWindow {
    public:
        explicit Adapter(CLiveStream* live) : m_live(live) {}
        void LeaveFullScreen() override;
        void SetChannelMask(DWORD mask, BOOL resetMap) override;
        void SetChannelCovert(int channel, BOOL covert) override;
        BOOL IsChannelCovert(int channel) override;
        void Repaint(BOOL erase) override;
        WORD GetVisibleTiles() override;
        int GetTileChannel(int position) override;
        // Remote playback's view kind and marks (atomics and tile locks in
        // the window, so safe from the receive thread).
        void SetViewKind(int kind) override;
        void ClearNewMask() override;
        void BlankTilesNotIn(DWORD mask) override;

    private:
        // The stream's window, held under its lock for one call.
        class Use {
        public:
            explicit Use(CLiveStream* live);
            CVideoWnd* wnd() const { return m_wnd; }

        private:
            CSingleLock m_lock;
            CVideoWnd* m_wnd;
        };
        CLiveStream* m_live;
    };

    void StopDecoders();
    void QueueVideo(const BYTE* data, size_t length, DWORD recorderTime);
    void QueueAudio(const BYTE* data, size_t length);

    CSessionWnd* m_session;
    // Replaced only while no stream runs; guarded by m_csWnd for the
    // session's threads, which may still reach it then.
    CVideoWnd* m_wnd;
    CRITICAL_SECTION m_csWnd;
    const Hi264Api* m_api;
    ILiveHost m_defaultHost;
    ILiveHost* m_host;
    Adapter m_adapter;

    CRITICAL_SECTION m_csDecoderLib;
    // Guards the decoder pointers and the audio output (creation, removal,
    // use); held while a frame is queued, never while a decoder is waited for.
    CRITICAL_SECTION m_csConsumers;
    std::array<CDecoderThread*, 16> m_pDecoder{};
    std::unique_ptr<IAudioOutput> m_pAudioOut;
    std::atomic<WORD> m_wLiveMask{0};
    // The recorder's channels of the live view started last (its channel count).
    std::atomic<WORD> m_wLiveChannels{0};
    std::atomic<unsigned> m_nQueued{0}, m_nDropped{0}, m_nAudioQueued{0}, m_nAudioDropped{0}, m_nPlayQueued{0},
        m_nAudioSeen{0};
};
