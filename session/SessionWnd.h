// One connection to one recorder: connecting and logging in, the receive
// loop that reads every message and hands it to its handler, the keep-alive,
// the setup database transfer, and the teardown.
//
// Threads: the UI thread creates the session, starts it with Connect() and
// ends it with DestroyWindow(); Thread_Login connects once; Thread_Connecting
// receives and runs every RecvFn_ handler; Thread_KeepAlive sends KEEP_ALIVE.
// Every message leaves through the one SessionSocket (one send lock), from
// whichever thread sends it. The session reaches the main window and the
// other windows only through the interfaces of SessionHost.h.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <mutex>

#include "media/TalkSender.h"
#include "platform/net/Socket.h"
#include "platform/sys/Sync.h"
#include "session/CommandSender.h"
#include "session/Framing.h"
#include "session/PacketHeader.h"
#include "session/PushedRecords.h"
#include "session/Rights.h"
#include "session/SearchStore.h"
#include "session/SessionHost.h"
#include "session/SessionPlay.h"
#include "media/PlaybackBuffer.h"

// The login reply: what the recorder says about itself.
struct RecorderInfo {
    static constexpr size_t kWireSize = 768;
    static constexpr size_t kFirmCount = 20;
    static constexpr size_t kFirmNameSize = 32;

    BYTE protocol_major_ver = 0;  // 0
    BYTE protocol_minor_ver = 0;  // 1
    BYTE product_number = 0;      // 2
    BYTE product_major_ver = 0;   // 3
    BYTE product_minor_ver = 0;   // 4
    BYTE front_ver = 0;           // 5
    BYTE channel_num = 0;         // 6
    BYTE account = 0;             // 7
    BYTE mac_addr[6] = {};        // 8
    BYTE reserved14[2] = {};      // 14
    BYTE caps_a = 0;              // 16
    BYTE caps_b = 0;              // 17
    BYTE reserved18[12] = {};     // 18
    BYTE caps_c = 0;              // 30
    BYTE caps_d = 0;              // 31
    BYTE reserved32[16] = {};     // 32
    char FirmName[kFirmCount][kFirmNameSize] = {};  // 48
    DWORD FirmVer[kFirmCount] = {};                 // 688, host order once parsed
};
static_assert(sizeof(RecorderInfo) == RecorderInfo::kWireSize, "the login reply is 768 bytes");
static_assert(offsetof(RecorderInfo, caps_a) == 16 && offsetof(RecorderInfo, caps_c) == 30);
static_assert(offsetof(RecorderInfo, FirmName) == 48 && offsetof(RecorderInfo, FirmVer) == 688);

// Reads the 768-byte login reply field by field (FirmVer big-endian on the
// wire). FALSE, leaving *info alone, for any other size.
BOOL ParseRecorderInfo(const BYTE* data, size_t size, RecorderInfo* info);

// Model index of a product number; 0 for a number without a model. Only
// kAcceptedModel is served by this client.
int ModelFromProductNumber(BYTE productNumber);
constexpr int kAcceptedModel = 9;

// The setup database: a CRC-32 then the image.
constexpr size_t kDbUpdatableSize = 8176;
constexpr size_t kDbCrcSize = 4;

class CSessionWnd : public ITalkSender {
public:
    // The host outlives the session; null gives a host that does nothing.
    explicit CSessionWnd(ISessionHost* host);
    virtual ~CSessionWnd();
    CSessionWnd(const CSessionWnd&) = delete;
    CSessionWnd& operator=(const CSessionWnd&) = delete;

    // ---- connection ---------------------------------------------------------
    // What the connect dialog gave (texts are cut to their fields).
    void SetConnectInfo(const char* address, int port, const char* userId, const char* password, const char* site);
    // Starts Thread_Login; TRUE when it started.
    BOOL Connect();
    // The teardown: stops every running activity, sends BYE, ends the threads
    // and closes the socket. UI thread only; safe to call twice.
    virtual BOOL DestroyWindow();
    BOOL Teardown() { return DestroyWindow(); }

    // For a receive loop without the connect thread (tests, fuzzing): takes a
    // connected socket; RunReceiveLoop then runs the receive loop on the
    // calling thread until the connection ends or the session stops it.
    void AttachConnectedSocket(SOCKET s);
    // The same for recorder bytes held in memory (the source outlives the
    // loop): RunReceiveLoop reads them without waiting and ends where they end.
    void AttachByteSource(IRecvSource* source);
    void RunReceiveLoop();
    // Handles one message whose header has been read: FALSE ends the
    // connection (its payload could not be read).
    BOOL ReceiveOne(const PacketHeader& header);

