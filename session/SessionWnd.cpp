#include "session/SessionWnd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/IpAddressText.h"
#include "session/SessionLive.h"

namespace {

constexpr LPARAM kNoticeSocketFailed = 0x00000;
constexpr LPARAM kNoticeConnectFailed = 0x10000;
constexpr LPARAM kNoticeConnectRefused = 0x10001;
constexpr LPARAM kNoticeAddressNotAvailable = 0x10002;
constexpr LPARAM kNoticeHostUnreachable = 0x10003;
constexpr LPARAM kNoticeDisconnect = 0x20000;

constexpr DWORD kReceivePollMs = 50;
constexpr DWORD kKeepAliveStepMs = 50;
// A recorder that has taken nothing of what was sent for this long has
// stopped reading (a keep-alive stuck in a send is then released by shutting
// the socket down); one still reading a backlog (megabytes of firmware can
// sit in the socket buffers) is waited for up to the longer limit, so BYE
// still reaches it.
constexpr DWORD kRecorderStuckMs = 5000;
constexpr DWORD kRecorderBacklogLimitMs = 20000;
constexpr size_t kMaxPayloadBuffer = PacketHeader::kMaxPayload + 1;

// Waits while `busy` holds and the recorder keeps taking what was sent:
// false once it has taken nothing for kRecorderStuckMs, or the limit passed.
template <class Busy>
bool WaitWhileRecorderTakes(SessionSocket& link, Busy busy)
{
    DWORD waited = 0;
    DWORD sinceTaken = 0;
    int unsent = link.UnsentBytes();
    while (busy()) {
        if (sinceTaken >= kRecorderStuckMs || waited >= kRecorderBacklogLimitMs)
            return false;
        Sleep(kKeepAliveStepMs);
        waited += kKeepAliveStepMs;
        sinceTaken += kKeepAliveStepMs;
        const int now = link.UnsentBytes();
        if (now >= 0 && now < unsent)
            sinceTaken = 0;
        unsent = now;
    }
    return true;
}

// Copies a text into a fixed field, always terminated, cut to fit.
void CopyText(char* field, size_t size, const char* text)
{
    if (size == 0)
        return;
    std::memset(field, 0, size);
    if (!text)
        return;
    const size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
}

// The length of a text in a field that need not be terminated.
size_t FieldLength(const char* field, size_t size) { return strnlen(field, size); }

LPARAM ConnectFailureNotice(int err)
{
    switch (err) {
    case WSAETIMEDOUT:
        return kNoticeConnectFailed;
    case WSAECONNREFUSED:
        return kNoticeConnectRefused;
    case WSAEADDRNOTAVAIL:
        return kNoticeAddressNotAvailable;
    case WSAEHOSTUNREACH:
        return kNoticeHostUnreachable;
    default:
        return kNoticeConnectFailed | (static_cast<LPARAM>(err) & 0xFFFF);
    }
}

NullSessionHost g_nullHost;

// What a resolver helper shares with the login thread. The helper keeps it
// alive on its own, so a login thread that stopped waiting (the teardown
// began) can leave while getaddrinfo still runs.
struct ResolveState {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    BOOL ok = FALSE;
    int error = 0;
    sockaddr_in peer{};
};

// How often a login thread waiting for a name looks at the teardown flag.
constexpr DWORD kResolveCheckMs = 20;

} // namespace

// ------------------------------------------------------------ login reply

BOOL ParseRecorderInfo(const BYTE* data, size_t size, RecorderInfo* info)
{
    if (!data || !info || size != RecorderInfo::kWireSize)
        return FALSE;
    RecorderInfo r;
    r.protocol_major_ver = data[0];
    r.protocol_minor_ver = data[1];
    r.product_number = data[2];
    r.product_major_ver = data[3];
    r.product_minor_ver = data[4];
    r.front_ver = data[5];
    r.channel_num = data[6];
    r.account = data[7];
    std::memcpy(r.mac_addr, data + 8, sizeof r.mac_addr);
    std::memcpy(r.reserved14, data + 14, sizeof r.reserved14);
    r.caps_a = data[16];
    r.caps_b = data[17];
    std::memcpy(r.reserved18, data + 18, sizeof r.reserved18);
    r.caps_c = data[30];
    r.caps_d = data[31];
    std::memcpy(r.reserved32, data + 32, sizeof r.reserved32);
    std::memcpy(r.FirmName, data + 48, sizeof r.FirmName);
    for (size_t i = 0; i < RecorderInfo::kFirmCount; ++i)
        if (!ReadBE32(data, size, 688 + 4 * i, &r.FirmVer[i]))
            return FALSE;
    *info = r;
    return TRUE;
}

int ModelFromProductNumber(BYTE productNumber)
{
    switch (productNumber) {
    case 0:
    case 1:
        return 1;
    case 5:
    case 8:
        return 4;
    case 10:
        return 7;
    case 11:
        return 5;
    case 20:
        return 6;
    case 30:
        return 8;
    case 31:
        return 9;
    default:
        return 0;  // 2, 3 and 4 have a name but no model index
    }
}

// ------------------------------------------------------------ the object

CSessionWnd::CSessionWnd(ISessionHost* host)
    : m_host(host ? host : &g_nullHost), m_payload(new BYTE[kMaxPayloadBuffer]())
{
    m_host->SetConnectButtonState(1);
}

CSessionWnd::~CSessionWnd()
{
    DestroyWindow();
    // The password stays in memory no longer than the session.
    volatile char* p = m_szPassword;
    for (size_t i = 0; i < sizeof m_szPassword; ++i)
        p[i] = 0;
}

void CSessionWnd::SetConnectInfo(const char* address, int port, const char* userId, const char* password,
                                 const char* site)
{
    CopyText(m_szIP, sizeof m_szIP, address);
    m_nPort = port;
    CopyText(m_szUserID, sizeof m_szUserID, userId);
    CopyText(m_szPassword, sizeof m_szPassword, password);
    CopyText(m_szSite, sizeof m_szSite, site);
}

