// The PC's sound devices over SDL2's audio: one output device that plays a
// CSoundBuffer, one capture device that hands what it records to a sink.
// Both run 8000 Hz, signed 16-bit samples in host order, one channel, in
// periods of 256 samples; SDL converts to whatever the hardware takes.
//
// Without a device (no sound card, no audio driver) Open() fails and nothing
// else happens: the callers go on without sound. Headless runs use SDL's
// "disk" driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE, SDL_DISKAUDIOFILEIN),
// whose files are read at each open.
#pragma once

#include "platform/sys/WinTypes.h"

// What an output device plays: the device thread asks for each period.
// It must only copy: no waiting but for a short lock, no allocation.
class ISoundSource {
public:
    virtual ~ISoundSource() = default;
    virtual void Render(BYTE* out, DWORD bytes) = 0;
};

constexpr DWORD kSoundSampleRate = 8000;
constexpr DWORD kSoundBytesPerSample = 2;
constexpr DWORD kSoundPeriodSamples = 256;
constexpr DWORD kSoundPeriodBytes = kSoundPeriodSamples * kSoundBytesPerSample;

// SDL's audio subsystem, shared by every device of the process. Acquire()
// starts it on first use (FALSE when SDL has no usable audio driver);
// each successful Acquire() is matched by one Release().
BOOL SoundSystemAcquire();
void SoundSystemRelease();

// Plays a sound source (the audio output's CSoundBuffer): the device
// callback calls its Render.
class CSoundOutputDevice {
public:
    CSoundOutputDevice() = default;
    ~CSoundOutputDevice();
    CSoundOutputDevice(const CSoundOutputDevice&) = delete;
    CSoundOutputDevice& operator=(const CSoundOutputDevice&) = delete;

    // Opens the default output device and starts its callback on source,
    // which must outlive the device (Close() first). FALSE without a device.
    BOOL Open(ISoundSource* source);
    // Closes the device; SDL waits for a running callback first.
    void Close();
    BOOL IsOpen() const { return m_device != 0; }

private:
    static void Callback(void* user, unsigned char* stream, int len);
    unsigned m_device = 0;
};

// Receives what the microphone recorded, on SDL's device thread. It must only
// copy: no waiting, no allocation, no sending.
class ISoundCaptureSink {
public:
    virtual ~ISoundCaptureSink() = default;
    virtual void OnCaptured(const BYTE* pcm, DWORD bytes) = 0;
};

class CSoundCaptureDevice {
public:
    CSoundCaptureDevice() = default;
    ~CSoundCaptureDevice();
    CSoundCaptureDevice(const CSoundCaptureDevice&) = delete;
    CSoundCaptureDevice& operator=(const CSoundCaptureDevice&) = delete;

    // Opens the default capture device and starts recording into sink.
    BOOL Open(ISoundCaptureSink* sink);
    // Stops recording; once it returns, the sink is never called again.
    void Close();
    BOOL IsOpen() const { return m_device != 0; }

private:
    static void Callback(void* user, unsigned char* stream, int len);
    unsigned m_device = 0;
};