    // ---- timing (tests shorten them) ------------------------------------------
    // The fixed pauses of the protocol (after a live stop, a command, a
    // repaint) go through this; a fuzzer sets a pause that returns at once.
    using PauseFn = void (*)(DWORD ms);
    void SetPauseFunction(PauseFn pause) { m_pause = pause ? pause : &Sleep; }
    // Host name resolution, run on a helper thread that the teardown may
    // abandon (tests put a resolver here that hangs).
    using ResolveFn = std::function<BOOL(const char* host, WORD port, sockaddr_in* address)>;
    void SetResolver(ResolveFn resolve);
    void SetKeepAliveInterval(DWORD ms) { m_keepAliveIntervalMs = ms; }
    void SetLoginTimeout(UINT ms) { m_loginTimeoutMs = ms; }
    void SetConnectTimeout(DWORD ms) { m_connectTimeoutMs = ms; }
    // How long one message may take to arrive, and the pause between reads
    // that find the stream ended.
    void SetReceiveTimings(DWORD timeLimitMs, DWORD emptyReadPauseMs)
    {
        m_recvTimeLimitMs = timeLimitMs;
        m_emptyReadPauseMs = emptyReadPauseMs;
    }

    // ---- the windows and workers of this connection ---------------------------
    // Set by the UI thread when the window opens, cleared before it is
    // deleted. The session posts to them under one lock.
    void SetSearchWindow(IRemoteSearchWindow* window);
    void SetSetupFrame(IRemoteSetupFrame* frame);
    void SetFirmwareWindow(IFirmwareWindow* window);
    void SetVideoWindow(IVideoWindow* window);
    void SetLiveSink(ILiveSink* sink);  // null: the default that drops
    // The microphone sender; the session stops and deletes it at teardown.
    void SetMikeSender(std::unique_ptr<ISessionWorker> worker);
    // What starts the microphone sender on an accepted talk (the PC's
    // microphone by default; tests give one of their own). Set before talk.
    using MikeFactory = std::function<std::unique_ptr<ISessionWorker>(ITalkSender* sender)>;
    void SetMikeFactory(MikeFactory factory);
    void SetPtzPanels(IPtzPanels* panels);

    // ---- PTZ (the panels' UI object calls these on the UI thread) -------------
    // The pan/zoom panel has been opened or its mode (0 pan, 1 zoom) changed.
    // On opening the PTZ channel is chosen and PTZ_CHANNEL_REQ sent.
    BOOL OnPtzPanelOpened(int mode);
    void SetPtzMode(int mode) { m_nPtzMode = mode ? 1 : 0; }
    int PtzMode() const { return m_nPtzMode.load(); }
    BOOL IsPtzPanelOpen() const { return m_bPtzPanelOpen.load(); }
    // PTZ_CHANNEL_REQ for m_nPtzChannel in the panel's mode.
    BOOL SendFn_PtzChannelReq();
    // A tile click or a layout change while the panel is open selects the
    // PTZ channel (any thread); a new channel forgets the last reply.
    BOOL SelectPtzChannel(int channel);
    // An arrow (direction 0-3) pressed (released FALSE) or released.
    BOOL SendFn_PtzMoveReq(BOOL released, int direction);
    // A keypad result: function code key + 8 with the value.
    BOOL SendFn_PtzPresetReq(int key, int value);
    // The panels' own codes (13-16): PTZ_MOVE_REQ (code, 0, 0, 0).
    BOOL SendFn_PtzDirect(int code);
    // Learn set: the recorder is in its keypad mode until code 11 leaves it.
    void EnterKeypadMode(int value);
    // Leaves keypad mode (code 11 with the kept value) when it is on.
    // TRUE when the command was due.
    BOOL LeaveKeypadMode();
    // Closes the PTZ panels from any thread: a held arrow is stopped, keypad
    // mode is left, the state is cleared and the close is posted.
    void ClosePtzPanels();
    int PtzChannel() const { return m_nPtzChannel.load(); }
    int PtzAck() const { return m_nPtzAck.load(); }
    BOOL PtzKeypadMode() const { return m_bPtzKeypadMode.load(); }
    int KeypadValue() const { return m_nKeypadValue.load(); }
    // The logged-in account's preset right (none when no account matched).
    BOOL HasPresetRight() const;
    // Chooses the PTZ channel: `current` when its tile is visible and it has
    // no video loss, else the first visible tile's channel without video
    // loss; -1 when there is none.
    static int ChoosePtzChannel(int current, WORD visibleTiles, const int tileChannel[16], WORD videoLoss);

    // ---- talk ----------------------------------------------------------------------
    // A_LISTEN_REQ, only with the sound switch on.
    BOOL SendFn_AListenReq();
    BOOL IsAudioListen() const { return m_bAudioListen.load(); }
    BOOL IsTalkRunning();
    // ITalkSender: one chunk of the microphone as A_LISTEN_ACK_DATA.
    BOOL SendTalkMessage(const TalkHeader& header, const BYTE* payload, size_t length) override;