void CSessionWnd::SetSearchWindow(IRemoteSearchWindow* window)
{
    CSingleLock lock(&m_windowLock);
    // A window that comes or goes awaits nothing yet, nor any more.
    if (window != m_pSearchDlg)
        m_nSearchAwaited = 0;
    m_pSearchDlg = window;
}

void CSessionWnd::SetSetupFrame(IRemoteSetupFrame* frame)
{
    CSingleLock lock(&m_windowLock);
    m_pSetupDlg = frame;
}

void CSessionWnd::SetFirmwareWindow(IFirmwareWindow* window)
{
    CSingleLock lock(&m_windowLock);
    m_pFwDlg = window;
}

void CSessionWnd::SetVideoWindow(IVideoWindow* window)
{
    CSingleLock lock(&m_windowLock);
    m_pVideoWnd = window;
}

void CSessionWnd::SetLiveSink(ILiveSink* sink) { m_pLiveSink.store(sink ? sink : &m_nullSink); }

void CSessionWnd::SetMikeSender(std::unique_ptr<ISessionWorker> worker)
{
    CSingleLock lock(&m_mikeLock);
    m_pMikeThread = std::move(worker);
}

void CSessionWnd::CloseSearchWindow(BOOL subWindowFirst)
{
    CSingleLock lock(&m_windowLock);
    if (m_pSearchDlg)
        m_pSearchDlg->PostClose(subWindowFirst);
}

void CSessionWnd::CloseSetupFrame()
{
    CSingleLock lock(&m_windowLock);
    if (m_pSetupDlg)
        m_pSetupDlg->PostClose();
}

void CSessionWnd::CloseFirmwareWindow()
{
    CSingleLock lock(&m_windowLock);
    if (m_pFwDlg)
        m_pFwDlg->PostClose();
}

void CSessionWnd::PostNotice(LPARAM lParam, WPARAM tag)
{
    m_host->PostToMain(WM_NOTICE, tag, lParam);
}

void CSessionWnd::WriteConnectionLog(int subKind)
{
    char name[33] = {};
    char text[129] = {};
    std::memcpy(name, m_szUserID, FieldLength(m_szUserID, sizeof m_szUserID));
    std::memcpy(text, m_szIP, FieldLength(m_szIP, sizeof m_szIP));
    m_host->WriteClientLog(kClientLogConnection, subKind, name, text);
}

BOOL CSessionWnd::SendMessage(UINT code, const void* payload, UINT length)
{
    const PacketHeader header = PacketHeader::Make(code, length);
    return SendPacket(m_socket, header, payload, length);
}

BOOL CSessionWnd::SendCommand(UINT code, const void* payload, UINT length, int unused)
{
    (void)unused;
    // The recorder takes commands of this kind one at a time.
    return m_commands.Send(code, payload, length);
}

void CSessionWnd::SetResolver(ResolveFn resolve) { m_resolve = std::move(resolve); }

// ------------------------------------------------------------ connecting

BOOL CSessionWnd::Connect()
{
    CSingleLock lock(&m_threadLock);
    if (m_bTornDown || m_hLoginThread)
        return FALSE;
    unsigned id = 0;
    m_bLoginThreadRunning = true;
    m_hLoginThread = _beginthreadex(nullptr, 0, &CSessionWnd::Thread_Login, this, 0, &id);
    if (!m_hLoginThread) {
        m_bLoginThreadRunning = false;
        return FALSE;
    }
    m_nConnectThreadID = id;
    return TRUE;
}

unsigned CSessionWnd::Thread_Login(void* arg)
{
    CSessionWnd* self = static_cast<CSessionWnd*>(arg);
    self->LoginMain();
    self->m_nConnectThreadID = 0;
    self->m_bLoginThreadRunning = false;
    return 0;
}

void CSessionWnd::LoginMain()
{
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET s = CreateTcpSocket();
    if (s == INVALID_SOCKET) {
        m_host->PostToMain(WM_CONNECTION_LOST, 0, 0);
        PostNotice(kNoticeSocketFailed);
        WSACleanup();
        return;
    }
    SetSocketKeepAlive(s, TRUE, 3000, 2000);
    // Every message goes out in one write, and the play commands are spaced
    // 50 ms apart by their sender: one held back until the recorder
    // acknowledged the message before (up to its 40 ms delayed
    // acknowledgement while it streams) would reach it too soon after the
    // command before.
    SetSocketNoDelay(s, TRUE);

    char address[260] = {};
    std::memcpy(address, m_szIP, FieldLength(m_szIP, sizeof m_szIP));
    // Digits and dots are read as the connect dialog and the address book
    // read them; anything else is a host name for the resolver.
    if (IsIpAddressText(address))
        NormalizeIpText(address, sizeof address);

    // The recorder compares both fields in lower case.
    BYTE hello[32] = {};
    const size_t userLength = FieldLength(m_szUserID, sizeof m_szUserID);
    const size_t passLength = FieldLength(m_szPassword, sizeof m_szPassword);
    for (size_t i = 0; i < userLength; ++i)
        hello[i] = static_cast<BYTE>(std::tolower(static_cast<unsigned char>(m_szUserID[i])));
    for (size_t i = 0; i < passLength; ++i)
        hello[16 + i] = static_cast<BYTE>(std::tolower(static_cast<unsigned char>(m_szPassword[i])));

    int err = 0;
    sockaddr_in peer{};
    if (m_nPort <= 0 || m_nPort > 0xFFFF || address[0] == 0) {
        err = WSAEADDRNOTAVAIL;
    } else if (!ResolvePeer(address, static_cast<WORD>(m_nPort), &peer, &err)) {
        // err is set
    } else if (!m_bClosing.load()) {
        // Only the connect itself counts as connecting: a slow name lookup
        // must not hold up Quit, which waits for this flag.
        m_bConnecting = 1;
        if (ConnectSocket(s, peer, m_connectTimeoutMs) != 0)
            err = WSAGetLastError() ? WSAGetLastError() : WSAETIMEDOUT;
    }

    if (err != 0 || m_bClosing.load()) {
        TRACE("Thread_Login: connect failed, error %d\n", err);
        m_bConnecting = 0;
        WriteConnectionLog(kClientLogFailed);
        closesocket(s);
        PostNotice(ConnectFailureNotice(err ? err : WSAECONNABORTED));
        m_host->PostToMain(WM_CONNECTION_LOST, 0, 0);
        std::memset(hello, 0, sizeof hello);
        WSACleanup();
        return;
    }

    m_socket.Attach(s);
    m_bRecvStop = 0;
    {
        CSingleLock lock(&m_threadLock);
        unsigned id = 0;
        m_bSockThreadRunning = true;
        m_hSockThread = _beginthreadex(nullptr, 0, &CSessionWnd::Thread_Connecting, this, 0, &id);
        if (!m_hSockThread) {
            m_bSockThreadRunning = false;
            m_bConnecting = 0;
            std::memset(hello, 0, sizeof hello);
            EndOfConnection();
            return;
        }
        m_nSockThreadID = id;
    }
    // The timer is asked for before HELLO leaves, so that a quick reply's
    // "kill timer" can never reach the main window ahead of it.
    m_host->SetLoginTimer(m_loginTimeoutMs);
    const PacketHeader header = PacketHeader::Make(ToRecorder::HELLO, sizeof hello);
    SendPacket(m_socket, header, hello, sizeof hello);
    std::memset(hello, 0, sizeof hello);
    m_bConnecting = 0;
}

