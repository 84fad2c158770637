// Downloads: the size query's answer, the data stream handed to the download
// writer, and the one way a download ends (StopDownload), whoever ends it.
//
// The writer is shared between the receive thread, which pushes blocks to
// it, and whoever stops the download (UI thread, receive thread, teardown).
// It is taken out of m_pTransfer by exchange under m_transLock, so a push in
// progress keeps its own reference and a stopped writer only refuses blocks.
#include <algorithm>
#include <cstring>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

constexpr LONG kReasonSizesAttached = 87;
// Part of the protocol: the recorder is given time to end the stream
// before anything else is asked of it.
constexpr DWORD kStopPauseMs = 100;

}  // namespace

std::shared_ptr<ITransferWriter> CSessionWnd::TransferWriter() const
{
    std::lock_guard<std::mutex> lock(m_transLock);
    return m_pTransfer;
}

BOOL CSessionWnd::HasTransferWriter() const { return TransferWriter() ? TRUE : FALSE; }

BOOL CSessionWnd::IsDownloadRunning() const { return m_bDownloadOn.load() || HasTransferWriter() ? TRUE : FALSE; }

void CSessionWnd::GetTransInfo(int out[2]) const
{
    out[0] = m_transInfo[0].load();
    out[1] = m_transInfo[1].load();
}

void CSessionWnd::SetTransInfo(int first, int second)
{
    m_transInfo[0] = first;
    m_transInfo[1] = second;
}

BOOL CSessionWnd::StartDownload(std::shared_ptr<ITransferWriter> writer, const BYTE* range, UINT length)
{
    if (!writer)
        return FALSE;
    {
        std::lock_guard<std::mutex> stop(m_transStopLock);
        std::lock_guard<std::mutex> lock(m_transLock);
        // One download at a time: a second start never reaches the recorder.
        if (m_pTransfer || m_bDownloadOn.load() || m_bClosing.load()) {
            TRACE("StartDownload... a download is running\n");
        } else {
            m_bTransResetDue = 1;
            m_pTransfer = writer;
            m_bDownloadOn = 1;
            writer.reset();
        }
    }
    if (writer) {
        // Not ours to keep: its part is closed and the progress window goes.
        writer->Stop();
        return FALSE;
    }
    if (!SendMessage(ToRecorder::TRANS_DATA_REQ, range, length)) {
        TRACE("Send... TRANS_DATA_REQ... failed\n");
        StopDownload();
        return FALSE;
    }
    return TRUE;
}

BOOL CSessionWnd::StopDownload()
{
    // A second caller waits here until the first has closed the files.
    std::lock_guard<std::mutex> stop(m_transStopLock);
    if (!IsDownloadRunning()) {
        // Nothing to stop: the recorder is not asked to end a stream it
        // does not send.
        TRACE("StopDownload... no download running\n");
        return TRUE;
    }
    TRACE("Send...TRANS_OFF_REQ...\n");
    const BOOL sent = SendMessage(ToRecorder::TRANS_OFF_REQ, nullptr, 0);
    std::shared_ptr<ITransferWriter> writer;
    {
        std::lock_guard<std::mutex> lock(m_transLock);
        writer.swap(m_pTransfer);
    }
    const BOOL wasOn = m_bDownloadOn.exchange(0);
    if (writer) {
        // Writes what it holds, closes the part and posts WM_TRANS_END.
        writer->Stop();
        writer.reset();
        m_pause(kStopPauseMs);
    } else if (wasOn) {
        m_host->PostToMain(WM_TRANS_END, 0, 0);
        m_pause(kStopPauseMs);
    }
    return sent;
}

void CSessionWnd::ResetDownloadState()
{
    {
        std::lock_guard<std::mutex> lock(m_transLock);
        m_pTransfer.reset();
    }
    m_bDownloadOn = 0;
    m_bTransResetDue = 0;
    m_bTransAbandon = false;
    m_transBuf.Reset();
    SetTransInfo(0, 0);
}

