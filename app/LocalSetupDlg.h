// The local setup window: a modal skinned frame with a side menu that shows
// one of four pages at a time over the main window's working copy of the
// local settings, and the pick list that offers the global page's choices.
// Nothing done inside the window changes the running program; the main
// window applies the copy on OK.
#pragma once

#include <array>
#include <functional>

#include "app/LocalSettings.h"
#include "platform/sys/Resource.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinStatic.h"

class CLocalGlobalPage;
class CLocalOpacityPage;
class CLocalAudioBufPage;
class CLocalCameraNamePage;
class CLocalSetupMenu;
class CLocalPickListDlg;
class QWidget;

constexpr UINT IDD_LOCAL_SETUP = 200;
constexpr UINT IDD_LOCAL_SETUP_MENU = 201;
constexpr UINT IDD_LOCAL_GLOBAL_PAGE = 202;
constexpr UINT IDD_LOCAL_OPACITY_PAGE = 203;
constexpr UINT IDD_LOCAL_PICK_LIST = 204;
constexpr UINT IDD_LOCAL_AUDIO_BUF_PAGE = 205;
constexpr UINT IDD_LOCAL_CAMERA_NAME_PAGE = 10036;

constexpr int IDC_LOCAL_SET = 430;
constexpr int IDC_LOCAL_CLOSE = 435;
constexpr int IDC_LOCAL_MENU_FIRST = 450;  // 450-454: global, opacity, audio buffer, camera name, deinterlace
constexpr int IDC_LOCAL_ROW_LABEL = 790;   // pick list rows 790-820

constexpr int kLocalSetupWidth = 618;
constexpr int kLocalSetupHeight = 546;
// Where every page sits in the frame, and its size.
constexpr CRect kLocalPageRect(197, 83, 197 + 403, 83 + 417);

constexpr int kPickListMaxRows = 31;
constexpr int kPickListRowHeight = 21;

// Texts of ours: the settings could not be stored; a chosen folder's path is
// longer than the storage folder field holds.
constexpr UINT IDS_LOCAL_NOT_SAVED = 9001;
constexpr UINT IDS_LOCAL_PATH_TOO_LONG = 9002;

// What the local setup window reads from the main window.
class ILocalSetupHost {
public:
    virtual ~ILocalSetupHost() = default;
    virtual HINSTANCE LocalSetupResources() = 0;
    // The video window's view kind: 0 while it shows nothing.
    virtual int LocalSetupViewKind() = 0;
    virtual BOOL LocalSetupFromRemovable() = 0;
    // Opacity entry 8, for the message boxes the window shows.
    virtual BYTE LocalSetupBoxOpacity() = 0;
};

// A page's request for a pick list: 1 to 31 row texts, the clicked label's
// rectangle in screen coordinates and the list's width.
struct PickListRequest {
    int rows = 0;
    std::array<CString, kPickListMaxRows> texts;
    CRect anchor;
    int width = 0;
};

// Window size for a request: w x (rows x 21 + 10), rows clamped to 1-31.
CSize PickListSize(const PickListRequest& request);
// Top-left corner in screen coordinates: the list's horizontal centre on
// the anchor's left edge, its top one pixel below the anchor's top.
CPoint PickListOrigin(const PickListRequest& request);

// Called with each modal window of the local setup (the frame, the message
// boxes) before it runs, so that tests can drive it.
using LocalSetupModalHook = std::function<void(CWnd* dialog)>;
void SetLocalSetupModalHook(LocalSetupModalHook hook);
void RunLocalSetupModalHook(CWnd* dialog);

// The stock message box with one line and OK only.
void ShowLocalSetupMessage(CWnd* parent, ILocalSetupHost* host, UINT textId);

class CLocalSetupDlg : public CSkinDialog {
public:
    CLocalSetupDlg(CWnd* mainWnd, ILocalSetupHost* host, LocalSettingsCopy* copy, BYTE opacity);
    ~CLocalSetupDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnBtnSet();
    void OnBtnClose();
    void ShowGlobalPage();
    void ShowOpacityPage();
    void ShowAudioBufPage();
    void ShowCameraNamePage();
    // Destroys every page and the pick list, except `keep`.
    void DestroyOtherPages(CWnd* keep);
    void ShowPickList(CWnd* page, int field, const PickListRequest& request);
    void ClosePickList();
    // `serial` names the page the list was opened for: a choice goes to the
    // current global page only when it is that same page.
    void OnPickListChoice(unsigned serial, int field, int row);

    LocalSettingsCopy* Copy() const { return m_pSettingsCopy; }
    ILocalSetupHost* Host() const { return m_pHost; }
    unsigned GlobalPageSerial() const { return m_nGlobalPageSerial; }

    CSkinButton m_btnSet;
    CSkinCaptionButton m_btnOk;
    CSkinCaptionButton m_btnCancel;
    CSkinButton m_btnClose;
    CLocalSetupMenu* m_pMenu = nullptr;
    CLocalGlobalPage* m_pGlobalPage = nullptr;
    CLocalOpacityPage* m_pOpacityPage = nullptr;
    CLocalAudioBufPage* m_pAudioBufPage = nullptr;
    CLocalCameraNamePage* m_pCameraNamePage = nullptr;
    CLocalPickListDlg* m_pPickList = nullptr;
    LocalSettingsCopy* m_pSettingsCopy;
    BYTE m_nOpacity;
    CWnd* m_pMainWnd;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnNcHitTest(CPoint point);

    ILocalSetupHost* m_pHost;
    unsigned m_nGlobalPageSerial = 0;
};

class CLocalSetupMenu : public CSkinDialog {
public:
    explicit CLocalSetupMenu(CLocalSetupDlg* frame);
    ~CLocalSetupMenu() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnBtnGlobal();
    void OnBtnOpacity();
    void OnBtnAudioBuf();
    void OnBtnCameraName();

    CSkinCaptionButton m_buttons[5];
    CLocalSetupDlg* m_pFrame;

    DECLARE_MESSAGE_MAP()

protected:
    void Select(int index);
    void OnClose() { DestroyWindow(); }
};

class CLocalPickListDlg : public CSkinDialog {
public:
    CLocalPickListDlg(CLocalSetupDlg* frame, unsigned pageSerial, int field, const PickListRequest& request);
    ~CLocalPickListDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnRowClicked(UINT id);

    int Rows() const { return m_request.rows; }
    CSkinStatic m_rows[kPickListMaxRows];
    CLocalSetupDlg* m_pFrame;
    unsigned m_nPageSerial;
    int m_nField;
    PickListRequest m_request;
    int m_nWidth = 0;
    int m_nHeight = 0;

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnNcHitTest(CPoint point);
    void OnClose() { DestroyWindow(); }

    CBitmap m_bmpFrame[9];
    CBitmap m_bmpRow[3];
};
