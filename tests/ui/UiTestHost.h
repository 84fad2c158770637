// A plain dialog that records what its controls tell it, with the resource
// bundle as the current resource module, for driving the skinned controls
// with real Qt events.
#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/sys/Resource.h"
#include "platform/win/Afx.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/support/TestPaths.h"

namespace uitest {

// One message as HostDlg saw it, kept whole for tests to inspect.
struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class HostDlg : public CDialog {
public:
    std::vector<Msg> log;
    std::function<void(const Msg&)> onMessage;
    // Only WM_COMMAND, WM_NOTIFY and the listed numbered codes are logged. Each is appended before
    // onMessage runs and before the dialog's own handling, so the callback finds it as the last
    // entry.
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        if (m == WM_COMMAND || m == WM_NOTIFY || m == 0xBD0 || (m >= 0xD60 && m <= 0xD62)) {
            log.push_back({m, w, l});
            if (onMessage)
                onMessage(log.back());
        }
        return CDialog::WindowProc(m, w, l);
    }
    // Copies of the logged messages with one code, in arrival order.
    std::vector<Msg> Only(UINT message) const
    {
        std::vector<Msg> out;
        for (const Msg& m : log)
            if (m.message == message)
                out.push_back(m);
        return out;
    }
};

inline HINSTANCE Bundle()
{
    return rztest::SharedResourceBundle();
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assert ends SetUp, and gtest then skips the test body.
        ASSERT_NE(Bundle(), nullptr) << "the resource bundle is built with the project";
        // Saved so TearDown can put back whatever module was current and later tests see their own
        // resources.
        m_saved = AfxGetResourceHandle();
        AfxSetResourceHandle(Bundle());
        // A 500 by 400 popup that the controls under test are placed in.
        host.SetTemplate(WS_POPUP, CRect(200, 150, 700, 550));
        ASSERT_TRUE(host.Create(0, nullptr));
        host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The window and its pending deletions go first, while the bundle is still the resource
        // module; only then is the saved handle restored.
        host.DestroyWindow();
        wintest::FlushDeletes();
        AfxSetResourceHandle(m_saved);
    }
    // Moves the mouse onto, and off, a window.
    static void Hover(CWnd& w, QPoint at = QPoint(3, 3))
    {
        wintest::Mouse(w.GetWidget(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    }
    static void Leave(CWnd& w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w.GetWidget(), &e);
    }
    static void Press(CWnd& w, QPoint at)
    {
        wintest::Mouse(w.GetWidget(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    static void Release(CWnd& w, QPoint at)
    {
        wintest::Mouse(w.GetWidget(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Moves with the left button held, as between Press and Release.
    static void Drag(CWnd& w, QPoint at)
    {
        wintest::Mouse(w.GetWidget(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    // Grabbed in RGB32, the same format StripFrame returns, so the two can be compared pixel for
    // pixel.
    static QImage Picture(CWnd& w) { return w.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    HostDlg host;
    HINSTANCE m_saved = nullptr;
};

// Frame `frame` (of width `w`) of a strip bitmap of the bundle.
inline QImage StripFrame(UINT id, int w, int frame)
{
    const QImage strip = ResLoadBitmap(Bundle(), id);
    // Frames sit side by side: with w 20, frame 2 is columns 40 to 59 at the strip's full height.
    return strip.copy(frame * w, 0, w, strip.height()).convertToFormat(QImage::Format_RGB32);
}

} // namespace uitest
