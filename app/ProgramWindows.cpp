#include "app/ProgramWindows.h"

#include "app/MainDlg.h"
#include "session/ConnectDlg.h"
#include "setup/RemoteSetupDlg.h"

BOOL CProgramWindows::RunConnectDialog(CWnd* parent, ConnectRequest* request)
{
    auto* main = dynamic_cast<CMainDlg*>(parent);
    if (!main || !request)
        return FALSE;
    // The connect dialog takes the first opacity setting.
    CConnectDlg dlg(parent, main->Settings().Opacity[0], 0, main->ConnectContext());
    if (dlg.DoModal() != IDOK)
        return FALSE;
    *request = dlg.Request();
    return TRUE;
}

namespace {

// The main window as the setup frame sees it.
class CMainSetupHost : public IRemoteSetupHost {
public:
    CMainSetupHost(CMainDlg* main, BYTE* image) : m_main(main), m_image(image) {}
    CSessionWnd* Session() override { return m_main->Session(); }
    std::span<BYTE> Image() override { return {m_image, kSetupDbImageSize}; }
    HINSTANCE Resources() override { return m_main->ResourceLibrary(); }
    BYTE Opacity() override { return m_main->Settings().Opacity[2]; }
    void PostNotice(int category, int code) override { m_main->PostNotice(category, code); }
    CWnd* Owner() override { return m_main; }
    BYTE MessageBoxOpacity() override { return m_main->Settings().Opacity[8]; }
    void SetOpenMessageBox(CMessageDlg* box) override
    {
        // While a page's box is open the notice box stays shut.
        CNoticeBox& notice = m_main->NoticeBox();
        if (box && !notice.m_pNoticeDlg)
            notice.m_pNoticeDlg = box;
        else if (!box && notice.m_pNoticeDlg == m_registered)
            notice.m_pNoticeDlg = nullptr;
        m_registered = box;
    }

private:
    CMainDlg* m_main;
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
    return RunRemoteSetupFrame(host) == IDOK ? TRUE : FALSE;
}

std::unique_ptr<IVolumeMixer> MakeSpeakerMixer()
{
    auto mixer = std::make_unique<CVolumeMixer>();
    if (!mixer->IsOpen())
        return std::make_unique<CNoVolumeMixer>();
    return mixer;
}
