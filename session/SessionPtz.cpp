// PTZ: the session keeps the PTZ channel, its reply and the keypad mode, and
// sends every PTZ request under its send lock. The panels themselves live on
// the UI thread (IPtzPanels); the receive thread only posts to them.
#include <cstring>

#include "media/VideoLayout.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

namespace {

// The arrow's function code in pan mode and in zoom mode, by direction
// (0 up, 1 down, 2 left, 3 right).
constexpr BYTE kPanCode[4] = {2, 3, 1, 0};
constexpr BYTE kZoomCode[4] = {4, 5, 7, 6};
// Leaves the recorder's keypad mode.
constexpr BYTE kLeaveKeypadCode = 11;

} // namespace

void CSessionWnd::SetPtzPanels(IPtzPanels* panels)
{
    CSingleLock lock(&m_windowLock);
    m_pPtzPanels = panels;
}

int CSessionWnd::ChoosePtzChannel(int current, WORD visibleTiles, const int tileChannel[16], WORD videoLoss)
{
    return vlayout::ChoosePtzChannel(current, visibleTiles, tileChannel, videoLoss);
}

BOOL CSessionWnd::OnPtzPanelOpened(int mode)
{
    m_nPtzMode = mode ? 1 : 0;
    if (m_bPtzPanelOpen.exchange(1))
        return TRUE;  // a second opening only changes the mode
    WORD visible = 0;
    int tiles[16];
    for (int i = 0; i < 16; ++i)
        tiles[i] = i;
    {
        CSingleLock lock(&m_windowLock);
        if (m_pVideoWnd) {
            visible = m_pVideoWnd->GetVisibleTiles();
            for (int i = 0; i < 16; ++i)
                tiles[i] = m_pVideoWnd->GetTileChannel(i);
        }
    }
    const WORD loss = m_pLiveSink.load()->VideoLossMask();
    const int channel = ChoosePtzChannel(m_nPtzChannel.load(), visible, tiles, loss);
    if (channel < 0) {
        TRACE("PTZ: no visible channel without video loss\n");
        return FALSE;
    }
    m_nPtzChannel = channel;
    return SendFn_PtzChannelReq();
}

BOOL CSessionWnd::SendFn_PtzChannelReq()
{
    BYTE payload[4] = {static_cast<BYTE>(m_nPtzChannel.load() & 0x0F), static_cast<BYTE>(m_nPtzMode.load()), 0, 0};
    return SendMessage(ToRecorder::PTZ_CHANNEL_REQ, payload, sizeof payload);
}

BOOL CSessionWnd::SelectPtzChannel(int channel)
{
    if (channel < 0 || channel > 15 || !m_bPtzPanelOpen.load())
        return FALSE;
    // A move of the old camera is not left running.
    StopPtzMove();
    // The reply about the old camera says nothing about the new one: its
    // mark goes until the recorder answers again.
    if (m_nPtzChannel.exchange(channel) != channel)
        m_nPtzAck = 0;
    return SendFn_PtzChannelReq();
}

BOOL CSessionWnd::SendPtzMove(BYTE code, int value)
{
    BYTE payload[4] = {code, static_cast<BYTE>(value & 0xFF), 0, static_cast<BYTE>((value >> 8) & 0xFF)};
    return SendMessage(ToRecorder::PTZ_MOVE_REQ, payload, sizeof payload);
}

BOOL CSessionWnd::SendFn_PtzMoveReq(BOOL released, int direction)
{
    if (released) {
        m_bPtzMoving = 0;
        return SendMessage(ToRecorder::PTZ_MOVE_STOP, nullptr, 0);
    }
    if (direction < 0 || direction > 3)
        return FALSE;
    const BYTE code = m_nPtzMode.load() ? kZoomCode[direction] : kPanCode[direction];
    m_bPtzMoving = 1;
    return SendPtzMove(code, 0);
}

void CSessionWnd::StopPtzMove()
{
    if (m_bPtzMoving.exchange(0)) {
        TRACE("PTZ: a held arrow is stopped\n");
        SendMessage(ToRecorder::PTZ_MOVE_STOP, nullptr, 0);
    }
}

BOOL CSessionWnd::SendFn_PtzPresetReq(int key, int value)
{
    if (key < 0 || key > 9)
        return FALSE;
    if (m_bPtzKeypadMode.load()) {
        CSingleLock lock(&m_windowLock);
        if (m_pPtzPanels)
            m_pPtzPanels->PostPresetButtonState(4);
    }
    return SendPtzMove(static_cast<BYTE>(key + 8), value);
}

BOOL CSessionWnd::SendFn_PtzDirect(int code)
{
    if (code < 13 || code > 16)
        return FALSE;
    return SendPtzMove(static_cast<BYTE>(code), 0);
}

void CSessionWnd::EnterKeypadMode(int value)
{
    m_nKeypadValue = value;
    m_bPtzKeypadMode = 1;
}

BOOL CSessionWnd::LeaveKeypadMode()
{
    if (!m_bPtzKeypadMode.exchange(0))
        return FALSE;
    const int value = m_nKeypadValue.exchange(0);
    SendPtzMove(kLeaveKeypadCode, value);
    return TRUE;
}

BOOL CSessionWnd::HasPresetRight() const
{
    CSingleLock lock(&m_recordLock);
    return m_records.RightPresetByte(m_rights) ? TRUE : FALSE;
}

void CSessionWnd::ClosePtzPanels()
{
    const BYTE wasOpen = m_bPtzPanelOpen.exchange(0);
    StopPtzMove();
    // The recorder never stays in keypad mode once the panels are gone.
    LeaveKeypadMode();
    m_nPtzChannel = 0;
    m_nPtzAck = 0;
    if (!wasOpen)
        return;
    CSingleLock lock(&m_windowLock);
    if (m_pPtzPanels)
        m_pPtzPanels->PostClosePanels();
}

BOOL CSessionWnd::RecvFn_PtzChannelAck(const PacketHeader& header)
{
    if (!ReadPayload(header))
        return FALSE;
    // An empty reply counts as "no PTZ".
    const BYTE available = header.Length() > 0 ? m_payload[0] : 0;
    if (!m_bPtzPanelOpen.load())
        return TRUE;
    const BOOL hasPtz = available == 1;
    m_nPtzAck = hasPtz ? 2 : 1;
    if (!hasPtz)
        StopPtzMove();  // the arrows go disabled under a held one
    CSingleLock lock(&m_windowLock);
    if (m_pPtzPanels)
        m_pPtzPanels->PostPtzAck(hasPtz, m_bPtzKeypadMode.load());
    return TRUE;
}
