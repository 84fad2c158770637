// The date and time in bitmap digits: the PC clock at the bottom left of the
// main window and the play clock in the playback information bar. It lies
// over its cells of the owner's client area as a transparent child window
// that lets the mouse through, and redraws from a 100 ms timer on the UI
// thread. The time it shows is written by the picture producers from their
// own threads through an atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/sys/Resource.h"
#include "platform/win/Wnd.h"

// What the clock reads from the main window.
class IClockOwner {
public:
    virtual ~IClockOwner() = default;
    virtual CWnd* ClockWindow() = 0;          // whose client area the cells are in
    virtual HINSTANCE ClockResources() = 0;   // the resource library
    virtual int ClockViewKind() = 0;          // video window view kind; 0 without one
    virtual int ClockDateFormat() = 0;        // 0 Y-M-D, 1 M-D-Y, 2 D-M-Y
    virtual int ClockHourSystem() = 0;        // 0 12-hour, else 24-hour
};

constexpr UINT_PTR TIMER_CLOCK_REDRAW = 1;
constexpr UINT kClockRedrawMs = 100;

class CDigitalClockCtrl : public CWnd {
public:
    // recorderTime 0: the PC clock; 1: a play clock.
    CDigitalClockCtrl(IClockOwner* owner, BYTE recorderTime);
    ~CDigitalClockCtrl() override;
    // Stops the redraw; owners call it before deleting the clock.
    BOOL DestroyWindow() override;

    // One cell: bitmap (index into the five strips), its rectangle in the
    // owner's client coordinates and the frame drawn.
    struct Cell {
        int strip;
        CRect rect;
        int frame;
    };
    // The cells of the current digits with the owner's current settings.
    std::vector<Cell> Cells() const;
    // One redraw step: the time to show, the digits, a repaint.
    void Tick();
    // The digits of a broken-down time, with the 12-hour table applied
    // unless the hour system is 24-hour.
    void SetDigits(const std::tm& t, int hourSystem);

    // Seconds since 1970, the recorder's wall clock; written by producers.
    std::atomic<std::int32_t> m_nClockTime{0};
    BYTE m_bRecorderTime;
    BYTE m_timeDigits[6] = {};
    BYTE m_nHourIndicator = 13;
    BYTE m_dateDigits[8] = {};

    // Strips: 0 = 1591 PC time, 1 = 1590 PC date, 2 = 1593 play time,
    // 3 = 1592 play date, 4 = 1594 play hour indicator.
    static constexpr UINT kStripIds[5] = {1591, 1590, 1593, 1592, 1594};

    DECLARE_MESSAGE_MAP()

protected:
    void UpdateLocalTime();
    void UpdateRecorderTime();
    CRect Bounds() const;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    LRESULT OnNcHitTest(CPoint) { return HTTRANSPARENT; }

    IClockOwner* m_pOwner;
    CBitmap m_bitmaps[5];
    int m_nHourSystemShown = 1;
    // What the last repaint showed: digits, hour indicator, date format and
    // hour system.
    static constexpr size_t kShownSize = 17;
    std::array<BYTE, kShownSize> m_lastShown{};
    bool m_bShown = false;
};
