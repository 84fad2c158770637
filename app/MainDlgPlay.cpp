// The main window's play buttons and position slider in the playback views,
// the copy of a channel's picture for the motion grids, snapshots, saved
// screen positions and the playback sub-toolbar's messages.
#include <cstring>
#include <ctime>

#include "app/MainDlg.h"
#include "localsearch/LocalSearchDlg.h"
#include "media/VideoWnd.h"
#include "media/Yuv420ToRgb24.h"
#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "ui/GridCtrls.h"

// Only views 2 and 3 give a code. For example, view 2, button 343, not paused, state 2 gives 4,
// but the same press while paused gives 0. In view 3, button 342 gives 3 whatever the mode.
int PlayButtonCode(int viewKind, UINT button, BOOL paused, int state)
{
    // state: the session's play state (view 2) or the player's play mode
    // (view 3).
    const bool playing23 = state == 2 || state == 3;
    switch (button) {
    // Buttons 340 and 346 act only while paused, as codes 1 and 7.
    case 340: return (viewKind == 2 || viewKind == 3) && paused ? 1 : 0;
    case 341: return viewKind == 2 || viewKind == 3 ? 2 : 0;
    // In remote play, 342 needs a play state of 2 or 3 or a pause. Local play always passes it.
    case 342:
        if (viewKind == 2)
            return playing23 || paused ? 3 : 0;
        return viewKind == 3 ? 3 : 0;
    // Local play also accepts play modes 10 and 11 for 343, which remote play does not.
    case 343:
        if (viewKind == 2)
            return !paused && playing23 ? 4 : 0;
        if (viewKind == 3)
            return playing23 || state == 10 || state == 11 ? 4 : 0;
        return 0;
    case 346: return (viewKind == 2 || viewKind == 3) && paused ? 7 : 0;
    case 347: return viewKind == 2 || viewKind == 3 ? 8 : 0;
    // Buttons 344 and 345 fall here and give 0.
    default: return 0;
    }
}

bool CutChannelPicture(const VideoPictureCopy& picture, std::vector<BYTE>* out, int* width, int* height)
{
    const int w = picture.width, h = picture.height;
    // The motion grid holds at most 1920 x 1088; the size comes from the
    // stream, so it is checked against both the grid and the bytes copied.
    if (!out || w <= 0 || h <= 8 || w > CMotionGridCtrl::kMaxPictureWidth ||
        h - 8 > CMotionGridCtrl::kMaxPictureHeight)
        return false;
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    const int rows = h - 8;
    // The output is sized and zeroed before the byte checks, so a refused picture can still leave
    // it filled with zeros. For example, 704 x 480 gives a row of 2112 bytes, 472 rows and 996,864
    // bytes.
    out->assign(rowBytes * static_cast<size_t>(rows), 0);
    if (picture.yuv) {
        // 4:2:0 needs w*h luma bytes and two quarter-size chroma planes. With odd sizes the planes
        // would not halve evenly.
        if (picture.bytes.size() < pixels * 3 / 2 || (w & 1) || (h & 1))
            return false;
        std::vector<BYTE> rgb(rowBytes * static_cast<size_t>(h));
        const BYTE* y = picture.bytes.data();
        const BYTE* u = y + pixels;
        const BYTE* v = u + pixels / 4;
        // All h rows are converted top-down into a scratch buffer, and the cut is made while
        // copying.
        Yuv420ToRgb24(rgb.data(), w, y, u, v, w, w / 2, w, h);
        // Top-down rows from the 9th on, turned bottom-up.
        for (int r = 0; r < rows; ++r)
            std::memcpy(out->data() + static_cast<size_t>(r) * rowBytes,
                        rgb.data() + static_cast<size_t>(h - 1 - r) * rowBytes, rowBytes);
    } else {
        // The whole w*h*3 picture must be present, even though only the first rows*rowBytes bytes
        // are copied.
        if (picture.bytes.size() < pixels * 3)
            return false;
        // Bottom-up already: the first h - 8 rows leave out the top 8.
        std::memcpy(out->data(), picture.bytes.data(), out->size());
    }
    *width = w;
    *height = rows;
    return true;
}

// ---- play buttons and the position slider ------------------------------------------

