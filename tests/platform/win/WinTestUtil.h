// Helpers for driving windows headless with real Qt events.
#pragma once

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "tests/support/Waits.h"

namespace wintest {

// Runs the event loop until `done` holds or `ms` pass.
template <class Pred> bool WaitFor(Pred done, int ms = rztest::kEventWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

inline void Pump(int ms = 20)
{
    WaitFor([] { return false; }, ms);
}

// Runs the event loop until everything posted on this thread before the
// call has been taken: a queued call posted now comes after all of it.
inline bool TakePosted()
{
    bool taken = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&taken] { taken = true; }, Qt::QueuedConnection);
    return WaitFor([&taken] { return taken; });
}

// A window whose event loop is kept away this long is frozen. Tests assert
// "never frozen", not speed: a loaded 2-core machine under a sanitizer stalls
// a working window by up to a second or two, a window blocked on the network
// for as long as the send it waits on (a test that stalls a send gives it a
// limit above this one, so such a block shows).
constexpr int kFrozenMs = 5000;

// The longest lag of a 10 ms timer while it runs: how long the event loop
// was kept from the window.
struct LagMeter {
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 worst = 0;
    LagMeter()
    {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last - 10);
            last = now;
        });
        last = clock.elapsed();
        timer.start(10);
    }
};

// Widgets whose window was destroyed inside an event handler go later.
inline void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
                  QPoint global = QPoint(-1, -1))
{
    const QPoint g = global == QPoint(-1, -1) ? w->mapToGlobal(local) : global;
    QMouseEvent e(type, QPointF(local), QPointF(g), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint local)
{
    Mouse(w, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
}

// Text dragged in from another program and dropped at `local`: enter, move
// and drop. TRUE when the widget took the drop.
inline bool Drop(QWidget* w, QPoint local, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace wintest