    // ---- search replies and other requests --------------------------------------
    // Sends a request of the search window (its searches, logs, status and
    // the backup size query): its reply is awaited from now on, and the
    // reply buffer starts empty. A reply nobody awaits is read and dropped.
    BOOL SendSearchRequest(UINT code, const void* payload, UINT length);
    // TRUE while a reply of `fromRecorderCode` is awaited.
    BOOL IsSearchReplyAwaited(UINT fromRecorderCode) const;
    // The session's copies of the last year records and the last range or
    // event records (the store's kept lists).
    std::vector<BYTE> SavedYearList() const { return m_searchStore.KeptYears(); }
    std::vector<BYTE> SavedRangeList() const { return m_searchStore.KeptSegments(); }
    // The saved search and its saved lists are forgotten (rights changes,
    // Stop, a failed play).
    void ClearSavedSearch();
    // Everything kept for the search window goes: the saved search, all
    // four lists and the log record copies (the notice box's Cancel).
    void ClearSearchStore();
    // The saved search, the kept and the saved lists: any thread.
    CSearchStore& SearchStore() { return m_searchStore; }
    const CSearchStore& SearchStore() const { return m_searchStore; }
    BOOL SendFn_RebootReq();

    // ---- senders ----------------------------------------------------------------
    // Builds a zero header for `code`, sends it with its payload. Any thread.
    BOOL SendMessage(UINT code, const void* payload, UINT length);
    // The same for a play command (speed, direction, channel mask, frame
    // credits): in turn with the connection's other play commands, then a
    // 50 ms pause before the next (CCommandSender); the fourth argument is
    // not used.
    BOOL SendCommand(UINT code, const void* payload, UINT length, int unused = 0);
    // The same with the last-fragment bit as asked (microphone audio, the
    // last piece of a firmware file). Refused once the teardown has begun, so
    // nothing of a worker's follows BYE.
    BOOL SendFragment(UINT code, const void* payload, UINT length, BOOL last);
    // The same for a payload that already sits behind 16 bytes of room for
    // the header in `message` (16 + length bytes): sent as it is, no copy.
    BOOL SendFramed(UINT code, BYTE* message, UINT length, BOOL last);
    BOOL StartLive(DWORD channelMask = 0x0000FFFF);
    BOOL StopLive();
    // The sound output of live (TRUE) or playback, and the sound switch
    // (AUDIO_ONOFF_REQ); the senders act only while the Sound button is on.
    void StartAudioThread(BOOL live);
    void StopAudioThread();
    BOOL SendFn_AudioOnReq();
    BOOL SendFn_AudioOffReq();
    // Stops of the activities other parts of the client run; here they stop
    // the recorder's side and clear the state the teardown looks at.
    BOOL StopRemotePlay();

    // ---- remote playback ----------------------------------------------------------
    // The decoders and sound of playback (null: the default that drops).
    void SetPlaySink(IPlaySink* sink);
    // Sends PLAY_ON_REQ or PLAY_EVENT_REQ with its 24-byte range record and
    // marks the request pending; the start time (bytes 16-19) is where a
    // restart starts from until the first frame has been shown.
    BOOL RequestPlay(UINT code, const BYTE* range, UINT length);
    // Channels of the play, chosen in the remote search window.
    void SetPlayChannelMask(DWORD mask) { m_nPlayChannelMask = mask; }
    // Buttons 1 restart backward, 2 step backward, 3 step forward, 4 pause,
    // 7 restart forward, 8 play. UI thread and the pacing thread.
    void PlayControl(int button);
    void RestartPlay(BOOL stepOnly, BOOL forward, BOOL channelCredit, BOOL keepWindow);
    void RefreshPlayChannels();
    // The sound switch during remote play: on restarts play where it is and
    // resumes its sound at normal speed; off pauses its sound.
    void PlaySoundSwitched(BOOL on);
    // The shown channels changed without a restart: the next frame released
    // starts a new generation, so each decoder waits for a key frame.
    void MarkPlayRestart();
    void PausePlayback(BOOL resume);
    // The speed the play clock shows: 0 paused, V forward, V + 1 backward.
    int GetPlaySpeed() const;
    BOOL SendFn_PlayChannelMask();
    void StartPlaybackBuffer();
    void StopDblBufThread();

