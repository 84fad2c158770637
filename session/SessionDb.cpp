// The recorder's setup database: fetching it, checking its CRC-32, handing
// the image to the main window, sending the edited image back, resetting it,
// and the small relay record that the main window switches directly.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <string.h>

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/Crc32.h"
#include "session/SessionWnd.h"

namespace {

constexpr LPARAM kNoticeDbCrcMismatch = 0x90000;
constexpr LPARAM kNoticeDbUpdated = 0xA0000;
// "The setup could not be saved."
constexpr LPARAM kNoticeDbNotSaved = 0x70000;

} // namespace

BOOL CSessionWnd::SendFn_DBInfoReq()
{
    if (m_bDbPending.load())
        return FALSE;
    m_bDbPending = 1;
    // The receive thread leaves m_dbBuf alone until m_bDbAwaiting is set.
    WipeDbCopies();
    m_bDbAwaiting = 1;
    return SendMessage(ToRecorder::DB_INFO_REQ, nullptr, 0);
}

BOOL CSessionWnd::RecvFn_DBInfoAck(const PacketHeader& header)
{
    const BOOL last = header.IsLastFragment();
    // A reply nobody asked for (or one that started before the request) is
    // read and dropped whole, so it never overwrites an image being edited
    // nor the content that the update sends back.
    if (m_bDbStray || !m_bDbAwaiting.load()) {
        if (!SkipAll(header))
            return FALSE;
        m_bDbStray = last ? 0 : 1;
        if (last)
            TRACE("DB_INFO_ACK that nobody asked for: dropped\n");
        return TRUE;
    }
    switch (m_dbBuf.ReceiveFragment(Control(), header)) {
    case ReassemblyBuffer::Result::Failed:
        return FALSE;
    case ReassemblyBuffer::Result::Partial:
        return TRUE;
    case ReassemblyBuffer::Result::Dropped:
        // What came of it before it passed the buffer goes too.
        RefuseDbInfo();
        return TRUE;
    case ReassemblyBuffer::Result::Complete:
        break;
    }
    const BYTE* content = m_dbBuf.Data();
    const size_t length = m_dbBuf.Length();
    DWORD expected = 0;
    if (length < kDbCrcSize || !ReadBE32(content, length, 0, &expected)) {
        TRACE("DB_INFO_ACK of %zu bytes is shorter than its CRC: refused\n", length);
        RefuseDbInfo();
        return TRUE;
    }
    const size_t imageLength = length - kDbCrcSize;
    if (Crc32(0, content + kDbCrcSize, imageLength) != expected) {
        TRACE("DB_INFO_ACK: CRC mismatch\n");
        RefuseDbInfo();
        return TRUE;
    }
    BYTE* image = m_host->SetupDbImage();
    if (!image || m_host->IsRemoteSetupOpen()) {
        // Nothing will open for this reply, so nothing may stay pending
        // either, or the user could never ask again.
        TRACE("DB_INFO_ACK: no image to fill or the setup is being edited: dropped\n");
        RefuseDbInfo();
        return TRUE;
    }
    m_bDbAwaiting = 0;
    m_nDbLen = length;
    const size_t copied = std::min(imageLength, kSetupDbImageSize);
    std::memcpy(image, content + kDbCrcSize, copied);
    // A short image leaves nothing of an earlier one behind it: those bytes
    // could be another recorder's accounts, and the pages would show them.
    std::memset(image + copied, 0, kSetupDbImageSize - copied);
    m_host->PostToMain(WM_OPEN_REMOTE_SETUP, 0, 0);
    return TRUE;
}

void CSessionWnd::RefuseDbInfo()
{
    // A refused image may still hold passwords and mail texts: it is wiped
    // before the flags let the UI thread ask again (and touch the buffer).
    m_dbBuf.Clear();
    m_bDbAwaiting = 0;
    m_bDbPending = 0;
    PostNotice(kNoticeDbCrcMismatch);
}

BOOL CSessionWnd::RecvFn_DBInfoNack(const PacketHeader& header)
{
    const BOOL ok = ReadNackAndNotify(header, nullptr);
    m_bDbAwaiting = 0;
    m_bDbPending = 0;
    return ok;
}

void CSessionWnd::WipeDbCopies()
{
    std::lock_guard<std::mutex> lock(m_dbKeptLock);
    if (!m_dbKept.empty())
        explicit_bzero(m_dbKept.data(), m_dbKept.size());
    std::vector<BYTE>().swap(m_dbKept);
    m_dbBuf.Clear();
    m_nDbLen = 0;
}

void CSessionWnd::ClearDbPending()
{
    m_bDbPending = 0;
    WipeDbCopies();
}

