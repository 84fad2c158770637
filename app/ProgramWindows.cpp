/*
 * Provides the main window's window services: most entry points check by dynamic_cast that the
 * parent is the main dialog, build a small host over it on the stack and run the modal window it
 * serves. The hosts ask the main window for session, settings, opacities and resources on each
 * call, so a connection that ends while a window is open is seen. Local playback and the playback
 * sub-toolbar are forwarded to the two members held here. The hooks reach a search window just
 * before it runs modally.
 */
#include "app/ProgramWindows.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/ImageViewDlg.h"
#include "app/MainDlg.h"
#include "app/ScreenPosCommands.h"
#include "localplay/LocalPlayerHost.h"
#include "media/VideoWnd.h"
#include "search/RemoteSearchDlg.h"
#include "session/ConnectDlg.h"
#include "session/SessionWnd.h"
#include "setup/RemoteSetupDlg.h"
#include "ui/GridCtrls.h"

namespace {

// The remote search window's view of the main window and its session. The
// session is asked of the main window each time: the connection may end
// while the window is open.
class CMainSearchHost : public IRemoteSearchHost {
public:
    explicit CMainSearchHost(CMainDlg* main) : m_main(main) {}
    HINSTANCE SearchResources() override { return m_main->ResourceLibrary(); }
    CSessionWnd* SearchSession() override { return m_main->Session(); }
    // With no session, or one not logged in, a default-built SearchRightsFacts is returned; only a
    // logged-in session fills the fields.
    SearchRightsFacts SearchRights() override
    {
        SearchRightsFacts f;
        CSessionWnd* session = m_main->Session();
        if (!session || !session->IsLoggedIn())
            return f;
        const RecorderInfo& hello = session->Hello();
        f.session = TRUE;
        // Product version above 1.0 counts as the new model: 1.0 gives FALSE, 1.1 and 2.0 give
        // TRUE.
        f.newModel = hello.product_major_ver > 1 || (hello.product_major_ver == 1 && hello.product_minor_ver > 0);
        f.searchRight = m_main->HasRight(2);
        f.backupRight = m_main->HasRight(3);
        f.downloadOn = session->IsDownloadOn();
        f.newRecorder = session->IsNewRecorder();
        f.channels = hello.channel_num;
        return f;
    }
    BOOL IsLocalPlayerOpen() override { return m_main->IsLocalPlayerOpen(); }
    // -1 when the main window has no video window.
    int VideoViewKind() override { return m_main->VideoWindow() ? m_main->VideoWindow()->GetViewKind() : -1; }
    int SearchDateFormat() override { return m_main->Settings().DateFormat; }
    int PcYear() override
    {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        // tm_year counts from 1900, so 1900 is added back for the full year.
        localtime_r(&now, &tm);
        return tm.tm_year + 1900;
    }
    void InvalidatePlayArea() override
    {
        // Only this fixed strip of the main window is repainted, with its background erased.
        CRect rc(251, 668, 678, 682);
        m_main->InvalidateRect(&rc, TRUE);
    }
    void PostSearchNotice(LPARAM lParam) override
    {
        // The high 16 bits of lParam are the category and the low 16 the code, the split the setup
        // host's PostNotice builds.
        m_main->PostNotice(static_cast<int>(lParam >> 16), static_cast<int>(lParam & 0xFFFF));
    }
    void SetEventPlayTable(int filter, int row) override
    {
        CVideoWnd* video = m_main->VideoWindow();
        if (!video)
            return;
        // The old table is cleared before the entry is written; flag 1 with first as the filter is
        // what the toolbar host later reads as event play and its event kind.
        video->ClearPlayTable();
        video->m_eventPlay.flag = 1;
        video->m_eventPlay.first = static_cast<DWORD>(filter);
        video->m_eventPlay.second = static_cast<DWORD>(row);
    }
    BOOL BackupDiskSpace(int* freeMB, int* totalMB) override { return m_main->GetLocationDiskSpace(freeMB, totalMB); }
    CString AskBackupName(CWnd* owner) override
    {
        // Name dialogs take the first opacity setting, as the connect dialog.
        return RunBackupNameDialog(owner, m_main, m_main->Settings().Opacity[0], m_main->ResourceLibrary());
    }
    std::shared_ptr<ITransferWriter> OpenBackupWriter(const std::string& name, DWORD sizeKByte) override
    {
        return ::OpenBackupWriter(m_main->GetSafeHwnd(), m_main->Settings().Location.GetString(), name, sizeKByte);
    }
    // The shortfall outlives the window: the disk-full notice shows it.
    void SetBackupShortfall(int mbyte) override { m_main->SetShortfallMByte(mbyte); }
    void GrabChannelPicture(CMotionGridCtrl* grid, int channel) override
    {
        m_main->GrabChannelPicture(grid, channel);
    }

private:
    CMainDlg* m_main;
};

}  // namespace