    BOOL IsRemotePlayOn() const { return m_bRemotePlayOn.load(); }
    BOOL IsPlayReqPending() const { return m_bPlayReqPending.load(); }
    int PlayState() const { return m_play.state.load(); }
    int PlaySpeed() const { return m_play.speed.load(); }
    int PlayCmdState() const { return m_play.cmdState.load(); }
    BOOL IsPlayPaused() const { return m_play.paused.load(); }
    // A restart marked and not yet taken by the pacing, and the generation
    // of the played pictures (each restart taken starts a new one).
    BOOL IsPlayRestartMarked() const { return m_play.restart.load() ? TRUE : FALSE; }
    std::uint32_t PlayGeneration() const { return m_play.generation.load(); }
    int PlayFinish() const { return m_play.finish.load(); }
    // Recorder time of the last frame released (the play clock's time).
    DWORD PlayTime() const { return m_play.playTime.load(); }
    // The 8 bytes of the last PLAY_ABSTIME_CHANGE.
    void GetPlayAbsTime(BYTE out[8]) const;
    // The words A and B of the event an event play starts from.
    void KeepPlayAbsTime(const BYTE (&wordA)[4], const BYTE (&wordB)[4])
    {
        std::lock_guard<std::mutex> lock(m_absTimeLock);
        std::memcpy(m_playAbsTime, wordA, 4);
        std::memcpy(m_playAbsTime + 4, wordB, 4);
    }
    std::shared_ptr<CPlaybackBuffer> PlaybackBuffer() const;

    // ---- downloads ------------------------------------------------------------------
    // A backup page's start, on the UI thread, with the writer's first part
    // already open: the writer becomes the session's, TRANS_DATA_REQ goes
    // out with the 24-byte range. FALSE, and the writer stopped, when a
    // download is already running or the request could not be sent.
    BOOL StartDownload(std::shared_ptr<ITransferWriter> writer, const BYTE* range, UINT length);
    // Ends a download from any thread (UI, receive, teardown): TRANS_OFF_REQ,
    // the writer taken out and stopped after it has written what it holds.
    // A second caller waits for the first. WM_TRANS_END reaches the main
    // window once per download, after its files are closed.
    BOOL StopDownload();
    // The two sizes (MByte) that the notice box shows with the free-space
    // and "not enough space on the recorder" notices; it zeroes them.
    void GetTransInfo(int out[2]) const;
    void SetTransInfo(int first, int second);
    void ZeroTransInfo() { SetTransInfo(0, 0); }
    BOOL HasTransferWriter() const;
    // A download was started and has not been stopped.
    BOOL IsDownloadRunning() const;
    BOOL StopAudioListen();

    // Setup database.
    BOOL SendFn_DBInfoReq();
    BOOL SendFn_DBUpdateReq();
    BOOL SendFn_DBInitReq();
    BOOL SendFn_SetDBUpdatableEx();
    // The relay states of the last DB_UPDATABLE (0 absent, 1 off, 2 on).
    void GetRelayStates(BYTE states[4]) const;
    // Sets the command byte of relay 0-3 in the DB_UPDATABLE record.
    BOOL SetRelayCommand(int relay, BYTE value);
    // The main window clears the request when the setup frame closes without OK.
    // The setup frame ended without OK: nothing is pending, and the copies
    // of the recorder's setup the session holds are wiped.
    void ClearDbPending();

    // ---- state ----------------------------------------------------------------------
    BOOL IsLoggedIn() const { return m_bLogin.load(); }
    BOOL IsConnecting() const { return m_bConnecting.load(); }
    BOOL IsLiveOn() const { return m_bLiveOn.load(); }
    BOOL IsLiveReqPending() const { return m_bLiveReqPending.load(); }
    BOOL IsLiveBlocked() const { return m_bLiveBlocked.load(); }
    BOOL IsDownloadOn() const { return m_bDownloadOn.load(); }
    BOOL IsAudioListenOn() const { return m_bAudioListen.load(); }
    void SetLiveBlocked(BOOL blocked) { m_bLiveBlocked = blocked ? 1 : 0; }
    // The live generation: each LIVE_CHANNEL_INFO starts a new one.
    int LiveGeneration() const { return m_nLiveInfo.load(); }
    // The live freeze starts a new generation, so frames of the old one are
    // not drawn over the frozen picture.
    void BumpLiveGeneration() { ++m_nLiveInfo; }
    // Channels of the last live audio block (0 while the recorder's sound is off).
    int AudioMask() const { return m_nAudioMask.load(); }
    void SetAudioMask(int mask) { m_nAudioMask = mask; }
    BOOL IsDbPending() const { return m_bDbPending.load(); }
    BOOL IsReceiving() const { return m_bSockThreadRunning.load(); }
    BOOL IsKeepAliveRunning() const { return m_bKeepAliveRunning.load(); }
    BOOL IsNewRecorder() const { return m_bNewRecorder.load(); }
    BOOL AudioFlag() const { return m_bAudioFlag.load(); }
    int Model() const { return m_nModel.load(); }
    const RecorderInfo& Hello() const { return m_hello; }
    SOCKET Socket() const { return m_socket.Get(); }
    SessionSocket& Link() { return m_socket; }
    // Received setup content length (CRC included) of the last good reply.
    size_t DbLength() const { return m_nDbLen.load(); }
    const BYTE* DbBuffer() const { return m_dbBuf.Data(); }