BOOL CSessionWnd::SendFn_DBUpdateReq()
{
    std::vector<BYTE> message;
    {
        std::lock_guard<std::mutex> lock(m_dbKeptLock);
        if (m_dbKept.empty()) {
            const size_t length = m_nDbLen.load();
            if (length < kDbCrcSize) {
                TRACE("DB_UPDATE_REQ: no setup database received, nothing sent\n");
                m_bDbPending = 0;
                return FALSE;
            }
            if (length > PacketHeader::kMaxPayload) {
                // The length field cannot describe it; a cut image would be
                // taken as the whole setup, so the update is refused.
                TRACE("DB_UPDATE_REQ: %zu bytes do not fit one message, not sent\n", length);
                m_bDbPending = 0;
                PostNotice(kNoticeDbNotSaved);
                return FALSE;
            }
            const BYTE* edited = m_host->SetupDbImage();
            if (!edited) {
                m_bDbPending = 0;
                return FALSE;
            }
            m_dbKept.assign(length, 0);
            const size_t imageLength = length - kDbCrcSize;
            const size_t head = std::min(imageLength, kSetupDbImageSize);
            std::memcpy(m_dbKept.data() + kDbCrcSize, edited, head);
            // What the main window does not hold goes back as it came.
            if (imageLength > head)
                std::memcpy(m_dbKept.data() + kDbCrcSize + head, m_dbBuf.Data() + kDbCrcSize + head,
                            imageLength - head);
            WriteBE32(m_dbKept.data(), m_dbKept.size(), 0, Crc32(0, m_dbKept.data() + kDbCrcSize, imageLength));
        } else {
            // A second send (after a refusal) repeats the first byte for
            // byte: the image it was built from has been wiped since.
            TRACE("DB_UPDATE_REQ: the kept update is sent again\n");
        }
        message = m_dbKept;
    }
    // Pending again for a resend, so no other setup request crosses it; the
    // answer is awaited before the update leaves, as it can come back first.
    m_bDbPending = 1;
    m_bDbUpdateSent = 1;
    TRACE("Send...DB_UPDATE_REQ...\n");
    const BOOL sent = SendMessage(ToRecorder::DB_UPDATE_REQ, message.data(), static_cast<UINT>(message.size()));
    explicit_bzero(message.data(), message.size());
    if (!sent) {
        m_bDbUpdateSent = 0;
        m_bDbPending = 0;
    }
    return sent;
}

BOOL CSessionWnd::RecvFn_DBUpdateAck(const PacketHeader& header)
{
    // Only an update that was sent is saved: any other acknowledgement says
    // nothing the user could be told.
    if (!m_bDbUpdateSent.exchange(0))
        return IgnoreUnasked(header, "without an update sent");
    if (!SkipAll(header))
        return FALSE;
    // The recorder has the update: nothing is left to send again. An
    // acknowledgement with no update behind it leaves an open frame's copy.
    bool updateSent = false;
    {
        std::lock_guard<std::mutex> lock(m_dbKeptLock);
        updateSent = !m_dbKept.empty();
    }
    if (updateSent)
        WipeDbCopies();
    m_bDbPending = 0;
    PostNotice(kNoticeDbUpdated);
    return TRUE;
}

BOOL CSessionWnd::RecvFn_DBUpdateNack(const PacketHeader& header)
{
    if (!m_bDbUpdateSent.exchange(0))
        return IgnoreUnasked(header, "without an update sent");
    const BOOL ok = ReadNackAndNotify(header, nullptr);
    m_bDbPending = 0;
    return ok;
}

BOOL CSessionWnd::SendFn_DBInitReq()
{
    const BOOL sent = SendMessage(ToRecorder::DB_INIT_REQ, nullptr, 0);
    m_pause(50);
    CloseSetupFrame();
    return sent;
}

BOOL CSessionWnd::RecvFn_DBInitNack(const PacketHeader& header) { return ReadNackAndNotify(header, nullptr); }

BOOL CSessionWnd::RecvFn_DBUpdatable(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    if (header.Length() != kDbUpdatableSize) {
        TRACE("DB_UPDATABLE of %u bytes: ignored\n", header.Length());
        return TRUE;
    }
    BYTE states[4];
    {
        CSingleLock lock(&m_recordLock);
        std::memcpy(m_dbUpdatable + 4, m_payload.get(), kDbUpdatableSize);
        std::memcpy(m_dbUpdatable, m_payload.get(), 4);
        std::memcpy(states, m_dbUpdatable, 4);
    }
    m_host->UpdateRelayButtons(states);
    return TRUE;
}

void CSessionWnd::GetRelayStates(BYTE states[4]) const
{
    CSingleLock lock(&m_recordLock);
    std::memcpy(states, m_dbUpdatable, 4);
}

BOOL CSessionWnd::SetRelayCommand(int relay, BYTE value)
{
    if (relay < 0 || relay > 3)
        return FALSE;
    CSingleLock lock(&m_recordLock);
    m_dbUpdatable[4 + relay] = value;
    return TRUE;
}

BOOL CSessionWnd::SendFn_SetDBUpdatableEx()
{
    std::vector<BYTE> record(kDbUpdatableSize);
    {
        CSingleLock lock(&m_recordLock);
        std::memcpy(record.data(), m_dbUpdatable + 4, kDbUpdatableSize);
    }
    // Pending before the request leaves: the answer can come back and clear
    // it before this thread would get to set it.
    m_bDbPending = 1;
    return SendMessage(ToRecorder::SET_DB_UPDATABLE_EX, record.data(), static_cast<UINT>(record.size()));
}

BOOL CSessionWnd::RecvFn_SetDBUpdatableAck(const PacketHeader& header)
{
    if (!SkipAll(header))
        return FALSE;
    m_bDbPending = 0;
    return TRUE;
}

BOOL CSessionWnd::RecvFn_SetDBUpdatableNack(const PacketHeader& header)
{
    const BOOL ok = ReadNackAndNotify(header, nullptr);
    m_bDbPending = 0;
    return ok;
}
