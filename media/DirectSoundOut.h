// The audio output's streaming buffer and its position thread: chunks of PCM
// are written one after the other into a 16-chunk buffer that plays without
// looping; the position thread restarts it at 0 each time it stops at its
// end, and halts it when writer and player drift apart, by the live or the
// remote rule. A halted buffer starts again with the next write.
#pragma once

#include <atomic>

#include "media/AudioClock.h"
#include "media/AudioFormat.h"
#include "media/AudioOutput.h"
#include "platform/sound/SoundBuffer.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Sync.h"

class CDirectSoundOut {
public:
    static constexpr DWORD kChunks = 16;
    // After this long the remote rule halts once and lets the next write
    // start afresh.
    static constexpr DWORD kRemoteResyncMs = 30000;

    // How the object is driven. The default plays on the PC's output device
    // and runs the position thread; a test passes its clock and drives the
    // buffer (CSoundBuffer::Render) and the position thread
    // (PositionStep) itself.
    struct Options {
        bool useDevice = true;
        bool startThread = true;
        IAudioClock* clock = nullptr;  // the system clock when null
    };

    explicit CDirectSoundOut(AudioTiming timing);
    CDirectSoundOut(AudioTiming timing, const Options& options);
    ~CDirectSoundOut();
    CDirectSoundOut(const CDirectSoundOut&) = delete;
    CDirectSoundOut& operator=(const CDirectSoundOut&) = delete;

    // A buffer of 16 chunks of chunkBytes for format; 0, or -1 when there is
    // no sound system or device or the sizes make no buffer (then every
    // Write fails).
    int CreateBuffer(const CWaveFormat& format, DWORD chunkBytes);
    // One chunk (bytes must be the chunk size), by the timing's rule. FALSE
    // without a buffer or for a wrong size: the chunk is lost.
    BOOL Write(DWORD bytes, const BYTE* pcm);
    // Stops, rewinds and silences the buffer; halted flag and laps stay.
    BOOL Reset();
    // Ends the position thread and waits for it.
    void StopThread();
    // Closes the device and frees the buffer.
    void Release();

    // One pass of the position thread: waits up to waitMs for a chunk or
    // stop notification and applies the rule. FALSE when nothing came (or a
    // stop was asked for).
    BOOL PositionStep(DWORD waitMs);

    // State, for tests and traces.
    CSoundBuffer* Buffer() { return m_pBuffer; }
    DWORD ChunkBytes() const { return m_dwChunkBytes; }
    DWORD BufferBytes() const { return m_dwBufferBytes; }
    DWORD WriteOffset();
    int PlayLaps();
    int WriteLaps();
    BOOL IsHalted();
    AudioTiming Timing() const { return m_bRemoteTiming ? AudioTiming::Remote : AudioTiming::Live; }

private:
    static unsigned PositionThread(void* arg);
    BOOL WriteLive(DWORD bytes, const BYTE* pcm);
    BOOL WriteRemote(DWORD bytes, const BYTE* pcm);
    BOOL LiveRuleHolds(DWORD play, DWORD write, DWORD endOfData);
    BOOL RemoteRuleHolds(DWORD write, DWORD endOfData);
    void Halt();

    Options m_options;
    IAudioClock* m_pClock;
    BOOL m_bSystem = FALSE;  // the sound system was started for this object
    CSoundBuffer* m_pBuffer = nullptr;
    CSoundOutputDevice m_device;
    DSBPOSITIONNOTIFY m_positions[kChunks + 1];
    HANDLE m_hChunkEvent = nullptr;
    HANDLE m_hStopEvent = nullptr;
    DWORD m_dwBufferBytes = 0;
    DWORD m_dwChunkBytes = 0;
    DWORD m_dwWriteOffset = 0;
    int m_nPlayLaps = 0;
    int m_nWriteLaps = 0;
    BOOL m_bHalted = TRUE;
    const BOOL m_bRemoteTiming;
    std::atomic<BYTE> m_bStopRequest{0};
    HANDLE m_hThread = nullptr;
    unsigned m_nThreadID = 0;
    DWORD m_dwTimeMark = 0;  // remote rule: last resynchronisation
    CRITICAL_SECTION m_csLock;
};
