/*
 * Wires local playback into the main window. CLocalPlayJoin owns the play list, the current player
 * and its view, and builds three adapters over the main window: PlayerControl for the play buttons
 * and slider, DecoderOwner for the decoder threads, and MainControls for the widgets the player
 * drives. Start stops any player, makes a fresh view and hands StartLocalPlayback a context whose
 * makePlayer callback gives the decoder owner the new player. Stop takes the player out of its
 * slot under m_slotLock, stops it, clears the list and retires the view until its posted work has
 * run. CMainLocalSearchHost answers the local search window from the main window's settings, video
 * window and session, and sends its play requests through the join.
 */
#include "app/LocalPlayJoin.h"

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QMetaObject>

#include "app/AudioChannel.h"
#include "app/ClientLog.h"
#include "app/LocalSettings.h"
#include "app/MainDlg.h"
#include "app/RemovableMedia.h"
#include "localplay/Bookmarks.h"
#include "localplay/LocalPlayback.h"
#include "localplay/LocalPlayer.h"
#include "localplay/LocalPlayerView.h"
#include "localsearch/LocalEventPage.h"
#include "localsearch/LocalInfoPage.h"
#include "media/DecoderThread.h"
#include "media/VideoWnd.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Trace.h"
#include "session/SessionWnd.h"

using localplay::CLocalPlayer;
using localplay::CLocalPlayerView;

namespace {

// Both Start and the search host build the download folder here from the stored location, whether
// the program runs from removable media, and the program file path, so they always agree on one
// folder.
std::string MainDownloadFolder(CMainDlg* main)
{
    return localplay::LocalDownloadFolder(std::string(main->Settings().Location.GetString()),
                                          main->RunsFromRemovable() != 0, ProgramFilePath());
}

} // namespace

// ---- the play buttons' view of the player ---------------------------------------

class CLocalPlayJoin::PlayerControl : public ILocalPlayerControl {
public:
    // Every call below goes through CurrentPlayer, so with no player a button does nothing and
    // each question gets its idle answer.
    explicit PlayerControl(CLocalPlayJoin* join) : m_join(join) {}
    int PlayMode() override
    {
        // A mode of 0 stands for no player.
        CLocalPlayer* p = m_join->CurrentPlayer();
        return p ? p->Mode() : 0;
    }
    void PlayControl(int code) override
    {
        if (CLocalPlayer* p = m_join->CurrentPlayer())
            p->PlayControl(code);
    }
    // A pause after forward play holds speed 7.
    int LastDirection() override
    {
        CLocalPlayer* p = m_join->CurrentPlayer();
        // Gives 1 whenever there is no player or its speed is anything other than 7.
        return p && p->Speed() == 7 ? 7 : 1;
    }
    void SetSliderState(int state) override
    {
        // Any state other than 1 or 2 is ignored here.
        CLocalPlayer* p = m_join->CurrentPlayer();
        if (!p)
            return;
        // The release itself comes with its position (SeekToSlider).
        if (state == 1)
            p->OnSliderPress();
        else if (state == 2)
            p->OnSliderMove();
    }
    void SeekToSlider(int position) override
    {
        if (CLocalPlayer* p = m_join->CurrentPlayer())
            p->OnSliderRelease(position < 0 ? 0 : static_cast<DWORD>(position));
    }
    BOOL IsAudioRunning() override
    {
        CLocalPlayer* p = m_join->CurrentPlayer();
        return p && p->AudioRunning() ? TRUE : FALSE;
    }
    void StopAudio() override
    {
        if (CLocalPlayer* p = m_join->CurrentPlayer())
            p->StopSound();
    }
    void SetChannelChange() override
    {
        if (CLocalPlayer* p = m_join->CurrentPlayer())
            p->RequestResync();
    }
    // Any thread (the decoders ask for their audio marks): only the list,
    // which outlives every player, is read.
    DWORD AudioMask() override
    {
        localplay::CLocalPlayList& list = m_join->m_list;
        std::lock_guard<std::mutex> lock(list.Lock());
        const int cur = list.Current();
        // A current index of -1, or one left over from a shorter list, gives an empty mask instead
        // of reading past the nodes.
        if (cur < 0 || static_cast<size_t>(cur) >= list.Nodes().size())
            return 0;
        const localplay::PlayListNode& node = list.Nodes()[static_cast<size_t>(cur)];
        // Only the low 16 bits are kept: a stored mask of 0x12345 gives 0x2345. A node without
        // audio gives 0 whatever its mask holds.
        return node.hasAudio ? node.audioMask & 0xFFFF : 0;
    }
    // Any thread (the decoders draw the speed mark): the player is taken out
    // of its slot before it is stopped, so one found here is alive.
    int SpeedStep() override
    {
        // The slot lock is the one Start and Stop take to fill and empty the slot, so the pointer
        // read here is never half replaced.
        std::lock_guard<std::mutex> lock(m_join->m_slotLock);
        return m_join->m_player ? m_join->m_player->GetSpeedStep() : 0;
    }

private:
    CLocalPlayJoin* m_join;
};

