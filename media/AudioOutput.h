// Where the recorder's sound goes: the live-data handler, the remote-play
// pacing thread and the local player hand 320-byte G.711 mu-law blocks (40 ms
// each) to one audio output, which gathers, expands and plays them.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/sys/WinTypes.h"

constexpr size_t kAudioBlockBytes = 320;

// Chosen when the output is created and kept for its life: live view and
// local playback use the live rule (never more than about one chunk behind),
// remote playback the remote rule (the whole buffer may fill; resynchronised
// every 30 s).
enum class AudioTiming { Live, Remote };

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Copies one block for channel (0-15, kept for tracing: the producer
    // already chose the channel that is heard) and queues it. FALSE, and
    // nothing queued, when length is not kAudioBlockBytes or the output is
    // being torn down. Safe from any thread.
    virtual BOOL QueueBlock(int channel, const BYTE* block, size_t length) = 0;
    // Pause drops every block taken (and the write being gathered) and
    // silences the buffer until Resume.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Silences the buffer and rewinds it (the local player's seek).
    virtual void Reset() = 0;
    // Blocks taken and not yet written to the sound buffer (a stopping
    // stream lets them drain first).
    virtual int Pending() = 0;
    // Stops the output's thread and frees its device; later blocks are
    // refused. The object is deleted next.
    virtual void Stop() = 0;
};

// An output that drops everything: no device, or sound switched off.
class CNullAudioOutput : public IAudioOutput {
public:
    BOOL QueueBlock(int, const BYTE*, size_t length) override { return length == kAudioBlockBytes; }
    void Pause() override {}
    void Resume() override {}
    void Reset() override {}
    int Pending() override { return 0; }
    void Stop() override {}
};

// The real output (a CAudioOutThread) with its thread running. audioBuf is
// the AudioBuf setting of the use (live, remote or local play).
std::unique_ptr<IAudioOutput> CreateAudioOutput(AudioTiming timing, int audioBuf);
