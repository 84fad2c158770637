// The replies to the remote search window's requests, the reboot request and
// the refusals that only give a notice. Every reply is put together in the
// session's own bounded buffer; the window gets its own copy of the records
// by a posted call and never shares a buffer with the receive thread.
#include <cstring>
#include <iterator>

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

bool KindOfCode(UINT code, SearchReply* kind, bool* nack)
{
    using namespace FromRecorder;
    struct Entry {
        UINT ack, nack;
        SearchReply kind;
    };
    static constexpr Entry kTable[] = {
        {PLAY_INFO_MONTH_ACK, PLAY_INFO_MONTH_NACK, SearchReply::Month},
        {PLAY_INFO_DAY_ACK, PLAY_INFO_DAY_NACK, SearchReply::Day},
        {EVENT_INFO_ACK, EVENT_INFO_NACK, SearchReply::Event},
        {LOG_INFO_ACK, LOG_INFO_NACK, SearchReply::Log},
        {SYSTEM_INFO_ACK, SYSTEM_INFO_NACK, SearchReply::System},
        {STATUS_INFO_ACK, STATUS_INFO_NACK, SearchReply::Status},
        {TRANS_INFO_MONTH_ACK, TRANS_INFO_MONTH_NACK, SearchReply::TransMonth},
        {TRANS_INFO_DAY_ACK, TRANS_INFO_DAY_NACK, SearchReply::TransDay},
    };
    for (const Entry& e : kTable) {
        if (code == e.ack || code == e.nack) {
            *kind = e.kind;
            *nack = code == e.nack;
            return true;
        }
    }
    return false;
}

UINT NackCodeOf(SearchReply kind)
{
    using namespace FromRecorder;
    switch (kind) {
    case SearchReply::Month:
        return PLAY_INFO_MONTH_NACK;
    case SearchReply::Day:
        return PLAY_INFO_DAY_NACK;
    case SearchReply::Event:
        return EVENT_INFO_NACK;
    case SearchReply::Log:
        return LOG_INFO_NACK;
    case SearchReply::System:
        return SYSTEM_INFO_NACK;
    case SearchReply::Status:
        return STATUS_INFO_NACK;
    case SearchReply::TransMonth:
        return TRANS_INFO_MONTH_NACK;
    case SearchReply::TransDay:
        return TRANS_INFO_DAY_NACK;
    }
    return 0;
}

// Record size of the kinds that carry records; 0 for the byte replies.
size_t RecordSizeOf(SearchReply kind)
{
    switch (kind) {
    case SearchReply::Month:
    case SearchReply::TransMonth:
        return kYearRecordSize;
    case SearchReply::Day:
    case SearchReply::Event:
    case SearchReply::TransDay:
        return kRangeRecordSize;
    default:
        return 0;
    }
}

constexpr LONG kReasonNoData = 83;

// The requests of the search window and the replies each one awaits; a
// request's bit in m_nSearchAwaited is its row here.
struct AwaitedReply {
    UINT request, ack, nack;
    bool searchBuffer;  // the reply is put together in m_searchBuf
    // A second refusal of the same request (0: none).
    UINT otherNack = 0;
};
// Nothing asks for the system information, but recorders refuse the log and
// status requests with SYSTEM_INFO_NACK as well: it ends either wait, or the
// page would show "Searching..." for ever.
constexpr AwaitedReply kAwaitedReplies[] = {
    {ToRecorder::PLAY_INFO_MONTH_REQ, FromRecorder::PLAY_INFO_MONTH_ACK, FromRecorder::PLAY_INFO_MONTH_NACK, true},
    {ToRecorder::PLAY_INFO_DAY_REQ, FromRecorder::PLAY_INFO_DAY_ACK, FromRecorder::PLAY_INFO_DAY_NACK, true},
    {ToRecorder::INTERVAL_INFO_REQ, FromRecorder::EVENT_INFO_ACK, FromRecorder::EVENT_INFO_NACK, true},
    {ToRecorder::LOG_INFO_REQ, FromRecorder::LOG_INFO_ACK, FromRecorder::LOG_INFO_NACK, true,
     FromRecorder::SYSTEM_INFO_NACK},
    {ToRecorder::STATUS_INFO_REQ, FromRecorder::STATUS_INFO_ACK, FromRecorder::STATUS_INFO_NACK, true,
     FromRecorder::SYSTEM_INFO_NACK},
    {ToRecorder::TRANS_INFO_MONTH_REQ, FromRecorder::TRANS_INFO_MONTH_ACK, FromRecorder::TRANS_INFO_MONTH_NACK, true},
    {ToRecorder::TRANS_INFO_DAY_REQ, FromRecorder::TRANS_INFO_DAY_ACK, FromRecorder::TRANS_INFO_DAY_NACK, true},
    {ToRecorder::TRANS_ON_REQ, FromRecorder::TRANS_ON_ACK, FromRecorder::TRANS_ON_NACK, false},
};

