/*
 * Captured PCM is collected in a fixed pool of kBuffers buffers, with index queues for free and
 * full buffers under m_lock. OnCaptured fills the current buffer and moves it to the full queue
 * when it is complete. The capture thread wakes on the event and passes full buffers to the owner
 * in Deliver, then returns them to the free queue. Start resets the pool and starts the thread
 * before the device opens. Stop closes the device first, queues a partly filled buffer, then joins
 * the thread, whose last Deliver drains the full queue.
 */
#include "media/SoundIn.h"

#include <algorithm>
#include <cstring>

#include "media/AudioMikeThread.h"
#include "platform/sys/Trace.h"

CSoundIn::CSoundIn(CAudioMikeThread* owner, bool useDevice) : m_pOwner(owner), m_bUseDevice(useDevice)
{
    // Auto-reset event. One signal for several full buffers is enough, because each Deliver
    // empties the whole full queue.
    m_hDataEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

CSoundIn::~CSoundIn()
{
    Stop();
    CloseHandle(m_hDataEvent);
}

BOOL CSoundIn::Start(const CWaveFormat* format)
{
    if (m_bRecording.load())
        return FALSE;
    // With no format given, the format already held by this object is checked and kept.
    const CWaveFormat& f = format ? *format : static_cast<const CWaveFormat&>(*this);
    if (f.FormatTag() != WAVE_FORMAT_PCM || f.Channels() != 1 || f.BitsPerSample() != 16 ||
        f.SamplesPerSec() != kSoundSampleRate || f.BufferBytes() == 0)
        return FALSE;
    if (format)
        static_cast<CWaveFormat&>(*this) = *format;

    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Every buffer starts free, in index order 0..kBuffers-1, with none full and none being
        // filled.
        for (int i = 0; i < kBuffers; ++i) {
            m_buffers[i].data.assign(BufferBytes(), 0);
            m_buffers[i].recorded = 0;
            m_free[i] = i;
        }
        m_nFree = kBuffers;
        m_nFull = 0;
        m_nCurrent = -1;
    }
    m_bStopping = 0;
    // The thread starts before the device opens, so the first data it captures already has a
    // consumer.
    m_hThread = _beginthreadex(nullptr, 0, &CSoundIn::CaptureThread, this, 0, &m_nThreadID);
    if (!m_hThread)
        return FALSE;
    if (m_bUseDevice && !m_device.Open(this)) {
        // No microphone: nothing will ever arrive, and nothing is shown.
        m_bStopping = 1;
        SetEvent(m_hDataEvent);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        return FALSE;
    }
    m_bRecording = 1;
    return TRUE;
}

void CSoundIn::Stop()
{
    if (!m_bRecording.load())
        return;
    // SDL waits for a running callback; afterwards nothing writes the
    // buffers any more.
    m_device.Close();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A partly filled buffer is kept so its samples still reach the owner. It is lost only
        // when the full queue has no room.
        if (m_nCurrent >= 0 && m_buffers[m_nCurrent].recorded > 0 && m_nFull < kBuffers)
            m_full[m_nFull++] = m_nCurrent;
        m_nCurrent = -1;
    }
    m_bStopping = 1;
    SetEvent(m_hDataEvent);
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_bRecording = 0;
}

void CSoundIn::OnCaptured(const BYTE* pcm, DWORD bytes)
{
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        while (bytes > 0) {
            if (m_nCurrent < 0) {
                // With no free buffer, the rest of this block is counted in m_dwDropped and
                // discarded.
                if (m_nFree == 0) {
                    m_dwDropped += bytes;
                    break;
                }
                m_nCurrent = m_free[0];
                std::copy(m_free + 1, m_free + m_nFree, m_free);
                --m_nFree;
                m_buffers[m_nCurrent].recorded = 0;
            }
            Buffer& b = m_buffers[m_nCurrent];
            const DWORD size = static_cast<DWORD>(b.data.size());
            // A block may span buffers. With 3200-byte buffers, 3000 already recorded and 500
            // arriving, 200 bytes complete the buffer, which is queued, and the other 300 go into
            // the next free buffer.
            const DWORD n = std::min(bytes, size - b.recorded);
            std::memcpy(b.data.data() + b.recorded, pcm, n);
            b.recorded += n;
            pcm += n;
            bytes -= n;
            if (b.recorded == size) {
                m_full[m_nFull++] = m_nCurrent;
                m_nCurrent = -1;
                full = true;
            }
        }
    }
    // The event is set after the lock is released, so the woken thread can take the lock at once.
    if (full)
        SetEvent(m_hDataEvent);
}

void CSoundIn::Deliver()
{
    for (;;) {
        int index;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_nFull == 0)
                return;
            index = m_full[0];
            std::copy(m_full + 1, m_full + m_nFull, m_full);
            --m_nFull;
        }
        Buffer& b = m_buffers[index];
        // Only what was recorded: a short last buffer stays short.
        CByteBuffer data(b.data.data(), static_cast<int>(b.recorded));
        // The owner is called outside the lock, so capture can keep filling other buffers
        // meanwhile.
        if (m_pOwner && data.Size() > 0)
            m_pOwner->OnSoundData(data);
        std::lock_guard<std::mutex> lock(m_lock);
        b.recorded = 0;
        m_free[m_nFree++] = index;
    }
}

unsigned CSoundIn::CaptureThread(void* arg)
{
    auto* self = static_cast<CSoundIn*>(arg);
    while (!self->m_bStopping.load()) {
        WaitForSingleObject(self->m_hDataEvent, INFINITE);
        self->Deliver();
    }
    // A final drain after the stop flag delivers whatever Stop queued last.
    self->Deliver();
    return 0;
}
