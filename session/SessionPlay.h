// Remote playback on the session's side: what the session needs of the
// decoders, the video window's channel choice and the sound output while
// the recorder plays back, and the pure rules of the play state machine.
#pragma once

#include <memory>

#include "media/AudioOutput.h"
#include "platform/sys/WinTypes.h"

// The decoder set and channel choice of remote playback. Called on the
// receive thread, the pacing threads and the UI thread; never waits for the
// UI thread. The defaults keep a session without pictures working.
class IPlaySink {
public:
    virtual ~IPlaySink() = default;
    // Play accepted: decoders for the channels below `channels`.
    virtual void OnPlayStart(int channels) { (void)channels; }
    // Play stopped: drain, stop and delete the decoders.
    virtual void OnPlayStop() {}
    // A decoder block for the channel's decoder, appended without setting
    // its event; false when the channel has none (the caller frees it).
    virtual bool QueueFrame(int channel, void* block)
    {
        (void)channel;
        (void)block;
        return false;
    }
    virtual bool HasDecoder(int channel)
    {
        (void)channel;
        return false;
    }
    // The recorder time of the picture being handed on, for the clocks.
    virtual void ShowPlayTime(DWORD seconds) { (void)seconds; }
    // The channels shown in the video window.
    virtual DWORD VisibleChannelMask() { return 0xFFFF; }
    virtual void UpdateAudioChannel(DWORD audioMask) { (void)audioMask; }
    virtual int AudioChannelSlot(DWORD audioMask)
    {
        (void)audioMask;
        return 0;
    }
    // The sound output of remote playback (remote timing); null: no sound.
    virtual std::unique_ptr<IAudioOutput> CreatePlayAudioOutput() { return nullptr; }
};

// Main window play buttons (1-4 and 6-8; 5 is Record and is left alone).
constexpr int kPlayBtnRestartBack = 1;
constexpr int kPlayBtnStepBack = 2;
constexpr int kPlayBtnStepForward = 3;
constexpr int kPlayBtnPause = 4;
constexpr int kPlayBtnRestartForward = 7;
constexpr int kPlayBtnPlay = 8;

constexpr int kPlayCreditWindow = 186;
constexpr int kMinRestartCredit = 4;
constexpr size_t kRestartPayloadSize = 24;

// The credit window after a restart.
int PlayRestartCredit(bool keepWindow, bool forward, bool channelCredit, int speed, bool channelSelect,
                      int visibleBelowCount, int channelNum);