// The bit of a request; 0 for any other code.
DWORD AwaitedBitOfRequest(UINT code)
{
    for (size_t i = 0; i < std::size(kAwaitedReplies); ++i)
        if (kAwaitedReplies[i].request == code)
            return DWORD(1) << i;
    return 0;
}

// The bits of every request that the reply answers.
DWORD AwaitedBitOfReply(UINT code)
{
    DWORD bits = 0;
    for (size_t i = 0; i < std::size(kAwaitedReplies); ++i) {
        const AwaitedReply& a = kAwaitedReplies[i];
        if (code != 0 && (a.ack == code || a.nack == code || a.otherNack == code))
            bits |= DWORD(1) << i;
    }
    return bits;
}

bool UsesSearchBuffer(UINT request)
{
    for (const AwaitedReply& a : kAwaitedReplies)
        if (a.request == request)
            return a.searchBuffer;
    return false;
}

} // namespace

BOOL CSessionWnd::SendSearchRequest(UINT code, const void* payload, UINT length)
{
    // Awaited before it leaves: the reply can come back before this thread
    // gets to mark it.
    const DWORD bit = AwaitedBitOfRequest(code);
    // The receive thread empties the buffer before this reply's first
    // fragment: nothing of an earlier, unfinished reply is prepended.
    if (UsesSearchBuffer(code))
        m_nSearchResetDue.fetch_or(bit);
    m_nSearchAwaited.fetch_or(bit);
    const BOOL sent = SendMessage(code, payload, length);
    if (!sent)
        m_nSearchAwaited.fetch_and(~bit);
    return sent;
}

BOOL CSessionWnd::IsSearchReplyAwaited(UINT fromRecorderCode) const
{
    const DWORD bit = AwaitedBitOfReply(fromRecorderCode);
    return bit && (m_nSearchAwaited.load() & bit) ? TRUE : FALSE;
}

BOOL CSessionWnd::TakeSearchReply(UINT fromRecorderCode, BOOL ends)
{
    const DWORD bit = AwaitedBitOfReply(fromRecorderCode);
    const DWORD was = ends ? m_nSearchAwaited.fetch_and(~bit) : m_nSearchAwaited.load();
    if (bit && (was & bit))
        return TRUE;
    if (ends) {
        const char* name = CommandName(CmdDir::FromRecorder, fromRecorderCode);
        TRACE("%s that nobody awaits: dropped\n", name ? name : "reply");
    }
    return FALSE;
}

void CSessionWnd::ClearSavedSearch()
{
    TRACE("saved search cleared\n");
    m_searchStore.ClearWithSavedLists();
}

void CSessionWnd::ClearSearchStore()
{
    TRACE("search store cleared\n");
    m_searchStore.Reset();
}

BOOL CSessionWnd::RecvFn_SearchAck(const PacketHeader& header)
{
    SearchReply kind{};
    bool nack = false;
    if (!KindOfCode(header.Code(), &kind, &nack))
        return SkipAll(header);
    // A reply nobody awaits is read past; a reply in progress keeps what it
    // has put together.
    if (!TakeSearchReply(header.Code(), header.IsLastFragment()))
        return SkipAll(header);
    const DWORD own = AwaitedBitOfReply(header.Code());
    if (m_nSearchResetDue.fetch_and(~own) & own)
        m_searchBuf.Reset();
    bool windowOpen = false;
    {
        CSingleLock lock(&m_windowLock);
        windowOpen = m_pSearchDlg != nullptr;
    }
    if (!windowOpen) {
        // Nobody to show it to: the bytes are read past, and a reply begun
        // for a window that has closed since is forgotten.
        m_searchBuf.Reset();
        return SkipPayload(Control(), header.Length());
    }
    switch (m_searchBuf.ReceiveFragment(Control(), header)) {
    case ReassemblyBuffer::Result::Failed:
        return FALSE;
    case ReassemblyBuffer::Result::Partial:
        return TRUE;
    case ReassemblyBuffer::Result::Dropped: {
        TRACE("search reply above %zu bytes: dropped\n", m_searchBuf.Capacity());
        CSingleLock lock(&m_windowLock);
        if (m_pSearchDlg)
            m_pSearchDlg->PostSearchDropped(kind);
        return TRUE;
    }
    case ReassemblyBuffer::Result::Complete:
        break;
    }
    CompleteSearchReply(kind);
    m_searchBuf.Reset();
    return TRUE;
}

