/*
 * Draws a digital clock as a child window from bitmap strips, showing either the PC's own time or
 * a time in m_nClockTime when m_bRecorderTime is set. A redraw timer calls Tick, which turns the
 * current time into digit frames through UpdateLocalTime or UpdateRecorderTime and SetDigits. Tick
 * invalidates the window only when the displayed state has changed. OnPaint asks Cells for the
 * strip, rectangle and frame of each glyph in the owner's coordinates and blits them. The owner
 * supplies the bitmaps, the parent window, the date format and the 12/24-hour choice.
 */
#include "ui/DigitalClockCtrl.h"

#include <cstdio>
#include <cstring>

#include "ui/SkinDraw.h"

BEGIN_MESSAGE_MAP(CDigitalClockCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

namespace {
// Indices into m_bitmaps, one per strip loaded in the constructor. kBlank is the value stored for
// a cell that shows nothing.
constexpr int kPcTime = 0, kPcDate = 1, kPlayTime = 2, kPlayDate = 3, kPlayHour = 4;
constexpr int kBlank = 13;
} // namespace

CDigitalClockCtrl::CDigitalClockCtrl(IClockOwner* owner, BYTE recorderTime)
    : m_bRecorderTime(recorderTime), m_pOwner(owner)
{
    // With no owner there are no bitmaps, no window and no timer, and Tick falls back to date
    // format 0 and hour system 1.
    if (!owner)
        return;
    {
        // Scoped so the owner's resources are active only while the five strips load.
        CResourceSwitch res(owner->ClockResources());
        for (int i = 0; i < 5; ++i)
            m_bitmaps[i].LoadBitmap(kStripIds[i]);
    }
    CWnd* window = owner->ClockWindow();
    // The window exists only if the owner's window already has an HWND. The first Tick fills the
    // digits before any timer message arrives.
    if (window && window->GetSafeHwnd() && CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, Bounds(), window, 0)) {
        Tick();
        SetTimer(TIMER_CLOCK_REDRAW, kClockRedrawMs);
    }
}

CDigitalClockCtrl::~CDigitalClockCtrl() = default;

// Kills the timer while the HWND still exists, before the base class destroys the window.
BOOL CDigitalClockCtrl::DestroyWindow()
{
    if (GetSafeHwnd())
        KillTimer(TIMER_CLOCK_REDRAW);
    return CWnd::DestroyWindow();
}

CRect CDigitalClockCtrl::Bounds() const
{
    // Must enclose every rectangle Cells returns for that mode, because OnPaint offsets by this
    // rectangle's origin.
    return m_bRecorderTime ? CRect(518, 670, 666, 679) : CRect(29, 669, 182, 703);
}

void CDigitalClockCtrl::OnTimer(UINT_PTR id)
{
    if (id == TIMER_CLOCK_REDRAW)
        Tick();
}

void CDigitalClockCtrl::Tick()
{
    if (m_bRecorderTime)
        UpdateRecorderTime();
    else
        UpdateLocalTime();
    // The timer runs ten times a second, the digits change once: repainting
    // only on a change keeps an idle window from recomposing the video area
    // behind the clock ten times a second.
    std::array<BYTE, kShownSize> shown{};
    // shown packs the time (0..5), the date (6..13), the hour indicator (14), the date format (15)
    // and the hour system (16). A change to any of them, including a format switch, forces a
    // repaint.
    std::memcpy(shown.data(), m_timeDigits, sizeof m_timeDigits);
    std::memcpy(shown.data() + 6, m_dateDigits, sizeof m_dateDigits);
    shown[14] = m_nHourIndicator;
    shown[15] = static_cast<BYTE>(m_pOwner ? m_pOwner->ClockDateFormat() : 0);
    shown[16] = static_cast<BYTE>(m_pOwner ? m_pOwner->ClockHourSystem() : 1);
    if (m_bShown && shown == m_lastShown)
        return;
    m_lastShown = shown;
    m_bShown = true;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CDigitalClockCtrl::UpdateLocalTime()
{
    const int hourSystem = m_pOwner ? m_pOwner->ClockHourSystem() : 1;
    std::tm t{};
    // A view kind above 0 shows m_nClockTime as UTC; otherwise the local wall clock is used.
    // Negative stored values display as zero.
    if (m_pOwner && m_pOwner->ClockViewKind() > 0) {
        std::int32_t v = m_nClockTime.load(std::memory_order_relaxed);
        const std::time_t secs = v < 0 ? 0 : v;
        gmtime_r(&secs, &t);
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    }
    SetDigits(t, hourSystem);
}

void CDigitalClockCtrl::UpdateRecorderTime()
{
    std::int32_t v = m_nClockTime.load(std::memory_order_relaxed);
    if (v < 0) {
        // Stored back, unless a producer has written a new time meanwhile.
        m_nClockTime.compare_exchange_strong(v, 0, std::memory_order_relaxed);
        v = 0;
    }
    const std::time_t secs = v;
    std::tm t{};
    gmtime_r(&secs, &t);
    SetDigits(t, m_pOwner ? m_pOwner->ClockHourSystem() : 1);
}

void CDigitalClockCtrl::SetDigits(const std::tm& t, int hourSystem)
{
    char time[16], date[24];
    // The % 100 and % 10000 limits keep each field to its printed width, so the fixed offsets
    // below always land on digits.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", (t.tm_year + 1900) % 10000, (t.tm_mon + 1) % 100, t.tm_mday % 100);
    // Positions of the digits in "HH:MM:SS" and "YYYY-MM-DD", skipping the separators.
    static const int timeAt[6] = {0, 1, 3, 4, 6, 7};
    static const int dateAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int i = 0; i < 6; ++i)
        m_timeDigits[i] = static_cast<BYTE>(time[timeAt[i]] - '0');
    for (int i = 0; i < 8; ++i)
        m_dateDigits[i] = static_cast<BYTE>(date[dateAt[i]] - '0');
    m_nHourSystemShown = hourSystem;
    // Hour system 0 means 12-hour. Any other value leaves 24-hour digits and a blank indicator.
    if (hourSystem != 0) {
        m_nHourIndicator = kBlank;
        return;
    }
    const int h = t.tm_hour;
    // Hours 0..11 get indicator 10 and hours 12..23 get 11. Hour 0 shows as 12, and hour 13 shows
    // as 1 with a blank tens cell, for example 13:05 becomes " 1:05" with indicator 11.
    m_nHourIndicator = h < 12 ? 10 : 11;
    int shown = h % 12;
    if (shown == 0)
        shown = 12;
    m_timeDigits[0] = shown >= 10 ? 1 : kBlank;
    m_timeDigits[1] = static_cast<BYTE>(shown % 10);
}

