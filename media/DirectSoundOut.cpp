#include "media/DirectSoundOut.h"

#include "platform/sys/Trace.h"

CDirectSoundOut::CDirectSoundOut(AudioTiming timing) : CDirectSoundOut(timing, Options{}) {}

CDirectSoundOut::CDirectSoundOut(AudioTiming timing, const Options& options)
    : m_options(options),
      m_pClock(options.clock ? options.clock : SystemAudioClock()),
      m_bRemoteTiming(timing == AudioTiming::Remote ? TRUE : FALSE)
{
    if (m_options.useDevice)
        m_bSystem = SoundSystemAcquire();
    m_hChunkEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    InitializeCriticalSection(&m_csLock);
    // The remote rule's mark belongs to this object: it starts with the
    // position thread, so a new remote play never inherits an old mark.
    m_dwTimeMark = m_pClock->Tick();
    if (m_options.startThread)
        m_hThread = _beginthreadex(nullptr, 0, &CDirectSoundOut::PositionThread, this, 0, &m_nThreadID);
}

CDirectSoundOut::~CDirectSoundOut()
{
    StopThread();
    Release();
    CloseHandle(m_hChunkEvent);
    CloseHandle(m_hStopEvent);
    DeleteCriticalSection(&m_csLock);
}

int CDirectSoundOut::CreateBuffer(const CWaveFormat& format, DWORD chunkBytes)
{
    CSingleLock lock(&m_csLock);
    if (m_pBuffer)
        return -1;
    if (m_options.useDevice && !m_bSystem)
        return -1;
    // The device plays 8000 Hz 16-bit mono; other formats would play wrong.
    if (format.FormatTag() != WAVE_FORMAT_PCM || format.Channels() != 1 || format.BitsPerSample() != 16 ||
        format.SamplesPerSec() != kSoundSampleRate)
        return -1;
    if (chunkBytes == 0 || chunkBytes % format.BlockAlign() != 0 || chunkBytes > 0xFFFFFFFFu / kChunks)
        return -1;

    auto* buffer = new CSoundBuffer(chunkBytes * kChunks);
    for (DWORD i = 0; i < kChunks; ++i)
        m_positions[i] = {(i + 1) * chunkBytes - 1, m_hChunkEvent};
    m_positions[kChunks] = {DSBPN_OFFSETSTOP, m_hStopEvent};
    if (!buffer->SetNotificationPositions(kChunks + 1, m_positions)) {
        delete buffer;
        return -1;
    }
    if (m_options.useDevice && !m_device.Open(buffer)) {
        delete buffer;
        return -1;
    }
    m_pBuffer = buffer;
    m_dwChunkBytes = chunkBytes;
    m_dwBufferBytes = chunkBytes * kChunks;
    return 0;
}

BOOL CDirectSoundOut::Write(DWORD bytes, const BYTE* pcm)
{
    CSingleLock lock(&m_csLock);
    if (!m_pBuffer || !pcm || bytes != m_dwChunkBytes)
        return FALSE;
    return m_bRemoteTiming ? WriteRemote(bytes, pcm) : WriteLive(bytes, pcm);
}

BOOL CDirectSoundOut::WriteLive(DWORD bytes, const BYTE* pcm)
{
    if (!m_pBuffer->Write(m_dwWriteOffset, pcm, bytes))
        return FALSE;
    if (m_bHalted) {
        // Start at the chunk just written; a chunk at 0 starts one chunk
        // earlier, at the end of the buffer.
        const DWORD start = m_dwWriteOffset ? m_dwWriteOffset : m_dwBufferBytes - m_dwChunkBytes;
        m_pBuffer->SetCurrentPosition(start);
        m_pBuffer->Play();
        m_bHalted = FALSE;
    }
    m_dwWriteOffset = (m_dwWriteOffset + m_dwChunkBytes) % m_dwBufferBytes;
    if (m_dwWriteOffset == 0)
        ++m_nWriteLaps;
    return TRUE;
}

BOOL CDirectSoundOut::WriteRemote(DWORD bytes, const BYTE* pcm)
{
    if (m_bHalted) {
        // A restarted remote stream begins at 0, after one chunk of silence
        // played from the end of the buffer.
        m_dwWriteOffset = 0;
        if (!m_pBuffer->Clear())
            return FALSE;
    }
    return WriteLive(bytes, pcm);
}

BOOL CDirectSoundOut::Reset()
{
    CSingleLock lock(&m_csLock);
    if (!m_pBuffer)
        return TRUE;
    if (!m_pBuffer->Stop())
        return FALSE;
    m_pBuffer->SetCurrentPosition(0);
    m_dwWriteOffset = 0;
    return m_pBuffer->Clear();
}

