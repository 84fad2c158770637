// The audio output: producers queue 320-byte mu-law blocks; AudioThread
// gathers a fixed number of them (AudioBuf x 4 + 5), expands them to 16-bit
// PCM and writes them as one chunk into the streaming buffer of a
// CDirectSoundOut. One object exists at a time, for live view, remote
// playback or local playback.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "media/AudioClock.h"
#include "media/AudioOutput.h"
#include "media/DirectSoundOut.h"
#include "platform/sys/PtrList.h"
#include "platform/sys/Sync.h"

class CAudioOutThread : public IAudioOutput {
public:
    // The range of the audio buffer page; a hand-edited setting outside it
    // is brought inside (255 would make 41-second writes).
    static constexpr int kMinAudioBuf = 2;
    static constexpr int kMaxAudioBuf = 64;
    static int BlocksPerWrite(int audioBuf);

    // How the object is driven: by default its own thread and the PC's
    // output device. A test passes its clock and its sound output, starts no
    // thread and calls Step() itself.
    struct Options {
        bool startThread = true;
        IAudioClock* clock = nullptr;                   // the system clock when null
        std::unique_ptr<CDirectSoundOut> soundOutput;   // made here when null
    };

    CAudioOutThread(AudioTiming timing, int audioBuf);
    CAudioOutThread(AudioTiming timing, int audioBuf, Options options);
    ~CAudioOutThread() override;
    CAudioOutThread(const CAudioOutThread&) = delete;
    CAudioOutThread& operator=(const CAudioOutThread&) = delete;

    // IAudioOutput
    BOOL QueueBlock(int channel, const BYTE* block, size_t length) override;
    void Pause() override;
    void Resume() override;
    void Reset() override;
    int Pending() override;
    void Stop() override { DestroyWindow(); }

    // Stops the thread and frees everything; later blocks are refused.
    // The destructor calls it.
    void DestroyWindow();

    // One pass of the thread's loop. FALSE once a stop was asked for.
    BOOL Step();

    int BlocksPerWrite() const { return m_nBlocksPerWrite; }
    int WriteCount() const { return m_nWriteCount.load(); }
    int Gathered() const { return m_nGathered; }
    CDirectSoundOut* SoundOutput() { return m_pSoundOut.get(); }

private:
    static unsigned AudioThread(void* arg);
    void CreateSoundOutput(AudioTiming timing);
    void FreeQueue();

    std::atomic<BYTE> m_bStopRequest{0};
    HANDLE m_hThread = nullptr;
    unsigned m_nThreadID = 0;
    HANDLE m_hDataEvent = nullptr;
    std::atomic<BYTE> m_bPause{0};
    std::atomic<int> m_nWriteCount{0};
    const bool m_bRemoteTiming;
    IAudioClock* m_pClock;
    std::vector<SHORT> m_pcm;      // blocks per write x 320 samples
    std::vector<BYTE> m_gather;    // blocks per write x 320 bytes
    int m_nGathered = 0;
    std::unique_ptr<CDirectSoundOut> m_pSoundOut;
    CRITICAL_SECTION m_csQueue;
    CPtrList* m_pQueue = nullptr;  // two placeholders, then blocks oldest first
    const int m_nBlocksPerWrite;
};
