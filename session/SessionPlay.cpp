// Remote playback: the recorder's replies to a play request, the PLAY_DATA
// hand-off to the pacing buffer, and the speed and direction state machine
// behind the main window's play buttons.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/Crc32.h"
#include "session/SessionWnd.h"

namespace {

// StopRemotePlay polls the playback output's Pending() every kAudioDrainStepMs until it is empty
// or kAudioDrainLimitMs have passed, so the drain takes at most 2000 / 10 = 200 sleeps before the
// output is stopped anyway.
constexpr DWORD kAudioDrainStepMs = 10;
constexpr DWORD kAudioDrainLimitMs = 2000;
// The pause in RecvFn_PlayOnFail between tearing down a running play and starting live again.
constexpr DWORD kFailRestartPauseMs = 100;

// Marks a button sequence in progress for the pacing thread.
class PlayBusy {
public:
    // A counter rather than a flag: the pacing thread sees a nonzero count for as long as any
    // PlayBusy lives, and the destructor lowers it again on every exit from the holder's scope,
    // including the early breaks in PlayControl.
    explicit PlayBusy(PlayShared* p) : m_p(p) { ++m_p->busy; }
    ~PlayBusy() { --m_p->busy; }
    PlayBusy(const PlayBusy&) = delete;
    PlayBusy& operator=(const PlayBusy&) = delete;

private:
    PlayShared* m_p;
};

}  // namespace

// Picks the frame credit sent after a restart. Example: keepWindow false, backward, channel select
// on with 3 visible channels below the channel count gives window 3, raised to kMinRestartCredit
// if that is larger; forward without channelCredit gives kPlayCreditWindow instead.
int PlayRestartCredit(bool keepWindow, bool forward, bool channelCredit, int speed, bool channelSelect,
                      int visibleBelowCount, int channelNum)
{
    int window;
    // With channel select on, only visible channels below the recorder's channel count are
    // counted; otherwise every channel of the recorder is.
    const int channels = channelSelect ? visibleBelowCount : channelNum;
    if (keepWindow)
        window = speed == 1 ? kPlayCreditWindow : channels;
    else
        window = (forward && !channelCredit) ? kPlayCreditWindow : channels;
    // The credit never falls below kMinRestartCredit, even when no channel is visible.
    return std::max(window, kMinRestartCredit);
}

// ------------------------------------------------------------ the pacing buffer's view of the session

void CSessionWnd::PlayTarget::SendCredit(DWORD frames) { m_s->PostPlayCredit(frames); }
// Behaves as if the pause button were pressed, so it takes m_playLock through PlayControl; whoever
// joins the pacing threads must therefore not hold that lock.
void CSessionWnd::PlayTarget::PauseAtEnd() { m_s->PlayControl(kPlayBtnPause); }
bool CSessionWnd::PlayTarget::QueueFrame(int channel, void* block)
{
    // SetPlaySink never stores null (it falls back to m_nullPlaySink), so these forwarders
    // dereference the loaded sink without a check.
    return m_s->m_pPlaySink.load()->QueueFrame(channel, block);
}
bool CSessionWnd::PlayTarget::HasDecoder(int channel) { return m_s->m_pPlaySink.load()->HasDecoder(channel); }
void CSessionWnd::PlayTarget::ShowPlayTime(DWORD seconds) { m_s->m_pPlaySink.load()->ShowPlayTime(seconds); }
DWORD CSessionWnd::PlayTarget::VisibleChannelMask() { return m_s->VisiblePlayMask(); }
void CSessionWnd::PlayTarget::UpdateAudioChannel(DWORD mask) { m_s->m_pPlaySink.load()->UpdateAudioChannel(mask); }
void CSessionWnd::PlayTarget::ClearAudioMask() { m_s->m_nAudioMask = 0; }
int CSessionWnd::PlayTarget::AudioChannelSlot(DWORD mask) { return m_s->m_pPlaySink.load()->AudioChannelSlot(mask); }
bool CSessionWnd::PlayTarget::QueueAudio(int slot, const BYTE* block, size_t length)
{
    // The output is copied under m_playBufLock and used outside it: the copy keeps it alive even
    // if StopRemotePlay or ResetPlayState clears m_pPlayAudio meanwhile, and no queueing happens
    // while the lock is held.
    std::shared_ptr<IAudioOutput> out;
    {
        std::lock_guard<std::mutex> lock(m_s->m_playBufLock);
        out = m_s->m_pPlayAudio;
    }
    // Returns false when playback has no sound output, as when sound was off at PLAY_ON_ACK or the
    // play is stopping.
    return out && out->QueueBlock(slot, block, length);
}
bool CSessionWnd::PlayTarget::HasAudioOutput()
{
    std::lock_guard<std::mutex> lock(m_s->m_playBufLock);
    return m_s->m_pPlayAudio != nullptr;
}