    // The records the recorder pushed and the account's rights. Written by
    // the receive thread under RecordLock(); readers on other threads take
    // the lock for a consistent view.
    const PushedRecords& Records() const { return m_records; }
    const Rights& GetRights() const { return m_rights; }
    CRITICAL_SECTION* RecordLock() const { return &m_recordLock; }

    // Capabilities from the login reply.
    BOOL ChannelSelect() const { return m_bChannelSelect; }
    BOOL PasswordRuleOff() const { return m_bPasswordRuleOff; }
    int RecType() const { return m_nRecType; }
    BOOL All960H() const { return m_bAll960H; }
    BOOL MixedChannels() const { return m_bMixedChannels; }
    BOOL HideRecordRow() const { return m_bHideRecordRow; }
    BOOL UnicodeTitles() const { return m_bUnicodeTitles; }

    // ---- connection data (the main window fills them before Connect) ---------------
    char m_szIP[128] = {};
    int m_nPort = 0;
    char m_szUserID[16] = {};
    char m_szPassword[16] = {};
    char m_szSite[260] = {};

protected:
    using RecvFn = BOOL (CSessionWnd::*)(const PacketHeader&);

    // Threads.
    static unsigned Thread_Login(void* arg);
    static unsigned Thread_Connecting(void* arg);
    static unsigned Thread_KeepAlive(void* arg);
    void LoginMain();
    // Resolves on a detached helper that owns its copy of the name; gives up
    // when the teardown begins. *error is the Winsock error on failure.
    BOOL ResolvePeer(const char* host, WORD port, sockaddr_in* peer, int* error);
    void KeepAliveMain();
    virtual BOOL StartKeepAlive();
    // The end of every receive loop: close, reset, tell the main window.
    void EndOfConnection();

    // Dispatch.
    static const std::array<RecvFn, PacketHeader::kMaxCode + 1>& DispatchTable();
    RecvControl Control() const;
    // Reads the whole payload into m_payload (at most 65,535 bytes). FALSE
    // when the read failed or was stopped (then nothing is to be acted on).
    BOOL ReadPayload(const PacketHeader& header);
    BOOL SkipAll(const PacketHeader& header);
    // A reply whose request is not pending: traced and read past, nothing
    // else. `why` completes the trace ("without a download").
    BOOL IgnoreUnasked(const PacketHeader& header, const char* why);
    // Reads a negative reply's reason and posts the notice its table gives.
    // FALSE when the read failed; *reason receives the reason.
    BOOL ReadNackAndNotify(const PacketHeader& header, LONG* reason);
    // The same in two steps, for a handler that acts before its notice.
    BOOL ReadNack(const PacketHeader& header, LONG* reason);
    // `tag`: the WM_NOTICE's wParam (kNoticeEndsConnection for a notice
    // that says why the connection ends, else 0).
    void PostNackNotice(UINT code, LONG reason, WPARAM tag = 0);
    void PostNotice(LPARAM lParam, WPARAM tag = 0);
    void WriteConnectionLog(int subKind);

