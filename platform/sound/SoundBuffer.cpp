/*
 * Implements the streaming buffer behind the audio output. One mutex guards the bytes, both
 * cursors, the play flag, the notification list and the stop event; these are shared between
 * callers and the device thread that calls Render. SetNotificationPositions checks every position
 * before swapping the list in. Render and Stop collect events under the lock and signal them only
 * after leaving it.
 */
#include "platform/sound/SoundBuffer.h"

#include <algorithm>
#include <cstring>

CSoundBuffer::CSoundBuffer(DWORD bytes) : m_data(bytes, 0) {}

BOOL CSoundBuffer::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    // A count of 0 with null positions clears every notification and the stop event.
    if (count > 0 && !positions)
        return FALSE;
    std::vector<DSBPOSITIONNOTIFY> chunk;
    HANDLE stop = nullptr;
    for (DWORD i = 0; i < count; ++i) {
        const DSBPOSITIONNOTIFY& p = positions[i];
        // One bad entry rejects the whole list, and the current list is left untouched.
        if (!p.hEventNotify)
            return FALSE;
        // If several entries are stop entries, the last one wins.
        if (p.dwOffset == DSBPN_OFFSETSTOP)
            stop = p.hEventNotify;
        else if (p.dwOffset < Size())
            chunk.push_back(p);
        else
            return FALSE;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_notify = std::move(chunk);
    m_hStopEvent = stop;
    return TRUE;
}

BOOL CSoundBuffer::Write(DWORD offset, const void* data, DWORD bytes)
{
    // Comparing bytes against Size()-offset avoids overflowing offset+bytes. Example: size 1000,
    // offset 900, bytes 200 fails because 200 > 100.
    if (!data || offset > Size() || bytes > Size() - offset)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    std::memcpy(m_data.data() + offset, data, bytes);
    return TRUE;
}

BOOL CSoundBuffer::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::fill(m_data.begin(), m_data.end(), BYTE{0});
    return TRUE;
}

BOOL CSoundBuffer::Play()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_playing = true;
    return TRUE;
}

BOOL CSoundBuffer::Stop()
{
    // The event is copied under the lock and signalled outside it.
    HANDLE stop;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_playing = false;
        stop = m_hStopEvent;
    }
    if (stop)
        SetEvent(stop);
    return TRUE;
}

BOOL CSoundBuffer::SetCurrentPosition(DWORD position)
{
    // Size() itself is rejected, so a buffer cannot be parked at its end this way.
    if (position >= Size())
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    m_play = position;
    m_write = position;
    return TRUE;
}

BOOL CSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (play)
        *play = m_play;
    if (write)
        *write = m_write;
    return TRUE;
}

BOOL CSoundBuffer::IsPlaying()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_playing ? TRUE : FALSE;
}

void CSoundBuffer::Render(BYTE* out, DWORD bytes)
{
    // At most the 16 chunk ends and the stop position are signalled per
    // period; a fixed array keeps the device thread free of allocation.
    HANDLE signal[32];
    int nSignal = 0;
    // Collects the events at offsets in [from, to). It stops at 31 so that one slot stays free for
    // the stop event.
    auto passed = [&](DWORD from, DWORD to) {
        for (const DSBPOSITIONNOTIFY& p : m_notify)
            if (p.dwOffset >= from && p.dwOffset < to && nSignal < 31)
                signal[nSignal++] = p.hEventNotify;
    };
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const DWORD size = Size();
        // A stopped buffer, or one whose write cursor has reached the end, plays silence.
        if (!m_playing || m_write >= size) {
            std::memset(out, 0, bytes);
        } else {
            // The period handed out last has now been heard.
            passed(m_play, m_write);
            const DWORD start = m_write;
            // The last period may be short; the rest of `out` is zero-filled.
            const DWORD n = std::min(bytes, size - start);
            std::memcpy(out, m_data.data() + start, n);
            std::memset(out + n, 0, bytes - n);
            m_play = start;
            m_write = start + n;
            if (m_write == size) {
                // Non-looping: the buffer ends with this period.
                passed(start, size);
                m_playing = false;
                m_play = size;
                if (m_hStopEvent)
                    signal[nSignal++] = m_hStopEvent;
            }
        }
    }
    for (int i = 0; i < nSignal; ++i)
        SetEvent(signal[i]);
}
