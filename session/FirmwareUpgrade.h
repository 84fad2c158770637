// The firmware upgrade without its widgets: the dialog's state as a plain
// struct changed by small functions, the upload thread, and the engine that
// joins them to the session. The dialog draws from FwUpgradeState and hands
// its clicks and messages to CFwUpgradeEngine; nothing here touches a widget.
//
// Threads: everything runs on the UI thread except the upload thread, which
// reads the file, sends its pieces through the session and only posts.
#pragma once

#include "platform/win/ClientMessages.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/sys/WinTypes.h"
#include "session/FirmwareFile.h"
#include "session/SessionHost.h"

class CSessionWnd;

constexpr UINT kFwPieceSize = 8000;

// Row and status texts.
constexpr int kTextFwRefused = 5083;    // NACK reason 1
constexpr int kTextFwBusy17 = 5191;     // NACK reason 17
constexpr int kTextFwBusy18 = 5192;     // NACK reason 18
constexpr int kTextFwFailed = 5193;     // RX_FAIL, FAIL, DONE without the whole file
constexpr int kTextFwDone = 5194;
constexpr int kTextFwStopped = 5190;
constexpr int kTextFwFileError = 9000;  // the file changed or could not be read
constexpr int kTextFwSending = 5186;    // status area, state 1
constexpr int kTextFwReceived = 5187;   // status area, state 3
constexpr LPARAM kNoticeFwRestart = 0x80005;

enum class FwUploadResult : LPARAM {
    Complete = 0,  // every byte sent, bit 30 on the last piece
    Stopped = 1,   // asked to stop; bit 30 never went out
    FileError = 2, // a short read or a read error; nothing more sent
    SendFailed = 3,
};

// Where the engine's messages go: the session in the program, a fake in tests.
class IFwLink {
public:
    virtual ~IFwLink() = default;
    virtual BOOL SendUpdateRequest(const BYTE request[kFwRequestSize]) = 0;
    // Any thread. `message` holds 16 bytes of room for the header, then the
    // `length` bytes of the piece: the message leaves in one buffer, without
    // a copy per piece.
    virtual BOOL SendPiece(BYTE* message, UINT length, BOOL last) = 0;
};

// The session as an IFwLink: every message through its send lock.
class SessionFwLink : public IFwLink {
public:
    explicit SessionFwLink(CSessionWnd* session) : m_session(session) {}
    BOOL SendUpdateRequest(const BYTE request[kFwRequestSize]) override;
    BOOL SendPiece(BYTE* message, UINT length, BOOL last) override;

private:
    CSessionWnd* m_session;
};

using FwPoster = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

// Thread_FwUpgrade: sends one file in 8000-byte pieces, bit 30 on the last
// piece only and only after every byte was read and sent.
class CFwUploadThread {
public:
    CFwUploadThread() = default;
    ~CFwUploadThread();
    CFwUploadThread(const CFwUploadThread&) = delete;
    CFwUploadThread& operator=(const CFwUploadThread&) = delete;

    // Takes the open file; `size` bytes are sent from it.
    BOOL Start(FwFile file, std::uint64_t size, IFwLink* link, FwPoster post, WPARAM generation);
    void RequestStop() { m_stop = true; }
    // Waits for the thread (it never waits on the UI thread).
    void Join();
    bool Joinable() const { return m_thread.joinable(); }
    // The thread has done its last post (it may still be returning).
    bool Finished() const { return m_finished.load(); }
    // How the last upload ended; valid once Finished().
    FwUploadResult Result() const { return m_result.load(); }

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{true};
    std::atomic<FwUploadResult> m_result{FwUploadResult::Stopped};
    FwFile m_file;
    std::uint64_t m_size = 0;
    IFwLink* m_link = nullptr;
    FwPoster m_post;
    WPARAM m_generation = 0;
};

enum class FwPhase {
    Idle,       // nothing asked
    Requested,  // FW_UPDATE_REQ sent, no answer yet
    Uploading,  // acknowledged; the upload thread runs
    Uploaded,   // the thread ended; waiting for the recorder's verdict
};

struct FwRowState {
    bool checked = false;
    bool enabled = false;
    bool visible = false;
    int statusText = 0;  // 0: empty
    int progress = 0;    // 0-100
    bool showPercent = false;
};