void CSessionWnd::CompleteSearchReply(SearchReply kind)
{
    const size_t recordSize = RecordSizeOf(kind);
    const size_t length = m_searchBuf.Length();
    const size_t used = recordSize ? (length / recordSize) * recordSize : length;
    {
        CSingleLock lock(&m_windowLock);
        if (!m_pSearchDlg) {
            TRACE("search reply without a search window: dropped\n");
            return;
        }
    }
    if (used == 0 && recordSize != 0) {
        // Nothing the window could show: it is answered as "no data", so it
        // never waits for a reply that has come. A log, system or status
        // reply is passed on even when empty: an empty log is an empty list.
        TRACE("search reply of %zu bytes without a whole record: no data\n", length);
        RefuseSearch(kind, kReasonNoData);
        return;
    }
    CSingleLock lock(&m_windowLock);
    if (!m_pSearchDlg) {
        TRACE("search reply without a search window: dropped\n");
        return;
    }
    std::vector<BYTE> copy(m_searchBuf.Data(), m_searchBuf.Data() + used);
    m_searchStore.KeepReply(kind, copy);
    m_pSearchDlg->PostSearchReply(kind, std::move(copy));
}

void CSessionWnd::RefuseSearch(SearchReply kind, LONG reason)
{
    NackNotice notice{};
    const BOOL listed = LookupNackNotice(NackCodeOf(kind), reason, &notice);
    CSingleLock lock(&m_windowLock);
    switch (kind) {
    case SearchReply::Month:
    case SearchReply::TransMonth:
        // "No recordings" opens the calendar over no year instead of a
        // notice; the calendar itself then says so.
        if (listed)
            PostNotice(notice.lParam);
        if (m_pSearchDlg)
            m_pSearchDlg->PostSearchRefused(kind, reason == kReasonNoData);
        break;
    case SearchReply::Day:
    case SearchReply::TransDay:
        if (listed)
            PostNotice(notice.lParam);
        if (m_pSearchDlg)
            m_pSearchDlg->PostSearchRefused(kind, FALSE);
        break;
    case SearchReply::Event:
        // The notice box opens over the search window.
        if (listed)
            m_host->PostToMain(WM_NOTICE, m_pSearchDlg ? m_pSearchDlg->NoticeSender() : 0, notice.lParam);
        if (m_pSearchDlg)
            m_pSearchDlg->PostSearchRefused(kind, TRUE);
        break;
    case SearchReply::Log:
    case SearchReply::System:
    case SearchReply::Status:
        if (listed)
            PostNotice(notice.lParam);
        // The window closes; the session no longer refers to it.
        if (m_pSearchDlg) {
            m_pSearchDlg->PostClose(FALSE);
            m_pSearchDlg = nullptr;
            m_nSearchAwaited = 0;
        }
        break;
    }
}

BOOL CSessionWnd::RecvFn_SearchNack(const PacketHeader& header)
{
    SearchReply kind{};
    bool nack = false;
    if (!KindOfCode(header.Code(), &kind, &nack))
        return SkipAll(header);
    const LONG reason = RecvNackReason(Control(), header, nullptr);
    if (reason == kNackReasonReadFailed)
        return FALSE;
    if (!TakeSearchReply(header.Code(), TRUE))
        return TRUE;
    m_searchBuf.Reset();
    RefuseSearch(kind, reason);
    return TRUE;
}

BOOL CSessionWnd::SendFn_RebootReq() { return SendMessage(ToRecorder::REBOOT_REQ, nullptr, 0); }

BOOL CSessionWnd::RecvFn_NoticeNack(const PacketHeader& header) { return ReadNackAndNotify(header, nullptr); }
