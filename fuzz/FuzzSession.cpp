#include "fuzz/FuzzSession.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fuzz/TouchBytes.h"
#include "session/SessionWnd.h"

namespace {

// Reads every byte of what it is given, so a length that runs past the real
// data shows up as an out-of-bounds read.
class TouchingLiveSink : public ILiveSink {
public:
    void OnLiveContent(const BYTE* data, size_t length, DWORD recorderTime) override
    {
        m_sum = m_sum + recorderTime + fuzztouch::TouchBytes(data, length);
    }
    volatile size_t m_sum = 0;
};

// A main window that keeps a setup image and answers every question, so the
// setup database path runs to its end.
class FuzzHost : public NullSessionHost {
public:
    BOOL IsDownloadFolderUsable() override { return TRUE; }
    BYTE* SetupDbImage() override { return m_image; }
    BOOL IsRemoteSetupOpen() override { return m_setupOpen; }
    void UpdateRelayButtons(const BYTE status[4]) override { m_relays = status[0] + status[1] + status[2] + status[3]; }

    BOOL m_setupOpen = FALSE;
    volatile int m_relays = 0;

private:
    BYTE m_image[kSetupDbImageSize] = {};
};

// Windows that keep what they are told, so the handlers' effects on them
// (covert channels read back by the next DB_CHANGE) take their real paths.
class FuzzVideoWindow : public IVideoWindow {
public:
    void LeaveFullScreen() override {}
    void SetChannelMask(DWORD mask, BOOL) override { m_mask = mask; }
    void SetChannelCovert(int channel, BOOL covert) override
    {
        if (channel >= 0 && channel < 16)
            m_covert[channel] = covert;
    }
    BOOL IsChannelCovert(int channel) override { return channel >= 0 && channel < 16 ? m_covert[channel] : FALSE; }
    void Repaint(BOOL) override {}
    void Reset() { std::fill(std::begin(m_covert), std::end(m_covert), FALSE); }

private:
    BOOL m_covert[16] = {};
    volatile DWORD m_mask = 0;
};

SearchReplySink g_searchReplySink = nullptr;

class FuzzSearchWindow : public IRemoteSearchWindow {
public:
    void PostClose(BOOL) override {}
    void PostCloseSubWindow() override {}
    void PostMessage(UINT, WPARAM, LPARAM) override {}
    void PostSearchReply(SearchReply kind, std::vector<BYTE> bytes) override
    {
        if (g_searchReplySink)
            g_searchReplySink(static_cast<int>(kind), std::move(bytes));
    }
};

class FuzzSetupFrame : public IRemoteSetupFrame {
public:
    void PostClose() override {}
    void PostRecorderTime(DWORD time) override { m_time = time; }
    volatile DWORD m_time = 0;
};

class MemorySource : public IRecvSource {
public:
    void Set(const BYTE* data, size_t size)
    {
        m_data = data;
        m_size = size;
        m_pos = 0;
    }
    size_t Read(void* buffer, size_t length) override
    {
        const size_t n = std::min(length, m_size - m_pos);
        if (n > 0)
            std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    const BYTE* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
};

void NoPause(DWORD) {}

// A download writer that reads every byte it is handed and keeps nothing.
class TouchingWriter : public ITransferWriter {
public:
    bool PushBlock(const DWORD header[4], const BYTE* payload, size_t length, const std::atomic<bool>*) override
    {
        if (m_stopped)
            return false;
        m_sum = m_sum + (header[0] ^ header[1]) + fuzztouch::TouchBytes(payload, length);
        ++m_count;
        return true;
    }
    DWORD QueueCount() const override { return 2 + (m_count & 0xFF); }
    bool HasFailed() const override { return m_count > 200; }
    void Stop() override { m_stopped = true; }

private:
    volatile size_t m_sum = 0;
    DWORD m_count = 0;
    bool m_stopped = false;
};

// The session, reused: everything one connection leaves behind is put back
// as a new session has it before the next input.
class FuzzSession : public CSessionWnd {
public:
    explicit FuzzSession(ISessionHost* host) : CSessionWnd(host) { SetPauseFunction(&NoPause); }