    // Handlers: session.
    BOOL RecvFn_Unknown(const PacketHeader& header);
    BOOL RecvFn_Ignore(const PacketHeader& header);
    BOOL RecvFn_Hello48Ack(const PacketHeader& header);
    BOOL RecvFn_Bye48(const PacketHeader& header);
    // Live.
    BOOL RecvFn_LiveChannelInfo(const PacketHeader& header);
    BOOL RecvFn_LiveData(const PacketHeader& header);
    BOOL RecvFn_LiveNack(const PacketHeader& header);
    BOOL RecvFn_LiveStopNack(const PacketHeader& header);
    // Remote playback.
    BOOL RecvFn_PlayOnAck(const PacketHeader& header);
    BOOL RecvFn_PlayOnNack(const PacketHeader& header);
    BOOL RecvFn_PlayChannelInfo(const PacketHeader& header);
    BOOL RecvFn_PlayDataFinish(const PacketHeader& header);
    BOOL RecvFn_PlayOnDone(const PacketHeader& header);
    BOOL RecvFn_PlayOnFail(const PacketHeader& header);
    BOOL RecvFn_PlayOffNack(const PacketHeader& header);
    BOOL RecvFn_PlayData(const PacketHeader& header);
    BOOL RecvFn_PlayAbstimeChange(const PacketHeader& header);
    // Puts every per-connection play member back as a new session has it
    // (after stopping the pacing buffer and the sound output); the
    // reassembly buffer too once no receive loop runs.
    void ResetPlayState(BOOL receiveStopped);
    BOOL SendPlayCredit(DWORD frames);
    // The pacing thread's credits: handed to the command sender, which sends
    // them and takes the pause on its own thread. Dropped when no play runs.
    BOOL PostPlayCredit(DWORD frames);
    DWORD VisiblePlayMask();
    int VisibleChannelsBelowCount();
    // Setup database.
    BOOL RecvFn_DBInfoAck(const PacketHeader& header);
    BOOL RecvFn_DBInfoNack(const PacketHeader& header);
    BOOL RecvFn_DBUpdateAck(const PacketHeader& header);
    BOOL RecvFn_DBUpdateNack(const PacketHeader& header);
    BOOL RecvFn_DBInitNack(const PacketHeader& header);
    BOOL RecvFn_DBUpdatable(const PacketHeader& header);
    BOOL RecvFn_SetDBUpdatableAck(const PacketHeader& header);
    BOOL RecvFn_SetDBUpdatableNack(const PacketHeader& header);
    // Records the recorder pushes and the recording state: each reads its
    // whole payload, then hands it to ApplyPushedRecord.
    BOOL RecvFn_PushedRecord(const PacketHeader& header);
    BOOL RecvFn_RecNack(const PacketHeader& header);
    // Firmware replies: to the firmware window, or dropped when none is open.
    BOOL RecvFn_FwReply(const PacketHeader& header);
    BOOL RecvFn_FwNack(const PacketHeader& header);
    void PostToFirmwareWindow(UINT message, WPARAM wParam);
    // PTZ and talk.
    BOOL RecvFn_PtzChannelAck(const PacketHeader& header);
    BOOL RecvFn_AListenAck(const PacketHeader& header);
    BOOL RecvFn_AListenNack(const PacketHeader& header);
    // Stops and deletes the microphone sender; TRUE when one ran.
    BOOL StopMike();
    // Sends PTZ_MOVE_STOP when an arrow's move has not been stopped.
    void StopPtzMove();
    BOOL SendPtzMove(BYTE code, int value);
    // Search replies. TakeSearchReply says whether a reply of the header's
    // code is awaited, and with `ends` stops awaiting it.
    BOOL TakeSearchReply(UINT fromRecorderCode, BOOL ends);
    BOOL RecvFn_SearchAck(const PacketHeader& header);
    BOOL RecvFn_SearchNack(const PacketHeader& header);
    void CompleteSearchReply(SearchReply kind);
    // A refusal (or a reply without a whole record, as "no data"): the
    // notice of its table, then the window is told.
    void RefuseSearch(SearchReply kind, LONG reason);
    // Other replies that only give a notice.
    BOOL RecvFn_NoticeNack(const PacketHeader& header);
    // Downloads.
    BOOL RecvFn_TransOnAck(const PacketHeader& header);
    BOOL RecvFn_TransOnNack(const PacketHeader& header);
    BOOL RecvFn_TransOffNack(const PacketHeader& header);
    BOOL RecvFn_TransOnData(const PacketHeader& header);
    BOOL RecvFn_TransOnDone(const PacketHeader& header);
    BOOL RecvFn_TransOnFail(const PacketHeader& header);
    std::shared_ptr<ITransferWriter> TransferWriter() const;
    // Puts the download members back as a new connection has them (no
    // download may run: the caller has stopped it).
    void ResetDownloadState();
    // Applies one pushed record (payload in m_payload) and carries out what
    // it asks for. Runs on the receive thread.
    virtual void ApplyPushedRecord(UINT code, const BYTE* data, size_t length);
    void CarryOut(const PushEffects& fx);
    void CarryOut(const RightsEffects& fx);
    WORD VideoCovertMask();

    // Posts under m_windowLock to the windows that are open.
    void CloseSearchWindow(BOOL subWindowFirst);
    void CloseSetupFrame();
    void CloseFirmwareWindow();

    ISessionHost* m_host;
    SessionSocket m_socket;

    // Thread control. Each running flag is set before its thread starts and
    // cleared by the thread as its last act; the handles are joined at
    // teardown.
    std::atomic<BYTE> m_bRecvStop{1};
    std::atomic<BYTE> m_bKeepAliveStop{1};
    std::atomic<DWORD> m_nConnectThreadID{0};
    std::atomic<DWORD> m_nSockThreadID{0};
    std::atomic<DWORD> m_nKeepAliveThreadID{0};
    std::atomic<bool> m_bLoginThreadRunning{false};
    std::atomic<bool> m_bSockThreadRunning{false};
    std::atomic<bool> m_bKeepAliveRunning{false};
    HANDLE m_hLoginThread = nullptr;
    HANDLE m_hSockThread = nullptr;
    HANDLE m_hKeepAliveThread = nullptr;
    CRITICAL_SECTION m_threadLock;  // guards the handles
    bool m_bTornDown = false;
    // Set when the teardown begins: nothing new is started from then on.
    std::atomic<BYTE> m_bClosing{0};