BOOL CSessionWnd::ResolvePeer(const char* host, WORD port, sockaddr_in* peer, int* error)
{
    auto state = std::make_shared<ResolveState>();
    ResolveFn resolve = m_resolve ? m_resolve : ResolveFn(&ResolveHostIPv4);
    try {
        // getaddrinfo cannot be interrupted: it runs on a helper of its own
        // with its own copy of the name, and hands its result back through
        // the shared state, whether anybody still waits for it or not.
        std::thread([state, resolve = std::move(resolve), name = std::string(host), port] {
            sockaddr_in address{};
            const BOOL ok = resolve(name.c_str(), port, &address);
            const int err = ok ? 0 : (WSAGetLastError() ? WSAGetLastError() : WSAHOST_NOT_FOUND);
            {
                std::lock_guard<std::mutex> lock(state->lock);
                state->ok = ok;
                state->error = err;
                state->peer = address;
                state->done = true;
            }
            state->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        *error = WSAENOBUFS;
        return FALSE;
    }
    std::unique_lock<std::mutex> lock(state->lock);
    while (!state->done) {
        if (m_bClosing.load()) {
            TRACE("Thread_Login: name lookup abandoned at teardown\n");
            *error = WSAECONNABORTED;
            return FALSE;
        }
        state->finished.wait_for(lock, std::chrono::milliseconds(kResolveCheckMs));
    }
    if (!state->ok) {
        *error = state->error;
        return FALSE;
    }
    *peer = state->peer;
    return TRUE;
}

// ------------------------------------------------------------ receiving

unsigned CSessionWnd::Thread_Connecting(void* arg)
{
    CSessionWnd* self = static_cast<CSessionWnd*>(arg);
    self->RunReceiveLoop();
    self->m_nSockThreadID = 0;
    self->m_bSockThreadRunning = false;
    return 0;
}

void CSessionWnd::AttachConnectedSocket(SOCKET s)
{
    m_socket.Attach(s);
    m_bRecvStop = 0;
}

void CSessionWnd::AttachByteSource(IRecvSource* source)
{
    m_pSource = source;
    m_bRecvStop = source ? 0 : 1;
}

RecvControl CSessionWnd::Control() const
{
    RecvControl ctl;
    ctl.hSocket = m_socket.Get();
    ctl.pSource = m_pSource;
    ctl.pStop = &m_bRecvStop;
    ctl.dwTimeLimitMs = m_recvTimeLimitMs;
    ctl.dwEmptyReadPauseMs = m_emptyReadPauseMs;
    return ctl;
}

void CSessionWnd::RunReceiveLoop()
{
    if (m_pSource) {
        // Bytes in memory: every message is there already, nothing to wait for.
        while (m_bRecvStop.load() != 1) {
            PacketHeader header;
            if (!ReceiveHeader(Control(), &header) || !ReceiveOne(header))
                break;
        }
        EndOfConnection();
        return;
    }
    const SOCKET s = m_socket.Get();
    while (s != INVALID_SOCKET && m_bRecvStop.load() != 1) {
        DWORD events = 0;
        const DWORD wait = WaitSocketEvents(s, kReceivePollMs, &events);
        if (wait == WAIT_TIMEOUT)
            continue;
        if (wait != WAIT_OBJECT_0)
            break;
        // Bytes that are already here are handled before a close is acted
        // on: the close is only reported once they have all been read.
        if (events & FD_READ) {
            PacketHeader header;
            if (!ReceiveHeader(Control(), &header)) {
                if (m_bRecvStop.load() != 1)
                    TRACE("FD_READ... LoopReceive error...\n");
                break;
            }
            if (!ReceiveOne(header))
                break;
            continue;
        }
        if (events & FD_CLOSE) {
            m_socket.ShutdownSend();
            break;
        }
    }
    EndOfConnection();
}

void CSessionWnd::EndOfConnection()
{
    m_socket.Close();
    m_bRecvStop = 1;
    m_bAudioFlag = 0;
    m_nAudioIndicator = 0;
    m_liveBuf.Reset();
    m_transBuf.Reset();
    m_playBuf.Reset();
    if (m_bDbAwaiting.exchange(0))
        m_dbBuf.Reset();
    m_bDbStray = 0;
    m_host->SetAudioIndicatorState(0);
    m_host->PostToMain(WM_CONNECTION_LOST, 0, 0);
    PostNotice(kNoticeDisconnect);
}

const std::array<CSessionWnd::RecvFn, PacketHeader::kMaxCode + 1>& CSessionWnd::DispatchTable()
{
    static const std::array<RecvFn, PacketHeader::kMaxCode + 1> table = [] {
        std::array<RecvFn, PacketHeader::kMaxCode + 1> t;
        t.fill(&CSessionWnd::RecvFn_Unknown);
        using namespace FromRecorder;
        t[BYE48] = &CSessionWnd::RecvFn_Bye48;
        t[HELLO48_ACK] = &CSessionWnd::RecvFn_Hello48Ack;

        t[LIVE_CHANNEL_INFO] = &CSessionWnd::RecvFn_LiveChannelInfo;
        t[LIVE_DATA] = &CSessionWnd::RecvFn_LiveData;
        t[LIVE_NACK] = &CSessionWnd::RecvFn_LiveNack;
        t[LIVE_STOP_NACK] = &CSessionWnd::RecvFn_LiveStopNack;

        t[PLAY_ON_ACK] = &CSessionWnd::RecvFn_PlayOnAck;
        t[PLAY_ON_NACK] = &CSessionWnd::RecvFn_PlayOnNack;
        t[PLAY_CHANNEL_INFO] = &CSessionWnd::RecvFn_PlayChannelInfo;
        t[PLAY_DATA_FINISH] = &CSessionWnd::RecvFn_PlayDataFinish;
        t[PLAY_ON_DONE] = &CSessionWnd::RecvFn_PlayOnDone;
        t[PLAY_ON_FAIL] = &CSessionWnd::RecvFn_PlayOnFail;
        t[PLAY_OFF_NACK] = &CSessionWnd::RecvFn_PlayOffNack;
        t[PLAY_DATA] = &CSessionWnd::RecvFn_PlayData;
        t[PLAY_ABSTIME_CHANGE] = &CSessionWnd::RecvFn_PlayAbstimeChange;

        for (UINT code : {LIVE_STOP_ACK, PLAY_OFF_ACK, TRANS_OFF_ACK, A_LISTEN_STOP_ACK, DB_INIT_ACK,
                          SEND_TEST_MAIL_ACK, REBOOT_ACK, POWEROFF_ACK})
            t[code] = &CSessionWnd::RecvFn_Ignore;

        t[PTZ_CHANNEL_ACK] = &CSessionWnd::RecvFn_PtzChannelAck;
        t[A_LISTEN_ACK] = &CSessionWnd::RecvFn_AListenAck;
        t[A_LISTEN_NACK] = &CSessionWnd::RecvFn_AListenNack;
        for (UINT code : {PLAY_INFO_MONTH_ACK, PLAY_INFO_DAY_ACK, EVENT_INFO_ACK, LOG_INFO_ACK, SYSTEM_INFO_ACK,
                          STATUS_INFO_ACK, TRANS_INFO_MONTH_ACK, TRANS_INFO_DAY_ACK})
            t[code] = &CSessionWnd::RecvFn_SearchAck;
        for (UINT code : {PLAY_INFO_MONTH_NACK, PLAY_INFO_DAY_NACK, EVENT_INFO_NACK, LOG_INFO_NACK,
                          SYSTEM_INFO_NACK, STATUS_INFO_NACK, TRANS_INFO_MONTH_NACK, TRANS_INFO_DAY_NACK})
            t[code] = &CSessionWnd::RecvFn_SearchNack;

        t[TRANS_ON_ACK] = &CSessionWnd::RecvFn_TransOnAck;
        t[TRANS_ON_NACK] = &CSessionWnd::RecvFn_TransOnNack;
        t[TRANS_OFF_NACK] = &CSessionWnd::RecvFn_TransOffNack;
        t[TRANS_ON_DATA] = &CSessionWnd::RecvFn_TransOnData;
        t[TRANS_ON_DONE] = &CSessionWnd::RecvFn_TransOnDone;
        t[TRANS_ON_FAIL] = &CSessionWnd::RecvFn_TransOnFail;
        for (UINT code : {REBOOT_NACK, POWEROFF_NACK, SEND_TEST_MAIL_NACK})
            t[code] = &CSessionWnd::RecvFn_NoticeNack;

        t[DB_INFO_ACK] = &CSessionWnd::RecvFn_DBInfoAck;
        t[DB48_INFO_NACK] = &CSessionWnd::RecvFn_DBInfoNack;
        t[DB_UPDATE_ACK] = &CSessionWnd::RecvFn_DBUpdateAck;
        t[DB_UPDATE_NACK] = &CSessionWnd::RecvFn_DBUpdateNack;
        t[DB_INIT_NACK] = &CSessionWnd::RecvFn_DBInitNack;
        t[DB_UPDATABLE] = &CSessionWnd::RecvFn_DBUpdatable;
        t[SET_DB_UPDATABLE_ACK] = &CSessionWnd::RecvFn_SetDBUpdatableAck;
        t[SET_DB_UPDATABLE_NACK] = &CSessionWnd::RecvFn_SetDBUpdatableNack;

        for (UINT code : {REC_ON_ACK, REC_OFF_ACK, REC_STATUS, EVENT_ALARM, SYS_ETC_INFO, SYS_ETC_INFO_EX, DST_INFO,
                          DVR_TIME_ACK, NETLIVE_CH_CHANGE, DB_CHANGE, DB_CHANGE2, RIGHT_CHANGE, RIGHT_CHANGE2,
                          CAM_INFO_CHANGE, RIGHT_PRESET_CHANGE, CAM_TYPE_INFO})
            t[code] = &CSessionWnd::RecvFn_PushedRecord;
        t[REC_ON_NACK] = &CSessionWnd::RecvFn_RecNack;
        t[REC_OFF_NACK] = &CSessionWnd::RecvFn_RecNack;

        for (UINT code : {FW_UPDATE_ACK, FW_DATA_RX_DONE, FW_UPDATE_DONE})
            t[code] = &CSessionWnd::RecvFn_FwReply;
        for (UINT code : {FW_UPDATE_NACK, FW_DATA_RX_FAIL, FW_UPDATE_FAIL})
            t[code] = &CSessionWnd::RecvFn_FwNack;
        return t;
    }();
    return table;
}

BOOL CSessionWnd::ReceiveOne(const PacketHeader& header)
{
    const BYTE flag = header.AudioFlag() ? 1 : 0;
    m_bAudioFlag = flag;
    if (!flag)
        m_nAudioMask = 0;
    // The indicator is told only when the flag changes, not for every frame.
    if (m_nAudioIndicator != flag) {
        m_nAudioIndicator = flag;
        m_host->SetAudioIndicatorState(flag);
    }
    const RecvFn fn = DispatchTable()[header.Code() & PacketHeader::kMaxCode];
    return (this->*fn)(header);
}

BOOL CSessionWnd::ReadPayload(const PacketHeader& header)
{
    const size_t length = header.Length();
    static_assert(PacketHeader::kMaxPayload < kMaxPayloadBuffer, "every payload fits the payload buffer");
    return ReceiveExact(Control(), m_payload.get(), length) == RecvStatus::Done ? TRUE : FALSE;
}

BOOL CSessionWnd::SkipAll(const PacketHeader& header)
{
    if (header.Length() == 0)
        return TRUE;
    return SkipPayload(Control(), header.Length());
}

BOOL CSessionWnd::ReadNackAndNotify(const PacketHeader& header, LONG* reason)
{
    LONG r = 0;
    if (!ReadNack(header, &r))
        return FALSE;
    if (reason)
        *reason = r;
    PostNackNotice(header.Code(), r);
    return TRUE;
}

BOOL CSessionWnd::ReadNack(const PacketHeader& header, LONG* reason)
{
    const LONG r = RecvNackReason(Control(), header, nullptr);
    if (reason)
        *reason = r;
    return r != kNackReasonReadFailed;
}

void CSessionWnd::PostNackNotice(UINT code, LONG reason, WPARAM tag)
{
    NackNotice notice{};
    if (LookupNackNotice(code, reason, &notice))
        PostNotice(notice.lParam, tag);
}

BOOL CSessionWnd::RecvFn_Unknown(const PacketHeader& header)
{
    TRACE("Unknown Command : 0x%x..., PayloadSize : %u...\n", header.Code(), header.Length());
    return SkipAll(header);
}

BOOL CSessionWnd::IgnoreUnasked(const PacketHeader& header, const char* why)
{
    const char* name = CommandName(CmdDir::FromRecorder, header.Code());
    TRACE("%s %s: ignored\n", name ? name : "reply", why);
    return SkipAll(header);
}

BOOL CSessionWnd::RecvFn_Ignore(const PacketHeader& header)
{
    // These replies carry nothing; a payload that came anyway is skipped so
    // that the next header is found.
    return SkipAll(header);
}

BOOL CSessionWnd::RecvFn_Hello48Ack(const PacketHeader& header)
{
    if (m_bHelloSeen) {
        // One login reply per connection: a repeated one (even one that
        // would be accepted after a refusal) changes nothing.
        TRACE("HELLO48_ACK again: ignored\n");
        return SkipAll(header);
    }
    m_bHelloSeen = 1;
    RecorderInfo info;
    int model = 0;
    if (header.Length() > 0) {
        if (!ReadPayload(header))
            return FALSE;
        if (ParseRecorderInfo(m_payload.get(), header.Length(), &info))
            model = ModelFromProductNumber(info.product_number);
        else
            TRACE("HELLO48_ACK of %u bytes: refused\n", header.Length());
    }
    m_host->KillLoginTimer();
    // The recorder has answered: its model is known and the session's end
    // is logged, even when the model is not served (it never counts as
    // logged in: no live, no rights).
    m_nModel = model;
    m_bLogoutLogDue = 1;
    if (model != kAcceptedModel) {
        TRACE("HELLO48_ACK: product %u is not served\n", static_cast<unsigned>(info.product_number));
        m_host->PostToMain(WM_SHOW_NOT_RECORDER, 0, 0);
        PostNotice(kNoticeDisconnect);
        return TRUE;
    }
    TRACE("HELLO48_ACK: protocol %u.%u, product %u.%u, front %u\n", info.protocol_major_ver,
          info.protocol_minor_ver, info.product_major_ver, info.product_minor_ver, info.front_ver);
    switch (info.channel_num) {
    case 4:
    case 7:
    case 8:
    case 16:
        break;
    default:
        info.channel_num = 16;
        break;
    }
    m_hello = info;
    {
        CSingleLock lock(&m_recordLock);
        m_rights.SetRecorder(info.product_major_ver, info.product_minor_ver, info.account);
    }
    // Every field of the reply is written before the login is published:
    // other threads read these without a lock once IsLoggedIn() is TRUE.
    m_bNewRecorder = (info.product_major_ver > 1 || (info.product_major_ver == 1 && info.product_minor_ver > 1)) ? 1 : 0;
    m_bChannelSelect = (info.caps_a >> 3) & 1;
    m_bPasswordRuleOff = (info.caps_a >> 6) & 1;
    m_nRecType = (info.caps_b >> 4) & 3;
    m_bAll960H = info.caps_c & 1;
    m_bMixedChannels = (info.caps_c >> 1) & 1;
    m_bHideRecordRow = (info.caps_c >> 3) & 1;
    m_bUnicodeTitles = (info.caps_d >> 5) & 1;
    m_bPlayTileCheck = 1;
    m_bLogin.store(1, std::memory_order_release);

    m_host->EnableLiveButton(TRUE);
    m_host->SetLiveButtonState(0);
    if (!m_host->IsLocalPlayerOpen())
        StartLive();
    WriteConnectionLog(kClientLogLogin);
    StartKeepAlive();

    m_host->EnableUpperRelayButtons(m_nRecType == 2 ? FALSE : TRUE);
    m_host->ShowMikeButton((info.caps_c & 0x04) ? TRUE : FALSE);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_Bye48(const PacketHeader& header)
{
    m_bLogin = 0;
    m_bLogoutLogDue = 0;
    LONG reason = 0;
    if (!ReadNack(header, &reason))
        return FALSE;
    // The reason is what the operator must read about this end, even over
    // a box that is up then.
    PostNackNotice(header.Code(), reason, kNoticeEndsConnection);
    WriteConnectionLog(kClientLogFailed);
    m_host->KillLoginTimer();
    // The recorder closes the connection itself.
    return TRUE;
}

// ------------------------------------------------------------ keep-alive

BOOL CSessionWnd::StartKeepAlive()
{
    CSingleLock lock(&m_threadLock);
    if (m_bClosing.load() || m_bKeepAliveRunning.load() || m_hKeepAliveThread)
        return FALSE;
    m_bKeepAliveStop = 0;
    m_bKeepAliveRunning = true;
    unsigned id = 0;
    m_hKeepAliveThread = _beginthreadex(nullptr, 0, &CSessionWnd::Thread_KeepAlive, this, 0, &id);
    if (!m_hKeepAliveThread) {
        m_bKeepAliveRunning = false;
        return FALSE;
    }
    m_nKeepAliveThreadID = id;
    return TRUE;
}

unsigned CSessionWnd::Thread_KeepAlive(void* arg)
{
    CSessionWnd* self = static_cast<CSessionWnd*>(arg);
    self->KeepAliveMain();
    self->m_nKeepAliveThreadID = 0;
    self->m_bKeepAliveRunning = false;
    return 0;
}

void CSessionWnd::KeepAliveMain()
{
    const DWORD interval = m_keepAliveIntervalMs;
    const DWORD step = std::min<DWORD>(kKeepAliveStepMs, std::max<DWORD>(interval, 1));
    const DWORD steps = std::max<DWORD>(1, interval / step);
    while (m_bKeepAliveStop.load() != 1) {
        // A fresh header every time: nothing of the last send carries over.
        const PacketHeader header = PacketHeader::Make(ToRecorder::KEEP_ALIVE, 0);
        SendPacket(m_socket, header, nullptr, 0);
        for (DWORD i = 0; i < steps && m_bKeepAliveStop.load() != 1; ++i)
            Sleep(step);
    }
}

// ------------------------------------------------------------ live

BOOL CSessionWnd::StartLive(DWORD channelMask)
{
    // A start on the receive thread (the login, a refused play) races the
    // teardown as a play start does: under the same lock it either comes
    // first and is stopped by the teardown, or it sees m_bClosing and makes
    // no decoders that would outlive the connection.
    std::lock_guard<std::recursive_mutex> starting(m_playLock);
    if (m_bClosing.load() || m_bLiveReqPending.load() || m_bPlayReqPending.load())
        return FALSE;
    m_bLiveReqPending = 1;
    if (m_host->IsLocalPlayerOpen())
        return FALSE;
    m_nLiveInfo = 0;
    m_pLiveSink.load()->OnLiveStart(m_hello.channel_num);
    m_host->ShowLiveButtons(LiveLayout(m_hello.channel_num).split, FALSE);
    BYTE mask[4];
    WriteBE32(mask, sizeof mask, 0, channelMask);
    TRACE("Send... LIVE_REQ...\n");
    const BOOL sent = SendMessage(ToRecorder::LIVE_REQ, mask, sizeof mask);
    m_host->SetLiveButtonState(1);
    StartAudioThread(TRUE);
    m_bLiveBlocked = 0;
    // The newest saved arrangement comes back at each live start; the main
    // window applies it on its own thread.
    m_host->PostToMain(WM_LOAD_SCREEN_POS, 1, 0);
    return sent;
}

BOOL CSessionWnd::StopLive()
{
    // No camera is left moving and no panel open without live view.
    ClosePtzPanels();
    m_nLiveInfo = 0;
    m_bLiveOn = 0;
    TRACE("Send...LIVE_STOP\n");
    const BOOL sent = SendMessage(ToRecorder::LIVE_STOP, nullptr, 0);
    m_pause(50);
    m_bLiveBlocked = 0;
    m_pLiveSink.load()->OnLiveStop();
    m_host->SetLiveButtonState(0);
    m_host->ShowLiveButtons(LiveLayout(16).split, TRUE);
    return sent;
}

BOOL CSessionWnd::RecvFn_LiveChannelInfo(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    // Bytes missing from a short payload count as zero.
    BYTE word[4] = {0, 0, 0, 0};
    std::memcpy(word, m_payload.get(), std::min<size_t>(header.Length(), sizeof word));
    DWORD channels = 0;
    ReadBE32(word, sizeof word, 0, &channels);
    m_bLiveReqPending = 0;
    ++m_nLiveInfo;
    m_liveBuf.Reset();
    m_pLiveSink.load()->OnLiveChannelInfo(channels);
    m_bLiveOn = 1;
    return TRUE;
}

BOOL CSessionWnd::RecvFn_LiveData(const PacketHeader& header)
{
    if (!m_bLiveOn.load()) {
        m_liveBuf.Reset();
        return SkipAll(header);
    }
    switch (m_liveBuf.ReceiveFragment(Control(), header)) {
    case ReassemblyBuffer::Result::Failed:
        return FALSE;
    case ReassemblyBuffer::Result::Partial:
    case ReassemblyBuffer::Result::Dropped:
        return TRUE;
    case ReassemblyBuffer::Result::Complete:
        break;
    }
    m_pLiveSink.load()->OnLiveData(m_liveBuf.Data(), m_liveBuf.Length(), header.Time(), m_bLiveBlocked.load());
    m_liveBuf.Reset();
    return TRUE;
}

BOOL CSessionWnd::RecvFn_LiveNack(const PacketHeader& header)
{
    // Live refused: the session stays without live (the request stays
    // pending) and without login until it ends.
    m_bLogin = 0;
    m_bLogoutLogDue = 0;
    if (!ReadNackAndNotify(header, nullptr))
        return FALSE;
    // Only the sound stops: no decoder was fed, and the request stays.
    StopAudioThread();
    return TRUE;
}

BOOL CSessionWnd::RecvFn_LiveStopNack(const PacketHeader& header) { return ReadNackAndNotify(header, nullptr); }

// ------------------------------------------------------------ other activities




// ------------------------------------------------------------ pushed records

BOOL CSessionWnd::RecvFn_PushedRecord(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    ApplyPushedRecord(header.Code(), m_payload.get(), header.Length());
    return TRUE;
}

BOOL CSessionWnd::RecvFn_RecNack(const PacketHeader& header) { return ReadNackAndNotify(header, nullptr); }

void CSessionWnd::ApplyPushedRecord(UINT code, const BYTE* data, size_t length)
{
    using namespace FromRecorder;
    PushEffects fx;
    RightsEffects rights;
    bool isRights = false;
    const WORD videoCovert = code == DB_CHANGE ? VideoCovertMask() : 0;
    {
        CSingleLock lock(&m_recordLock);
        switch (code) {
        case REC_ON_ACK:
            fx = m_records.ApplyRecOnAck(data, length);
            break;
        case REC_OFF_ACK:
            fx = m_records.ApplyRecOffAck(data, length);
            break;
        case REC_STATUS:
            fx = m_records.ApplyRecStatus(data, length);
            break;
        case EVENT_ALARM:
            fx = PushedRecords::ApplyEventAlarm(data, length);
            break;
        case DB_CHANGE:
            fx = m_records.ApplyDbChange(data, length, m_rights, m_hello.channel_num, videoCovert, m_szPassword);
            break;
        case DB_CHANGE2:
            fx = m_records.ApplyDbChange2(data, length);
            break;
        case NETLIVE_CH_CHANGE:
            fx = m_records.ApplyNetliveChChange(data, length);
            break;
        case RIGHT_PRESET_CHANGE:
            fx = m_records.ApplyRightPresetChange(data, length);
            break;
        case SYS_ETC_INFO:
            fx = m_records.ApplySysEtcInfo(data, length);
            break;
        case SYS_ETC_INFO_EX:
            fx = m_records.ApplySysEtcInfoEx(data, length);
            break;
        case CAM_TYPE_INFO:
            fx = m_records.ApplyCamTypeInfo(data, length, m_bMixedChannels);
            break;
        case DVR_TIME_ACK:
            fx = PushedRecords::ApplyDvrTimeAck(data, length);
            break;
        case DST_INFO:
            fx = m_records.ApplyDstInfo(data, length);
            break;
        case CAM_INFO_CHANGE:
            fx = m_records.ApplyCamInfoChange(data, length, m_bLiveOn.load());
            break;
        case RIGHT_CHANGE:
        case RIGHT_CHANGE2: {
            RightsInput in;
            in.userId = m_szUserID;
            in.newRecorder = m_bNewRecorder.load();
            in.downloadFolderUsable = code == RIGHT_CHANGE2 ? m_host->IsDownloadFolderUsable() : TRUE;
            in.dbCovertFlags = m_records.CovertFlags();
            rights = code == RIGHT_CHANGE ? m_rights.ApplyRightChange(data, length, in, m_szPassword)
                                          : m_rights.ApplyRightChange2(data, length, in, m_szPassword);
            isRights = true;
            break;
        }
        default:
            TRACE("%s: %zu bytes read, not kept\n", CommandName(CmdDir::FromRecorder, code), length);
            return;
        }
    }
    // The effects reach windows and the recorder outside the record lock.
    if (isRights)
        CarryOut(rights);
    else
        CarryOut(fx);
}

WORD CSessionWnd::VideoCovertMask()
{
    CSingleLock lock(&m_windowLock);
    WORD mask = 0;
    if (m_pVideoWnd)
        for (int c = 0; c < 16; ++c)
            if (m_pVideoWnd->IsChannelCovert(c))
                mask = static_cast<WORD>(mask | (1u << c));
    return mask;
}

void CSessionWnd::CarryOut(const PushEffects& fx)
{
    if (fx.setRecordButton)
        m_host->SetRecordButtonState(fx.recording ? 1 : 0);
    if (fx.postNotice)
        PostNotice(fx.notice);
    if (fx.alarmPopup)
        m_host->PostToMain(WM_ALARM_POPUP, 0, 0);
    {
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd) {
            for (int c = 0; c < 16; ++c)
                if (fx.markCovert & (1u << c))
                    m_pVideoWnd->SetChannelCovert(c, TRUE);
            if (fx.setChannelMask)
                m_pVideoWnd->SetChannelMask(fx.channelMask, FALSE);
        }
    }
    if (fx.repaintVideo) {
        if (fx.pauseBeforeRepaint)
            m_pause(50);
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd)
            m_pVideoWnd->Repaint(TRUE);
    }
    if (fx.forwardRecorderTime) {
        CSingleLock lock(&m_windowLock);
        if (m_pSetupDlg)
            m_pSetupDlg->PostRecorderTime(fx.recorderTime);
    }
}

void CSessionWnd::CarryOut(const RightsEffects& fx)
{
    for (size_t i = 0; i < fx.actionCount && i < fx.actions.size(); ++i) {
        switch (fx.actions[i]) {
        case RightAction::Disconnect:
            // The receive loop ends after this message and reports the end.
            m_bRecvStop = 1;
            PostNotice(fx.notice);
            break;
        case RightAction::CloseSetupWindow:
            CloseSetupFrame();
            break;
        case RightAction::CloseSearchSubWindow: {
            CSingleLock lock(&m_windowLock);
            if (m_pSearchDlg)
                m_pSearchDlg->PostCloseSubWindow();
            break;
        }
        case RightAction::CloseSearchWindow:
            CloseSearchWindow(FALSE);
            break;
        case RightAction::ClosePasswordDialog:
            m_host->ClosePasswordDialog();
            break;
        case RightAction::StopRemotePlay:
            if (m_bRemotePlayOn.load()) {
                m_host->PostToMain(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
                StopRemotePlay();
            }
            break;
        case RightAction::StopDownload:
            if (m_bDownloadOn.load())
                StopDownload();
            break;
        case RightAction::PostRightChange0:
        case RightAction::PostRightChange1:
        case RightAction::PostRightChange2: {
            const WPARAM which = fx.actions[i] == RightAction::PostRightChange0   ? 0
                                 : fx.actions[i] == RightAction::PostRightChange1 ? 1
                                                                                  : 2;
            CSingleLock lock(&m_windowLock);
            if (m_pSearchDlg)
                m_pSearchDlg->PostMessage(WM_RIGHT_CHANGE, which, 0);
            break;
        }
        case RightAction::ClearSavedSearch:
            ClearSavedSearch();
            break;
        case RightAction::ClosePtzPanel:
            ClosePtzPanels();
            break;
        case RightAction::ApplyCovert: {
            CSingleLock lock(&m_windowLock);
            if (m_pVideoWnd)
                for (int c = 0; c < 16; ++c)
                    m_pVideoWnd->SetChannelCovert(c, (fx.covertMask >> c) & 1u);
            break;
        }
        case RightAction::RestartLive: {
            ++m_nLiveInfo;
            CSingleLock lock(&m_windowLock);
            if (m_pVideoWnd) {
                m_pVideoWnd->SetChannelMask(0, TRUE);
                m_pVideoWnd->Repaint(TRUE);
            }
            break;
        }
        }
    }
}

// ------------------------------------------------------------ teardown

BOOL CSessionWnd::DestroyWindow()
{
    {
        CSingleLock lock(&m_threadLock);
        if (m_bTornDown)
            return TRUE;
        m_bTornDown = true;
        m_bClosing = 1;
    }
    // A connect attempt finishes first (bounded by the connect time-out).
    if (m_hLoginThread)
        WaitForSingleObject(m_hLoginThread, INFINITE);

    // 1. The main window's buttons.
    m_host->SetConnectButtonState(0);
    m_host->ShowMikeButton(FALSE);

    // 2. Every running activity is stopped, not only the first. A play
    // reply or a live start taken on the receive thread just before
    // m_bClosing was set may be starting right now: it finishes first and
    // is stopped below, or it sees m_bClosing under this lock and starts
    // nothing.
    { std::lock_guard<std::recursive_mutex> starting(m_playLock); }
    if (m_bLiveOn.load() || m_bLiveReqPending.load())
        StopLive();
    if (m_bRemotePlayOn.load()) {
        m_host->PostToMain(WM_CLOSE_PLAY_TOOLBAR, 0, 0);
        StopRemotePlay();
    }
    if (m_bDownloadOn.load() || HasTransferWriter()) {
        // The writer closes its files and posts WM_TRANS_END itself.
        m_bTransAbandon = true;
        StopDownload();
    }
    // The microphone is joined before its stop request, so no talk data
    // follows it (and SendFragment refuses everything from here on).
    StopAudioListen();
    ClosePtzPanels();
    // Whatever of playback is left (a buffer or sound output of a play that
    // ended half-way) stops with the connection.
    ResetPlayState(FALSE);

    // 3. Windows of this connection.
    m_host->ClosePasswordDialog();
    CloseSearchWindow(m_bNewRecorder.load());
    CloseSetupFrame();

    // 4. The microphone sender (a sender handed over from outside).
    StopMike();
    m_host->SetMikeButtonState(0);

    // 5. Full screen ends with the connection.
    {
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd)
            m_pVideoWnd->LeaveFullScreen();
    }

    // 6. Requests die with the connection; the keep-alive ends.
    m_bDbPending = 0;
    m_bLiveReqPending = 0;
    m_bPlayReqPending = 0;
    auto keepAliveRuns = [this] {
        m_bKeepAliveStop = 1;
        return m_bKeepAliveRunning.load();
    };
    const bool recorderTakes = WaitWhileRecorderTakes(m_socket, keepAliveRuns);
    if (!recorderTakes) {
        TRACE("keep-alive stuck in a send: socket shut down\n");
        m_socket.ShutdownBoth();
        while (keepAliveRuns())
            Sleep(kKeepAliveStepMs);
    }

    // 7. A firmware upload ends before BYE; its window stops using the
    // session (it is closed in step 11).
    {
        IFirmwareWindow* fw = nullptr;
        {
            CSingleLock lock(&m_windowLock);
            fw = m_pFwDlg;
        }
        if (fw)
            fw->EndUpload();
    }

    // 8. BYE, after the last play command.
    m_commands.Stop();
    const bool byeQueued = SendMessage(ToRecorder::BYE, nullptr, 0);
    // A close with the recorder's bytes still unread resets the connection,
    // and the reset drops what the recorder has not taken yet, BYE included:
    // it takes everything first.
    if (recorderTakes && byeQueued)
        WaitWhileRecorderTakes(m_socket, [this] { return m_socket.UnsentBytes() > 0; });

    // 9. The receive loop ends.
    while (m_bSockThreadRunning.load()) {
        m_bRecvStop = 1;
        Sleep(20);
    }
    TRACE("m_nSockThreadID\n");

    // 10. The socket.
    if (m_socket.IsOpen()) {
        m_socket.ShutdownSend();
        m_socket.Close();
    }

    // 11. The firmware window.
    CloseFirmwareWindow();

    // 12. The log record of a session that the recorder answered.
    m_bLogin = 0;
    if (m_bLogoutLogDue.exchange(0))
        WriteConnectionLog(kClientLogLogout);
    m_host->KillLoginTimer();
    TRACE("m_nSockThreadID...End\n");

    // Every thread has returned before the object can go.
    HANDLE handles[3];
    {
        CSingleLock lock(&m_threadLock);
        handles[0] = m_hLoginThread;
        handles[1] = m_hSockThread;
        handles[2] = m_hKeepAliveThread;
        m_hLoginThread = m_hSockThread = m_hKeepAliveThread = nullptr;
    }
    m_bKeepAliveStop = 1;
    m_bRecvStop = 1;
    for (HANDLE h : handles) {
        if (h) {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
    }
    // Nothing of the recorder's setup outlives its connection (the receive
    // thread, the other user of these copies, has returned).
    WipeDbCopies();
    return TRUE;
}
