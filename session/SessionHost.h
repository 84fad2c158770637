// What the recorder session needs of the windows and workers around it.
//
// The session runs three threads of its own (connect, receive, keep-alive)
// and never touches a widget: every call below may come from any of them, so
// an implementation that shows something posts to the UI thread and returns
// at once. None of these calls may wait for the UI thread, because the UI
// thread waits for the session's threads when it tears the session down.
#pragma once

#include <cstddef>

#include "platform/sys/WinTypes.h"
#include "ui/TransferMessages.h"

// Messages the session posts to the main window (wParam 0 stands for the
// main window itself where a window is expected).
constexpr UINT WM_NOTICE = 0x5226;             // lParam = category << 16 | code
constexpr UINT WM_OPEN_REMOTE_SETUP = 0x5227;  // the setup image is in SetupDbImage()
constexpr UINT WM_CONNECTION_LOST = 0x5241;    // wParam 0, lParam 0
constexpr UINT WM_RECORDER_TIME = 0x5254;      // to the setup frame's DST page, wParam = recorder time
constexpr UINT WM_RIGHT_CHANGE = 0x5255;       // to the remote search window, wParam 0, 1 or 2
constexpr UINT WM_ALARM_POPUP = 0x5258;
constexpr UINT WM_TRANS_END = 0x524A;          // the download progress window goes away
constexpr UINT WM_CLOSE_PLAY_TOOLBAR = 0x525A;
// The recorder that answered the login is another model: the main window
// shows the box "Not RZ7300M!" (OK only). The session posts notice 0x20000
// right behind it, which disconnects. Chosen above every number the windows
// exchange (0x5220-0x525A), inside the WM_USER range.
constexpr UINT WM_SHOW_NOT_RECORDER = 0x5270;
// The main window's own: the login timer set or killed from the session's
// threads (wParam 1 set with lParam ms, 0 kill), and the button changes the
// session asks for from its threads (wParam what, lParam the value).
constexpr UINT WM_MAIN_LOGIN_TIMER = 0x5402;
constexpr UINT WM_MAIN_HOST_BUTTONS = 0x5403;
// WM_CONNECTION_LOST and WM_NOTICE of one connection, tagged with its serial
// (wParam) so that what an ended connection posted late never acts on the
// next one; lParam as in the original message.
constexpr UINT WM_MAIN_SESSION_LOST = 0x5404;
constexpr UINT WM_MAIN_SESSION_NOTICE = 0x5405;

// The recorder's firmware replies, posted to the firmware window; wParam is
// the recorder's reason on the negative ones, 0 otherwise.
constexpr UINT WM_FW_UPDATE_ACK = 0x522A;
constexpr UINT WM_FW_UPDATE_NACK = 0x522B;
constexpr UINT WM_FW_DATA_RX_DONE = 0x522C;
constexpr UINT WM_FW_DATA_RX_FAIL = 0x522D;
constexpr UINT WM_FW_UPDATE_DONE = 0x522E;
constexpr UINT WM_FW_UPDATE_FAIL = 0x522F;

// The main window's login time-out timer: set when HELLO has been sent,
// killed by the login reply or BYE48; when it fires the main window shows
// notice 0x10004 and disconnects.
constexpr UINT_PTR TIMER_LOGIN_TIMEOUT = 21058;
constexpr UINT kLoginTimeoutMs = 60000;

// The main window's copy of the recorder's setup image.
constexpr size_t kSetupDbImageSize = 64872;

// Client log records the session writes (kind 2 = connection).
constexpr int kClientLogConnection = 2;
constexpr int kClientLogLogin = 1;
constexpr int kClientLogLogout = 2;
constexpr int kClientLogFailed = 4;

// The main window, as seen by the session.
class ISessionHost {
public:
    virtual ~ISessionHost() = default;

