#include "app/PlayToolbarJoin.h"

#include <QTimer>

#include "app/MainDlg.h"
#include "localplay/Bookmarks.h"
#include "localplay/LocalPlayList.h"
#include "media/VideoWnd.h"
#include "platform/sys/Resource.h"
#include "platform/sys/Trace.h"
#include "platform/win/ClientMessages.h"

using localplay::CLocalPlayer;
using localplay::CLocalPlayList;
using localplay::CPlaybackToolbarDlg;

// ---- the main window as the bar sees it ------------------------------------------------

CLocalPlayer* CMainPlayToolbarHost::LocalPlayer()
{
    return m_playback && m_playback->player ? m_playback->player() : nullptr;
}

CLocalPlayList* CMainPlayToolbarHost::PlayList()
{
    return m_playback && m_playback->list ? m_playback->list() : nullptr;
}

WORD CMainPlayToolbarHost::VisibleChannelMask()
{
    CVideoWnd* video = m_main->VideoWindow();
    return video ? video->GetVisibleChannelMask() : 0;
}

BOOL CMainPlayToolbarHost::EventPlayFlag()
{
    CVideoWnd* video = m_main->VideoWindow();
    return video && video->m_eventPlay.flag == 1 ? TRUE : FALSE;
}

int CMainPlayToolbarHost::PlayTableEventKind()
{
    // The play table's first value is the event kind its page played.
    CVideoWnd* video = m_main->VideoWindow();
    return video ? static_cast<int>(video->m_eventPlay.first) : 0;
}

int CMainPlayToolbarHost::LocalEventKind()
{
    CLocalPlayList* list = PlayList();
    return list ? list->m_nLocalEventKind.load() : 0;
}

CSessionWnd* CMainPlayToolbarHost::Session()
{
    return m_main->Session();
}

DWORD CMainPlayToolbarHost::MainClockTime()
{
    CDigitalClockCtrl* clock = m_main->Clock();
    return clock ? static_cast<DWORD>(clock->m_nClockTime.load(std::memory_order_relaxed)) : 0;
}

void CMainPlayToolbarHost::OpenRemoteSearch(DWORD from, DWORD to)
{
    m_main->OpenRemoteSearch(1, from, to);
}

void CMainPlayToolbarHost::RequestLocalSearch()
{
    m_main->PostMessage(WM_PLAY_TOOLBAR_SEARCH, 0, 0);
}

HINSTANCE CMainPlayToolbarHost::Resources() { return m_main->ResourceLibrary(); }

BOOL CMainPlayToolbarHost::RunningFromRemovable()
{
    return m_main->RunsFromRemovable() ? TRUE : FALSE;
}

CRect CMainPlayToolbarHost::MainClientOnScreen()
{
    return m_main->MainClientOnScreen();
}

BOOL CMainPlayToolbarHost::VideoAreaOnScreen(CRect* area)
{
    // The video window covers its video area exactly, in a window or full
    // screen, so its own rectangle is the area on screen.
    CVideoWnd* video = m_main->VideoWindow();
    if (!area || !video || !video->GetSafeHwnd())
        return FALSE;
    video->GetWindowRect(area);
    return TRUE;
}

std::string CMainPlayToolbarHost::BookmarkFile()
{
    return localplay::BookmarkFilePath(std::string(m_main->Settings().Location.GetString()));
}

BOOL CMainPlayToolbarHost::LogFolderUsable()
{
    return m_main->LogDirOk();
}

void CMainPlayToolbarHost::PostNotice(LPARAM lParam)
{
    m_main->PostNotice(static_cast<int>(lParam >> 16), static_cast<int>(lParam & 0xFFFF));
}

// ---- the bar's handlers on the stack ------------------------------------------------------

LRESULT CJoinedPlayToolbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    ++m_nDepth;
    const LRESULT result = CPlaybackToolbarDlg::WindowProc(message, wParam, lParam);
    if (--m_nDepth == 0 && m_onIdle)
        m_onIdle();
    return result;
}

// ---- the one bar of the main window -------------------------------------------------------

CPlayToolbarJoin::Entry::~Entry()
{
    // The bar first: it points at its host.
    bar.reset();
    host.reset();
}

CPlayToolbarJoin::CPlayToolbarJoin(PlayToolbarPlayback playback)
    : m_playback(std::move(playback)), m_context(std::make_unique<QObject>())
{
}

CPlayToolbarJoin::~CPlayToolbarJoin()
{
    m_context.reset();
    m_current.reset();
    m_retired.clear();
}

localplay::CPlaybackToolbarDlg* CPlayToolbarJoin::Bar() const
{
    return m_current ? m_current->bar.get() : nullptr;
}

void CPlayToolbarJoin::Show(CMainDlg* main, int mode)
{
    Retire();
    if (!main || !main->GetSafeHwnd())
        return;
    auto entry = std::make_unique<Entry>();
    entry->host = std::make_unique<CMainPlayToolbarHost>(main, &m_playback);
    entry->bar = std::make_unique<CJoinedPlayToolbar>(entry->host.get(), mode ? TRUE : FALSE,
                                                      main->Settings().Opacity[5]);
    if (!entry->bar->CreateBar()) {
        TRACE("playback toolbar: the window could not be made\n");
        return;
    }
    entry->bar->m_onIdle = [this] { SweepLater(); };
    m_current = std::move(entry);
}

void CPlayToolbarJoin::Close()
{
    Retire();
}

void CPlayToolbarJoin::Place(CMainDlg* main)
{
    CPlaybackToolbarDlg* bar = Bar();
    if (!bar || !bar->GetSafeHwnd() || !main)
        return;
    CRect own, client;
    bar->GetClientRect(&own);
    main->GetClientRect(&client);
    CPoint at = PlayToolbarOrigin(CSize(own.Width(), own.Height()), CSize(client.Width(), client.Height()));
    main->ClientToScreen(&at);
    bar->SetWindowPos(nullptr, at.x, at.y, own.Width(), own.Height(), SWP_NOZORDER);
}

void CPlayToolbarJoin::Recheck()
{
    if (CPlaybackToolbarDlg* bar = Bar(); bar && bar->GetSafeHwnd())
        bar->RecheckLayout();
}

void CPlayToolbarJoin::Retire()
{
    if (!m_current)
        return;
    if (m_current->bar->GetSafeHwnd())
        m_current->bar->ShowWindow(SW_HIDE);
    m_retired.push_back(std::move(m_current));
    SweepLater();
}

void CPlayToolbarJoin::SweepLater()
{
    // Never now: a caller further down the stack (the button whose click
    // ran the handler) may still use the bar. A zero timer runs once that
    // stack has unwound, or inside a modal loop, where Sweep skips the bar
    // whose handler waits.
    if (m_retired.empty() || m_bSweepQueued || !m_context)
        return;
    m_bSweepQueued = true;
    QTimer::singleShot(0, m_context.get(), [this] {
        m_bSweepQueued = false;
        Sweep();
    });
}

void CPlayToolbarJoin::Sweep()
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->bar->InHandler()) {
            ++it;  // its handler's return queues the next sweep
            continue;
        }
        std::unique_ptr<Entry> gone = std::move(*it);
        it = m_retired.erase(it);
        gone->bar->m_onIdle = nullptr;
        gone.reset();
    }
}