// ---- the decoders' view of the main window -----------------------------------------

class CLocalPlayJoin::DecoderOwner : public IDecoderOwner {
public:
    DecoderOwner(CMainDlg* main, PlayerControl* control) : m_main(main), m_control(control)
    {
        // This one critical section is handed to every decoder this owner serves as the decoder
        // library's lock. The owner is rebuilt only when Start sees a different main window.
        InitializeCriticalSection(&m_lock);
    }
    ~DecoderOwner() override { DeleteCriticalSection(&m_lock); }
    // UI thread, while no decoder of another player runs.
    void SetPlayer(CLocalPlayer* player) { m_player = player; }

    const Hi264Api* DecoderApi() override { return m_main->DecoderApiTable(); }
    CRITICAL_SECTION* DecoderLibLock() override { return &m_lock; }
    CVideoWnd* VideoWnd() override { return m_main->VideoWindow(); }
    std::string CameraName(int channel) override { return m_main->CameraName(channel); }
    DWORD PlayClockTime(int viewKind) override
    {
        // The pointer is atomic because decoder threads read it while the UI thread sets it. Any
        // view kind other than 3, or no player, gives a clock of 0.
        CLocalPlayer* p = m_player.load();
        return viewKind == 3 && p ? p->ClockTime() : 0;
    }
    // For view kind 3 the state code maps as 2 to 0, 1 to 1, 0 to -1, and any other code leaves
    // the mark unchanged.
    int AudioMarkState(int viewKind, int channel) override
    {
        if (viewKind != 3)
            return kAudioMarkUnchanged;
        // From the play list and the selected channel only: the session,
        // which comes and goes meanwhile, plays no part in local sound.
        switch (ChannelAudioState(channel, m_main->AudioChannel(), m_control->AudioMask())) {
        case 2: return 0;
        case 1: return 1;
        case 0: return -1;
        default: return kAudioMarkUnchanged;
        }
    }

private:
    CMainDlg* m_main;
    PlayerControl* m_control;
    // The decoders belong to the player, which outlives them.
    std::atomic<CLocalPlayer*> m_player{nullptr};
    CRITICAL_SECTION m_lock;
};

// ---- the player's view of the main window's controls ---------------------------------

