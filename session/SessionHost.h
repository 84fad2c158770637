// What the recorder session needs of the windows and workers around it.
//
// The session runs three threads of its own (connect, receive, keep-alive)
// and never touches a widget: every call below may come from any of them, so
// an implementation that shows something posts to the UI thread and returns
// at once. None of these calls may wait for the UI thread, because the UI
// thread waits for the session's threads when it tears the session down.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/sys/WinTypes.h"
#include "platform/win/ClientMessages.h"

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

    // Remote playback on the main window (posted or thread-safe; defaults
    // do nothing).
    virtual void EnablePlayButtons(BOOL enable) { (void)enable; }
    virtual void SetPlayButtonState(int button, int state)
    {
        (void)button;
        (void)state;
    }
    // Live view's layout buttons: the nine split buttons to state 0 and the
    // one of `split` to 1; once live has stopped also the 16 channel buttons
    // to 0 and the Pause button disabled.
    virtual void ShowLiveButtons(int split, BOOL stopped)
    {
        (void)split;
        (void)stopped;
    }
    // Split buttons to state 0 and the playback layout for the recorder's
    // channel count.
    virtual void ShowPlayLayout(int channels) { (void)channels; }
    // Play ended: the play toolbar and the play clock go, split mode 14
    // (which asks for live again when it is on), split buttons to state 0,
    // the 16-channel layout.
    virtual void RestoreIdleLayout() {}
    // The channels shown when play began, and the selected audio channel
    // (-1 none).
    virtual void SetPlayShownChannels(DWORD mask) { (void)mask; }
    virtual void SetSelectedAudioChannel(int channel) { (void)channel; }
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

// What a search reply answers.
enum class SearchReply {
    Month,   // PLAY_INFO_MONTH: 376-byte year records, WM_PLAY_INFO_MONTH
    Day,     // PLAY_INFO_DAY: 24-byte range records, WM_PLAY_INFO_DAY
    Event,   // EVENT_INFO (INTERVAL_INFO_REQ): 24-byte range records, WM_EVENT_INFO
    Log,     // LOG_INFO: the reply's bytes, WM_LOG_INFO
    System,  // SYSTEM_INFO: the reply's bytes, WM_SYSTEM_INFO
    Status,  // STATUS_INFO: the reply's bytes, WM_STATUS_INFO
    // The backup calendar's replies; refused and empty ones as Month and Day.
    TransMonth,  // TRANS_INFO_MONTH: 376-byte year records, WM_TRANS_INFO_MONTH
    TransDay,    // TRANS_INFO_DAY: 24-byte range records, WM_TRANS_INFO_DAY
};
constexpr size_t kYearRecordSize = 376;
constexpr size_t kRangeRecordSize = 24;

// The remote search window, while it is open.
class IRemoteSearchWindow {
public:
    virtual ~IRemoteSearchWindow() = default;
    // WM_CLOSE; with subWindowFirst, to its open sub-window first.
    virtual void PostClose(BOOL subWindowFirst) = 0;
    // WM_CLOSE to its open sub-window only.
    virtual void PostCloseSubWindow() = 0;
    virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // The replies to the window's requests. Each is called on the receive
    // thread and only posts: the window acts on the UI thread.
    //
    // A whole reply: `bytes` is the window's own copy (whole records for
    // Month, Day and Event; the reply as it came for Log, System and
    // Status). The window replaces its list, clears its busy flag and acts
    // as on the reply's message.
    virtual void PostSearchReply(SearchReply kind, std::vector<BYTE> bytes)
    {
        (void)kind;
        (void)bytes;
    }
    // The request was refused (or its reply held no whole record): busy
    // cleared, lists kept.
    // postEmpty: Month refused with reason 83 (no recordings) and every Event
    // refusal; the window then also acts on its message with no records.
    virtual void PostSearchRefused(SearchReply kind, BOOL postEmpty)
    {
        (void)kind;
        (void)postEmpty;
    }
    // The reply was larger than the reply buffer and was dropped: busy
    // cleared, lists kept, the page that asked is told.
    virtual void PostSearchDropped(SearchReply kind) { (void)kind; }
    // The sender (wParam) of a notice that opens over the window.
    virtual WPARAM NoticeSender() { return 0; }

    // The size of a backup period (TRANS_ON_ACK, KByte): on the UI thread the
    // window clears its busy flag and hands the size to ShowBackupSize of
    // its open backup page (date and time, event list, day timeline, the
    // first of them that is open), if any.
    virtual void PostBackupSize(DWORD sizeKByte) { (void)sizeKByte; }
    // The size request was refused (TRANS_ON_NACK): busy cleared only.
    virtual void PostBackupSizeRefused() {}
};

// The PTZ panels of the main window (the UI-side object). The session keeps
// the PTZ state and sends; these calls only post to the UI thread, from any
// thread.
class IPtzPanels {
public:
    virtual ~IPtzPanels() = default;
    // The PTZ channel's reply: enable (hasPtz) or disable the four arrows
    // and both preset buttons; with keypadMode, both preset buttons to
    // state 4.
    virtual void PostPtzAck(BOOL hasPtz, BOOL keypadMode) = 0;
    // Both preset buttons of the pan/zoom panel to `state`.
    virtual void PostPresetButtonState(int state) = 0;
    // Closes all three panels (the main window's Pan and Zoom buttons to 0).
    virtual void PostClosePanels() = 0;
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
    // The tile positions shown on the current page (bit n = position n),
    // and the channel a position shows.
    virtual WORD GetVisibleTiles() { return 0; }
    virtual int GetTileChannel(int position) { return position; }
    // Remote playback: view kind (0 idle, 2 remote play), the new-picture
    // marks, tiles of channels the play no longer carries, the event table.
    virtual void SetViewKind(int kind) { (void)kind; }
    virtual void ClearNewMask() {}
    virtual void BlankTilesNotIn(DWORD mask) { (void)mask; }
    virtual void ClearPlayTable() {}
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
    // The live channels with video loss (bit c = channel c).
    virtual WORD VideoLossMask() { return 0; }
};

// A worker that the session owns and stops at teardown (the microphone
// sender, the download writer).
class ISessionWorker {
public:
    virtual ~ISessionWorker() = default;
    // Stops and waits for the worker; afterwards it is deleted.
    virtual void Stop() = 0;
};

// What the session sees of the download writer: the receive thread pushes
// each whole download message, slows down by the queue count, and stops
// the download when the writer has failed; whoever ends the download calls
// Stop.
class ITransferWriter : public ISessionWorker {
public:
    // One whole TRANS_ON_DATA, TRANS_ON_DONE or TRANS_ON_FAIL message: the
    // packet header of its last fragment (host order) and its content, which
    // the writer copies. While the queue holds its limit of bytes the call
    // waits, in short steps that end as soon as the writer stops or
    // *abandon turns true. False when the block was not taken (the writer
    // stopped, or the wait was abandoned).
    virtual bool PushBlock(const DWORD packetHeader[4], const BYTE* payload, size_t length,
                           const std::atomic<bool>* abandon = nullptr) = 0;
    // Queue entries counting the queue's two placeholders, for the
    // producer's (count / 8) ms back-off.
    virtual DWORD QueueCount() const = 0;
    // A write failed: the part is closed as far as it goes, the user has
    // been told, and every further block is dropped. The session stops the
    // download.
    virtual bool HasFailed() const = 0;
    // Writes what the queue already holds, closes the open part, ends the
    // worker and posts WM_TRANS_END to the main window, once. A second
    // caller waits for the first. Safe to call from any thread except the
    // writer's own.
    void Stop() override = 0;
};