    // Thread-safe post to the main window.
    virtual void PostToMain(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // TIMER_LOGIN_TIMEOUT on the main window.
    virtual void SetLoginTimer(UINT elapseMs) = 0;
    virtual void KillLoginTimer() = 0;
    // One client log record; name and text are zero-terminated (or fill
    // their 32 / 128 bytes). Never carries a password.
    virtual void WriteClientLog(int kind, int subKind, const char* name, const char* text) = 0;

    // Button states (the skinned buttons' state numbers).
    virtual void SetConnectButtonState(int state) = 0;
    virtual void SetAudioIndicatorState(int state) = 0;
    virtual void EnableLiveButton(BOOL enable) = 0;
    virtual void SetLiveButtonState(int state) = 0;
    virtual void ShowMikeButton(BOOL show) = 0;
    virtual void SetMikeButtonState(int state) = 0;
    virtual void SetRecordButtonState(int state) = 0;
    // Relay2-Relay4 (Relay1 is always there).
    virtual void EnableUpperRelayButtons(BOOL enable) = 0;
    // Relay states 0 absent, 1 off, 2 on, for relays 1-4.
    virtual void UpdateRelayButtons(const BYTE status[4]) = 0;
    // Closes the password prompt of the system commands when it is open.
    virtual void ClosePasswordDialog() = 0;

    // Questions.
    virtual BOOL IsLocalPlayerOpen() = 0;
    virtual BOOL IsDownloadFolderUsable() = 0;

    // The main window's setup image (kSetupDbImageSize bytes). The session
    // writes it on the receive thread only while a request of its own is
    // unanswered and no setup frame is open, and then posts
    // WM_OPEN_REMOTE_SETUP; it reads it on the UI thread to send it back.
    virtual BYTE* SetupDbImage() = 0;
    virtual BOOL IsRemoteSetupOpen() = 0;
    // The main window's sound switch (the Sound button).
    virtual BOOL IsSoundOn() { return FALSE; }
};

// A host that does nothing and has no setup image: stands in for a missing
// main window, and is a base for hosts that care about a few calls only.
class NullSessionHost : public ISessionHost {
public:
    void PostToMain(UINT, WPARAM, LPARAM) override {}
    void SetLoginTimer(UINT) override {}
    void KillLoginTimer() override {}
    void WriteClientLog(int, int, const char*, const char*) override {}
    void SetConnectButtonState(int) override {}
    void SetAudioIndicatorState(int) override {}
    void EnableLiveButton(BOOL) override {}
    void SetLiveButtonState(int) override {}
    void ShowMikeButton(BOOL) override {}
    void SetMikeButtonState(int) override {}
    void SetRecordButtonState(int) override {}
    void EnableUpperRelayButtons(BOOL) override {}
    void UpdateRelayButtons(const BYTE*) override {}
    void ClosePasswordDialog() override {}
    BOOL IsLocalPlayerOpen() override { return FALSE; }
    BOOL IsDownloadFolderUsable() override { return FALSE; }
    BYTE* SetupDbImage() override { return nullptr; }
    BOOL IsRemoteSetupOpen() override { return FALSE; }
};

// The remote search window, while it is open.
class IRemoteSearchWindow {
public:
    virtual ~IRemoteSearchWindow() = default;
    // WM_CLOSE; with subWindowFirst, to its open sub-window first.
    virtual void PostClose(BOOL subWindowFirst) = 0;
    // WM_CLOSE to its open sub-window only.
    virtual void PostCloseSubWindow() = 0;
    virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The remote setup frame, while it is open.
class IRemoteSetupFrame {
public:
    virtual ~IRemoteSetupFrame() = default;
    virtual void PostClose() = 0;
    // WM_RECORDER_TIME to its daylight-saving page when that page is open.
    virtual void PostRecorderTime(DWORD recorderTime) = 0;
};

// The firmware upgrade window, while it exists.
class IFirmwareWindow {
public:
    virtual ~IFirmwareWindow() = default;
    virtual void PostClose() = 0;
    virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Called by the teardown on the UI thread before BYE: ends a running
    // upload, waits for its thread and forgets the session, so that no piece
    // follows BYE and the session is never used after it is gone.
    virtual void EndUpload() {}
};

// The video window. Its calls take the window's own locks and are safe from
// the receive thread.
class IVideoWindow {
public:
    virtual ~IVideoWindow() = default;
    virtual void LeaveFullScreen() = 0;
    virtual void SetChannelMask(DWORD mask, BOOL resetMap) = 0;
    virtual void SetChannelCovert(int channel, BOOL covert) = 0;
    virtual BOOL IsChannelCovert(int channel) = 0;
    virtual void Repaint(BOOL erase) = 0;
};

// Where live content goes (decoders and sound). Called on the receive thread
// and, for start and stop, on whichever thread starts or stops live. The
// default does nothing.
class ILiveSink {
public:
    virtual ~ILiveSink() = default;
    // Live was asked for; channels is the recorder's channel count (4, 7, 8, 16).
    virtual void OnLiveStart(int channels) { (void)channels; }
    // Live has stopped; every queued frame may be drained now.
    virtual void OnLiveStop() {}
    // LIVE_CHANNEL_INFO: bits 0-15 channels delivered, 16-31 video loss.
    virtual void OnLiveChannelInfo(DWORD word) { (void)word; }
    // One whole live frame or audio block (valid during the call only) and
    // the header of its last fragment (word 3 carries the recorder time).
    virtual void OnLiveContent(const BYTE* data, size_t length, DWORD recorderTime)
    {
        (void)data;
        (void)length;
        (void)recorderTime;
    }
    // What the session calls: the content with the live freeze (while
    // videoBlocked, video frames are dropped but sound still plays). The
    // default hands the content on as above.
    virtual void OnLiveData(const BYTE* data, size_t length, DWORD recorderTime, BOOL videoBlocked)
    {
        (void)videoBlocked;
        OnLiveContent(data, length, recorderTime);
    }
    // The sound output: created for live (TRUE) or playback sound, removed
    // by StopAudio (also alone, when the recorder refuses live).
    virtual void StartAudio(BOOL live) { (void)live; }
    virtual void StopAudio() {}
};

// A worker that the session owns and stops at teardown (the microphone
// sender, the download writer).
class ISessionWorker {
public:
    virtual ~ISessionWorker() = default;
    // Stops and waits for the worker; afterwards it is deleted.
    virtual void Stop() = 0;
};
