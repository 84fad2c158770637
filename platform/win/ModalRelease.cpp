#include "platform/win/ModalRelease.h"

#include <QObject>

#include "platform/win/ModalLoops.h"

CModalRelease::CModalRelease() : m_pContext(std::make_unique<QObject>())
{
    m_nListener = AddModalUnwindListener([this] {
        // Not here: the caller of the loop that just returned is still on
        // the stack. The event loop deletes, once it turns at the base depth.
        if (!m_pending.empty() && ModalDepth() <= m_nBaseDepth)
            Schedule();
    });
}

CModalRelease::~CModalRelease()
{
    RemoveModalUnwindListener(m_nListener);
    ReleaseNow();
    // Destroying the context drops a check still queued.
    m_pContext.reset();
}

void CModalRelease::Add(std::function<void()> deleter)
{
    m_pending.push_back(std::move(deleter));
    Schedule();
}

void CModalRelease::Schedule()
{
    if (m_bScheduled)
        return;
    m_bScheduled = true;
    QMetaObject::invokeMethod(m_pContext.get(), [this] { OnEventLoopTurn(); }, Qt::QueuedConnection);
}

void CModalRelease::OnEventLoopTurn()
{
    m_bScheduled = false;
    // A loop above the owner's is still running: its unwinding calls back.
    if (ModalDepth() > m_nBaseDepth)
        return;
    ReleaseNow();
}

void CModalRelease::ReleaseNow()
{
    // A destructor may retire more: those go on the next round.
    while (!m_pending.empty()) {
        std::vector<std::function<void()>> batch;
        batch.swap(m_pending);
        for (auto& deleter : batch)
            deleter();
    }
}
