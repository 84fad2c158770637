// The remote setup frame: a modal skinned window over the main window's copy
// of the recorder's setup image. Four top buttons show the side menus, a
// menu button shows one page at a time, and three pickers answer the page
// that opened them. OK hands the image back for sending; Cancel, Close and a
// lost connection send nothing.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/sys/Resource.h"
#include "session/SessionHost.h"
#include "setup/SetupModel.h"
#include "setup/SetupPickers.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"

class CSessionWnd;
class CMessageDlg;
class IChannelPictureSource;
class CSetupPage;
class CSetupMenu;
class CRemoteSetupDlg;

constexpr UINT IDD_REMOTE_SETUP = 150;
constexpr int IDC_SETUP_DISPLAY = 430;
constexpr int IDC_SETUP_REC = 431;
constexpr int IDC_SETUP_SYSTEM = 432;
constexpr int IDC_SETUP_EVENT = 433;
constexpr int IDC_SETUP_CLOSE = 435;
constexpr int kRemoteSetupWidth = 618;
constexpr int kRemoteSetupHeight = 546;
constexpr CRect kSetupPageRect(197, 83, 197 + 403, 83 + 417);

// The frame's narrow view of the main window.
class IRemoteSetupHost {
public:
    virtual ~IRemoteSetupHost() = default;
    // The recorder session, null when there is none (read again after the
    // frame ends: the connection may have gone meanwhile).
    virtual CSessionWnd* Session() = 0;
    // The held image (64,872 bytes).
    virtual std::span<BYTE> Image() = 0;
    virtual HINSTANCE Resources() = 0;
    // Opacity entry 2 (the third).
    virtual BYTE Opacity() = 0;
    // WM_NOTICE to the main window; `sender` owns the box that shows it.
    virtual void PostNotice(CWnd* sender, int category, int code) = 0;
    virtual CWnd* Owner() = 0;
    // What the pages read of the session when they open; the default reads
    // Session().
    virtual SetupCaps Caps();
    // SEND_TEST_MAIL_REQ with `payload` (516 bytes) through the session's
    // one send lock; nothing without a logged-in session. The default uses
    // Session().
    virtual BOOL SendTestMail(const std::vector<BYTE>& payload);
    // A stock message box that a page runs: its alpha, and its registration
    // as the one open box while it runs (null again when it closes), so that
    // no notice box opens over it. Defaults: the frame's opacity, no
    // registration.
    virtual BYTE MessageBoxOpacity() { return Opacity(); }
    virtual void SetOpenMessageBox(CMessageDlg* box) { (void)box; }
    // The cameras' current pictures for the motion region page; none by
    // default.
    virtual IChannelPictureSource* PictureSource() { return nullptr; }
};

SetupCaps CapsOfSession(const CSessionWnd* session);

// One row per page class: how the frame makes it.
struct SetupPageEntry {
    SetupPageId id;
    const char* name; // its class name; pages that share a class here keep their own
    UINT dialogId;
    UINT background; // of the blank page that stands in until the page is built
    CSetupPage* (*make)(CRemoteSetupDlg* frame, const SetupPageEntry& entry, const PageContext& ctx);
    // The pickers whose answers the page takes: 1 list, 2 time, 4 number.
    int pickers;
};
const SetupPageEntry& PageEntry(SetupPageId id);
const SetupPageEntry* PageEntries(); // SetupPageId::Count rows, in id order

// Called with the frame before its modal run, so that tests can drive it.
using RemoteSetupModalHook = std::function<void(CRemoteSetupDlg* frame)>;
void SetRemoteSetupModalHook(RemoteSetupModalHook hook);

class CRemoteSetupDlg : public CSkinDialog, public IRemoteSetupFrame {
public:
    explicit CRemoteSetupDlg(IRemoteSetupHost& host);
    ~CRemoteSetupDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Top buttons.
    void OnDisplay() { ShowMenu(0); }
    void OnRec() { ShowMenu(1); }
    void OnSystem() { ShowMenu(2); }
    void OnEvent() { ShowMenu(3); }
    void ShowMenu(int menu);