BOOL CSessionWnd::RecvFn_TransOnAck(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    // The first four bytes, big-endian; bytes the reply lacks count as 0.
    BYTE word[4] = {};
    std::memcpy(word, m_payload.get(), std::min<size_t>(header.Length(), sizeof word));
    const DWORD sizeKByte = LoadBE32(word);
    TRACE("Recv...TRANS_ON_ACK... %u KByte\n", static_cast<unsigned>(sizeKByte));
    if (!TakeSearchReply(header.Code(), TRUE))
        return TRUE;
    CSingleLock lock(&m_windowLock);
    if (m_pSearchDlg)
        m_pSearchDlg->PostBackupSize(sizeKByte);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_TransOnNack(const PacketHeader& header)
{
    BYTE extra[kNackExtraSize] = {};
    const LONG reason = RecvNackReason(Control(), header, extra);
    if (reason == kNackReasonReadFailed)
        return FALSE;
    TRACE("RecvFn_TransOnNack... %d\n", static_cast<int>(reason));
    if (!TakeSearchReply(header.Code(), TRUE))
        return TRUE;
    // The two sizes go first, so the notice box finds them when it opens.
    if (reason == kReasonSizesAttached && header.Length() == 4 + kNackExtraSize)
        SetTransInfo(static_cast<int>(LoadBE32(extra)), static_cast<int>(LoadBE32(extra + 4)));
    NackNotice notice{};
    if (LookupNackNotice(header.Code(), reason, &notice))
        PostNotice(notice.lParam);
    CSingleLock lock(&m_windowLock);
    if (m_pSearchDlg)
        m_pSearchDlg->PostBackupSizeRefused();
    return TRUE;
}

BOOL CSessionWnd::RecvFn_TransOffNack(const PacketHeader& header) { return ReadNackAndNotify(header, nullptr); }

BOOL CSessionWnd::RecvFn_TransOnData(const PacketHeader& header)
{
    if (m_bTransResetDue.exchange(0))
        m_transBuf.Reset();
    switch (m_transBuf.ReceiveFragment(Control(), header)) {
    case ReassemblyBuffer::Result::Failed:
        TRACE("RecvFn_TransOnData... LoopReceive false...\n");
        return FALSE;
    case ReassemblyBuffer::Result::Partial:
        return TRUE;
    case ReassemblyBuffer::Result::Dropped: {
        TRACE("RecvFn_TransOnData... block above %zu bytes: dropped\n", m_transBuf.Capacity());
        // The writer is told of the block it never got (an empty block is
        // one it drops and counts), so the download does not end as complete.
        if (std::shared_ptr<ITransferWriter> writer = TransferWriter())
            writer->PushBlock(header.words, nullptr, 0, &m_bTransAbandon);
        return TRUE;
    }
    case ReassemblyBuffer::Result::Complete:
        break;
    }
    std::shared_ptr<ITransferWriter> writer = TransferWriter();
    if (!writer) {
        // No download (stopped, or never started here): read and dropped.
        m_transBuf.Reset();
        return TRUE;
    }
    if (writer->HasFailed()) {
        // The writer has told the user; the rest of the stream is dropped.
        m_transBuf.Reset();
        writer.reset();
        StopDownload();
        return TRUE;
    }
    writer->PushBlock(header.words, m_transBuf.Data(), m_transBuf.Length(), &m_bTransAbandon);
    m_transBuf.Reset();
    // The receive thread slows down while the writer falls behind.
    const DWORD backOff = writer->QueueCount() / 8;
    writer.reset();
    if (backOff)
        m_pause(backOff);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_TransOnDone(const PacketHeader& header)
{
    if (!IsDownloadRunning())
        return IgnoreUnasked(header, "without a download");
    if (!SkipAll(header))
        return FALSE;
    TRACE("Recv...TRANS_ON_DONE...\n");
    if (std::shared_ptr<ITransferWriter> writer = TransferWriter())
        writer->PushBlock(header.words, nullptr, 0, &m_bTransAbandon);
    StopDownload();
    return TRUE;
}

BOOL CSessionWnd::RecvFn_TransOnFail(const PacketHeader& header)
{
    if (!IsDownloadRunning())
        return IgnoreUnasked(header, "without a download");
    const LONG reason = RecvNackReason(Control(), header, nullptr);
    if (reason == kNackReasonReadFailed)
        return FALSE;
    TRACE("RecvFn_TransOnFail... %d\n", static_cast<int>(reason));
    if (std::shared_ptr<ITransferWriter> writer = TransferWriter()) {
        const PacketHeader end = PacketHeader::Make(FromRecorder::TRANS_ON_FAIL, 0);
        writer->PushBlock(end.words, nullptr, 0, &m_bTransAbandon);
    }
    // The download ends first; its notice follows.
    StopDownload();
    NackNotice notice{};
    if (LookupNackNotice(header.Code(), reason, &notice))
        PostNotice(notice.lParam);
    return TRUE;
}
