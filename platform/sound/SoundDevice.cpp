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
    if (!SoundSystemAcquire())
        return FALSE;
    m_system = true;
    SDL_AudioSpec want = WantedSpec(&CSoundOutputDevice::Callback, source);
    SDL_AudioSpec have;
    // No allowed changes: SDL converts to the hardware, so the callback
    // always sees the format above.
    {
        std::lock_guard<std::mutex> lock(g_systemLock);
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (m_device == 0) {
        TRACE("CSoundOutputDevice::Open... no output device: %s\n", SDL_GetError());
        SoundSystemRelease();
        m_system = false;
        return FALSE;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return TRUE;
}

void CSoundOutputDevice::Close()
{
    if (m_device) {
        // SDL waits for a running callback; the callbacks never take this
        // lock.
        std::lock_guard<std::mutex> lock(g_systemLock);
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_system) {
        SoundSystemRelease();
        m_system = false;
    }
}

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
    if (!SoundSystemAcquire())
        return FALSE;
    m_system = true;
    SDL_AudioSpec want = WantedSpec(&CSoundCaptureDevice::Callback, sink);
    SDL_AudioSpec have;
    {
        std::lock_guard<std::mutex> lock(g_systemLock);
        m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    }
    if (m_device == 0) {
        TRACE("CSoundCaptureDevice::Open... no capture device: %s\n", SDL_GetError());
        SoundSystemRelease();
        m_system = false;
        return FALSE;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return TRUE;
}

void CSoundCaptureDevice::Close()
{
    if (m_device) {
        // SDL waits for a running callback; the callbacks never take this
        // lock.
        std::lock_guard<std::mutex> lock(g_systemLock);
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_system) {
        SoundSystemRelease();
        m_system = false;
    }
}

void CSoundCaptureDevice::Callback(void* user, unsigned char* stream, int len)
{
    if (len <= 0)
        return;
    static_cast<ISoundCaptureSink*>(user)->OnCaptured(stream, static_cast<DWORD>(len));
}
