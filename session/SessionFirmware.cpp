// The session's share of the firmware upgrade: the send that carries the
// last-fragment bit, and the handlers of the recorder's firmware replies.
#include <cstring>

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

// Sends firmware upgrade packets whose header carries the last-fragment bit, and turns the
// recorder's firmware replies into messages posted to the firmware window. SendFragment passes the
// header and the payload separately, while SendFramed writes the encoded header into the front of
// the caller's buffer and sends header and payload as one buffer. Both senders refuse once
// m_bClosing is set. The receive handlers consume each reply, map its code to a window message and
// post it under the window lock, dropping it when no firmware window exists. They return FALSE
// only when reading the reply failed.
BOOL CSessionWnd::SendFragment(UINT code, const void* payload, UINT length, BOOL last)
{
    if (m_bClosing.load()) {
        TRACE("%s after the teardown began: not sent\n", CommandName(CmdDir::ToRecorder, code));
        return FALSE;
    }
    PacketHeader header = PacketHeader::Make(code, length);
    header.SetLastFragment(last);
    return SendPacket(m_socket, header, payload, length);
}

BOOL CSessionWnd::SendFramed(UINT code, BYTE* message, UINT length, BOOL last)
{
    if (m_bClosing.load()) {
        TRACE("%s after the teardown began: not sent\n", CommandName(CmdDir::ToRecorder, code));
        return FALSE;
    }
    if (!message || length > PacketHeader::kMaxPayload)
        return FALSE;
    PacketHeader header = PacketHeader::Make(code, length);
    header.SetLastFragment(last);
    const PacketHeader::Wire wire = header.Encode();
    // The caller's buffer must reserve PacketHeader::kWireSize bytes ahead of the payload; the
    // encoded header overwrites them, and kWireSize + length bytes go out.
    std::memcpy(message, wire.data(), wire.size());
    return SendBuffer(m_socket, message, PacketHeader::kWireSize + length);
}

void CSessionWnd::PostToFirmwareWindow(UINT message, WPARAM wParam)
{
    // The lock is held across the pointer check and the post, and PostMessage does not wait for
    // the window.
    CSingleLock lock(&m_windowLock);
    if (m_pFwDlg)
        m_pFwDlg->PostMessage(message, wParam, 0);
    else
        TRACE("firmware reply 0x%x without a firmware window: dropped\n", message);
}

BOOL CSessionWnd::RecvFn_FwReply(const PacketHeader& header)
{
    // These replies carry nothing; whatever was announced is consumed.
    if (!SkipAll(header))
        return FALSE;
    using namespace FromRecorder;
    switch (header.Code()) {
    case FW_UPDATE_ACK:
        PostToFirmwareWindow(WM_FW_UPDATE_ACK, 0);
        break;
    case FW_DATA_RX_DONE:
        PostToFirmwareWindow(WM_FW_DATA_RX_DONE, 0);
        break;
    case FW_UPDATE_DONE:
        PostToFirmwareWindow(WM_FW_UPDATE_DONE, 0);
        break;
    // Any other code has had its payload consumed and is ignored without failing the receive.
    default:
        break;
    }
    return TRUE;
}

BOOL CSessionWnd::RecvFn_FwNack(const PacketHeader& header)
{
    // No notice: the reason goes to the firmware window, which shows it in
    // the module's row.
    const LONG reason = RecvNackReason(Control(), header, nullptr);
    if (reason == kNackReasonReadFailed)
        return FALSE;
    // The signed reason is widened through intptr_t, so a negative reason keeps its value when the
    // window casts wParam back to a signed integer.
    const WPARAM wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(reason));
    using namespace FromRecorder;
    switch (header.Code()) {
    case FW_UPDATE_NACK:
        PostToFirmwareWindow(WM_FW_UPDATE_NACK, wParam);
        break;
    case FW_DATA_RX_FAIL:
        PostToFirmwareWindow(WM_FW_DATA_RX_FAIL, wParam);
        break;
    case FW_UPDATE_FAIL:
        PostToFirmwareWindow(WM_FW_UPDATE_FAIL, wParam);
        break;
    default:
        break;
    }
    return TRUE;
}