void CMainDlg::OnPlayButton(UINT id)
{
    if (!m_pVideo)
        return;
    const int view = m_pVideo->GetViewKind();
    // Stop is handled before the view check, so it goes to OnStopPlay in every view.
    if (id == IDC_PLAY_STOP) {
        OnStopPlay();
        return;
    }
    // In live view, only Freeze does anything.
    if (view == 1) {
        if (id == IDC_PLAY_FREEZE)
            OnFreeze();
        return;
    }
    if (view == 2) {
        if (!m_pSession || !m_pSession->IsRemotePlayOn())
            return;
        const int code = PlayButtonCode(2, id, m_pSession->IsPlayPaused(), m_pSession->PlayState());
        if (code)
            m_pSession->PlayControl(code);
    } else if (view == 3) {
        ILocalPlayerControl* player = MainWindows().LocalPlayer();
        if (!player)
            return;
        const int mode = player->PlayMode();
        // Play mode 4 counts as paused. For example, mode 4 with button 340 sends code 1.
        const int code = PlayButtonCode(3, id, mode == 4, mode);
        if (code)
            player->PlayControl(code);
    }
}

void CMainDlg::EnablePlayButtonsNow(BOOL enable)
{
    // Record keeps its state. Ids without a button are skipped.
    for (UINT id = IDC_PLAY_FIRST; id <= IDC_PLAY_LAST; ++id)
        if (id != IDC_PLAY_RECORD)
            if (CSkinButton* b = Button(id))
                b->EnableButton(enable);
}

