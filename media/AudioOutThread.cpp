/*
 * Plays decoded mu-law audio. Producers copy fixed-size blocks into a queue, and a playback thread
 * takes them one per Step, gathers m_nBlocksPerWrite of them, converts them to 16-bit PCM and
 * writes the batch to the sound output. From construction until FreeQueue, the list starts with
 * kPlaceholders entries pointing at this object, so blocks begin at that index and waiting blocks
 * are the count minus those. QueueBlock, Step, Pending and FreeQueue touch the queue only under
 * m_csQueue. DestroyWindow joins the thread before freeing the queue and the output.
 */
#include "media/AudioOutThread.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "media/MuLaw.h"
#include "platform/sys/Trace.h"

namespace {

using AudioBlock = std::array<BYTE, kAudioBlockBytes>;

constexpr int kPlaceholders = 2;
constexpr DWORD kPollMs = 1;
constexpr DWORD kFirstWriteSleepMs = 100;

} // namespace

int CAudioOutThread::BlocksPerWrite(int audioBuf)
{
    // audioBuf is clamped first; an in-range 2 gives 2 * 4 + 5 = 13 blocks per write.
    return std::clamp(audioBuf, kMinAudioBuf, kMaxAudioBuf) * 4 + 5;
}

CAudioOutThread::CAudioOutThread(AudioTiming timing, int audioBuf) : CAudioOutThread(timing, audioBuf, Options{}) {}

CAudioOutThread::CAudioOutThread(AudioTiming timing, int audioBuf, Options options)
    : m_bRemoteTiming(timing == AudioTiming::Remote),
      m_pClock(options.clock ? options.clock : SystemAudioClock()),
      m_pSoundOut(std::move(options.soundOutput)),
      m_nBlocksPerWrite(BlocksPerWrite(audioBuf))
{
    m_pQueue = new CPtrList(10);
    m_pQueue->AddTail(this);
    m_pQueue->AddTail(this);
    // Relies on m_nBlocksPerWrite, which the initializer list has already set, and keeps an output
    // passed in through the options.
    CreateSoundOutput(timing);
    InitializeCriticalSection(&m_csQueue);
    m_hDataEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // m_gather holds the mu-law bytes of one write until it is full.
    m_gather.assign(static_cast<size_t>(m_nBlocksPerWrite) * kAudioBlockBytes, 0);
    if (options.startThread)
        m_hThread = _beginthreadex(nullptr, 0, &CAudioOutThread::AudioThread, this, 0, &m_nThreadID);
}

CAudioOutThread::~CAudioOutThread() { DestroyWindow(); }

void CAudioOutThread::CreateSoundOutput(AudioTiming timing)
{
    m_pcm.assign(static_cast<size_t>(m_nBlocksPerWrite) * kAudioBlockBytes, 0);
    if (!m_pSoundOut)
        m_pSoundOut = std::make_unique<CDirectSoundOut>(timing);
    // The default format is mono, 16 bits, 8000 samples a second, and the buffer is sized for
    // m_pcm.size() SHORT samples.
    CWaveFormat format;
    // Without a buffer every write fails and nothing is heard; the blocks
    // are still taken, so producers never back up.
    if (m_pSoundOut->CreateBuffer(format, static_cast<DWORD>(m_pcm.size() * sizeof(SHORT))) != 0)
        TRACE("CAudioOutThread... no sound buffer, audio is not played\n");
}

BOOL CAudioOutThread::QueueBlock(int channel, const BYTE* block, size_t length)
{
    // Step copies exactly kAudioBlockBytes per entry, so any other length is refused.
    if (!block || length != kAudioBlockBytes)
        return FALSE;
    (void)channel;
    // The queue holds its own copy, so the caller may reuse its block as soon as this returns.
    auto* copy = new AudioBlock;
    std::memcpy(copy->data(), block, kAudioBlockBytes);
    EnterCriticalSection(&m_csQueue);
    // The stop flag is set under this same lock in DestroyWindow, so no block is added once
    // shutdown has begun and the queue may be freed.
    if (!m_pQueue || m_bStopRequest.load()) {
        LeaveCriticalSection(&m_csQueue);
        delete copy;
        return FALSE;
    }
    m_pQueue->AddTail(copy);
    LeaveCriticalSection(&m_csQueue);
    SetEvent(m_hDataEvent);
    return TRUE;
}

void CAudioOutThread::Pause()
{
    m_bPause = 1;
    // Restarting the write count makes the first write after Resume sleep again.
    m_nWriteCount = 0;
    if (m_pSoundOut)
        m_pSoundOut->Reset();
}

void CAudioOutThread::Resume() { m_bPause = 0; }

