// A fake clock for the audio workers: virtual time that moves only when a
// worker sleeps or waits in vain, and a record of the sleeps asked for.
#pragma once

#include <vector>

#include "media/AudioClock.h"

class FakeAudioClock : public IAudioClock {
public:
    DWORD now = 1000;
    std::vector<DWORD> sleeps;

    DWORD Tick() override { return now; }
    void Sleep(DWORD ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
    DWORD Wait(HANDLE event, DWORD ms) override
    {
        const DWORD r = WaitForSingleObject(event, 0);
        if (r == WAIT_TIMEOUT)
            now += ms;
        return r;
    }
    int CountSleeps(DWORD ms) const
    {
        int n = 0;
        for (DWORD s : sleeps)
            n += s == ms;
        return n;
    }
};
