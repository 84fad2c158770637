// Microphone capture: records 8000 Hz 16-bit mono into three circulating
// buffers and hands each full buffer to its owner on a capture thread of its
// own. The device callback only copies into the current buffer; encoding and
// sending happen elsewhere.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "media/AudioFormat.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Sync.h"

class CAudioMikeThread;

class CSoundIn : public CWaveFormat, public ISoundCaptureSink {
public:
    static constexpr int kBuffers = 3;

    // useDevice false: nothing is opened and a test feeds OnCaptured itself.
    explicit CSoundIn(CAudioMikeThread* owner, bool useDevice = true);
    ~CSoundIn() override;
    CSoundIn(const CSoundIn&) = delete;
    CSoundIn& operator=(const CSoundIn&) = delete;

    // Starts recording with the defaults or the given format (the device
    // takes 8000 Hz 16-bit mono only). FALSE when already recording, for
    // another format, or without a capture device; nothing changes then.
    BOOL Start(const CWaveFormat* format = nullptr);
    // Closes the device, hands over what the current buffer holds (only the
    // bytes recorded) and the full buffers still waiting, and ends the
    // capture thread.
    void Stop();
    BOOL IsRecording() const { return m_bRecording.load(); }

    // Device side: copies into the current buffer; a full buffer goes to the
    // capture thread. With no free buffer (the owner is slow) the sound is
    // dropped and counted.
    void OnCaptured(const BYTE* pcm, DWORD bytes) override;
    DWORD DroppedBytes() const { return m_dwDropped.load(); }

private:
    static unsigned CaptureThread(void* arg);
    void Deliver();

    struct Buffer {
        std::vector<BYTE> data;
        DWORD recorded = 0;
    };

    CAudioMikeThread* m_pOwner;
    const bool m_bUseDevice;
    std::atomic<BYTE> m_bRecording{0};
    std::atomic<BYTE> m_bStopping{0};
    CSoundCaptureDevice m_device;
    HANDLE m_hDataEvent = nullptr;
    HANDLE m_hThread = nullptr;
    unsigned m_nThreadID = 0;

    // Guarded by m_lock: which buffers are free, full (oldest first) or
    // being filled. Fixed arrays keep the device thread free of allocation.
    std::mutex m_lock;
    Buffer m_buffers[kBuffers];
    int m_free[kBuffers] = {};
    int m_nFree = 0;
    int m_full[kBuffers] = {};
    int m_nFull = 0;
    int m_nCurrent = -1;
    std::atomic<DWORD> m_dwDropped{0};
};
