/*
 * Serialises one connection's commands through a ticketed queue guarded by m_lock and m_changed.
 * Send queues a placeholder ticket and waits until it leads with no turn taken, while Post queues
 * a copied command that ThreadMain sends. m_turnTaken covers each write plus its 50 ms pause, so
 * only one command and its gap run at a time. Posts need Open first; Stop ends the thread.
 */
#include "session/CommandSender.h"

#include <algorithm>

#include "platform/sys/Trace.h"

CCommandSender::CCommandSender(SendFn send, PauseFn pause) : m_send(std::move(send)), m_pause(std::move(pause)) {}

CCommandSender::~CCommandSender() { Stop(); }

BOOL CCommandSender::Send(UINT code, const void* payload, UINT length)
{
    std::uint64_t mine = 0;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        mine = m_nextTicket++;
        m_queue.push_back(Command{mine, false, code, {}});
        // Waits until no turn is taken and this ticket heads the queue, so posted commands queued
        // earlier go first: with tickets 1 and 2 posted, caller 3 waits for both.
        m_changed.wait(lock, [&] { return !m_turnTaken && m_queue.front().ticket == mine; });
        m_queue.pop_front();
        m_turnTaken = true;
    }
    // Written outside the lock so posts and Drop go on meanwhile; the turn stays taken through the
    // pause until GiveTurn.
    const BOOL sent = m_send(code, payload, length);
    m_pause(kCommandGapMs);
    GiveTurn();
    return sent;
}

BOOL CCommandSender::Post(UINT code, const void* payload, UINT length)
{
    const BYTE* bytes = static_cast<const BYTE*>(payload);
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open || m_stop)
        return FALSE;
    // The payload is copied because the caller returns at once; a null payload gives an empty
    // command whatever the length.
    m_queue.push_back(Command{m_nextTicket++, true, code, std::vector<BYTE>(bytes, bytes + (bytes ? length : 0))});
    m_changed.notify_all();
    return TRUE;
}

void CCommandSender::Open()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop)
        return;
    m_open = true;
    // The thread starts only once; after Stop has set m_stop, Open does nothing.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadMain(); });
}

void CCommandSender::Drop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto before = m_queue.size();
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [](const Command& c) { return c.posted; }),
                  m_queue.end());
    if (m_queue.size() != before) {
        TRACE("CCommandSender: %u posted commands dropped\n", unsigned(before - m_queue.size()));
        m_changed.notify_all();
    }
}

void CCommandSender::Close()
{
    Drop();
    std::unique_lock<std::mutex> lock(m_lock);
    m_open = false;
    // Waits only for a write under way, not for its pause.
    m_changed.wait(lock, [&] { return !m_onWire; });
}

void CCommandSender::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_changed.notify_all();
    }
    Close();
    if (m_thread.joinable())
        m_thread.join();
}

size_t CCommandSender::Pending()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return size_t(std::count_if(m_queue.begin(), m_queue.end(), [](const Command& c) { return c.posted; }));
}

void CCommandSender::GiveTurn()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_turnTaken = false;
    m_changed.notify_all();
}

void CCommandSender::ThreadMain()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        // Wakes only for a posted command at the front; a Send ticket there is left for its
        // caller.
        m_changed.wait(lock, [&] { return m_stop || (!m_turnTaken && !m_queue.empty() && m_queue.front().posted); });
        if (m_stop)
            return;
        Command c = std::move(m_queue.front());
        m_queue.pop_front();
        m_turnTaken = true;
        m_onWire = true;
        lock.unlock();
        m_send(c.code, c.payload.empty() ? nullptr : c.payload.data(), UINT(c.payload.size()));
        lock.lock();
        // Cleared right after the write so Close can return before the pause ends.
        m_onWire = false;
        m_changed.notify_all();
        lock.unlock();
        m_pause(kCommandGapMs);
        lock.lock();
        m_turnTaken = false;
        m_changed.notify_all();
    }
}