    DWORD m_keepAliveIntervalMs = 10000;
    UINT m_loginTimeoutMs = kLoginTimeoutMs;
    DWORD m_connectTimeoutMs = 20000;
    DWORD m_recvTimeLimitMs = kRecvTimeLimitMs;
    DWORD m_emptyReadPauseMs = 1;
    PauseFn m_pause = &Sleep;
    // The play commands and their pauses; posts are open while a remote play
    // runs.
    CCommandSender m_commands{[this](UINT code, const void* payload, UINT length) {
                                  return SendMessage(code, payload, length);
                              },
                              [this](DWORD ms) { m_pause(ms); }};
    ResolveFn m_resolve;
    IRecvSource* m_pSource = nullptr;

    // Login and state.
    RecorderInfo m_hello;
    std::atomic<int> m_nModel{0};
    BYTE m_bHelloSeen = 0;  // receive thread only
    std::atomic<BYTE> m_bConnecting{0};
    // Published last, after every field of the login reply has been written,
    // so a reader that sees it set also sees the capabilities.
    std::atomic<BYTE> m_bLogin{0};
    // The recorder answered the login (accepted or refused): the teardown
    // writes the log-out record, unless BYE48 or a live refusal ended it.
    std::atomic<BYTE> m_bLogoutLogDue{0};
    std::atomic<BYTE> m_bNewRecorder{0};
    std::atomic<BYTE> m_bAudioFlag{0};
    int m_nAudioIndicator = -1;  // last state given to the indicator (receive thread)
    std::atomic<int> m_nAudioMask{0};
    // The login reply's capabilities. The windows' painting reads some of
    // them while the login is still under way, and a recorder may answer
    // the login twice: atomic, so such a read is never torn or a race.
    std::atomic<BYTE> m_bChannelSelect{0};
    std::atomic<BYTE> m_bPlayTileCheck{0};
    std::atomic<int> m_nRecType{0};
    std::atomic<int> m_bPasswordRuleOff{0};
    std::atomic<BYTE> m_bAll960H{0};
    std::atomic<BYTE> m_bMixedChannels{0};
    std::atomic<BYTE> m_bHideRecordRow{0};
    std::atomic<int> m_bUnicodeTitles{0};

    // Activities.
    std::atomic<BYTE> m_bLiveOn{0};
    std::atomic<BYTE> m_bLiveReqPending{0};
    std::atomic<BYTE> m_bPlayReqPending{0};
    std::atomic<BYTE> m_bLiveBlocked{0};
    std::atomic<int> m_nLiveInfo{0};
    std::atomic<BYTE> m_bRemotePlayOn{0};
    std::atomic<BYTE> m_bDownloadOn{0};
    std::atomic<BYTE> m_bAudioListen{0};

    // Reassembly buffers, allocated once with the session.
    ReassemblyBuffer m_liveBuf{ReassemblyBuffer::kStreamCapacity};
    ReassemblyBuffer m_transBuf{ReassemblyBuffer::kStreamCapacity};
    ReassemblyBuffer m_dbBuf{ReassemblyBuffer::kStreamCapacity};
    // One whole single-message payload (receive thread only).
    std::unique_ptr<BYTE[]> m_payload;

    // Setup database. m_bDbPending: a request of the user is unanswered (or
    // its image is being edited). m_bDbAwaiting: a DB_INFO_REQ was sent and
    // its reply has not come; only then may a reply fill m_dbBuf.
    // m_bDbStray: the fragments of an unasked reply are being dropped.
    std::atomic<BYTE> m_bDbPending{0};
    std::atomic<BYTE> m_bDbAwaiting{0};
    BYTE m_bDbStray = 0;
    // A DB_UPDATE_REQ went out and its answer has not come.
    std::atomic<BYTE> m_bDbUpdateSent{0};
    std::atomic<size_t> m_nDbLen{0};
    // The DB_UPDATE_REQ payload last built, resent as it is by a later
    // update (the image it came from is wiped once it is built). Guards it
    // and m_dbBuf's content between the UI and receive threads.
    std::mutex m_dbKeptLock;
    std::vector<BYTE> m_dbKept;
    // Wipes the kept payload and the received setup (it may hold passwords).
    void WipeDbCopies();
    // A DB_INFO_ACK that opens nothing: wiped, no longer awaited or
    // pending, and the user told.
    void RefuseDbInfo();
    mutable CRITICAL_SECTION m_recordLock;  // guards m_dbUpdatable, m_records, m_rights
    BYTE m_dbUpdatable[4 + kDbUpdatableSize] = {};
    PushedRecords m_records;
    Rights m_rights;

