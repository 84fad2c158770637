#include "platform/sound/SoundDevice.h"

#include <mutex>

#include <SDL.h>

#include "platform/sys/Trace.h"

namespace {

// SDL's init, quit, open and close calls are not meant to run at once; the
// audio output and the microphone are opened and closed on different threads.
std::mutex g_systemLock;
int g_systemUsers = 0;

SDL_AudioSpec WantedSpec(SDL_AudioCallback callback, void* user)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(kSoundSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(kSoundPeriodSamples);
    want.callback = callback;
    want.userdata = user;
    return want;
}

// Opens the default output or capture device with the client's format and
// starts its callback; 0 without a device. An open device holds one use of
// the sound system until CloseDevice.
unsigned OpenDevice(bool capture, SDL_AudioCallback callback, void* user, const char* traceName)
{
    if (!SoundSystemAcquire())
        return 0;
    SDL_AudioSpec want = WantedSpec(callback, user);
    SDL_AudioSpec have;
    SDL_AudioDeviceID device = 0;
    // No allowed changes: SDL converts to the hardware, so the callback
    // always sees the format above.
    {
        std::lock_guard<std::mutex> lock(g_systemLock);
        device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
    }
    if (device == 0) {
        TRACE("%s... no %s device: %s\n", traceName, capture ? "capture" : "output", SDL_GetError());
        SoundSystemRelease();
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return device;
}

void CloseDevice(unsigned& device)
{
    if (device == 0)
        return;
    {
        // SDL waits for a running callback; the callbacks never take this
        // lock.
        std::lock_guard<std::mutex> lock(g_systemLock);
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    SoundSystemRelease();
}

} // namespace

BOOL SoundSystemAcquire()
{
    std::lock_guard<std::mutex> lock(g_systemLock);
    if (g_systemUsers == 0) {
        // The client has its own signal handling (and Qt's); SDL must not
        // install handlers of its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            TRACE("SoundSystemAcquire... no audio driver: %s\n", SDL_GetError());
            return FALSE;
        }
    }
    ++g_systemUsers;
    return TRUE;
}

void SoundSystemRelease()
{
    std::lock_guard<std::mutex> lock(g_systemLock);
    if (g_systemUsers <= 0)
        return;
    if (--g_systemUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---------------------------------------------------------------------------

CSoundOutputDevice::~CSoundOutputDevice() { Close(); }

BOOL CSoundOutputDevice::Open(ISoundSource* source)
{
    if (!source || m_device)
        return FALSE;
    m_device = OpenDevice(false, &CSoundOutputDevice::Callback, source, "CSoundOutputDevice::Open");
    return m_device != 0;
}

void CSoundOutputDevice::Close() { CloseDevice(m_device); }

void CSoundOutputDevice::Callback(void* user, unsigned char* stream, int len)
{
    if (len <= 0)
        return;
    static_cast<ISoundSource*>(user)->Render(stream, static_cast<DWORD>(len));
}

// ---------------------------------------------------------------------------

CSoundCaptureDevice::~CSoundCaptureDevice() { Close(); }

BOOL CSoundCaptureDevice::Open(ISoundCaptureSink* sink)
{
    if (!sink || m_device)
        return FALSE;
    m_device = OpenDevice(true, &CSoundCaptureDevice::Callback, sink, "CSoundCaptureDevice::Open");
    return m_device != 0;
}

void CSoundCaptureDevice::Close() { CloseDevice(m_device); }

void CSoundCaptureDevice::Callback(void* user, unsigned char* stream, int len)
{
    if (len <= 0)
        return;
    static_cast<ISoundCaptureSink*>(user)->OnCaptured(stream, static_cast<DWORD>(len));
}
