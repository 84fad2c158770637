// Live view: the session's start, stop and sound senders, and CLiveStream.
#include "session/SessionLive.h"

#include <bit>
#include <cstring>

#include <QCoreApplication>
#include <QThread>

#include "media/FrameDescriptor.h"
#include "media/FullScreenPanels.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "platform/win/ClientMessages.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

// Runs the client side of live view: the session's sound switches, and CLiveStream, which takes
// live content and channel reports and hands them to per-channel decoder threads, a sound output
// and the video window. OnLiveStart creates a decoder for each of the recorder's channels and sets
// the live layout. OnLiveData tells audio blocks (by a magic word) from video frames. OnLiveStop
// drains the sound output and the decoders before restoring the 16-channel layout. The decoder and
// sound-output pointers sit under one consumer lock and the window pointer under its own; remote
// playback reuses the same decoders, and the stream answers the decoders' questions about covert
// channels, titles, audio marks and session state.
constexpr size_t kLiveVideoHeadOffset = 260;
// A live video frame keeps its descriptor head in bytes 260 to 323, and its picture data starts at
// byte 324.
constexpr size_t kLiveVideoDataOffset = kLiveVideoHeadOffset + kFrameHeaderSize;  // 324
constexpr size_t kAudioMagicOffset = 16;
constexpr size_t kAudioMaskOffset = 36;
// An audio block has a 64-byte head with its channel mask at byte 36, followed by one
// kAudioBlockBytes slot per announced channel.
constexpr size_t kAudioHeadSize = 64;
constexpr DWORD kAudioMagic = 0x2518F049;
constexpr DWORD kAudioOnWord0 = 0x00000B88;
constexpr DWORD kAudioOffWord0 = 0x00000B80;
// StopAudio waits at most this long for queued sound to play out.
constexpr DWORD kAudioDrainMs = 3000;

// A little-endian word wholly inside the content, else FALSE.
bool ReadLE32(const BYTE* data, size_t size, size_t offset, DWORD* value)
{
    // The offset is checked first so that size - offset cannot wrap: with size 38 and offset 36,
    // only 2 bytes remain and the read is refused.
    if (!data || offset > size || size - offset < 4)
        return false;
    *value = LoadLE32(data + offset);
    return true;
}

}  // namespace