// ------------------------------------------------------------ set-up

void CSessionWnd::SetPlaySink(IPlaySink* sink) { m_pPlaySink = sink ? sink : &m_nullPlaySink; }

// Hands out a counted reference, so a caller keeps using the buffer even after StopDblBufThread
// has swapped it out.
std::shared_ptr<CPlaybackBuffer> CSessionWnd::PlaybackBuffer() const
{
    std::lock_guard<std::mutex> lock(m_playBufLock);
    return m_pPlaybackBuffer;
}

// Copies the 8 bytes last set by RecvFn_PlayAbstimeChange; ResetPlayState zeroes them.
void CSessionWnd::GetPlayAbsTime(BYTE out[8]) const
{
    std::lock_guard<std::mutex> lock(m_absTimeLock);
    std::memcpy(out, m_playAbsTime, sizeof m_playAbsTime);
}

BOOL CSessionWnd::RequestPlay(UINT code, const BYTE* range, UINT length)
{
    // Only the two play requests are accepted, and none once the connection is closing.
    if (m_bClosing.load() || (code != ToRecorder::PLAY_ON_REQ && code != ToRecorder::PLAY_EVENT_REQ))
        return FALSE;
    DWORD start = 0;
    // The start time is the big-endian word at offset 16 of the range, the same place RestartPlay
    // writes it; m_play.playTime stays as it was when the range is too short for ReadBE32.
    if (ReadBE32(range, length, 16, &start))
        m_play.playTime = start;
    m_bEventPlay = code == ToRecorder::PLAY_EVENT_REQ ? 1 : 0;
    // Set before the request goes out, so a quick ACK, NACK or FAIL already finds it set.
    m_bPlayReqPending = 1;
    return SendMessage(code, range, length);
}

BOOL CSessionWnd::SendPlayCredit(DWORD frames)
{
    BYTE payload[4];
    StoreBE32(payload, frames);
    // Sent at once; the pacing threads use PostPlayCredit instead.
    return SendCommand(ToRecorder::PLAY_FRAME_CREDIT, payload, sizeof payload);
}

BOOL CSessionWnd::PostPlayCredit(DWORD frames)
{
    BYTE payload[4];
    StoreBE32(payload, frames);
    // Goes through m_commands, which StopRemotePlay and ResetPlayState close and RestartPlay
    // drops, so a credit counted for an old position or a stopped play is not sent.
    return m_commands.Post(ToRecorder::PLAY_FRAME_CREDIT, payload, sizeof payload);
}

DWORD CSessionWnd::VisiblePlayMask() { return m_pPlaySink.load()->VisibleChannelMask(); }

int CSessionWnd::VisibleChannelsBelowCount()
{
    // Counts visible channels with an index below the recorder's channel count, clamped to 0..16.
    // Example: channel_num 4 gives below = 0xF; a visible mask of 0x13 leaves 0x3, so 2.
    const int n = std::clamp<int>(m_hello.channel_num, 0, 16);
    const DWORD below = n >= 32 ? 0xFFFFFFFFu : ((DWORD(1) << n) - 1);
    return std::popcount(VisiblePlayMask() & below);
}

void CSessionWnd::StartPlaybackBuffer()
{
    // Any older buffer's threads are joined before the new one exists, so two pacing buffers never
    // run on the same shared play state.
    StopDblBufThread();
    auto buf = std::make_shared<CPlaybackBuffer>(&m_play, &m_playTarget, &Crc32);
    // Matches the first credit that RecvFn_PlayOnAck sends, kPlayCreditWindow.
    buf->SetCreditWindow(kPlayCreditWindow);
    std::lock_guard<std::mutex> lock(m_playBufLock);
    m_pPlaybackBuffer = std::move(buf);
}

void CSessionWnd::StopDblBufThread()
{
    // Swapped out under the lock, stopped outside it: the pacing threads take m_playBufLock in
    // PlayTarget::QueueAudio and HasAudioOutput, so joining them while holding it could block for
    // good.
    std::shared_ptr<CPlaybackBuffer> buf;
    {
        std::lock_guard<std::mutex> lock(m_playBufLock);
        buf.swap(m_pPlaybackBuffer);
    }
    if (buf) {
        TRACE("StopDblBufThread...\n");
        buf->Stop();  // joins both pacing threads
    }
}

