/*
 * Connects the shared date/time page body to the search window. Each body hook is answered through
 * IPlayDateTimeHost, with a fallback when there is no host. Play turns the chosen moment into a
 * PLAY_ON_REQ together with its saved search. The page opens on the host's today, or on
 * kFirstSearchYear, month 0, day 0 when there is no host.
 */
#include "search/PlayDateTimePage.h"

#include "platform/sys/Trace.h"

namespace {

// The remote page uses a default-constructed Look.
CDateTimePage::Look RemoteLook() { return {}; }

DateSel HostToday(IPlayDateTimeHost* host)
{
    int y = kFirstSearchYear, m = 0, d = 0;
    if (host)
        host->PageToday(&y, &m, &d);
    return DateSel{y, m, d};
}

}  // namespace

// Today is read from the host once, before the body is built, and passed to the protected
// constructor.
CPlayDateTimePage::CPlayDateTimePage(IPlayDateTimeHost* host) : CPlayDateTimePage(host, HostToday(host)) {}

CPlayDateTimePage::CPlayDateTimePage(IPlayDateTimeHost* host, const DateSel& today)
    : CDateTimePage(IDD_PLAY_DATETIME, RemoteLook(), today.year, today.month, today.day), m_pHost(host)
{
}

CPlayDateTimePage::~CPlayDateTimePage() = default;

HINSTANCE CPlayDateTimePage::DateTimeResources() { return m_pHost ? m_pHost->PageResources() : nullptr; }

int CPlayDateTimePage::DateTimeDateFormat() { return m_pHost ? m_pHost->PageDateFormat() : 0; }

// Without a host, Play shows as enabled but DateTimePlayAllowed still refuses it. With a host,
// both follow whether local playback is running.
BOOL CPlayDateTimePage::DateTimePlayEnabled() { return m_pHost && m_pHost->PageLocalPlayRunning() ? FALSE : TRUE; }

void CPlayDateTimePage::DateTimeClosePopups()
{
    if (m_pHost)
        m_pHost->PageClosePopups();
}

void CPlayDateTimePage::DateTimeOpenListPopup(int field, const ListPopupRequest& request, BOOL grid)
{
    if (m_pHost)
        m_pHost->PageOpenListPopup(this, this, field, request, 0, grid);
}

void CPlayDateTimePage::DateTimeOpenTimePopup(int field, const TimePopupRequest& request)
{
    if (m_pHost)
        m_pHost->PageOpenTimePopup(this, this, field, request);
}

BOOL CPlayDateTimePage::DateTimePlayAllowed() { return m_pHost && !m_pHost->PageLocalPlayRunning() ? TRUE : FALSE; }

void CPlayDateTimePage::DateTimePlay(std::int32_t start, const DateSel& chosen)
{
    if (start < 0) {
        // Sending it would ask for 0xFFFFFFFF; nothing goes out.
        TRACE("OnPlay... %04d-%02d-%02d %02d:%02d:%02d has no recorder time\n", chosen.year, chosen.month + 1,
              chosen.day + 1, chosen.hour, chosen.minute, chosen.second);
        return;
    }
    // The range asks for every kind on the host's channel mask from start, with end 0. The saved
    // search records the same start and mask with kind DateTime.
    PagePlayRequest play;
    play.code = ToRecorder::PLAY_ON_REQ;
    play.range.mask = m_pHost->PageChannelMask();
    play.range.kinds = kKindAll;
    play.range.start = static_cast<DWORD>(start);
    play.range.end = 0;
    play.saved.saved = 1;
    play.saved.kind = static_cast<BYTE>(SavedKind::DateTime);
    play.saved.time = play.range.start;
    play.saved.mask = play.range.mask;
    TRACE("Send... PLAY_ON_REQ...\n");
    // The host sends the request and handles the saved search and the closing; the page keeps no
    // state of the play.
    m_pHost->DateTimeStartPlay(play);
}