// Live layout by the recorder's channel count; the last row is also what a
// live stop restores.
LayoutRow LiveLayout(int channels)
{
    // Zero or negative counts take the 4-channel row, 5 and 6 take the 7-channel row, and every
    // count above 8 takes the 16-channel row.
    if (channels <= 4)
        return {1, {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    if (channels <= 7)
        return {3, {7, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    if (channels == 8)
        return {6, {8, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    return {14, {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}};
}

// ------------------------------------------------------------ session side

void CSessionWnd::StartAudioThread(BOOL live)
{
    // Any earlier output is removed before a new one is made, and the new one is created only
    // while the Sound switch is on.
    m_nAudioMask = 0;
    StopAudioThread();
    if (m_host->IsSoundOn())
        m_pLiveSink.load()->StartAudio(live);
}

void CSessionWnd::StopAudioThread()
{
    TRACE("StopAudioThread...\n");
    m_pLiveSink.load()->StopAudio();
}

BOOL CSessionWnd::SendFn_AudioOnReq()
{
    if (!m_host->IsSoundOn())
        return FALSE;
    PacketHeader header;
    header.words[0] = kAudioOnWord0;
    const BOOL sent = SendPacket(m_socket, header, nullptr, 0);
    // The switch is reported whether or not the send succeeded. When sound is off, nothing is sent
    // or reported.
    PlaySoundSwitched(TRUE);
    return sent;
}

BOOL CSessionWnd::SendFn_AudioOffReq()
{
    if (!m_host->IsSoundOn())
        return FALSE;
    PacketHeader header;
    header.words[0] = kAudioOffWord0;
    const BOOL sent = SendPacket(m_socket, header, nullptr, 0);
    PlaySoundSwitched(FALSE);
    return sent;
}

// ------------------------------------------------------------ CLiveStream

long LiveAudioSlotOffset(const BYTE* data, size_t length, DWORD* mask, int slot)
{
    // Worked case: mask 0b1011 announces 3 slots, so slot 2 lies at 64 + 2 * kAudioBlockBytes, and
    // the block must be at least 64 + 3 * kAudioBlockBytes long. The mask is passed out even when
    // the slot is then refused.
    DWORD m = 0;
    if (!data || !ReadLE32(data, length, kAudioMaskOffset, &m))
        return -1;
    if (mask)
        *mask = m;
    // The head announces its channels; a block holding fewer slots than that
    // is malformed and dropped whole.
    const size_t announced = static_cast<size_t>(std::popcount(m));
    if (announced == 0 || slot < 0 || static_cast<size_t>(slot) >= announced ||
        kAudioHeadSize + announced * kAudioBlockBytes > length)
        return -1;
    return static_cast<long>(kAudioHeadSize + static_cast<size_t>(slot) * kAudioBlockBytes);
}

CLiveStream::CLiveStream(CSessionWnd* session, CVideoWnd* wnd, const Hi264Api* api, ILiveHost* host)
    : m_session(session), m_wnd(wnd), m_api(api), m_host(host ? host : &m_defaultHost), m_adapter(this)
{
    InitializeCriticalSection(&m_csDecoderLib);
    InitializeCriticalSection(&m_csConsumers);
    InitializeCriticalSection(&m_csWnd);
}

CLiveStream::~CLiveStream()
{
    // Audio and decoders are stopped before the critical sections go, because both stop paths take
    // m_csConsumers.
    StopAudio();
    StopDecoders();
    DeleteCriticalSection(&m_csWnd);
    DeleteCriticalSection(&m_csConsumers);
    DeleteCriticalSection(&m_csDecoderLib);
}

CVideoWnd* CLiveStream::VideoWnd()
{
    CSingleLock lock(&m_csWnd);
    return m_wnd;
}

void CLiveStream::SetVideoWindow(CVideoWnd* wnd)
{
    CSingleLock lock(&m_csWnd);
    // The covert flags come from the recorder's records, pushed once: the
    // new window keeps hiding what the old one hid.
    if (m_wnd && wnd)
        for (int c = 0; c < 16; ++c)
            wnd->SetChannelCovert(c, m_wnd->IsChannelCovert(c));
    m_wnd = wnd;
}

CDecoderThread* CLiveStream::Decoder(int channel)
{
    if (channel < 0 || channel >= 16)
        return nullptr;
    CSingleLock lock(&m_csConsumers);
    return m_pDecoder[static_cast<size_t>(channel)];
}

bool CLiveStream::HasAudioOutput()
{
    CSingleLock lock(&m_csConsumers);
    return m_pAudioOut != nullptr;
}

void CLiveStream::OnLiveStart(int channels)
{
    // Channel count to a bit mask: 7 gives 0x007F, 16 or more gives 0xFFFF, and zero or less gives
    // 0.
    m_wLiveChannels = static_cast<WORD>(channels >= 16 ? 0xFFFF : channels > 0 ? (1u << channels) - 1 : 0);
    m_host->ForgetAudioMask();
    // Here, as in OnLiveChannelInfo, the window lock is taken before the consumer lock and held to
    // the end of the call.
    CSingleLock window(&m_csWnd);
    if (m_wnd) {
        m_wnd->SetChannelMask(0, TRUE);
        m_wnd->Repaint(TRUE);
        m_wnd->SetViewKind(1);
        const LayoutRow row = LiveLayout(channels);
        m_wnd->SetPageCounts(row.pages);
        m_wnd->SetSplitMode(row.split);
        m_wnd->SetLayoutSel(row.split);
    }
    {
        CSingleLock lock(&m_csConsumers);
        // Only missing decoders are created, so any existing decoder is kept; at most 16 are made.
        for (int c = 0; c < channels && c < 16; ++c)
            if (!m_pDecoder[static_cast<size_t>(c)])
                m_pDecoder[static_cast<size_t>(c)] = new CDecoderThread(this, c);
    }
    if (m_wnd)
        m_wnd->ClearNewMask();
}

void CLiveStream::StopDecoders()
{
    // The decoders are taken out under the lock so that Decoder() and the queueing calls find none
    // at once. Stopping and deleting them happens after the lock is released, so the stop waits
    // never hold the consumer lock.
    std::array<CDecoderThread*, 16> taken{};
    {
        CSingleLock lock(&m_csConsumers);
        taken = m_pDecoder;
        m_pDecoder.fill(nullptr);
    }
    // Each drains what was queued before it stops: no frame is lost.
    for (CDecoderThread* d : taken) {
        if (!d)
            continue;
        d->Stop();
        d->DestroyWindow();
        delete d;
    }
}

void CLiveStream::OnLiveStop()
{
    // Sound goes first, then the decoders. The layout returns to the 16-channel row with split
    // mode 14, the split of LiveLayout(16).
    StopAudio();
    StopDecoders();
    m_wLiveMask = 0;
    CSingleLock window(&m_csWnd);
    if (m_wnd) {
        m_wnd->SetChannelMask(0, TRUE);
        m_wnd->Repaint(TRUE);
        m_wnd->SetViewKind(0);
        const LayoutRow row = LiveLayout(16);
        m_wnd->SetSplitMode(14);
        m_wnd->SetLayoutSel(14);
        m_wnd->SetPageCounts(row.pages);
    }
}

void CLiveStream::OnLiveChannelInfo(DWORD word)
{
    CSingleLock window(&m_csWnd);
    // Covert channels are not shown, whatever the recorder delivers.
    if (m_wnd)
        for (int c = 0; c < 16; ++c)
            if (m_wnd->IsChannelCovert(c))
                word &= ~(1u << c);
    // m_wLiveMask gets bit c when channel c has a decoder and the word's bit 16 + c is set. For
    // example, word 0x00020003 with decoders 0 to 3 gives 0x0002.
    m_wLiveMask = 0;
    {
        CSingleLock lock(&m_csConsumers);
        for (int c = 0; c < 16; ++c) {
            CDecoderThread* d = m_pDecoder[static_cast<size_t>(c)];
            if (d && (word & (1u << (16 + c)))) {
                CSingleLock aux(d->AuxLock());
                m_wLiveMask.fetch_or(static_cast<WORD>(1u << c));
            }
        }
    }
    // The window is repainted only when SetChannelMask returns TRUE.
    if (m_wnd && m_wnd->SetChannelMask(word, FALSE))
        m_wnd->Repaint(TRUE);
}

void CLiveStream::OnLiveData(const BYTE* data, size_t length, DWORD recorderTime, BOOL videoBlocked)
{
    DWORD magic = 0;
    // Audio is recognised by its magic word at byte 16. Anything else counts as video, whose
    // recorder time is passed on even while the freeze drops the frame.
    if (data && ReadLE32(data, length, kAudioMagicOffset, &magic) && magic == kAudioMagic) {
        QueueAudio(data, length);
        return;
    }
    m_host->SetRecorderTime(recorderTime);
    if (videoBlocked)
        return;
    QueueVideo(data, length, recorderTime);
}

void CLiveStream::QueueAudio(const BYTE* data, size_t length)
{
    DWORD mask = 0;
    if (!ReadLE32(data, length, kAudioMaskOffset, &mask)) {
        m_nAudioDropped++;
        return;
    }
    // The audio mask reaches the session and the host for every readable block, even when there is
    // no output or the channel is not shown.
    if (m_session)
        m_session->SetAudioMask(static_cast<int>(mask));
    m_host->UpdateAudioChannel(mask);
    m_nAudioSeen++;
    const WORD visible = static_cast<WORD>(VisibleChannelMask());
    CSingleLock lock(&m_csConsumers);
    // A block is queued only when an output exists and its channels overlap the visible ones.
    if (!m_pAudioOut || !(mask & visible))
        return;
    const int slot = m_host->GetAudioChannelSlot(mask);
    const long offset = LiveAudioSlotOffset(data, length, nullptr, slot);
    if (offset < 0) {
        m_nAudioDropped++;
        return;
    }
    if (m_pAudioOut->QueueBlock(slot, data + offset, kAudioBlockBytes))
        m_nAudioQueued++;
    Sleep(0);
}

void CLiveStream::QueueVideo(const BYTE* data, size_t length, DWORD recorderTime)
{
    // A frame shorter than its two heads is malformed: dropped.
    if (!data || length < kLiveVideoDataOffset) {
        m_nDropped++;
        return;
    }
    const uint32_t dataLen = static_cast<uint32_t>(length - kLiveVideoDataOffset);
    FrameDescriptor d;
    MakeFrameDescriptor(data + kLiveVideoHeadOffset, dataLen, m_session ? static_cast<uint32_t>(m_session->LiveGeneration()) : 0, &d);
    PacketHeader header;
    // The header length is clipped to kMaxPayload, and words[3] carries the recorder time to the
    // decoder.
    header.SetLength(static_cast<UINT>(std::min<size_t>(length, PacketHeader::kMaxPayload)));
    header.SetLastFragment(TRUE);
    header.SetChannel(d.channel);
    header.words[3] = recorderTime;
    const PacketWords words{header.words[0], header.words[1], header.words[2], header.words[3]};
    CSingleLock lock(&m_csConsumers);
    CDecoderThread* dec = m_pDecoder[d.channel];
    if (!dec)
        return;
    uint8_t* block = NewDecoderBlock(d, words, data + kLiveVideoDataOffset, dataLen);
    if (!block) {
        m_nDropped++;
        return;
    }
    if (!dec->Append(block)) {
        FreeQueueBlock(block);
        return;
    }
    m_nQueued++;
}

void CLiveStream::StartAudio(BOOL live)
{
    // The output is created before the lock is taken, so a slow creation does not block the
    // queueing calls.
    std::unique_ptr<IAudioOutput> out = m_host->CreateAudioOutput(live);
    CSingleLock lock(&m_csConsumers);
    m_pAudioOut = std::move(out);
}

void CLiveStream::StopAudio()
{
    std::unique_ptr<IAudioOutput> out;
    {
        CSingleLock lock(&m_csConsumers);
        // Taking the output out first makes QueueAudio find none at once. The drain then polls
        // every 10 ms for up to kAudioDrainMs; the unsigned tick difference stays correct across a
        // GetTickCount wrap.
        out = std::move(m_pAudioOut);
    }
    if (!out)
        return;
    const DWORD start = GetTickCount();
    while (out->Pending() > 0 && GetTickCount() - start < kAudioDrainMs)
        Sleep(10);
    out->Stop();
}

// ------------------------------------------------------------ remote playback

void CLiveStream::OnPlayStart(int channels)
{
    // The session has set the play view kind and layout already; the
    // decoders read the view kind as they start.
    CSingleLock lock(&m_csConsumers);
    // Playback decoders are created the same way as live ones and are kept if they already exist.
    for (int c = 0; c < channels && c < 16; ++c)
        if (!m_pDecoder[static_cast<size_t>(c)])
            m_pDecoder[static_cast<size_t>(c)] = new CDecoderThread(this, c);
}

void CLiveStream::OnPlayStop() { StopDecoders(); }

bool CLiveStream::QueueFrame(int channel, void* block)
{
    if (channel < 0 || channel >= 16 || !block)
        return false;
    CSingleLock lock(&m_csConsumers);
    CDecoderThread* dec = m_pDecoder[static_cast<size_t>(channel)];
    // The decoder polls its queue during playback: no event is set.
    if (!dec || !dec->Append(block, false))
        return false;
    m_nPlayQueued++;
    return true;
}

bool CLiveStream::HasDecoder(int channel) { return Decoder(channel) != nullptr; }

void CLiveStream::ShowPlayTime(DWORD seconds) { m_host->SetPlayClockTime(seconds); }

DWORD CLiveStream::VisibleChannelMask()
{
    CSingleLock window(&m_csWnd);
    // Without a window, all 16 channels count as visible.
    return m_wnd ? m_wnd->GetVisibleChannelMask() : 0xFFFF;
}

void CLiveStream::UpdateAudioChannel(DWORD audioMask)
{
    // The session's audio mask is the one the decoders' audio marks read, in
    // playback as in live.
    if (m_session)
        m_session->SetAudioMask(static_cast<int>(audioMask));
    m_host->UpdateAudioChannel(audioMask);
}

int CLiveStream::AudioChannelSlot(DWORD audioMask) { return m_host->GetAudioChannelSlot(audioMask); }

std::unique_ptr<IAudioOutput> CLiveStream::CreatePlayAudioOutput() { return m_host->CreateAudioOutput(FALSE); }

// The play clock is read only for view kind 2; every other kind gets 0.
DWORD CLiveStream::PlayClockTime(int viewKind) { return viewKind == 2 ? m_host->PlayClockTime() : 0; }

bool CLiveStream::RefuseLive(int channel)
{
    if (!m_session || channel < 0 || channel >= 16)
        return false;
    const bool live = m_session->IsLiveOn() != FALSE;
    // A covert camera stays hidden in remote play as in live view: its
    // pictures never reach a decoder, so no snapshot or copy can hold one.
    if (!live && !m_session->IsRemotePlayOn())
        return false;
    // During live, a channel with its bit in m_wLiveMask is refused before the records are read.
    if (live && (m_wLiveMask.load() & (1u << channel)))
        return true;
    // The record lock is held while the rights and pushed records are read.
    CSingleLock lock(m_session->RecordLock());
    const Rights& rights = m_session->GetRights();
    const PushedRecords& records = m_session->Records();
    // For example, in remote play a covert channel is refused without the see-covert right, while
    // a channel that is not covert passes even with a netlive byte of 0.
    if (rights.RightByte(kRightSeeCovert) == 0 && records.IsCovert(channel))
        return true;
    // The live permission is about live pictures only.
    return live && records.NetliveByte(rights, channel) == 0;
}

std::string CLiveStream::CameraName(int channel) { return m_host->CameraName(channel); }

bool CLiveStream::UnicodeTitles() { return m_session && m_session->UnicodeTitles(); }

std::string CLiveStream::RecorderTitle(int channel)
{
    if (!m_session)
        return {};
    CSingleLock lock(m_session->RecordLock());
    return m_session->Records().RecorderTitleUtf8(channel, m_session->UnicodeTitles());
}

int CLiveStream::AudioMarkState(int viewKind, int channel)
{
    if (!m_session)
        return kAudioMarkUnchanged;
    // View kinds other than 1 and 2, an empty audio mask, and playback that is not in state 3 at
    // speed 1 all give -1.
    if (viewKind != 1 && viewKind != 2)
        return -1;
    if (m_session->AudioMask() == 0)
        return -1;
    // Playback is heard only at normal forward speed.
    if (viewKind == 2 && (m_session->PlayState() != 3 || m_session->PlaySpeed() != 1))
        return -1;
    // A view state of 2 gives 0, 1 gives 1, and any other gives kAudioMarkUnchanged.
    switch (m_host->GetChannelViewState(channel)) {
    case 2:
        return 0;
    case 1:
        return 1;
    default:
        return kAudioMarkUnchanged;
    }
}

VideoSessionState CLiveStream::SessionState()
{
    VideoSessionState s;
    if (!m_session)
        return s;
    s.session = true;
    s.liveOn = m_session->IsLiveOn();
    s.remotePlayOn = m_session->IsRemotePlayOn();
    s.liveMask = m_wLiveMask.load();
    s.liveChannels = m_wLiveChannels.load();
    s.ptzAck = m_session->PtzAck();
    s.ptzChannel = m_session->PtzChannel();
    s.ptzPanelOpen = m_session->IsPtzPanelOpen();
    s.speed = m_session->GetPlaySpeed();
    s.channelSelect = m_session->ChannelSelect();
    s.liveBlocked = m_session->IsLiveBlocked();
    // The session flags are read before the record lock is taken, and only the rights and records
    // are read under it.
    CSingleLock lock(m_session->RecordLock());
    const Rights& rights = m_session->GetRights();
    const PushedRecords& records = m_session->Records();
    WORD permitted = 0, present = 0;
    for (int c = 0; c < 16; ++c) {
        // Only a netlive byte of exactly 1 counts as permitted, and only a camInfo of exactly 1
        // sets the matching camInfoLoss bit.
        if (records.NetliveByte(rights, c) == 1)
            permitted = static_cast<WORD>(permitted | (1u << c));
        if (records.m_camInfo[static_cast<size_t>(c)] == 1)
            present = static_cast<WORD>(present | (1u << c));
    }
    s.livePermitted = permitted;
    s.camInfoLoss = present;
    return s;
}

void CLiveStream::SelectPtzChannel(int channel)
{
    if (m_session)
        m_session->SelectPtzChannel(channel);
}

// ------------------------------------------------------------ adapter

// Each call holds the stream's window lock, so the window it reaches is the
// current one for the whole call.
CLiveStream::Adapter::Use::Use(CLiveStream* live) : m_lock(&live->m_csWnd), m_wnd(live->m_wnd) {}

void CLiveStream::Adapter::LeaveFullScreen()
{
    Use w(m_live);
    if (!w.wnd())
        return;
    // The window belongs to the UI thread, where the teardown runs; from any
    // other thread it is asked to leave as its toolbar's ESC button does.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        w.wnd()->LeaveFullScreen();
    else
        w.wnd()->PostMessage(WM_LAYOUT_COMMAND, kToolbarEscId, 0);
}

void CLiveStream::Adapter::SetChannelMask(DWORD mask, BOOL resetMap)
{
    Use w(m_live);
    if (w.wnd())
        w.wnd()->SetChannelMask(mask, resetMap);
}

void CLiveStream::Adapter::SetChannelCovert(int channel, BOOL covert)
{
    Use w(m_live);
    if (w.wnd())
        w.wnd()->SetChannelCovert(channel, covert);
}

BOOL CLiveStream::Adapter::IsChannelCovert(int channel)
{
    Use w(m_live);
    return w.wnd() ? w.wnd()->IsChannelCovert(channel) : FALSE;
}

void CLiveStream::Adapter::Repaint(BOOL erase)
{
    Use w(m_live);
    if (w.wnd())
        w.wnd()->Repaint(erase);
}

WORD CLiveStream::Adapter::GetVisibleTiles()
{
    Use w(m_live);
    if (!w.wnd())
        return 0;
    // GetSplitState also gives a split code, which this call discards.
    int code = 0;
    WORD tiles = 0;
    w.wnd()->GetSplitState(&code, &tiles);
    return tiles;
}

int CLiveStream::Adapter::GetTileChannel(int position)
{
    Use w(m_live);
    // Without a window, a position maps to the same channel number.
    return w.wnd() ? w.wnd()->GetTileChannel(position) : position;
}

void CLiveStream::Adapter::SetViewKind(int kind)
{
    Use w(m_live);
    if (w.wnd())
        w.wnd()->SetViewKind(kind);
}

void CLiveStream::Adapter::ClearNewMask()
{
    Use w(m_live);
    if (w.wnd())
        w.wnd()->ClearNewMask();
}

void CLiveStream::Adapter::BlankTilesNotIn(DWORD mask)
{
    Use w(m_live);
    // The mask is narrowed to 16 bits, so only channels 0 to 15 count.
    if (w.wnd())
        w.wnd()->BlankTilesNotIn(static_cast<WORD>(mask));
}