std::vector<CDigitalClockCtrl::Cell> CDigitalClockCtrl::Cells() const
{
    std::vector<Cell> cells;
    const int dateFormat = m_pOwner ? m_pOwner->ClockDateFormat() : 0;
    const int hourSystem = m_pOwner ? m_pOwner->ClockHourSystem() : 1;
    const BYTE* Y = &m_dateDigits[0];
    const BYTE* M = &m_dateDigits[4];
    const BYTE* D = &m_dateDigits[6];
    // Date order per format, -1 the dash.
    auto order = [&](int format, int out[10]) -> bool {
        const int dash = -1;
        switch (format) {
        case 0: { int o[10] = {Y[0], Y[1], Y[2], Y[3], dash, M[0], M[1], dash, D[0], D[1]}; std::copy(o, o + 10, out); return true; }
        case 1: { int o[10] = {M[0], M[1], dash, D[0], D[1], dash, Y[0], Y[1], Y[2], Y[3]}; std::copy(o, o + 10, out); return true; }
        case 2: { int o[10] = {D[0], D[1], dash, M[0], M[1], dash, Y[0], Y[1], Y[2], Y[3]}; std::copy(o, o + 10, out); return true; }
        default: return false;
        }
    };
    int date[10];
    const bool haveDate = order(dateFormat, date);
    if (!m_bRecorderTime) {
        const int lefts[9] = {29, 46, 63, 80, 97, 114, 131, 148, 165};
        const int frames[9] = {m_nHourIndicator, m_timeDigits[0], m_timeDigits[1], 12, m_timeDigits[2],
                               m_timeDigits[3], 12, m_timeDigits[4], m_timeDigits[5]};
        // In PC mode there are nine 17-pixel cells: indicator, two hour digits, frame 12, minutes,
        // frame 12, seconds. A dash in the date uses frame 10.
        for (int i = 0; i < 9; ++i)
            cells.push_back(Cell{kPcTime, CRect(lefts[i], 669, lefts[i] + 17, 689), frames[i]});
        if (haveDate)
            for (int i = 0; i < 10; ++i)
                cells.push_back(Cell{kPcDate, CRect(98 + 8 * i, 692, 106 + 8 * i, 703), date[i] < 0 ? 10 : date[i]});
        return cells;
    }
    // In recorder mode the indicator frame is 2 for a 24-hour clock, 1 for hours from noon and 0
    // otherwise. A blank tens digit uses frame 11.
    const int indicator = hourSystem != 0 ? 2 : (m_nHourIndicator == 11 ? 1 : 0);
    cells.push_back(Cell{kPlayHour, CRect(518, 670, 536, 679), indicator});
    const int tens = m_timeDigits[0] == kBlank ? 11 : m_timeDigits[0];
    const int lefts[8] = {538, 545, 551, 557, 564, 570, 576, 583};
    const int frames[8] = {tens, m_timeDigits[1], 10, m_timeDigits[2], m_timeDigits[3], 10, m_timeDigits[4], m_timeDigits[5]};
    for (int i = 0; i < 8; ++i)
        cells.push_back(Cell{kPlayTime, CRect(lefts[i], 670, lefts[i] + 7, 679), frames[i]});
    if (haveDate) {
        static const int dateLefts[3][10] = {{600, 607, 614, 621, 627, 633, 640, 646, 652, 659},
                                             {600, 607, 613, 619, 626, 632, 638, 645, 652, 659},
                                             {600, 607, 613, 619, 626, 632, 638, 645, 652, 659}};
        for (int i = 0; i < 10; ++i) {
            // dateFormat is within 0..2 here, because haveDate is true only for those formats.
            const int l = dateLefts[dateFormat][i];
            cells.push_back(Cell{kPlayDate, CRect(l, 670, l + 7, 679), date[i] < 0 ? 10 : date[i]});
        }
    }
    return cells;
}

void CDigitalClockCtrl::OnPaint()
{
    CPaintDC dc(this);
    const CRect bounds = Bounds();
    // The cells are in the owner's client coordinates.
    dc.SetWindowOrg(bounds.left, bounds.top);
    for (const Cell& c : Cells())
        DrawSkinBitmap(&dc, m_bitmaps[c.strip].GetHandle(), c.rect.left, c.rect.top, c.rect.right, c.rect.bottom,
                       FALSE, c.frame);
}