// ------------------------------------------------------------ replies

BOOL CSessionWnd::RecvFn_PlayOnAck(const PacketHeader& header)
{
    // Only a reply to a pending request is taken; an unasked ACK goes to IgnoreUnasked.
    if (!m_bPlayReqPending.load())
        return IgnoreUnasked(header, "without a play request");
    if (!SkipAll(header))
        return FALSE;
    // The payload is consumed first, so the connection stays in step even when the ACK is ignored.
    if (m_bRemotePlayOn.load() || m_bClosing.load()) {
        TRACE("PLAY_ON_ACK while playing or closing: ignored\n");
        return TRUE;
    }
    // An older buffer is joined before the play lock is taken.
    StopDblBufThread();
    // Joining before this lock matters: a pacing thread may be inside PauseAtEnd, which waits for
    // m_playLock in PlayControl.
    std::lock_guard<std::recursive_mutex> playing(m_playLock);
    // The teardown sets m_bClosing and then waits for this lock: a play
    // that starts here is one it sees and stops; one it has passed starts
    // nothing (no view, layout or pacing threads outlive the connection).
    if (m_bClosing.load()) {
        TRACE("PLAY_ON_ACK during the teardown: ignored\n");
        return TRUE;
    }
    // Cleared only once the teardown is ruled out, under the play lock.
    m_bPlayReqPending = 0;
    // Live stops even when only asked for, so that a late LIVE_CHANNEL_INFO
    // cannot turn it on during playback.
    if (m_bLiveOn.load() || m_bLiveReqPending.load()) {
        StopLive();
        m_bLiveReqPending = 0;
        StopAudioThread();
    }
    m_play.generation = 0;
    m_play.paused = 0;
    {
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd) {
            // The view is emptied and set to kind 2 for playback; StopRemotePlay sets kind 0
            // again.
            m_pVideoWnd->SetChannelMask(0, TRUE);
            m_pVideoWnd->Repaint(TRUE);
            m_pVideoWnd->SetViewKind(2);
        }
    }
    m_host->ShowPlayLayout(m_hello.channel_num);
    m_host->EnablePlayButtons(TRUE);
    // The sink takes over the decoders that live view held until StopLive above.
    m_pPlaySink.load()->OnPlayStart(m_hello.channel_num);
    // Empties the playback reassembly buffer directly, together with any stale mark a previous
    // stop left for it.
    m_bPlayBufStale = 0;
    m_playBuf.Reset();
    m_playInfoMask = 0;
    // The first credit of the play, matching the window StartPlaybackBuffer sets.
    SendPlayCredit(kPlayCreditWindow);
    m_play.speed = 1;
    m_play.finish = 0;
    m_play.cmdState = 1;  // nothing is released before the buffer is ready
    // Reopens the queue that the previous stop closed, so the pacing threads' posted credits go
    // out again.
    m_commands.Open();
    StartPlaybackBuffer();
    m_play.restart = 1;
    m_play.reanchor = 1;
    m_bRemotePlayOn = 1;
    m_play.state = 3;
    // cmdState becomes 0 only after the buffer, the flags and state 3 (forward, normal speed) are
    // in place; PlayControl reads 0 as the steady state in which a speed button sends a plain
    // request instead of a restart.
    m_play.cmdState = 0;
    for (int b : {kPlayBtnStepBack, kPlayBtnStepForward, kPlayBtnPause})
        m_host->SetPlayButtonState(b, 0);
    m_host->SetPlayButtonState(kPlayBtnPlay, 1);
    m_host->PostToMain(WM_CREATE_PLAY_CLOCK, 0, 0);

    // The sound output of playback.
    {
        // The output is built outside the lock and published under it; with sound off,
        // m_pPlayAudio stays null and PlayTarget::QueueAudio returns false.
        std::unique_ptr<IAudioOutput> out;
        if (m_host->IsSoundOn())
            out = m_pPlaySink.load()->CreatePlayAudioOutput();
        std::lock_guard<std::mutex> lock(m_playBufLock);
        m_pPlayAudio = std::move(out);
    }
    m_nAudioMask = 0;
    {
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd) {
            m_pVideoWnd->ClearNewMask();
            // An event play keeps the window's play table; a time play clears it.
            if (!m_bEventPlay.load())
                m_pVideoWnd->ClearPlayTable();
        }
    }
    if (m_host->IsDownloadFolderUsable())
        m_host->PostToMain(WM_SHOW_PLAY_TOOLBAR, 0, 0);
    m_host->SetPlayShownChannels(VisiblePlayMask());
    m_host->SetSelectedAudioChannel(-1);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayOnNack(const PacketHeader& header)
{
    // The exchange clears the pending mark, so only one reply of a request is taken.
    if (!m_bPlayReqPending.exchange(0))
        return IgnoreUnasked(header, "without a play request");
    LONG reason = 0;
    if (!ReadNackAndNotify(header, &reason))
        return FALSE;
    CSingleLock lock(&m_windowLock);
    // The refusal reason goes to the search dialog, if one is open.
    if (m_pSearchDlg)
        m_pSearchDlg->PostMessage(WM_PLAY_REFUSED, WPARAM(reason), 0);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayChannelInfo(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    // Discards any partly reassembled PLAY_DATA.
    m_bPlayBufStale = 0;
    m_playBuf.Reset();
    // Bytes missing from a short payload count as zero.
    BYTE word[4] = {0, 0, 0, 0};
    // A short payload is padded at the end, so its bytes become the high-order ones: a 2-byte
    // payload 00 05 reads as 0x00050000.
    std::memcpy(word, m_payload.get(), std::min<size_t>(header.Length(), sizeof word));
    DWORD mask = 0;
    ReadBE32(word, sizeof word, 0, &mask);
    // The exchange yields the previous mask, so tiles of dropped channels are blanked only when
    // the mask really changed.
    const DWORD before = m_playInfoMask.exchange(mask);
    CSingleLock lock(&m_windowLock);
    if (m_pVideoWnd) {
        m_pVideoWnd->SetChannelMask(mask, FALSE);
        if (before != mask)
            m_pVideoWnd->BlankTilesNotIn(mask);
    }
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayDataFinish(const PacketHeader& header)
{
    if (!SkipAll(header))
        return FALSE;
    // No play running, no credit: a stopped play leaves its step behind.
    if (m_bRemotePlayOn.load() && m_play.cmdState.load() == 2)
        SendPlayCredit(1);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayOnDone(const PacketHeader& header)
{
    if (!m_bRemotePlayOn.load())
        return IgnoreUnasked(header, "without a play");
    if (!SkipAll(header))
        return FALSE;
    // The pacing thread learns of the end through finish; the wake makes it look at once instead
    // of after its wait.
    m_play.finish = 1;
    if (auto buf = PlaybackBuffer())
        buf->Wake();
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayOnFail(const PacketHeader& header)
{
    // A failure is taken while a request is pending or a play runs; anything else is ignored.
    if (!m_bPlayReqPending.load() && !m_bRemotePlayOn.load())
        return IgnoreUnasked(header, "without a play");
    LONG reason = 0;
    if (!ReadNack(header, &reason))
        return FALSE;
    m_host->PostToMain(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
    // The search behind a failed play is not offered again: it is gone
    // before the notice is posted, which then shows its plain text.
    ClearSavedSearch();
    m_bPlayReqPending = 0;
    // Read before StopRemotePlay clears m_bRemotePlayOn, to choose how live comes back.
    const BOOL wasPlaying = m_bRemotePlayOn.load();
    if (wasPlaying)
        StopRemotePlay();
    PostNackNotice(header.Code(), reason);
    if (wasPlaying) {
        StopAudioThread();
        // Play's sound is torn down and kFailRestartPauseMs pass before live starts again.
        m_pause(kFailRestartPauseMs);
        StartLive();
    } else if (!m_bLiveOn.load() && !m_bLiveReqPending.load()) {
        // Refused before it began: live goes on as it was, and its sound
        // is not cut.
        StartLive();
    }
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayOffNack(const PacketHeader& header) { return ReadNackAndNotify(header, nullptr); }

BOOL CSessionWnd::RecvFn_PlayAbstimeChange(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    std::lock_guard<std::mutex> lock(m_absTimeLock);
    // Zeroed before the copy, so a payload shorter than 8 bytes leaves zeros behind it; a longer
    // one is cut at 8.
    std::memset(m_playAbsTime, 0, sizeof m_playAbsTime);
    std::memcpy(m_playAbsTime, m_payload.get(), std::min<size_t>(header.Length(), sizeof m_playAbsTime));
    return TRUE;
}

BOOL CSessionWnd::RecvFn_PlayData(const PacketHeader& header)
{
    // A stop marks the buffer stale instead of touching it; the exchange consumes the mark, so the
    // buffer is emptied once, before the first fragment after the stop.
    if (m_bPlayBufStale.exchange(0))
        m_playBuf.Reset();
    // Fragments arriving after the play stopped are read off and thrown away.
    if (!m_bRemotePlayOn.load()) {
        m_playBuf.Reset();
        return SkipAll(header);
    }
    switch (m_playBuf.ReceiveFragment(Control(), header)) {
    case ReassemblyBuffer::Result::Failed:
        // A reassembly failure is returned as FALSE; partial and dropped fragments keep the
        // connection going.
        return FALSE;
    case ReassemblyBuffer::Result::Partial:
    case ReassemblyBuffer::Result::Dropped:
        return TRUE;
    case ReassemblyBuffer::Result::Complete:
        break;
    }
    if (auto buf = PlaybackBuffer()) {
        // The header's four words travel with the frame into the pacing buffer.
        PacketWords packet{header.words[0], header.words[1], header.words[2], header.words[3]};
        buf->Append(packet, m_playBuf.Data(), m_playBuf.Length());
    }
    m_playBuf.Reset();
    // Gives up the rest of this thread's time slice after each complete frame.
    Sleep(0);
    return TRUE;
}

// ------------------------------------------------------------ stop

BOOL CSessionWnd::StopRemotePlay()
{
    std::shared_ptr<IAudioOutput> audio;
    BOOL sent = TRUE;
    {
        std::lock_guard<std::recursive_mutex> playing(m_playLock);
        // The exchange lets exactly one caller tear the play down; later calls return TRUE at
        // once.
        if (!m_bRemotePlayOn.exchange(0))
            return TRUE;
        m_play.generation = 0;
        m_bPlayReqPending = 0;
        // No credit of this play follows the stop.
        m_commands.Close();
        TRACE("Send...RPLAY_STOP...\n");
        sent = SendMessage(ToRecorder::RPLAY_STOP, nullptr, 0);
        std::lock_guard<std::mutex> lock(m_playBufLock);
        audio = m_pPlayAudio;
    }
    // The sound already queued plays out; nothing new is taken.
    if (audio) {
        audio->Pause();
        for (DWORD waited = 0; audio->Pending() > 0 && waited < kAudioDrainLimitMs; waited += kAudioDrainStepMs)
            Sleep(kAudioDrainStepMs);
    }
    {
        std::lock_guard<std::mutex> lock(m_playBufLock);
        // Removed before the pacing threads are joined, so from here on their QueueAudio finds no
        // output and returns false.
        m_pPlayAudio.reset();
    }
    StopDblBufThread();
    // Stopped only after the join, so no pacing thread still holds a copy taken in QueueAudio.
    if (audio) {
        TRACE("StopAudioThread...\n");
        audio->Stop();
        audio.reset();
    }
    m_pPlaySink.load()->OnPlayStop();
    // The reassembly buffer belongs to the receive thread: it empties it
    // before its next playback fragment.
    m_bPlayBufStale = 1;
    {
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd) {
            m_pVideoWnd->SetChannelMask(0, TRUE);
            m_pVideoWnd->Repaint(TRUE);
            m_pVideoWnd->SetViewKind(0);
        }
    }
    for (int b : {kPlayBtnStepBack, kPlayBtnStepForward, kPlayBtnPause})
        m_host->SetPlayButtonState(b, 0);
    m_host->EnablePlayButtons(FALSE);
    m_host->RestoreIdleLayout();
    // Reports whether RPLAY_STOP was sent; the local teardown runs either way.
    return sent;
}

// Puts every play field back to its idle value without sending RPLAY_STOP or notifying the sink.
// Only a caller whose receive thread has ended may empty m_playBuf here; otherwise the stale mark
// leaves that to RecvFn_PlayData.
void CSessionWnd::ResetPlayState(BOOL receiveStopped)
{
    StopDblBufThread();
    m_commands.Close();
    std::shared_ptr<IAudioOutput> audio;
    {
        std::lock_guard<std::mutex> lock(m_playBufLock);
        audio.swap(m_pPlayAudio);
    }
    if (audio)
        audio->Stop();
    m_bRemotePlayOn = 0;
    m_bPlayReqPending = 0;
    m_play.cmdState = 1;
    m_play.speed = 1;
    m_play.state = 3;
    m_play.paused = 0;
    m_play.finish = 0;
    m_play.restart = 0;
    m_play.reanchor = 0;
    m_play.generation = 0;
    m_play.playTime = 0;
    m_play.audioMask = 0;
    // 0xFFFF lets all 16 channels through when masks are combined with VisiblePlayMask().
    m_nPlayChannelMask = 0xFFFF;
    m_playInfoMask = 0;
    m_bEventPlay = 0;
    {
        std::lock_guard<std::mutex> lock(m_absTimeLock);
        std::memset(m_playAbsTime, 0, sizeof m_playAbsTime);
    }
    if (receiveStopped)
        m_playBuf.Reset();  // the receive thread's own buffer
    else
        m_bPlayBufStale = 1;
}

// ------------------------------------------------------------ speed and direction

void CSessionWnd::PausePlayback(BOOL resume)
{
    // m_playLock is recursive because PlayControl, RestartPlay's callers and PlaySoundSwitched
    // call this while already holding it.
    std::lock_guard<std::recursive_mutex> playing(m_playLock);
    std::shared_ptr<CPlaybackBuffer> buf;
    std::shared_ptr<IAudioOutput> audio;
    {
        std::lock_guard<std::mutex> lock(m_playBufLock);
        buf = m_pPlaybackBuffer;
        audio = m_pPlayAudio;
    }
    if (buf)
        buf->Wake();
    if (resume) {
        if (buf)
            buf->SetAudioPaused(false);
        if (audio)
            audio->Resume();
        return;
    }
    if (buf)
        buf->SetAudioPaused(true);
    // The next audio block's mask counts as new after a pause.
    m_nAudioMask = 0;
    if (audio) {
        audio->Pause();
        // Pausing also discards the blocks already queued, so resumed sound does not start with
        // stale audio.
        audio->Reset();
    }
}

int CSessionWnd::GetPlaySpeed() const
{
    if (m_play.paused.load())
        return 0;
    const int v = m_play.speed.load();
    // Forward speeds are returned as they are; backward speeds shift by one: -2 gives -1, -6 gives
    // -5. A paused play reports 0.
    return v > 0 ? v : v + 1;
}

BOOL CSessionWnd::SendFn_PlayChannelMask()
{
    BYTE payload[4];
    // Only channels both visible and allowed by m_nPlayChannelMask are asked for.
    StoreBE32(payload, VisiblePlayMask() & m_nPlayChannelMask.load());
    return SendCommand(ToRecorder::PLAY_CHANNEL_MASK, payload, sizeof payload);
}

void CSessionWnd::RestartPlay(BOOL stepOnly, BOOL forward, BOOL channelCredit, BOOL keepWindow)
{
    std::lock_guard<std::recursive_mutex> playing(m_playLock);
    // cmdState 1 while the restart is built, 2 once its request and credit are out.
    m_play.cmdState = 1;
    std::shared_ptr<CPlaybackBuffer> buf = PlaybackBuffer();
    if (buf) {
        buf->FlushVideo();
        buf->FlushAudio();
    }
    // A credit the pacing thread posted before the flush counted frames of
    // the old position: it goes out now, ahead of this restart, or never.
    m_commands.Drop();
    const UINT code = forward ? ToRecorder::PLAY_FORWARD_REQ : ToRecorder::PLAY_BACKWARD_REQ;
    if (!stepOnly) {
        SendCommand(ToRecorder::PLAY_PAUSE_REQ, nullptr, 0);
        // The play time is that of the last frame shown (the requested start
        // before any), so a restart has a position even before the play
        // clock window exists.
        DWORD start = m_play.playTime.load();
        // A backward restart starts one second later than the last frame shown, unless the play
        // has run out (finish 2). Example: playTime 1000 gives start 1001.
        if (!forward && m_play.finish.load() != 2)
            start += 1;
        BYTE payload[kRestartPayloadSize] = {};
        if (m_bChannelSelect)
            StoreBE32(payload, VisiblePlayMask() & m_nPlayChannelMask.load());
        StoreBE32(payload + 16, start);
        SendCommand(code, payload, sizeof payload);
    } else if (!keepWindow) {
        SendCommand(code, nullptr, 0);
    }
    // The speed passed is the one before the caller sets the new speed; it only matters when
    // keepWindow is set.
    const int window = PlayRestartCredit(keepWindow, forward, channelCredit, m_play.speed.load(), m_bChannelSelect,
                                         VisibleChannelsBelowCount(), m_hello.channel_num);
    if (buf)
        buf->SetCreditWindow(window);
    SendPlayCredit(DWORD(window));
    m_play.restart = 1;
    m_play.reanchor = 1;
    m_play.cmdState = 2;
    if (!forward)
        m_play.finish = 0;
    if (buf)
        buf->Wake();
}

// Handles a play button under m_playLock. state is 1 or 2 going backward, 3 or 7 going forward;
// speed runs 1..6 forward and -2..-6 backward; cmdState 0 means steady, so speed steps by a plain
// request, 1 means a full restart is needed first, 2 a restart is under way, 3 the restart button
// found the speed already right.
void CSessionWnd::PlayControl(int button)
{
    int endState = 0;
    {
        std::lock_guard<std::recursive_mutex> playing(m_playLock);
        if (!m_bRemotePlayOn.load())
            return;
        PlayShared& p = m_play;
        PlayBusy busy(&p);
        const int S = p.state.load();
        const bool forwardState = S == 3 || S == 7;
        switch (button) {
        case kPlayBtnRestartBack:
            if (forwardState) {
                p.speed = -2;
                p.state = 1;
                // A restart back from a forward state always goes to speed -2.
                RestartPlay(0, 0, 0, 0);
            } else {
                p.state = 1;
                if (p.speed.load() == -2)
                    p.cmdState = 3;
                else
                    RestartPlay(0, 0, 0, 0);
            }
            break;
        case kPlayBtnStepBack: {
            PausePlayback(0);
            const int C = p.cmdState.load();
            if (C == 0) {
                if (forwardState) {
                    RestartPlay(0, 0, 0, 0);
                    p.speed = -2;
                } else if (p.speed.load() == -2) {
                    // From -2, a step-only backward restart to -3 follows.
                    RestartPlay(1, 0, 0, 0);
                    p.speed = -3;
                } else {
                    const int v = p.speed.load() - 1;
                    p.speed = v;
                    // Past -6 the speed wraps to -2 with a full restart. Example: -4 becomes -5
                    // with one PLAY_BACKWARD_REQ; -6 becomes -7 and restarts at -2.
                    if (v < -6) {
                        RestartPlay(0, 0, 0, 0);
                        p.speed = -2;
                    } else {
                        SendCommand(ToRecorder::PLAY_BACKWARD_REQ, nullptr, 0);
                    }
                }
            } else if (C == 1) {
                // Already backward at -2 needs no restart, just cmdState 0 again.
                if (forwardState || p.speed.load() != -2)
                    RestartPlay(0, 0, 0, 0);
                else
                    p.cmdState = 0;
                p.speed = -2;
            }
            p.paused = 0;
            p.state = 2;
            m_host->SetPlayButtonState(kPlayBtnStepBack, 1);
            m_host->SetPlayButtonState(kPlayBtnStepForward, 0);
            m_host->SetPlayButtonState(kPlayBtnPause, 0);
            m_host->SetPlayButtonState(kPlayBtnPlay, 0);
            break;
        }
        case kPlayBtnStepForward: {
            // After a backward step's restart (cmdState 2 in state 2), a forward button is treated
            // as needing a full restart.
            if (p.cmdState.load() == 2 && S == 2)
                p.cmdState = 1;
            const int C = p.cmdState.load();
            const bool backState = S == 1 || S == 2;
            if (C == 0) {
                if (backState) {
                    RestartPlay(0, 1, 0, 0);
                    p.speed = 1;
                } else if (p.speed.load() == 1) {
                    // From normal speed, a step-only forward restart with the channel-count credit
                    // goes to speed 2, and sound pauses because it plays only at speed 1.
                    RestartPlay(1, 1, 1, 0);
                    p.speed = 2;
                    PausePlayback(0);
                } else {
                    const int v = p.speed.load() + 1;
                    p.speed = v;
                    if (v > 6) {
                        RestartPlay(0, 1, 0, 0);
                        p.speed = 1;
                    } else {
                        SendCommand(ToRecorder::PLAY_FORWARD_REQ, nullptr, 0);
                    }
                }
            } else if (C == 1) {
                if (p.finish.load() == 2)
                    break;  // played out: nothing more, buttons unchanged
                if (backState || p.speed.load() != 1)
                    RestartPlay(0, 1, 0, 0);
                else
                    p.cmdState = 0;
                p.speed = 1;
            }
            // Sound resumes only at normal speed; faster forward speeds keep it paused.
            PausePlayback(p.speed.load() == 1);
            p.paused = 0;
            p.state = 3;
            m_host->SetPlayButtonState(kPlayBtnStepForward, 1);
            m_host->SetPlayButtonState(kPlayBtnStepBack, 0);
            m_host->SetPlayButtonState(kPlayBtnPause, 0);
            m_host->SetPlayButtonState(kPlayBtnPlay, 0);
            break;
        }
        case kPlayBtnPause:
            p.cmdState = 1;
            p.paused = 1;
            // A PLAY_PAUSE_REQ goes out only away from normal speed; pause leaves state as it was.
            if (p.speed.load() != 1)
                SendCommand(ToRecorder::PLAY_PAUSE_REQ, nullptr, 0);
            PausePlayback(0);
            m_host->SetPlayButtonState(kPlayBtnPause, 1);
            m_host->SetPlayButtonState(kPlayBtnStepBack, 0);
            m_host->SetPlayButtonState(kPlayBtnStepForward, 0);
            m_host->SetPlayButtonState(kPlayBtnPlay, 0);
            break;
        case kPlayBtnRestartForward:
            // A played-out play (finish 2) ignores forward buttons; buttons stay unchanged.
            if (p.finish.load() == 2)
                break;
            if (S == 1 || S == 2) {
                p.state = 7;
                RestartPlay(0, 1, 0, 0);
            } else {
                p.state = 7;
                // Already at normal forward speed, cmdState 3 records that no restart is needed;
                // the speed itself is not changed here.
                if (p.speed.load() == 1)
                    p.cmdState = 3;
                else
                    RestartPlay(0, 1, 0, 0);
            }
            break;
        case kPlayBtnPlay: {
            if (p.cmdState.load() == 2 && S == 2)
                p.cmdState = 1;
            const int C = p.cmdState.load();
            const bool backState = S == 1 || S == 2;
            if (C == 0) {
                // In the steady state, Play restarts only when going backward or fast.
                if (backState || p.speed.load() != 1) {
                    RestartPlay(0, 1, 0, 0);
                    p.speed = 1;
                }
            } else if (C == 1) {
                if (p.finish.load() == 2)
                    break;
                if (backState || p.speed.load() != 1)
                    RestartPlay(0, 1, 0, 0);
                else
                    p.cmdState = 0;
                p.speed = 1;
            }
            PausePlayback(1);
            p.paused = 0;
            p.state = 3;
            m_host->SetPlayButtonState(kPlayBtnPlay, 1);
            m_host->SetPlayButtonState(kPlayBtnStepBack, 0);
            m_host->SetPlayButtonState(kPlayBtnStepForward, 0);
            m_host->SetPlayButtonState(kPlayBtnPause, 0);
            break;
        }
        default:
            // Unknown buttons return before the wake, pause and repaint below.
            return;
        }
        endState = p.state.load();
    }
    if (auto buf = PlaybackBuffer())
        buf->Wake();
    // The settling pause is taken outside the play lock.
    m_pause(endState == 2 || endState == 3 ? 100 : 500);
    CSingleLock lock(&m_windowLock);
    // Repainted without erasing, under the window lock.
    if (m_pVideoWnd)
        m_pVideoWnd->Repaint(FALSE);
}

void CSessionWnd::PlaySoundSwitched(BOOL on)
{
    std::lock_guard<std::recursive_mutex> playing(m_playLock);
    if (!m_bRemotePlayOn.load())
        return;
    if (!on) {
        PausePlayback(0);
        return;
    }
    // The recorder sends sound again from where the picture is: play
    // restarts there, and at normal speed its sound is heard again.
    PlayBusy busy(&m_play);
    // keepWindow set: the credit is kPlayCreditWindow at normal speed, the channel count
    // otherwise.
    RestartPlay(0, 1, 0, 1);
    if (m_play.speed.load() == 1)
        PausePlayback(1);
}

void CSessionWnd::MarkPlayRestart()
{
    if (!m_bRemotePlayOn.load())
        return;
    // Only the restart flag is set and the pacing thread woken; no request goes to the recorder.
    m_play.restart = 1;
    if (auto buf = PlaybackBuffer())
        buf->Wake();
}

void CSessionWnd::RefreshPlayChannels()
{
    {
        std::lock_guard<std::recursive_mutex> playing(m_playLock);
        if (!m_bRemotePlayOn.load())
            return;
        PlayBusy busy(&m_play);
        const int V = m_play.speed.load();
        if (V == 1)
            PausePlayback(0);
        // A paused play or one at normal speed gets a full forward restart keeping the credit
        // window, with sound paused around it at speed 1; fast speeds send the new mask and a
        // step-only restart in their direction.
        if (V == 1 || m_play.paused.load()) {
            RestartPlay(0, 1, 0, 1);
        } else if (V >= 2) {
            SendFn_PlayChannelMask();
            RestartPlay(1, 1, 0, 1);
        } else if (V == -2) {
            RestartPlay(0, 0, 0, 1);
        } else if (V < -2) {
            SendFn_PlayChannelMask();
            RestartPlay(1, 0, 0, 1);
        }
        if (V == 1)
            PausePlayback(1);
    }
    // The host learns the shown channels after the play lock is released.
    m_host->SetPlayShownChannels(VisiblePlayMask());
}