BOOL CDirectSoundOut::PositionStep(DWORD waitMs)
{
    HANDLE events[2] = {m_hChunkEvent, m_hStopEvent};
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, waitMs);
    if (m_bStopRequest.load())
        return FALSE;
    if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1)
        return FALSE;
    const bool stopped = r == WAIT_OBJECT_0 + 1;

    CSingleLock lock(&m_csLock);
    if (!m_bHalted && m_pBuffer) {
        const DWORD endOfData = m_dwWriteOffset ? m_dwWriteOffset : m_dwBufferBytes - m_dwChunkBytes;
        DWORD play = 0;
        DWORD write = 0;
        m_pBuffer->GetCurrentPosition(&play, &write);
        const BOOL holds = m_bRemoteTiming ? RemoteRuleHolds(write, endOfData) : LiveRuleHolds(play, write, endOfData);
        if (!holds)
            Halt();
    }
    if (m_pBuffer && !m_bHalted && stopped) {
        // The buffer ran to its end (or was reset): go round again from 0.
        ++m_nPlayLaps;
        m_pBuffer->SetCurrentPosition(0);
        m_pBuffer->Play();
    }
    return TRUE;
}

BOOL CDirectSoundOut::LiveRuleHolds(DWORD play, DWORD write, DWORD endOfData)
{
    const DWORD last = (m_dwBufferBytes - m_dwChunkBytes + m_dwWriteOffset) % m_dwBufferBytes;
    if (m_nPlayLaps > m_nWriteLaps)
        return FALSE;  // the player went round without the writer
    if (m_nWriteLaps - m_nPlayLaps > 1)
        return FALSE;  // the writer is a whole lap ahead
    if (m_nPlayLaps == m_nWriteLaps && write > endOfData)
        return FALSE;  // the player has run out of data
    if (last > play)
        return FALSE;  // more than the chunk now playing is waiting
    return TRUE;
}

BOOL CDirectSoundOut::RemoteRuleHolds(DWORD write, DWORD endOfData)
{
    const DWORD now = m_pClock->Tick();
    if (now - m_dwTimeMark > kRemoteResyncMs) {
        m_dwTimeMark = now;
        return FALSE;
    }
    // The player counts one lap ahead after a start, because it starts in
    // the last chunk; equal counts mean the writer has wrapped ahead.
    if (m_nPlayLaps > m_nWriteLaps + 1)
        return FALSE;
    if (m_nPlayLaps < m_nWriteLaps)
        return FALSE;
    if (m_nPlayLaps == m_nWriteLaps + 1 && write > endOfData)
        return FALSE;
    return TRUE;
}

void CDirectSoundOut::Halt()
{
    m_pBuffer->Stop();
    // The stop just caused belongs to this halt; left pending, it would
    // reach the next pass after a new write had restarted the buffer and
    // send the player back to 0.
    ResetEvent(m_hStopEvent);
    m_bHalted = TRUE;
    m_nPlayLaps = 0;
    m_nWriteLaps = 0;
}

unsigned CDirectSoundOut::PositionThread(void* arg)
{
    auto* self = static_cast<CDirectSoundOut*>(arg);
    {
        CSingleLock lock(&self->m_csLock);
        self->m_dwTimeMark = self->m_pClock->Tick();
    }
    while (!self->m_bStopRequest.load())
        self->PositionStep(INFINITE);
    return 0;
}

void CDirectSoundOut::StopThread()
{
    m_bStopRequest = 1;
    if (!m_hThread)
        return;
    // The thread may sit in its wait: wake it until it has gone.
    do {
        SetEvent(m_hChunkEvent);
        SetEvent(m_hStopEvent);
    } while (WaitForSingleObject(m_hThread, 10) == WAIT_TIMEOUT);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

void CDirectSoundOut::Release()
{
    m_bStopRequest = 1;
    CSingleLock lock(&m_csLock);
    m_device.Close();
    delete m_pBuffer;
    m_pBuffer = nullptr;
    if (m_bSystem) {
        SoundSystemRelease();
        m_bSystem = FALSE;
    }
}

DWORD CDirectSoundOut::WriteOffset()
{
    CSingleLock lock(&m_csLock);
    return m_dwWriteOffset;
}

int CDirectSoundOut::PlayLaps()
{
    CSingleLock lock(&m_csLock);
    return m_nPlayLaps;
}

int CDirectSoundOut::WriteLaps()
{
    CSingleLock lock(&m_csLock);
    return m_nWriteLaps;
}

BOOL CDirectSoundOut::IsHalted()
{
    CSingleLock lock(&m_csLock);
    return m_bHalted;
}
