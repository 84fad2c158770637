// The sound output as the streams see it: G.711 mu-law blocks in, played in
// order. The real output (SDL) comes with the audio work; until then a
// session may run without one.
#pragma once

#include <cstddef>

#include "platform/sys/WinTypes.h"

constexpr size_t kAudioBlockBytes = 320;  // 40 ms of mu-law at 8000 Hz

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Copies one block into the output's queue; false when it was not taken.
    virtual bool QueueBlock(const BYTE* mulaw, size_t length) = 0;
    // Blocks waiting to be played.
    virtual int Pending() = 0;
    // Stops and waits for the output's thread; the object is deleted next.
    virtual void Stop() = 0;
};
