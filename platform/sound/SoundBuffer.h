// A streaming sound buffer with the behaviour the audio output's timing rules
// are written against: a fixed block of PCM bytes, a play cursor that only
// the device moves, notification positions with events, a stop event, and
// non-looping play.
//
// The device callback is the buffer's only clock: each call of Render() plays
// one period from the play cursor. Between two calls the period handed out
// last is the one being played, so GetCurrentPosition() reports its start as
// the play cursor and its end as the write cursor. A notification position is
// passed once the period that holds it has been played, that is at the next
// Render(); reaching the end of the buffer stops it at once (the rest of that
// period is silence), passes the positions of that last period, leaves both
// cursors at the end and signals the stop event. A stopped buffer plays
// silence. Tests drive Render() themselves as a fake device clock.
#pragma once

#include <mutex>
#include <vector>

#include "platform/sound/SoundDevice.h"
#include "platform/sys/Sync.h"
#include "platform/sys/WinTypes.h"

// The position that stands for "the buffer stopped".
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset = 0;
    HANDLE hEventNotify = nullptr;
};

class CSoundBuffer : public ISoundSource {
public:
    // bytes: the buffer size, zero-filled; the buffer starts stopped at 0.
    explicit CSoundBuffer(DWORD bytes);
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    DWORD Size() const { return static_cast<DWORD>(m_data.size()); }

    // Replaces the notification positions. FALSE (and nothing changed) when a
    // position lies outside the buffer or has no event. The events belong to
    // the caller and must outlive the buffer's use of them.
    BOOL SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);

    // Copies bytes into the buffer at offset (the Lock, copy, Unlock of a
    // streaming buffer in one step, under the lock that Render takes). FALSE
    // when the range does not lie wholly inside the buffer.
    BOOL Write(DWORD offset, const void* data, DWORD bytes);
    // Fills the whole buffer with silence.
    BOOL Clear();

    // Non-looping play from the current position.
    BOOL Play();
    // Stops and signals the stop event (also when already stopped).
    BOOL Stop();
    // Moves both cursors; FALSE when position is not inside the buffer.
    BOOL SetCurrentPosition(DWORD position);
    BOOL GetCurrentPosition(DWORD* play, DWORD* write);
    BOOL IsPlaying();

    // Device side: fills out with the next period of `bytes` bytes and moves
    // the cursors. Holds the buffer lock only for the copy; events are
    // signalled after it is left.
    void Render(BYTE* out, DWORD bytes) override;

private:
    std::mutex m_lock;
    std::vector<BYTE> m_data;
    std::vector<DSBPOSITIONNOTIFY> m_notify;
    bool m_playing = false;
    DWORD m_play = 0;   // start of the period being played
    DWORD m_write = 0;  // its end: where the next period starts
    HANDLE m_hStopEvent = nullptr;
};