    void Run(IRecvSource* source, BYTE mode)
    {
        ResetForInput();
        if (mode & 1)
            SendFn_DBInfoReq();
        if (mode & 4) {
            SetRelayCommand(0, 2);
            SendFn_SetDBUpdatableEx();
        }
        // An open PTZ panel, so that PTZ_CHANNEL_ACK is acted on.
        if (mode & 8)
            OnPtzPanelOpened(mode & 16 ? 1 : 0);
        // A download running, so that its data reaches a writer.
        if (mode & 32) {
            m_pTransfer = std::make_shared<TouchingWriter>();
            m_bDownloadOn = 1;
        }
        if (mode & 64)
            m_nSearchAwaited = ~DWORD(0);
        if (mode & 128) {
            m_bPlayReqPending = 1;
            m_bDbUpdateSent = 1;
        }
        AttachByteSource(source);
        RunReceiveLoop();
        AttachByteSource(nullptr);
        // The replies this input kept go with it: libFuzzer takes an input
        // that ends with more allocations than frees as a possible leak and
        // runs it again under a heap scan.
        m_searchStore.Reset();
    }

protected:
    // No thread per input: what the keep-alive sends is not the receive path.
    BOOL StartKeepAlive() override { return TRUE; }

private:
    void ResetForInput()
    {
        SetConnectInfo("192.0.2.1", 2000, "Admin", "pw", "fuzz");
        m_bRecvStop = 0;
        m_hello = RecorderInfo{};
        m_nModel = 0;
        m_bHelloSeen = 0;
        m_bConnecting = 0;
        m_bLogin = 0;
        m_bLogoutLogDue = 0;
        m_bNewRecorder = 0;
        m_bAudioFlag = 0;
        m_nAudioIndicator = -1;
        m_nAudioMask = 0;
        m_bChannelSelect = 0;
        m_bPlayTileCheck = 0;
        m_nRecType = 0;
        m_bPasswordRuleOff = 0;
        m_bAll960H = 0;
        m_bMixedChannels = 0;
        m_bHideRecordRow = 0;
        m_bUnicodeTitles = 0;
        m_bLiveOn = 0;
        m_bLiveReqPending = 0;
        m_bPlayReqPending = 0;
        m_bLiveBlocked = 0;
        m_nLiveInfo = 0;
        m_bRemotePlayOn = 0;
        m_bDownloadOn = 0;
        m_bAudioListen = 0;
        m_liveBuf.Reset();
        m_transBuf.Reset();
        m_dbBuf.Reset();
        WipeDbCopies();
        m_bDbPending = 0;
        m_bDbAwaiting = 0;
        m_bDbStray = 0;
        m_nDbLen = 0;
        std::memset(m_dbUpdatable, 0, sizeof m_dbUpdatable);
        m_records = PushedRecords{};
        m_rights = Rights{};
        m_nPtzChannel = 0;
        m_nPtzAck = 0;
        m_bPtzKeypadMode = 0;
        m_nKeypadValue = 0;
        m_nPtzMode = 0;
        m_bPtzPanelOpen = 0;
        m_bPtzMoving = 0;
        m_bTalkRequested = 0;
        StopMike();
        m_searchBuf.Reset();
        m_nSearchResetDue = 0;
        m_nSearchAwaited = 0;
        m_bDbUpdateSent = 0;
        m_searchStore.Reset();
        ResetPlayState(TRUE);
        ResetDownloadState();
    }
};

struct FuzzWorld {
    FuzzWorld() : session(&host)
    {
        session.SetLiveSink(&sink);
        session.SetVideoWindow(&video);
        session.SetSearchWindow(&search);
        session.SetSetupFrame(&frame);
        // Never the PC's microphone from a fuzz input.
        session.SetMikeFactory([](ITalkSender*) { return std::unique_ptr<ISessionWorker>(); });
    }
    ~FuzzWorld()
    {
        session.SetVideoWindow(nullptr);
        session.SetSearchWindow(nullptr);
        session.SetSetupFrame(nullptr);
        session.SetLiveSink(nullptr);
    }
    TouchingLiveSink sink;
    FuzzHost host;
    FuzzVideoWindow video;
    FuzzSearchWindow search;
    FuzzSetupFrame frame;
    FuzzSession session;
    MemorySource source;
};

} // namespace

void SetSearchReplySink(SearchReplySink sink)
{
    g_searchReplySink = sink;
}

void RunRecorderBytes(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // Built once: the multi-megabyte reassembly buffers are not allocated
    // again for every input.
    static FuzzWorld* world = new FuzzWorld;
    const std::uint8_t mode = data[0];
    world->host.m_setupOpen = (mode & 2) ? TRUE : FALSE;
    world->video.Reset();
    world->source.Set(data + 1, size - 1);
    world->session.Run(&world->source, mode);
}
