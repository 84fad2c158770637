/*
 * Holds at most one screen-saver inhibit on the session bus. Inhibit stores the cookie the service
 * returns, and Release hands it back and clears it; the destructor also calls Release.
 */
#include "app/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "platform/sys/Trace.h"

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";

// Without a session bus there is nothing to ask (and no bus thread is
// started for nothing).
bool HaveSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

void CScreenSaverInhibit::Inhibit()
{
    // A held cookie makes a repeat call do nothing, so two Inhibit calls still need only one
    // Release; a cookie of 0 counts as none held.
    if (m_cookie || !HaveSessionBus())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface saver(kService, kPath, kService, bus);
    if (!saver.isValid())
        return;
    const QDBusReply<uint> reply = saver.call("Inhibit", QStringLiteral("RZ7300M"), QStringLiteral("Watching video"));
    if (reply.isValid())
        m_cookie = reply.value();
    else
        TRACE("screen saver inhibit refused\n");
}

void CScreenSaverInhibit::Release()
{
    if (!m_cookie)
        return;
    QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
    if (saver.isValid())
        saver.call("UnInhibit", m_cookie);
    m_cookie = 0;
}
