/*
 * Turns SIGINT and SIGTERM into a callback on the UI thread through a process-wide pipe. The
 * handler writes one byte, and a QSocketNotifier on the read end drains it and calls m_onSignal.
 */
#include "app/TerminateSignal.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only a write is safe here; the UI thread does the quitting.
void OnTerminateSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void SetHandler(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

CTerminateSignal::CTerminateSignal(std::function<void()> onSignal) : m_onSignal(std::move(onSignal))
{
    // A pipe that is already open means another instance holds the handlers; this one then
    // installs nothing, and IsInstalled reports FALSE.
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        if (m_onSignal)
            m_onSignal();
    });
    SetHandler(&OnTerminateSignal);
}

CTerminateSignal::~CTerminateSignal()
{
    if (!m_notifier)
        return;
    // The default handlers go back before the pipe is closed, so a late signal never writes to a
    // closed descriptor.
    SetHandler(SIG_DFL);
    m_notifier.reset();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}