class CLocalPlayJoin::MainControls : public localplay::ILocalPlayMainControls {
public:
    explicit MainControls(CMainDlg* main) : m_main(main) {}
    void SetPlayButtons(int on, int toolbarOn) override
    {
        m_main->SetLocalPlayButtons(on);
        MainWindows().SetPlayToolbarButtons(m_main, toolbarOn);
    }
    void EnablePlayButtons(bool enable) override { m_main->ShowLocalPlayControls(enable ? TRUE : FALSE); }
    void SetSliderRange(DWORD max) override
    {
        // SetRange takes an int, so a maximum above 0x7FFFFFFF is capped: 0x80000000 becomes
        // 0x7FFFFFFF.
        m_main->PositionSlider().SetRange(0, max > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(max), TRUE);
    }
    void SetSliderPos(DWORD pos) override
    {
        // The same cap as the range keeps the position within it.
        m_main->PositionSlider().SetPos(pos > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(pos));
    }
    void SetMainClock(DWORD time) override { m_main->SetRecorderTime(time); }
    void MarkSplitButton(int code) override { m_main->MarkSplitButtons(code); }
    // Posted rather than sent, so the toolbar shows or closes later from the main window's message
    // queue, not inside the player's call.
    void ShowPlayToolbar() override { m_main->PostMessage(WM_SHOW_PLAY_TOOLBAR, 1, 0); }
    void ClosePlayToolbar() override { m_main->PostMessage(WM_CLOSE_PLAY_TOOLBAR, 0, 0); }
    void RecheckToolbar() override { MainWindows().RecheckPlayToolbar(m_main); }
    void WriteClientLog(int kind, int subKind) override
    {
        // Every entry the player logs goes under code 184, with its own kind and subkind.
        m_main->WriteClientLog(184, kind, subKind, 0, nullptr, nullptr);
    }
    bool WatermarkSetting() override
    {
        // Read under the settings lock; the watermark counts as on only when the setting is
        // exactly 1.
        CSingleLock lock(m_main->SettingsLock());
        return m_main->Settings().Watermark == 1;
    }
    int AudioBufSetting() override
    {
        CSingleLock lock(m_main->SettingsLock());
        // The third audio buffer entry is the one the player uses.
        return m_main->Settings().AudioBuf[2];
    }
    bool WaveOutPresent() override { return m_main->WaveOut() != 0; }
    std::int32_t WatermarkSum(const BYTE* data, int length) override { return SumChunkHeads(data, length); }
    int SelectedAudioChannel() override { return m_main->AudioChannel(); }
    void SetSelectedAudioChannel(int channel) override { m_main->SetAudioChannel(channel); }
    int AudioChannelSlot(DWORD mask) override { return m_main->GetAudioChannelSlot(mask); }
    void ClearRememberedMask() override { m_main->ClearLastLocalMask(); }

private:
    CMainDlg* m_main;
};

// ---- the join ------------------------------------------------------------------------------

CLocalPlayJoin::CLocalPlayJoin() : m_control(std::make_unique<PlayerControl>(this)) {}

CLocalPlayJoin::~CLocalPlayJoin()
{
    // Shutdown runs first, so the player is stopped and the adapters are dropped before the
    // members they point into go.
    Shutdown();
}

CLocalPlayer* CLocalPlayJoin::RunningPlayer() const
{
    // Takes no lock, as it is for the UI thread only; a player whose reader has ended gives null
    // here but is still CurrentPlayer.
    return m_player && m_player->IsRunning() ? m_player.get() : nullptr;
}

ILocalPlayerControl* CLocalPlayJoin::Control()
{
    std::lock_guard<std::mutex> lock(m_slotLock);
    // The one PlayerControl is returned for every player; it finds the current player on each call
    // instead of holding one.
    return m_player && m_player->IsRunning() ? m_control.get() : nullptr;
}