void CProgramWindows::RunRemoteSearch(CWnd* parent, int preset, DWORD from, DWORD to)
{
    // Any parent other than the main dialog, null included, gives null and nothing runs.
    auto* main = dynamic_cast<CMainDlg*>(parent);
    if (!main)
        return;
    // The host lives in this frame, so only as long as the modal window.
    CMainSearchHost host(main);
    CRemoteSearchDlg dlg(parent, &host, main->Settings().Opacity[1]);
    // A non-zero preset hands the section to the window before the hook and before it opens.
    if (preset)
        dlg.SetPresetSection(from, to);
    if (m_remoteSearchHook)
        m_remoteSearchHook(dlg);
    dlg.DoModal();
}

BOOL CProgramWindows::RunConnectDialog(CWnd* parent, ConnectRequest* request)
{
    auto* main = dynamic_cast<CMainDlg*>(parent);
    if (!main || !request)
        return FALSE;
    // The connect dialog takes the first opacity setting.
    CConnectDlg dlg(parent, main->Settings().Opacity[0], 0, main->ConnectContext());
    // `request` is written only on OK; any other result leaves it untouched.
    if (dlg.DoModal() != IDOK)
        return FALSE;
    *request = dlg.Request();
    return TRUE;
}

namespace {

// The motion views' camera pictures, from the main window's live video.
class CMainPictureSource : public IChannelPictureSource {
public:
    explicit CMainPictureSource(CMainDlg* main) : m_main(main) {}
    BOOL GrabChannelPicture(CMotionGridCtrl* grid, int channel) override
    {
        return m_main->GrabChannelPicture(grid, channel);
    }

private:
    CMainDlg* m_main;
};

// The main window as the setup frame sees it.
class CMainSetupHost : public IRemoteSetupHost {
public:
    CMainSetupHost(CMainDlg* main, BYTE* image) : m_main(main), m_pictures(main), m_image(image) {}
    IChannelPictureSource* PictureSource() override { return &m_pictures; }
    CSessionWnd* Session() override { return m_main->Session(); }
    // The caller's setup buffer is presented as kSetupDbImageSize bytes; only its null check is
    // made here, so it must be at least that long.
    std::span<BYTE> Image() override { return {m_image, kSetupDbImageSize}; }
    HINSTANCE Resources() override { return m_main->ResourceLibrary(); }
    BYTE Opacity() override { return m_main->Settings().Opacity[2]; }
    void PostNotice(CWnd* sender, int category, int code) override
    {
        // The category goes in the high 16 bits and the code's low 16 bits in the low ones:
        // category 3, code 0x12 gives 0x30012. The sender travels in wParam.
        m_main->PostMessage(WM_NOTICE, reinterpret_cast<WPARAM>(sender),
                            (static_cast<LPARAM>(category) << 16) | (code & 0xFFFF));
    }
    CWnd* Owner() override { return m_main; }
    BYTE MessageBoxOpacity() override { return m_main->Settings().Opacity[8]; }
    void SetOpenMessageBox(CMessageDlg* box) override
    {
        // While a page's box is open the notice box stays shut.
        CNoticeBox& notice = m_main->NoticeBox();
        // A box takes the notice slot only when the slot is empty; clearing empties it only if it
        // still holds the box this host registered, so a slot taken by another dialog is kept.
        // m_registered records each box passed, registered or not.
        if (box && !notice.m_pNoticeDlg)
            notice.m_pNoticeDlg = box;
        else if (!box && notice.m_pNoticeDlg == m_registered)
            notice.m_pNoticeDlg = nullptr;
        m_registered = box;
    }

private:
    CMainDlg* m_main;
    CMainPictureSource m_pictures;
    CMessageDlg* m_registered = nullptr;
    BYTE* m_image;
};

} // namespace