void CAudioOutThread::Reset()
{
    if (m_pSoundOut)
        m_pSoundOut->Reset();
}

int CAudioOutThread::Pending()
{
    CSingleLock lock(&m_csQueue);
    return m_pQueue ? std::max(0, m_pQueue->GetCount() - kPlaceholders) : 0;
}

BOOL CAudioOutThread::Step()
{
    if (m_bStopRequest.load())
        return FALSE;
    // Remote play hands blocks over in bursts from its pacing thread and
    // is polled; the others wait for the producer's hint.
    if (m_bRemoteTiming)
        m_pClock->Sleep(kPollMs);
    else
        m_pClock->Wait(m_hDataEvent, kPollMs);

    EnterCriticalSection(&m_csQueue);
    if (!m_pQueue || m_pQueue->GetCount() <= kPlaceholders) {
        LeaveCriticalSection(&m_csQueue);
        // With nothing queued, the thread yields the rest of its time slice and polls again.
        m_pClock->Sleep(0);
        return TRUE;
    }
    // Blocks are appended at the tail, so the entry just past the leading ones is the oldest
    // block.
    POSITION pos = m_pQueue->FindIndex(kPlaceholders);
    auto* block = static_cast<AudioBlock*>(m_pQueue->GetAt(pos));
    m_pQueue->RemoveAt(pos);
    if (m_bPause.load()) {
        // Paused: the block and the write being gathered are dropped.
        delete block;
        LeaveCriticalSection(&m_csQueue);
        m_nGathered = 0;
        return TRUE;
    }
    std::memcpy(m_gather.data() + m_nGathered, block->data(), kAudioBlockBytes);
    m_nGathered += static_cast<int>(kAudioBlockBytes);
    delete block;
    LeaveCriticalSection(&m_csQueue);

    // With 13 blocks per write, the 13th block triggers a write of twice the gathered byte count,
    // one 16-bit sample per mu-law byte.
    if (m_nGathered >= m_nBlocksPerWrite * static_cast<int>(kAudioBlockBytes)) {
        MuLawToLinear(m_gather.data(), static_cast<size_t>(m_nGathered), m_pcm.data());
        m_pSoundOut->Write(static_cast<DWORD>(m_nGathered) * 2, reinterpret_cast<const BYTE*>(m_pcm.data()));
        const int count = ++m_nWriteCount;
        if (count == 1)
            m_pClock->Sleep(kFirstWriteSleepMs);
        // After write 1001 the count drops back to 100, so it neither overflows nor returns to 1
        // and repeats the first-write sleep.
        if (count > 1000)
            m_nWriteCount = 100;
        ResetEvent(m_hDataEvent);
        m_nGathered = 0;
    }
    // The hint is cleared every step. A block queued meanwhile sets it again, and at worst the
    // next wait ends after kPollMs.
    ResetEvent(m_hDataEvent);
    return TRUE;
}

unsigned CAudioOutThread::AudioThread(void* arg)
{
    auto* self = static_cast<CAudioOutThread*>(arg);
    // Shared with Pause and Resume, these start cleared for each run of the thread.
    self->m_nGathered = 0;
    self->m_bPause = 0;
    self->m_nWriteCount = 0;
    while (self->Step()) {
    }
    return 0;
}

void CAudioOutThread::FreeQueue()
{
    CSingleLock lock(&m_csQueue);
    if (!m_pQueue)
        return;
    // Only entries past the leading ones are blocks. The leading ones point at this object, so
    // RemoveAll just drops them without deleting.
    while (m_pQueue->GetCount() > kPlaceholders)
        delete static_cast<AudioBlock*>(m_pQueue->RemoveTail());
    m_pQueue->RemoveAll();
    delete m_pQueue;
    m_pQueue = nullptr;
}

void CAudioOutThread::DestroyWindow()
{
    {
        CSingleLock lock(&m_csQueue);
        // Set under the queue lock so QueueBlock sees it together with the queue's state.
        m_bStopRequest = 1;
    }
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // The queue is freed only after the join, because Step dereferences it.
    FreeQueue();
    if (m_pSoundOut) {
        m_pSoundOut->StopThread();
        m_pSoundOut->Release();
        m_pSoundOut.reset();
    }
    if (m_hDataEvent) {
        CloseHandle(m_hDataEvent);
        m_hDataEvent = nullptr;
    }
}

std::unique_ptr<IAudioOutput> CreateAudioOutput(AudioTiming timing, int audioBuf)
{
    // Default options: the system clock, a DirectSound output and a running playback thread.
    return std::make_unique<CAudioOutThread>(timing, audioBuf);
}