struct FwUpgradeState {
    bool sixRows = false;
    std::array<FwModuleSlot, kFwModuleCount> moduleSlots;
    std::array<FwRowState, kFwMaxRows> rows;
    int curSlot = 0;
    FwPhase phase = FwPhase::Idle;
    bool uploadRunning = false;   // the thread has not reported its end
    bool uploadComplete = false;  // the whole file went out, bit 30 last
    bool stopped = false;         // the current module ended as after Stop
    bool stopRequested = false;   // Stop was pressed for the current module
    bool closing = false;
    WPARAM generation = 0;
    // A verdict (RX_FAIL, FAIL, DONE) that came while the upload thread still
    // ran, and its reason: it takes effect when the thread reports its end,
    // so the UI thread never waits on a send. 0: none.
    UINT heldVerdict = 0;
    LONG heldReason = 0;
    int doneCount = 0;
    int statusState = 0;  // 0 nothing, 1 sending, 3 received

    // Buttons: Start and Stop share one place.
    bool startVisible = true;
    bool startEnabled = false;
    bool stopVisible = false;
    bool stopEnabled = false;
    int stopButtonState = 3;  // 0 normal, 3 disabled look
    bool closeEnabled = true;

    int RowCount() const { return FwRowCount(sixRows); }
    bool InProgress() const { return phase != FwPhase::Idle; }
};

// What a state change asks the engine to do.
struct FwEffects {
    int sendRequestSlot = -1;  // open the slot's file again and send its request
    bool startUpload = false;
    bool stopUpload = false;   // ask the thread to stop (its end is posted)
    bool postRestartNotice = false;
    bool closeWindow = false;
};

// The state functions (UI thread; no I/O).
void FwInit(FwUpgradeState& s, const FwScanResult& scan);
FwEffects FwOnCheckClicked(FwUpgradeState& s, int row, bool checked);
FwEffects FwOnStart(FwUpgradeState& s);
// Picks the next ticked module, or finishes the run.
FwEffects FwNextRequest(FwUpgradeState& s);
// The chosen module's file could not be opened again as it was scanned.
FwEffects FwOnFileChanged(FwUpgradeState& s);
FwEffects FwOnReply(FwUpgradeState& s, UINT message, LONG reason);
void FwOnUploadProgress(FwUpgradeState& s, WPARAM generation, int percent);
FwEffects FwOnUploadEnd(FwUpgradeState& s, WPARAM generation, FwUploadResult result);
FwEffects FwOnStop(FwUpgradeState& s);
// Close (912): the restart question after a done module; Esc: no question.
FwEffects FwOnClose(FwUpgradeState& s, bool escape);

// Joins the state, the file checks, the upload thread and the session.
class CFwUpgradeEngine {
public:
    // `postToSelf` posts to the firmware window (any thread); `postToMain`
    // posts to the main window.
    CFwUpgradeEngine(std::unique_ptr<IFwLink> link, const FwRecorderModules& recorder, FwPoster postToSelf,
                     FwPoster postToMain);
    ~CFwUpgradeEngine();
    CFwUpgradeEngine(const CFwUpgradeEngine&) = delete;
    CFwUpgradeEngine& operator=(const CFwUpgradeEngine&) = delete;

    void Load(const FwScanResult& scan) { FwInit(m_state, scan); }
    const FwUpgradeState& State() const { return m_state; }

    void OnCheckClicked(int row, bool checked) { Apply(FwOnCheckClicked(m_state, row, checked)); }
    void OnStart() { Apply(FwOnStart(m_state)); }
    void OnStop() { Apply(FwOnStop(m_state)); }
    // Closing: ends the upload while events keep running (replies that
    // arrive meanwhile are dropped), then the notice when a module was done.
    // TRUE when the window is to close.
    BOOL OnClose(bool escape);
    // The window's messages; TRUE when the message was one of ours.
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The teardown's call: ends the upload, waits, forgets the session.
    void EndUpload();
    bool HasLink() const { return m_link != nullptr; }

private:
    void Apply(FwEffects fx);
    void StopAndJoin();

    std::unique_ptr<IFwLink> m_link;
    FwRecorderModules m_recorder;
    FwPoster m_postToSelf;
    FwPoster m_postToMain;
    FwUpgradeState m_state;
    FwFile m_pending;  // the requested module's file, opened and checked
    std::uint64_t m_pendingSize = 0;
    CFwUploadThread m_thread;
};