BOOL CProgramWindows::RunRemoteSetup(CWnd* parent, BYTE* setupDb)
{
    auto* main = dynamic_cast<CMainDlg*>(parent);
    if (!main || !setupDb)
        return FALSE;
    CMainSetupHost host(main, setupDb);
    // Any result other than IDOK gives FALSE.
    return ::RunRemoteSetup(host) == IDOK ? TRUE : FALSE;
}

void CProgramWindows::LoadImage(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        RunImageLoad(*main);
}

void CProgramWindows::SaveScreenPosition(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        SaveScreenPos(*main);
}

void CProgramWindows::LoadScreenPosition(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        LoadScreenPos(*main, false);
}

void CProgramWindows::LoadNewestScreenPosition(CWnd* parent)
{
    // Same as LoadScreenPosition with the flag set to true.
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        LoadScreenPos(*main, true);
}

std::unique_ptr<IVolumeMixer> MakeSpeakerMixer()
{
    auto mixer = std::make_unique<CVolumeMixer>();
    // A mixer that fails to open is swapped for the no-op mixer, so the result is never null.
    if (!mixer->IsOpen())
        return std::make_unique<CNoVolumeMixer>();
    return mixer;
}

void CProgramWindows::RunLocalSearch(CWnd* parent)
{
    RunLocalSearchWindow(parent, false);
}

void CProgramWindows::RunLocalBookmarks(CWnd* parent)
{
    RunLocalSearchWindow(parent, true);
}

void CProgramWindows::RunLocalSearchWindow(CWnd* parent, bool bookmarkMode)
{
    auto* main = dynamic_cast<CMainDlg*>(parent);
    if (!main)
        return;
    // The host gets the local-play member that LocalPlayer() also reaches.
    CMainLocalSearchHost host(main, &m_localPlay);
    localsearch::CLocalSearchDlg dlg(main, &host, main->Settings().Opacity[3]);
    // Set before the hook runs, so a hook sees which page the window opens on.
    dlg.m_bBookmarkMode = bookmarkMode ? 1 : 0;
    if (m_localSearchHook)
        m_localSearchHook(dlg);
    dlg.DoModal();
}

void CProgramWindows::StopLocalPlayback(CWnd*, int flag)
{
    m_localPlay.Stop(flag);
}

void CProgramWindows::DropLocalPlayback(CWnd*)
{
    m_localPlay.Shutdown();
}

// ---- the playback sub-toolbar ------------------------------------------------------------

void CProgramWindows::ShowPlayToolbar(CWnd* parent, int mode)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        m_playToolbar.Show(main, mode);
}

void CProgramWindows::ClosePlayToolbar(CWnd*)
{
    // Close hides the current bar at once; its deletion waits for its handlers to return.
    m_playToolbar.Close();
}

void CProgramWindows::PlacePlayToolbar(CWnd* parent)
{
    if (auto* main = dynamic_cast<CMainDlg*>(parent))
        m_playToolbar.Place(main);
}

void CProgramWindows::RecheckPlayToolbar(CWnd*)
{
    m_playToolbar.Recheck();
}

void CProgramWindows::SetPlayToolbarButtons(CWnd*, int on)
{
    localplay::CPlaybackToolbarDlg* bar = m_playToolbar.Bar();
    // Only a local-play bar is changed; with no bar or a remote one nothing happens.
    if (!bar || !bar->IsLocal())
        return;
    using Bar = localplay::CPlaybackToolbarDlg;
    // A button is pressed only when `on` names it; any other value releases both.
    bar->m_btn[Bar::kSlowBack].SetState(on == localplay::kBtnSlowBack ? 1 : 0);
    bar->m_btn[Bar::kSlowForward].SetState(on == localplay::kBtnSlowForward ? 1 : 0);
}

