// Talk-back: the recorder is asked for the microphone, and only an answer to
// that question starts the sender. The sender sends its chunks through the
// session's send path; it is stopped and joined before anything says the
// talk is over, so no talk data follows the stop request or BYE.
#include "media/AudioMikeThread.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

// The PC's microphone as a session worker.
class MikeWorker : public ISessionWorker {
public:
    explicit MikeWorker(ITalkSender* sender) : m_mike(sender) {}
    void Stop() override { m_mike.Destroy(); }

private:
    CAudioMikeThread m_mike;
};

} // namespace

void CSessionWnd::SetMikeFactory(MikeFactory factory)
{
    CSingleLock lock(&m_mikeLock);
    m_mikeFactory = std::move(factory);
}

BOOL CSessionWnd::IsTalkRunning()
{
    CSingleLock lock(&m_mikeLock);
    return m_pMikeThread ? TRUE : FALSE;
}

BOOL CSessionWnd::SendTalkMessage(const TalkHeader& header, const BYTE* payload, size_t length)
{
    if (length > PacketHeader::kMaxPayload)
        return FALSE;
    const BOOL last = (header[1] >> 30) & 1u;
    return SendFragment(ToRecorder::A_LISTEN_ACK_DATA, payload, static_cast<UINT>(length), last);
}

BOOL CSessionWnd::SendFn_AListenReq()
{
    if (!m_host->IsSoundOn() || m_bClosing.load())
        return FALSE;
    m_bTalkRequested = 1;
    return SendMessage(ToRecorder::A_LISTEN_REQ, nullptr, 0);
}

BOOL CSessionWnd::RecvFn_AListenAck(const PacketHeader& header)
{
    if (!SkipAll(header))
        return FALSE;
    {
        CSingleLock lock(&m_mikeLock);
        // Only the answer to our own question opens the microphone, and only
        // one sender ever runs.
        if (!m_bTalkRequested.exchange(0) || m_pMikeThread || m_bClosing.load()) {
            TRACE("A_LISTEN_ACK without a request of ours: ignored\n");
            return TRUE;
        }
        if (m_mikeFactory) {
            m_pMikeThread = m_mikeFactory(this);
        } else {
            try {
                m_pMikeThread = std::make_unique<MikeWorker>(this);
            } catch (const std::bad_alloc&) {
                m_pMikeThread.reset();
            }
        }
        if (!m_pMikeThread)
            return TRUE;
        m_bAudioListen = 1;
    }
    m_host->PostToMain(WM_MIKE_START, 0, 0);
    return TRUE;
}

BOOL CSessionWnd::StopMike()
{
    std::unique_ptr<ISessionWorker> mike;
    {
        CSingleLock lock(&m_mikeLock);
        mike = std::move(m_pMikeThread);
        m_bAudioListen = 0;
    }
    if (!mike)
        return FALSE;
    mike->Stop();
    return TRUE;
}

BOOL CSessionWnd::RecvFn_AListenNack(const PacketHeader& header)
{
    const LONG reason = RecvNackReason(Control(), header, nullptr);
    if (reason == kNackReasonReadFailed)
        return FALSE;
    NackNotice notice{};
    const BOOL listed = LookupNackNotice(header.Code(), reason, &notice);
    // 54 is a warning during talk: the microphone keeps sending.
    if (reason != 54)
        m_bTalkRequested = 0;
    if (listed && notice.stopMikeFirst) {
        StopMike();
        m_host->SetMikeButtonState(0);
        m_host->PostToMain(WM_MIKE_STOP, 0, 0);
    }
    if (listed)
        PostNotice(notice.lParam);
    return TRUE;
}

BOOL CSessionWnd::StopAudioListen()
{
    // Whatever the sound switch: a running microphone always stops, and it
    // is joined before the stop request leaves.
    const BOOL ran = StopMike();
    const BOOL asked = m_bTalkRequested.exchange(0);
    BOOL sent = TRUE;
    if (ran || asked)
        sent = SendMessage(ToRecorder::A_LISTEN_STOP_REQ, nullptr, 0);
    m_host->SetMikeButtonState(0);
    return sent;
}