    // Pages. A page already shown is only shown again: its arguments are not
    // applied again.
    void ShowPage(SetupPageId id, int arg1 = 0, int arg2 = 0);
    void ShowCameraCovertPage() { ShowPage(SetupPageId::CameraCovert); }
    void ShowCameraNamePage() { ShowPage(SetupPageId::CameraName); }
    void ShowSpotSettingPage() { ShowPage(SetupPageId::SpotSetting); }
    void ShowCameraStatusPage() { ShowPage(SetupPageId::CameraStatus); }
    void ShowRecordGeneralPage() { ShowPage(SetupPageId::RecordGeneral); }
    void ShowRecordKind0Page(int profile) { ShowPage(SetupPageId::RecordKind0, profile); }
    void ShowRecordKind1Page(int tab) { ShowPage(SetupPageId::RecordKind1, tab); }
    void ShowRecordKind2Page() { ShowPage(SetupPageId::RecordKind2); }
    void ShowRecordKind4Page() { ShowPage(SetupPageId::RecordKind4); }
    void ShowRecordKind5Page() { ShowPage(SetupPageId::RecordKind5); }
    void ShowMotionRegionPage() { ShowPage(SetupPageId::MotionRegion); }
    void ShowRecordSchedulePage() { ShowPage(SetupPageId::RecordSchedule); }
    void ShowPresetPage() { ShowPage(SetupPageId::Preset); }
    void ShowCopyCamPage(int kind, int second) { ShowPage(SetupPageId::CopyCam, kind, second); }
    void ShowScheduleProfilePage() { ShowPage(SetupPageId::ScheduleProfile); }
    void ShowBasicPage() { ShowPage(SetupPageId::Basic); }
    void ShowClientAccountPage(int a, int b) { ShowPage(SetupPageId::ClientAccount, a, b); }
    void ShowAccountLiveChannelPage(int user) { ShowPage(SetupPageId::AccountLiveChannel, user); }
    void ShowAlarmTimerPage() { ShowPage(SetupPageId::AlarmTimer); }
    void ShowAutoDeletePage() { ShowPage(SetupPageId::AutoDelete); }
    void ShowPtzSetupPage() { ShowPage(SetupPageId::PtzSetup); }
    void ShowPtzLimitPage() { ShowPage(SetupPageId::PtzLimit); }
    void ShowPtzControllerPage() { ShowPage(SetupPageId::PtzController); }
    void ShowDstSetupPage() { ShowPage(SetupPageId::DstSetup); }
    void ShowNtpSetupPage() { ShowPage(SetupPageId::NtpSetup); }
    void ShowSmartPage() { ShowPage(SetupPageId::Smart); }
    void ShowEtcPage() { ShowPage(SetupPageId::Etc); }
    void ShowEmailSetupPage() { ShowPage(SetupPageId::EmailSetup); }
    void ShowEmailSchedulePage(int mode) { ShowPage(SetupPageId::EmailSchedule, mode); }
    void ShowEmailOnEventPage() { ShowPage(SetupPageId::EmailOnEvent); }
    void ShowAttachImagePage() { ShowPage(SetupPageId::AttachImage); }
    void ShowEventActionPage() { ShowPage(SetupPageId::EventAction); }
    void ShowEventOverviewPage() { ShowPage(SetupPageId::EventOverview); }
    void ShowEventChannelBitsPage(int type) { ShowPage(SetupPageId::EventChannelBits, type); }
    void ShowEventChannelFlagPage(int type) { ShowPage(SetupPageId::EventChannelFlag, type); }
    void ShowEventTimingPage(int kind) { ShowPage(SetupPageId::EventTiming, kind); }

    // Pickers: one at a time, closed before pages.
    void ShowListPopup(CSetupPage* page, int code, const SetupListRequest& request, BOOL fourColumns);
    void ShowTimePopup(CSetupPage* page, int code, const SetupTimeRequest& request);
    void ShowNumberPopup(CSetupPage* page, int code, const SetupListRequest& request, int min, int max);
    void ClosePopups();

    // Answers of the pickers: they reach the page only while it is the one
    // shown (a page made later at the same address has another serial).
    void OnListChosen(unsigned pageSerial, int code, int index);
    void OnTimeChosen(unsigned pageSerial, int code, int h, int m, int s);
    void OnNumberEntered(unsigned pageSerial, int code, int value);

    // IRemoteSetupFrame: both post, from any thread.
    void PostClose() override;
    void PostRecorderTime(DWORD recorderTime) override;

    // What the pages use.
    setupdb::SetupImage Image() const { return setupdb::SetupImage(m_image); }
    IRemoteSetupHost& Host() const { return m_host; }
    HINSTANCE Resources() const { return m_host.Resources(); }
    PageContext MakeContext(int arg1, int arg2);
    std::string Text(UINT id) const;

    SetupPageId CurrentPageId() const { return m_pPage ? m_currentPage : SetupPageId::None; }
    CSetupPage* CurrentPage() const { return m_pPage; }
    CSetupMenu* Menu() const { return m_pMenu; }
    int MenuIndex() const { return m_pMenu ? m_nMenu : -1; }
    CSetupListPopup* ListPopup() const { return m_pListPopup; }
    CSetupTimePopup* TimePopup() const { return m_pTimePopup; }
    CSetupNumberPopup* NumberPopup() const { return m_pNumberPopup; }

    BYTE m_nDbMajor = 0;
    BYTE m_nDbMinor = 0;
    int m_nTimeDelay = 0;
    BYTE m_bAll960H = 0;
    BYTE m_bMixedChannels = 0;
    BYTE m_bAnalogChannel[16] = {};
    BYTE m_bHideRecordRow = 0;
    int m_bUnicodeTitles = 0;

    CSkinButton m_btnTop[4];
    CSkinButton m_btnClose;
    CSkinCaptionButton m_btnOk;
    CSkinCaptionButton m_btnCancel;

    DECLARE_MESSAGE_MAP()

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnClose() { OnCancel(); }
    void OnBtnClose() { OnCancel(); }
    LRESULT OnNcHitTest(CPoint point);
    LRESULT OnRecorderTime(WPARAM wParam, LPARAM lParam);
    // Closes the pickers, runs the page's leave hook and destroys it.
    void DestroyPage();

    IRemoteSetupHost& m_host;
    std::span<BYTE> m_image;
    CSetupPage* m_pPage = nullptr;
    SetupPageId m_currentPage = SetupPageId::None;
    unsigned m_nPageSerial = 0;
    CSetupMenu* m_pMenu = nullptr;
    int m_nMenu = -1;
    CSetupListPopup* m_pListPopup = nullptr;
    CSetupTimePopup* m_pTimePopup = nullptr;
    CSetupNumberPopup* m_pNumberPopup = nullptr;
};

// The frame's run, as the main window starts it: the frame is registered with
// the session, runs modally and is unregistered. Without OK the held image is
// wiped at once. Returns the modal result.
INT_PTR RunRemoteSetupFrame(IRemoteSetupHost& host);

// The whole of it: the frame's run, then on OK with a logged-in session the
// image is sent back, otherwise the request is no longer pending; the held
// image is wiped either way.
INT_PTR RunRemoteSetup(IRemoteSetupHost& host);

// Wipes in a way the compiler keeps.
void WipeSetupImage(std::span<BYTE> image);
