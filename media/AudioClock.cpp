/*
 * Supplies the real IAudioClock as one static instance whose calls go straight to the Windows
 * tick, sleep and wait functions.
 */
#include "media/AudioClock.h"

namespace {

class CSystemAudioClock : public IAudioClock {
public:
    DWORD Tick() override { return GetTickCount(); }
    void Sleep(DWORD ms) override { ::Sleep(ms); }
    DWORD Wait(HANDLE event, DWORD ms) override { return WaitForSingleObject(event, ms); }
};

} // namespace

IAudioClock* SystemAudioClock()
{
    static CSystemAudioClock clock;
    return &clock;
}
