// Two-way audio: while the recorder accepts it, the microphone's sound is
// encoded as G.711 mu-law, one chunk per 4000-sample capture buffer (500 ms),
// and sent as A_LISTEN_ACK_DATA messages, one every 100 ms at most. At most
// 200 chunks wait; a newer one replaces the oldest.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "media/AudioClock.h"
#include "media/AudioFormat.h"
#include "media/SoundIn.h"
#include "media/TalkSender.h"
#include "platform/sys/Sync.h"

class CAudioMikeThread {
public:
    static constexpr int kMaxChunks = 200;
    static constexpr DWORD kSendIntervalMs = 100;
    static constexpr DWORD kBufferSamples = 4000;
    // A_LISTEN_ACK_DATA (275) in bits 7-15; the last-fragment bit in word 1.
    static constexpr DWORD kTalkDataWord0 = 275u << 7;
    static constexpr DWORD kLastFragment = 1u << 30;

    // How the object is driven: by default the PC's microphone and a sender
    // thread. A test opens no device, starts no thread, feeds OnSoundData
    // and calls SendStep itself.
    struct Options {
        bool useDevice = true;
        bool startThread = true;
        IAudioClock* clock = nullptr;  // the system clock when null
    };

    // sender: the session's send path; it must outlive the object.
    explicit CAudioMikeThread(ITalkSender* sender);
    CAudioMikeThread(ITalkSender* sender, const Options& options);
    ~CAudioMikeThread();
    CAudioMikeThread(const CAudioMikeThread&) = delete;
    CAudioMikeThread& operator=(const CAudioMikeThread&) = delete;

    // A full (or last, short) capture buffer, on the capture thread:
    // encodes the recorded samples and queues them. Returns 0.
    int OnSoundData(const CByteBuffer& data);

    // Stops capture (device closed, capture thread joined), then the sender,
    // and frees what is still queued. The destructor calls it.
    void Destroy();

    // Sends the oldest chunk, if any. FALSE when none was queued.
    BOOL SendStep();

    int Count();
    CSoundIn* Capture() { return m_pCapture.get(); }

private:
    static unsigned AudioMikeThread(void* arg);

    ITalkSender* m_pSender;
    IAudioClock* m_pClock;
    std::atomic<BYTE> m_bStopRequest{0};
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hThread = nullptr;
    unsigned m_nThreadID = 0;
    CRITICAL_SECTION m_csLock;
    std::unique_ptr<CSoundIn> m_pCapture;
    std::deque<std::vector<BYTE>> m_chunks;  // oldest first
};