void CLocalPlayJoin::Start(CMainDlg* main, localplay::LocalPlayRequest request, CWnd* noticeSender)
{
    if (!main)
        return;
    // Any earlier player is stopped with its sub-toolbar not kept, even when the start below
    // fails.
    Stop(0);
    // The stopped player's view would end the new playback's view: what it
    // has still posted goes with it.
    m_retiredView.reset();
    CVideoWnd* wnd = main->VideoWindow();
    // Without a video window the call ends after the stop, with no player and an empty list.
    if (!wnd)
        return;
    // The adapters are rebuilt only for a different main window; for the same one they serve
    // player after player.
    if (m_main != main) {
        m_main = main;
        m_controls = std::make_unique<MainControls>(main);
        m_decoderOwner = std::make_unique<DecoderOwner>(main, m_control.get());
    }
    // Each playback gets a new view over the video window and the main window's controls.
    m_view = std::make_shared<CLocalPlayerView>(wnd, m_controls.get());

    localplay::LocalPlayContext ctx;
    ctx.folder = MainDownloadFolder(main);
    ctx.list = &m_list;
    ctx.session = main->Session();
    // The lambda captures main and the sender by value, so a notice posted later still names the
    // window that asked.
    ctx.postNotice = [main, noticeSender](LPARAM lParam) {
        main->PostMessage(WM_NOTICE, reinterpret_cast<WPARAM>(noticeSender), lParam);
    };
    // The callback reads m_view, the list and the decoder owner when it runs, so it sees the view
    // made just above.
    ctx.makePlayer = [this] {
        localplay::LocalPlayerConfig c;
        c.host = m_view.get();
        c.list = &m_list;
        c.decoders = localplay::DecoderThreadSinks(m_decoderOwner.get());
        c.audio = localplay::LocalAudioOutputs();
        auto player = std::make_unique<CLocalPlayer>(c);
        // The decoders start with the player and ask for its clock.
        m_decoderOwner->SetPlayer(player.get());
        return player;
    };
    std::unique_ptr<CLocalPlayer> player = localplay::StartLocalPlayback(std::move(request), ctx);
    // A failed start undoes everything: the decoder owner forgets the player, the view is dropped
    // outright rather than retired, and the list is emptied under its lock.
    if (!player) {
        m_decoderOwner->SetPlayer(nullptr);
        m_view.reset();
        // A player that did not start leaves no list behind.
        std::lock_guard<std::mutex> lock(m_list.Lock());
        m_list.Clear();
        return;
    }
    {
        // The slot is filled under its lock, so Control and SpeedStep on other threads see either
        // no player or the whole new one.
        std::lock_guard<std::mutex> lock(m_slotLock);
        m_player = std::move(player);
    }
    main->InvalidatePlayInfo();
}

void CLocalPlayJoin::Stop(int keepToolbar)
{
    std::unique_ptr<CLocalPlayer> player;
    {
        // The player leaves its slot before it is stopped, and the lock is released before
        // StopPlay, so callers of Control or SpeedStep never wait on the stop.
        std::lock_guard<std::mutex> lock(m_slotLock);
        player = std::move(m_player);
    }
    if (player) {
        player->StopPlay(keepToolbar != 0);
        player.reset();
    }
    // The decoder owner drops its pointer only after the player, and the decoders it owns, are
    // gone.
    if (m_decoderOwner)
        m_decoderOwner->SetPlayer(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_list.Lock());
        m_list.Clear();
    }
    // A view is retired only when one exists, so a second Stop does not replace the retired view
    // with null.
    if (m_view)
        RetireView();
    if (m_main)
        m_main->InvalidatePlayInfo();
}

void CLocalPlayJoin::RetireView()
{
    // The queued clean-up holds only weak pointers. It does nothing if the join is gone (m_self
    // died with it), if the view was already dropped, or if a newer view has been retired since.
    // Example: Stop, then Start before the queue runs; Start resets the retired view, the weak
    // lock fails and nothing is touched.
    m_retiredView = std::move(m_view);
    // Posted after everything the stopped player's view has posted, so the
    // idle tiles and buttons come back first.
    std::weak_ptr<CLocalPlayerView> weak = m_retiredView;
    std::weak_ptr<CLocalPlayJoin*> self = m_self;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, self] {
            auto join = self.lock();
            auto view = weak.lock();
            if (join && view && (*join)->m_retiredView == view)
                (*join)->m_retiredView.reset();
        },
        Qt::QueuedConnection);
}

void CLocalPlayJoin::Shutdown()
{
    Stop(0);
    // Both views are dropped here and not left to a queued clean-up, which finds them gone.
    m_retiredView.reset();
    m_view.reset();
    // The main window may go next: nothing here keeps pointing at it.
    m_controls.reset();
    m_decoderOwner.reset();
    // With m_main null, a later Start rebuilds the adapters over whatever main window it is given.
    m_main = nullptr;
}

// ---- the local search window's host ----------------------------------------------------

HINSTANCE CMainLocalSearchHost::Resources() { return m_main->ResourceLibrary(); }

std::string CMainLocalSearchHost::Location() const
{
    return std::string(m_main->Settings().Location.GetString());
}

std::string CMainLocalSearchHost::DownloadFolder() { return MainDownloadFolder(m_main); }