    // Windows and workers.
    CRITICAL_SECTION m_windowLock;
    IRemoteSearchWindow* m_pSearchDlg = nullptr;
    IRemoteSetupFrame* m_pSetupDlg = nullptr;
    IFirmwareWindow* m_pFwDlg = nullptr;
    IVideoWindow* m_pVideoWnd = nullptr;
    ILiveSink m_nullSink;
    std::atomic<ILiveSink*> m_pLiveSink{&m_nullSink};
    std::unique_ptr<ISessionWorker> m_pMikeThread;
    IPtzPanels* m_pPtzPanels = nullptr;

    // PTZ (any thread).
    std::atomic<int> m_nPtzChannel{0};
    std::atomic<int> m_nPtzAck{0};
    std::atomic<BYTE> m_bPtzKeypadMode{0};
    std::atomic<int> m_nKeypadValue{0};
    std::atomic<int> m_nPtzMode{0};
    std::atomic<BYTE> m_bPtzPanelOpen{0};
    // An arrow's PTZ_MOVE_REQ not yet followed by its stop.
    std::atomic<BYTE> m_bPtzMoving{0};

    // Talk: m_mikeLock guards the sender's creation and removal.
    CRITICAL_SECTION m_mikeLock;
    MikeFactory m_mikeFactory;
    std::atomic<BYTE> m_bTalkRequested{0};

    // Search replies: one buffer for every reply of the search window
    // (receive thread). A request sent asks for its own reply to start
    // empty: one bit per request kind, as in m_nSearchAwaited, so that a
    // request sent while another reply is between its fragments leaves that
    // reply whole.
    ReassemblyBuffer m_searchBuf{ReassemblyBuffer::kSearchCapacity};
    std::atomic<DWORD> m_nSearchResetDue{0};
    // One bit per request kind of the search window whose reply is awaited;
    // cleared when the reply ends and whenever the window changes.
    std::atomic<DWORD> m_nSearchAwaited{0};
    CSearchStore m_searchStore;

    // Remote playback. The play state words are shared with the pacing
    // threads without a lock; the state machine's sequences, and live
    // starts, take m_playLock (never held while the pacing threads are
    // joined); the buffer and the sound output are swapped under
    // m_playBufLock.
    class PlayTarget : public IPlaybackTarget {
    public:
        explicit PlayTarget(CSessionWnd* s) : m_s(s) {}
        void SendCredit(DWORD frames) override;
        void PauseAtEnd() override;
        bool QueueFrame(int channel, void* block) override;
        bool HasDecoder(int channel) override;
        void ShowPlayTime(DWORD seconds) override;
        DWORD VisibleChannelMask() override;
        void UpdateAudioChannel(DWORD mask) override;
        void ClearAudioMask() override;
        int AudioChannelSlot(DWORD mask) override;
        bool QueueAudio(int slot, const BYTE* block, size_t length) override;
        bool HasAudioOutput() override;

    private:
        CSessionWnd* m_s;
    };
    PlayShared m_play;
    PlayTarget m_playTarget{this};
    IPlaySink m_nullPlaySink;
    std::atomic<IPlaySink*> m_pPlaySink{&m_nullPlaySink};
    std::recursive_mutex m_playLock;
    mutable std::mutex m_playBufLock;
    std::shared_ptr<CPlaybackBuffer> m_pPlaybackBuffer;
    std::shared_ptr<IAudioOutput> m_pPlayAudio;
    std::atomic<DWORD> m_nPlayChannelMask{0xFFFF};
    std::atomic<DWORD> m_playInfoMask{0};
    std::atomic<BYTE> m_bEventPlay{0};
    mutable std::mutex m_absTimeLock;
    BYTE m_playAbsTime[8] = {};
    // PLAY_DATA has a reassembly buffer of its own, so a stray live
    // fragment cannot spoil a playback frame (receive thread only).
    ReassemblyBuffer m_playBuf{ReassemblyBuffer::kStreamCapacity};
    // Set by a stop on another thread: the receive thread empties m_playBuf.
    std::atomic<BYTE> m_bPlayBufStale{0};

    // Downloads. m_pTransfer is swapped under m_transLock; the receive
    // thread pushes to its own reference outside the lock. m_transStopLock
    // makes stops of several threads one after the other.
    mutable std::mutex m_transLock;
    std::shared_ptr<ITransferWriter> m_pTransfer;
    std::mutex m_transStopLock;
    // Set by StartDownload: the receive thread empties m_transBuf before the
    // first fragment of the new download.
    std::atomic<BYTE> m_bTransResetDue{0};
    // Ends a push waiting on a full queue when the session goes.
    std::atomic<bool> m_bTransAbandon{false};
    std::atomic<int> m_transInfo[2] = {0, 0};
};
