/*
 * Captures microphone buffers, turns each one into a single mu-law chunk in a bounded queue, and
 * lets a sender thread send the oldest chunk once per interval. OnSoundData runs on the capture
 * thread, and SendStep runs on the sender thread or in a test. The two meet at m_chunks, guarded
 * by m_csLock. Destroy stops capture before the sender, so no new chunk arrives while the queue is
 * cleared.
 */
#include "media/AudioMikeThread.h"

#include <cstring>

#include "media/MuLaw.h"
#include "platform/sys/Trace.h"

CAudioMikeThread::CAudioMikeThread(ITalkSender* sender) : CAudioMikeThread(sender, Options{}) {}

CAudioMikeThread::CAudioMikeThread(ITalkSender* sender, const Options& options)
    : m_pSender(sender), m_pClock(options.clock ? options.clock : SystemAudioClock())
{
    InitializeCriticalSection(&m_csLock);
    m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_pCapture = std::make_unique<CSoundIn>(this, options.useDevice);
    m_pCapture->SetBufferSamples(kBufferSamples);
    if (options.useDevice && !m_pCapture->Start())
        TRACE("CAudioMikeThread... no microphone, nothing is sent\n");
    if (options.startThread)
        m_hThread = _beginthreadex(nullptr, 0, &CAudioMikeThread::AudioMikeThread, this, 0, &m_nThreadID);
}

CAudioMikeThread::~CAudioMikeThread()
{
    Destroy();
    CloseHandle(m_hStopEvent);
    DeleteCriticalSection(&m_csLock);
}

int CAudioMikeThread::OnSoundData(const CByteBuffer& data)
{
    // Two bytes per 16-bit sample become one mu-law byte: an 8000-byte buffer yields a 4000-byte
    // chunk, and an odd trailing byte is ignored.
    const size_t n = static_cast<size_t>(data.Size()) / 2;
    if (n == 0)
        return 0;
    std::vector<BYTE> chunk(n);
    const BYTE* pcm = data.Data();
    for (size_t i = 0; i < n; ++i) {
        SHORT sample;
        // Copied out byte-wise, so the sample is read whatever the buffer's alignment.
        std::memcpy(&sample, pcm + 2 * i, sizeof sample);
        chunk[i] = LinearToMuLaw(sample);
    }
    CSingleLock lock(&m_csLock);
    m_chunks.push_back(std::move(chunk));
    // When the queue is full the oldest chunk is dropped: the 201st push leaves 200.
    if (static_cast<int>(m_chunks.size()) > kMaxChunks)
        m_chunks.pop_front();
    return 0;
}

BOOL CAudioMikeThread::SendStep()
{
    std::vector<BYTE> chunk;
    {
        CSingleLock lock(&m_csLock);
        if (m_chunks.empty())
            return FALSE;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
    }
    // Sent outside the queue lock, so capture never waits for the network.
    // A send that fails is not retried: the chunk counts as sent.
    const TalkHeader header = {kTalkDataWord0, kLastFragment | static_cast<DWORD>(chunk.size() & 0xFFFF), 0, 0};
    if (m_pSender && !m_pSender->SendTalkMessage(header, chunk.data(), chunk.size()))
        TRACE("AudioMikeThread... send failed\n");
    return TRUE;
}

int CAudioMikeThread::Count()
{
    CSingleLock lock(&m_csLock);
    return static_cast<int>(m_chunks.size());
}

unsigned CAudioMikeThread::AudioMikeThread(void* arg)
{
    auto* self = static_cast<CAudioMikeThread*>(arg);
    while (!self->m_bStopRequest.load()) {
        self->SendStep();
        // Destroy sets the manual-reset stop event, which ends this wait at once instead of after
        // the full interval. Otherwise at most one chunk goes out per interval.
        self->m_pClock->Wait(self->m_hStopEvent, kSendIntervalMs);
    }
    return 0;
}

void CAudioMikeThread::Destroy()
{
    if (m_pCapture) {
        m_pCapture->Stop();
        m_pCapture.reset();
    }
    m_bStopRequest = 1;
    SetEvent(m_hStopEvent);
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    CSingleLock lock(&m_csLock);
    m_chunks.clear();
}
