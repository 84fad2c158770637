// Time as the audio workers see it: the tick count, sleeps and timed waits.
// The real clock is the system's; tests pass a fake one so that the timing
// rules run step by step, deterministically and without sleeping.
#pragma once

#include "platform/sys/Sync.h"

class IAudioClock {
public:
    virtual ~IAudioClock() = default;
    virtual DWORD Tick() = 0;
    virtual void Sleep(DWORD ms) = 0;
    // WaitForSingleObject on an event.
    virtual DWORD Wait(HANDLE event, DWORD ms) = 0;
};

// GetTickCount, Sleep and WaitForSingleObject. One shared instance.
IAudioClock* SystemAudioClock();
