// The notice box: every subsystem reports an error or an event by posting
// WM_NOTICE (category << 16 | code) to the main window, which shows at most
// one box at a time and, for some notices, asks and then acts.
//
// DecideNotice is the table: from (category, code) and the facts it
// depends on to the lines, the buttons and the action after each answer. It
// touches no window and no session. CNoticeBox runs it: it shows the box,
// re-checks what may have changed while the box was open, and acts through
// the main window's INoticeHost.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sys/Resource.h"
#include "platform/win/Wnd.h"

class CMessageDlg;
class CPasswordInputDlg;

constexpr int kNoticeLastCategory = 21;

// What follows an answer.
enum class NoticeAction {
    None,
    OpenRemoteSearch,   // OK of (4, 0) with a saved search
    ClearSavedSearch,   // Cancel of (4, 0) with a saved search
    ResendDbUpdate,     // OK of category 7, when logged in
    Reboot,             // OK of (8, 5), when logged in: with right 7 REBOOT_REQ, else notice (15, 0)
    SendDbInit,         // OK of category 16, when logged in
    RunFirmware,        // OK of (11, 0): when logged in and no setup request is pending
    ToggleRelay,        // OK of category 21, when logged in
    SystemRestart,      // category 20: the password flow
};

struct NoticeFacts {
    BOOL loggedIn = FALSE;
    BOOL hasSavedSearch = FALSE;
    int transInfo[2] = {0, 0}; // the session's sizes, MByte
    int shortfallMByte = 0;    // kept by the remote search window
    int fileVersion[4] = {0, 0, 0, 0};
};

struct NoticeDecision {
    BOOL show = FALSE;            // FALSE: no box, no action
    std::vector<std::string> lines;
    int buttons = 1;              // 0 OK and Cancel, 1 OK only, 2 Cancel only
    NoticeAction onOk = NoticeAction::None;
    NoticeAction onCancel = NoticeAction::None;
    BOOL zeroTransInfo = FALSE;   // the two sizes are shown once, then zeroed
    BOOL deleteFirmwareWindow = FALSE;
};

// Text by string number.
using NoticeTextFn = std::function<std::string(UINT id)>;

// Category 2 disconnects before anything else; this says nothing about it.
NoticeDecision DecideNotice(int category, int code, const NoticeFacts& facts, const NoticeTextFn& text);

// What the notice box needs of the main window and its session.
class INoticeHost {
public:
    virtual ~INoticeHost() = default;
    virtual void Disconnect() = 0;
    virtual BOOL IsLoggedIn() = 0;
    // Row `row` of the logged-in account's rights (7 = system).
    virtual BOOL HasRight(int row) = 0;
    virtual BOOL HasSavedSearch() = 0;
    // Zeroes the saved search, frees the four kept lists and the kept
    // items, and zeroes their counts.
    virtual void ClearSavedSearch() = 0;
    virtual void GetTransInfo(int out[2]) = 0;
    virtual void ZeroTransInfo() = 0;
    virtual int ShortfallMByte() = 0;
    virtual void GetFileVersion(int out[4]) = 0;
    virtual void OpenRemoteSearch() = 0;
    virtual void SendDbUpdateReq() = 0;
    virtual void SendRebootReq() = 0;
    virtual void SendDbInitReq() = 0;
    virtual BOOL IsDbRequestPending() = 0;
    // Runs the firmware upgrade window modally.
    virtual void RunFirmwareWindow() = 0;
    // Deletes the firmware upgrade window object and clears the session's
    // pointer to it.
    virtual void DeleteFirmwareWindow() = 0;
    virtual void ToggleRelay() = 0;
    virtual void PostNotice(int category, int code) = 0;
    // Whether `typed` is the password of the current login, compared
    // exactly. The password itself never leaves the session.
    virtual BOOL IsLoginPassword(const CString& typed) = 0;
    virtual BYTE Opacity(int index) = 0;
    virtual HINSTANCE ResourceLibrary() = 0;
    // The main window: measuring, parent of the prompts; enabled again after
    // the password prompt.
    virtual CWnd* MainWindow() = 0;
};

// Hook for tests: called with each box or prompt just before it runs
// modally (after its window exists, from inside its first event-loop turn).
using NoticeModalHook = std::function<void(CWnd* dialog)>;

class CNoticeBox {
public:
    explicit CNoticeBox(INoticeHost& host) : m_host(host) {}
    CNoticeBox(const CNoticeBox&) = delete;
    CNoticeBox& operator=(const CNoticeBox&) = delete;

    // WM_NOTICE: lParam = category << 16 | code, wParam = the sender.
    LRESULT OnNotice(WPARAM wParam, LPARAM lParam);
    // `endOf` is the serial of the connection whose end the notice tells
    // (0: any other notice). A notice that arrives while a box is up is
    // dropped, except that the end of a connection is always told, once:
    // its first notice waits for the box and shows once that is answered,
    // and a later one of the same end (the disconnect behind a BYE) is
    // dropped.
    void ShowNotice(CWnd* sender, int category, int code, DWORD endOf = 0);
    // A box of the main window's own that tells why a connection ended
    // (the wrong recorder): while it runs, the notice of that end waits for
    // it as for a notice box.
    class COtherBox {
    public:
        explicit COtherBox(CNoticeBox& notice);
        ~COtherBox();
        COtherBox(const COtherBox&) = delete;
        COtherBox& operator=(const COtherBox&) = delete;

    private:
        CNoticeBox& m_notice;
    };
    // The program is quitting: a waiting notice is dropped and none waits
    // from now on.
    void Stop();
    BOOL IsBoxOpen() const { return m_pNoticeDlg ? TRUE : FALSE; }
    BOOL IsEndNoticeWaiting() const { return m_waiting.category >= 0 ? TRUE : FALSE; }
    // The newest connection whose end has been told (shown or waiting).
    DWORD LastToldEnd() const { return m_dwToldEnd; }
    BOOL IsPasswordOpen() const { return m_pPasswordDlg ? TRUE : FALSE; }
    // Closes the password prompt of the system commands when it is open.
    void ClosePasswordDialog();

    CMessageDlg* m_pNoticeDlg = nullptr;
    CPasswordInputDlg* m_pPasswordDlg = nullptr;
    NoticeModalHook m_modalHook;

private:
    struct WaitingNotice {
        int category = -1;
        int code = 0;
    };

    BOOL IsAnyBoxUp() const { return m_pNoticeDlg || m_nOtherBoxes > 0 ? TRUE : FALSE; }
    void Present(CWnd* sender, int category, int code);
    void ShowWaiting();
    int RunBox(CWnd* parent, const std::vector<std::string>& lines, int buttons);
    void Act(NoticeAction action);
    void SystemRestart();

    INoticeHost& m_host;
    DWORD m_dwToldEnd = 0;  // the newest connection whose end was told
    WaitingNotice m_waiting;
    int m_nOtherBoxes = 0;
    bool m_bStopped = false;
};
