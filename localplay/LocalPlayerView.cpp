/*
 * Carries the player's host calls to the UI thread by queueing lambdas on the application object.
 * Each queued lambda holds a shared pointer to the Shared block and runs its work only while the
 * block's alive flag is set; the destructor clears that flag on the UI thread, so work posted
 * before the view died but delivered afterwards is dropped. Widget changes go through Post, while
 * the any-thread queries call the video window or main controls directly. Slider position and
 * clock updates are merged: the newest value sits in an atomic, and at most one post per kind is
 * pending.
 */
#include "localplay/LocalPlayerView.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "media/VideoWnd.h"

namespace localplay {

// Kept alive by each pending lambda's copy of the shared pointer, so it outlives the view whenever
// posts are still queued.
struct CLocalPlayerView::Shared {
    // Read and written on the UI thread only.
    bool alive = true;
    // Merged per-frame values: the newest wins, one post is in flight.
    std::atomic<DWORD> sliderPos{0}, clock{0};
    // Set while a post for that value is queued; the posted work clears it just before it reads
    // the value.
    std::atomic<bool> sliderPosted{false}, clockPosted{false};
};

CLocalPlayerView::CLocalPlayerView(CVideoWnd* wnd, ILocalPlayMainControls* main)
    : m_wnd(wnd), m_main(main), m_shared(std::make_shared<Shared>())
{
}

CLocalPlayerView::~CLocalPlayerView()
{
    // Runs on the UI thread, as every posted lambda does, so no lambda can be midway through its
    // work when this store lands.
    m_shared->alive = false;
}

template <class F> void CLocalPlayerView::Post(F work)
{
    // The shared pointer is copied into the lambda so the alive flag stays readable after the view
    // is gone; `this` inside `work` is reached only while alive is true.
    std::shared_ptr<Shared> shared = m_shared;
    // A queued connection places the call on the application object's event loop and returns at
    // once, so the reader threads never wait for the UI.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, work = std::move(work)]() mutable {
            if (shared->alive)
                work();
        },
        Qt::QueuedConnection);
}

void CLocalPlayerView::SetPlayButtons(int on, int toolbarOn)
{
    Post([this, on, toolbarOn] { m_main->SetPlayButtons(on, toolbarOn); });
}

void CLocalPlayerView::EnablePlayButtons(bool enable)
{
    Post([this, enable] { m_main->EnablePlayButtons(enable); });
}

void CLocalPlayerView::SetSliderRange(DWORD max)
{
    Post([this, max] { m_main->SetSliderRange(max); });
}

void CLocalPlayerView::SetSliderPos(DWORD pos)
{
    m_shared->sliderPos = pos;
    // exchange returns the previous flag; when a post is already pending, that post picks up the
    // value just stored. For example, positions 10, 20 and 30 arriving before the UI runs give one
    // post that shows 30.
    if (m_shared->sliderPosted.exchange(true))
        return;
    Post([this] {
        // The flag is cleared before the load, so a store landing between the two posts again; the
        // same value may be shown twice, but the newest is never lost.
        m_shared->sliderPosted = false;
        m_main->SetSliderPos(m_shared->sliderPos.load());
    });
}

void CLocalPlayerView::SetMainClock(DWORD time)
{
    m_shared->clock = time;
    if (m_shared->clockPosted.exchange(true))
        return;
    Post([this] {
        m_shared->clockPosted = false;
        m_main->SetMainClock(m_shared->clock.load());
    });
}

void CLocalPlayerView::SetLocalLayout(int splitCode, const PageTable& pages)
{
    // The page table is captured by value because the referenced array need not live until the UI
    // thread runs.
    Post([this, splitCode, pages] {
        m_main->MarkSplitButton(-1);
        m_wnd->SetChannelMask(0xFFFF, TRUE);
        m_wnd->SetSplitMode(splitCode);
        m_wnd->SetLayoutSel(splitCode);
        m_main->MarkSplitButton(splitCode);
        m_wnd->SetPageCounts(pages);
        m_wnd->SetChannelMask(0, TRUE);
        m_wnd->ApplyLayout();
        m_wnd->Repaint(TRUE);
    });
}

void CLocalPlayerView::SetPageTable(const PageTable& pages)
{
    Post([this, pages] { m_wnd->SetPageCounts(pages); });
}

void CLocalPlayerView::ShowChannels(DWORD mask)
{
    Post([this, mask] {
        // BlankTilesNotIn runs only when SetChannelMask reports that the mask changed.
        if (m_wnd->SetChannelMask(mask, FALSE))
            m_wnd->BlankTilesNotIn(WORD(mask));
    });
}

void CLocalPlayerView::EndLocalView()
{
    Post([this] {
        m_wnd->SetChannelMask(0, TRUE);
        m_wnd->BlankTilesNotIn(0);
        m_wnd->SetViewKind(0);
        m_main->MarkSplitButton(14);
        // One page count for each of the kSplitCodes split codes, applied together with split code
        // 14.
        std::array<UINT, kSplitCodes> pages = {16, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};
        m_wnd->SetPageCounts(pages);
        m_wnd->SetSplitMode(14);
        m_wnd->SetLayoutSel(14);
        m_wnd->ApplyLayout();
        m_wnd->Repaint(TRUE);
    });
}

void CLocalPlayerView::RepaintVideo(DWORD delayMs)
{
    Post([this, delayMs] {
        // Copies are taken here so that the timer's lambda does not use `this`; the alive check
        // also covers a view destroyed during the delay.
        std::shared_ptr<Shared> shared = m_shared;
        CVideoWnd* wnd = m_wnd;
        QTimer::singleShot(int(delayMs), QCoreApplication::instance(), [shared, wnd] {
            if (shared->alive)
                wnd->Repaint(FALSE);
        });
    });
}

void CLocalPlayerView::ShowPlayToolbar()
{
    Post([this] { m_main->ShowPlayToolbar(); });
}

void CLocalPlayerView::ClosePlayToolbar()
{
    Post([this] { m_main->ClosePlayToolbar(); });
}

void CLocalPlayerView::RecheckToolbar()
{
    Post([this] { m_main->RecheckToolbar(); });
}

void CLocalPlayerView::WriteClientLog(int kind, int subKind)
{
    Post([this, kind, subKind] { m_main->WriteClientLog(kind, subKind); });
}

void CLocalPlayerView::SetViewState(int state)
{
    // An atomic in the window: the reader's end sets it at once.
    m_wnd->SetViewKind(state);
}

WORD CLocalPlayerView::VisibleChannelMask()
{
    return m_wnd->GetVisibleChannelMask();
}

void CLocalPlayerView::ClearNewMask()
{
    m_wnd->ClearNewMask();
}

void CLocalPlayerView::SetWatermarkState(int channel, int state)
{
    m_wnd->SetWatermark(channel, state);
}

void CLocalPlayerView::ClearAudioMark(int channel)
{
    m_wnd->SetAudioMark(channel, -1, 0, FALSE);
}

} // namespace localplay