std::string CMainLocalSearchHost::ClientLogFile()
{
    // The client log path is derived from the same stored location as the download folder.
    return std::string(ClientLogPath(m_main->Settings().Location).GetString());
}

std::string CMainLocalSearchHost::BookmarkFile() { return localplay::BookmarkFilePath(Location()); }

bool CMainLocalSearchHost::RunsFromRemovable() { return m_main->RunsFromRemovable() != 0; }

int CMainLocalSearchHost::DateFormat() { return m_main->Settings().DateFormat; }

localsearch::PendingPlayRequest& CMainLocalSearchHost::Pending() { return m_main->PendingPlay(); }

void CMainLocalSearchHost::ClearPlayTable()
{
    if (CVideoWnd* video = m_main->VideoWindow())
        video->ClearPlayTable();
}

void CMainLocalSearchHost::SetEventPlayTable(int filter, int selected,
                                             const std::vector<localsearch::LocalEventItem>& items)
{
    CVideoWnd* video = m_main->VideoWindow();
    if (!video)
        return;
    // Entries from an earlier table are cleared before the new filter, selection and items are
    // written.
    video->ClearPlayTable();
    video->m_eventPlay.flag = 1;
    video->m_eventPlay.first = static_cast<DWORD>(filter);
    video->m_eventPlay.second = static_cast<DWORD>(selected);
    // The table keeps its own copies; it holds no more than its slots.
    const size_t count = std::min(items.size(), video->m_eventPlay.items.size());
    for (size_t i = 0; i < count; ++i) {
        auto copy = std::make_unique<BYTE[]>(localsearch::LocalEventItem::kSize);
        BYTE bytes[localsearch::LocalEventItem::kSize];
        // Each item is encoded into a fixed buffer of kSize bytes, which is then copied into its
        // own heap block held by the slot.
        items[i].Encode(bytes);
        std::memcpy(copy.get(), bytes, sizeof bytes);
        video->m_eventPlay.items[i] = std::move(copy);
    }
    video->m_eventPlay.count = static_cast<DWORD>(count);
}

bool CMainLocalSearchHost::RemotePlayOn()
{
    CSessionWnd* s = m_main->Session();
    // Remote play counts only while the session is logged in; SessionBusy below does not check the
    // login.
    return s && s->IsLoggedIn() && s->IsRemotePlayOn();
}

bool CMainLocalSearchHost::SessionBusy()
{
    CSessionWnd* s = m_main->Session();
    // The session is busy with remote play on, or with a live or play request still pending.
    return s && (s->IsRemotePlayOn() || s->IsLiveReqPending() || s->IsPlayReqPending());
}

WORD CMainLocalSearchHost::VisibleChannelMask()
{
    CVideoWnd* video = m_main->VideoWindow();
    return video ? video->GetVisibleChannelMask() : 0;
}

void CMainLocalSearchHost::StopLocalPlayback() { m_main->StopLocalPlayback(0); }

void CMainLocalSearchHost::StartLocalPlay(CWnd* sender, const localsearch::LocalPlayRequest& request)
{
    // The request is a copy: stopping frees nothing it points into.
    const localsearch::LocalPlayRequest copy = request;
    // The main window's own stop runs first. Start then stops again, which does nothing once the
    // slot is empty.
    m_main->StopLocalPlayback(0);
    m_join->Start(m_main, copy, sender);
}

// The local search window's notices name it as their sender: the notice box
// then opens over it while it is there (the main window's when it is gone).
void CMainLocalSearchHost::PostNotice(CWnd* sender, LPARAM lParam)
{
    m_main->PostMessage(WM_NOTICE, reinterpret_cast<WPARAM>(sender), lParam);
}

void CMainLocalSearchHost::InvalidatePlayArea()
{
    // A fixed rectangle of the main window is redrawn, with its background erased.
    CRect rc(251, 668, 678, 682);
    m_main->InvalidateRect(&rc, TRUE);
}

// The four version parts come from the local search library.
void CMainLocalSearchHost::FileVersion(WORD (&parts)[4]) { localsearch::BuildVersion(parts); }