void CMainDlg::OnStopPlay()
{
    if (!m_pVideo)
        return;
    // The play table is cleared in every view, before the view-specific stop.
    m_pVideo->ClearPlayTable();
    const int view = m_pVideo->GetViewKind();
    if (view == 2) {
        if (m_pSession && m_pSession->IsRemotePlayOn()) {
            // The toolbar closes through the posted message, after this handler returns.
            PostMessage(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
            m_pSession->StopRemotePlay();
            m_pSession->ClearSavedSearch();
        }
        // The audio selection is reset in view 2 even when remote play was already off.
        m_nAudioChannel = -1;
    } else if (view == 3) {
        // Stop forgets the pending request, so the next local search does not reopen the page that
        // played.
        ClearPlayRequest();
        StopLocalPlayback(0);
    }
}

void CMainDlg::StopLocalPlayback(int flag)
{
    // A player whose reader has ended no longer counts as open, but its
    // decoders and list are still to be freed: the stop is always asked.
    MainWindows().StopLocalPlayback(this, flag);
    if (m_pVideo)
        m_pVideo->FreeFileList();
    m_nAudioChannel = -1;
}

void CMainDlg::ClearPlayRequest()
{
    m_pPendingPlay->Clear();
}

void CMainDlg::SetLocalPlayButtons(int on)
{
    // For example, on = 342 sets 342 to 1 and 341, 343 and 347 to 0. Any value outside the four
    // turns them all off.
    for (UINT id : {UINT(341), UINT(342), UINT(343), UINT(347)})
        SetButtonState(id, static_cast<int>(id) == on ? 1 : 0);
}

void CMainDlg::ShowLocalPlayControls(BOOL enable)
{
    // Only 341 to 343 lose their on state. EnablePlayButtonsNow then disables every play button
    // except Record.
    if (!enable)
        for (UINT id = 341; id <= 343; ++id)
            SetButtonState(id, 0);
    EnablePlayButtonsNow(enable);
    m_posSlider.ShowWindow(enable ? SW_SHOW : SW_HIDE);
    InvalidatePlayInfo();
}

void CMainDlg::MarkSplitButtons(int code)
{
    // SplitButtonOf giving 0 leaves every split button off.
    for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
        SetButtonState(id, 0);
    if (const UINT button = SplitButtonOf(code))
        SetButtonState(button, 1);
    for (UINT id = IDC_CHANNEL_FIRST; id <= IDC_CHANNEL_LAST; ++id)
        SetButtonState(id, 0);
}

void CMainDlg::InvalidatePlayInfo()
{
    // Nothing is invalidated while the window does not exist yet or any more.
    if (GetSafeHwnd())
        InvalidateRect(&m_rcPlayInfo, TRUE);
}

LRESULT CMainDlg::OnSliderBegin(WPARAM wParam, LPARAM)
{
    // The player is told 1 at begin, 2 on each move and 3 at the end of a drag of the position
    // slider.
    if (wParam == IDC_POS_SLIDER)
        if (ILocalPlayerControl* player = MainWindows().LocalPlayer())
            player->SetSliderState(1);
    return 0;
}

LRESULT CMainDlg::OnSliderMove(WPARAM wParam, LPARAM lParam)
{
    // The volume follows the slider during the drag as well as at its end.
    if (wParam == IDC_VOLUME_SLIDER)
        SetVolume(static_cast<int>(lParam));
    else if (wParam == IDC_POS_SLIDER)
        if (ILocalPlayerControl* player = MainWindows().LocalPlayer())
            player->SetSliderState(2);
    return 0;
}

LRESULT CMainDlg::OnSliderEnd(WPARAM wParam, LPARAM lParam)
{
    if (wParam == IDC_VOLUME_SLIDER) {
        SetVolume(static_cast<int>(lParam));
    } else if (wParam == IDC_POS_SLIDER) {
        if (ILocalPlayerControl* player = MainWindows().LocalPlayer()) {
            player->SetSliderState(3);
            // It seeks to the dropped position. A paused player then resumes with code 7 if its
            // last direction was 7, otherwise with code 1.
            player->SeekToSlider(static_cast<int>(lParam));
            if (player->PlayMode() == 4)
                player->PlayControl(player->LastDirection() == 7 ? 7 : 1);
        }
    }
    return 0;
}

// ---- the playback sub-toolbar -------------------------------------------------------

LRESULT CMainDlg::OnShowPlayToolbar(WPARAM wParam, LPARAM)
{
    // Any nonzero wParam is passed as 1.
    MainWindows().ShowPlayToolbar(this, wParam ? 1 : 0);
    return 0;
}

LRESULT CMainDlg::OnClosePlayToolbar(WPARAM, LPARAM)
{
    MainWindows().ClosePlayToolbar(this);
    return 0;
}

// ---- the picture of a channel for the motion grids ----------------------------------

BOOL CMainDlg::GrabChannelPicture(CMotionGridCtrl* view, int channel)
{
    // The range 0 to 15 keeps the shift within the 16 channel bits.
    if (!view || !m_pVideo || channel < 0 || channel > 15)
        return FALSE;
    const int kind = m_pVideo->GetViewKind();
    const DWORD bit = 1u << channel;
    if (!(m_pVideo->GetChannelMask() & bit))
        return FALSE;
    // Live and remote play also need a session and the channel on the visible page.
    if (kind == 1 || kind == 2) {
        if (!m_pSession || !(m_pVideo->GetVisibleChannelMask() & bit))
            return FALSE;
        // What the tile hides (a covert camera, one the account may not
        // watch live) the region editors do not show either.
        if (!m_pVideo->IsChannelPictureAllowed(channel))
            return FALSE;
    } else if (kind != 3 || !MainWindows().LocalPlayer()) {
        // Local play needs an open player. Any other view kind is refused.
        return FALSE;
    }
    // Size and bytes are copied together under the channel's tile lock, the
    // lock the decoder holds while it replaces the picture.
    VideoPictureCopy picture;
    if (!m_pVideo->CopyPicture(channel, &picture))
        return FALSE;
    std::vector<BYTE> rows;
    int w = 0, h = 0;
    if (!CutChannelPicture(picture, &rows, &w, &h)) {
        TRACE("GrabChannelPicture... %d x %d refused\n", picture.width, picture.height);
        return FALSE;
    }
    // On a failed SetPicture, m_bHasPicture is left as it was.
    if (!view->SetPicture(this, rows.data(), picture.yuv ? 1 : 0, w, h))
        return FALSE;
    view->m_bHasPicture = 1;
    return TRUE;
}

// ---- snapshots ------------------------------------------------------------------------

void CMainDlg::OnSaveButton()
{
    // Save needs the Saved folder and a video window that shows something.
    if (!m_bSavedDirOk || !m_pVideo || m_pVideo->GetViewKind() == 0)
        return;
    m_pVideo->SaveSnapshots();
    // The timer and the disabled Save button stay until PollSnapshots finds every slot free.
    SetTimer(TIMER_SAVE_POLL, 1000, nullptr);
    if (CSkinButton* save = Button(IDC_SAVE))
        save->EnableButton(FALSE);
    WriteClientLog(184, 8, 2, 0, nullptr, nullptr);
}

void CMainDlg::PollSnapshots()
{
    // Finished writers are destroyed and freed. One still running keeps the poll going.
    bool empty = true;
    for (auto& slot : m_pSnapshot) {
        if (slot && slot->IsDone()) {
            slot->DestroyWindow();
            slot.reset();
        }
        if (slot)
            empty = false;
    }
    if (!empty)
        return;
    KillTimer(TIMER_SAVE_POLL);
    if (CSkinButton* save = Button(IDC_SAVE))
        save->EnableButton(TRUE);
}

// ---- saved screen positions -------------------------------------------------------------

std::string CMainDlg::ScreenPosFilePath() const
{
    return ScreenPosPath(std::string(m_settings.Location));
}

int CMainDlg::ReadScreenPosFile(std::vector<ScreenPosRecord>* out) const
{
    return CScreenPosFile(ScreenPosFilePath()).Read(out);
}

BOOL CMainDlg::WriteScreenPos(ScreenPosRecord record)
{
    // Without a usable Log folder nothing is written.
    if (!m_bLogDirOk)
        return FALSE;
    return CScreenPosFile(ScreenPosFilePath()).Write(std::move(record), std::time(nullptr), m_settings.DateFormat)
               ? TRUE
               : FALSE;
}

// These are the page counts of each split code, which ChooseScreenPos and ScreenPosApplicable
// check a record against.
static std::array<UINT, kScreenPosSplitCodes> PageCounts(const CVideoWnd& video)
{
    std::array<UINT, kScreenPosSplitCodes> counts{};
    for (int code = 0; code < kScreenPosSplitCodes; ++code)
        counts[static_cast<size_t>(code)] = video.GetPageCount(code);
    return counts;
}

void CMainDlg::LoadScreenPos(BYTE automatic)
{
    // Loading applies only in live view (kind 1) with a usable Log folder.
    if (!m_bLogDirOk || !m_pVideo || m_pVideo->GetViewKind() != 1)
        return;
    if (!automatic) {
        // The list window chooses, then applies through ApplyScreenPos.
        MainWindows().LoadScreenPosition(this);
        return;
    }
    ScreenPosRecord record;
    if (!ChooseScreenPos(CScreenPosFile(ScreenPosFilePath()), true, 0, PageCounts(*m_pVideo), &record))
        return;
    ApplyScreenPos(record);
}

BOOL CMainDlg::ApplyScreenPos(const ScreenPosRecord& record)
{
    if (!m_pVideo)
        return FALSE;
    // A record that does not fit is refused before anything changes.
    if (!ScreenPosApplicable(record, PageCounts(*m_pVideo))) {
        TRACE("screen position not applied: it does not fit the video window\n");
        return FALSE;
    }
    UINT map[16];
    for (int i = 0; i < 16; ++i)
        map[i] = record.map[static_cast<size_t>(i)];
    m_pVideo->SetTileMap(map);
    // The tile map, a cleared second mask, the record's split and page, and page hold off are set
    // before the record is saved again as the newest. A failed save does not stop the apply.
    m_pVideo->SetSecondMask(0);
    m_pVideo->SetSplitModePage(static_cast<int>(record.split), static_cast<int>(record.page));
    m_pVideo->SetHoldPage(FALSE);
    WriteScreenPos(record);
    if (m_pSession) {
        // At live start the recorder's first answer may not be in yet: the
        // asked-for live counts as running for the new mask.
        if (m_pSession->IsLiveOn() || m_pSession->IsLiveReqPending()) {
            // The visible mask goes out as 4 big-endian bytes, so 0x0000000F is sent as 00 00 00
            // 0F. It is also remembered as LastLiveMask.
            const DWORD mask = m_pVideo->GetVisibleChannelMask();
            BYTE payload[4];
            WriteBE32(payload, sizeof payload, 0, mask);
            m_pSession->SendMessage(ToRecorder::LIVE_REQ, payload, sizeof payload);
            m_dwLastLiveMask = mask;
        } else if (m_pSession->ChannelSelect() && m_pSession->IsRemotePlayOn()) {
            m_pSession->RefreshPlayChannels();
        }
    }
    // The split code is read back from the video window rather than taken from the record.
    int code = -1;
    m_pVideo->GetSplitState(&code, nullptr);
    for (UINT id = IDC_SPLIT_FIRST; id <= IDC_SPLIT_LAST; ++id)
        SetButtonState(id, 0);
    if (const UINT button = SplitButtonOf(code))
        SetButtonState(button, 1);
    SetChannelButtonsForPage();
    // The audio channel is forced to update, because the visible channels may have changed.
    RefreshAudioChannel(1);
    m_pVideo->Repaint(TRUE);
    return TRUE;
}

// A message from an ended connection carries its old serial and is dropped.
LRESULT CMainDlg::OnLoadScreenPosMessage(WPARAM serial, LPARAM)
{
    // Only the live start of the current connection.
    if (m_pSession && serial == m_dwSessionSerial)
        LoadScreenPos(1);
    return 0;
}
