// Deletion that waits for the modal loops. An owner that ends something a
// window may still be using (a connection, the video window) stops it at
// once and hands it over here; it is deleted only once every modal loop
// running above the owner's own has returned, from the event loop, so no
// window, dialog or caller of DoModal still on the stack can reach freed
// memory. Until then the object is stopped but whole.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QObject;

class CModalRelease {
public:
    CModalRelease();
    // Deletes whatever is left.
    ~CModalRelease();
    CModalRelease(const CModalRelease&) = delete;
    CModalRelease& operator=(const CModalRelease&) = delete;

    // The modal depth at which the owner's own handlers run: 1 for a window
    // inside its own DoModal, 0 for a modeless one.
    void SetBaseDepth(size_t depth) { m_nBaseDepth = depth; }
    size_t BaseDepth() const { return m_nBaseDepth; }

    // Objects go in the order they were retired: retire what uses another
    // before what it uses.
    template <class T> void Retire(std::unique_ptr<T> object)
    {
        if (object)
            Add([p = object.release()] { delete p; });
    }
    // Deletes everything now (the owner itself is going, and nothing above
    // it runs any more).
    void ReleaseNow();
    size_t Pending() const { return m_pending.size(); }

private:
    void Add(std::function<void()> deleter);
    void Schedule();
    void OnEventLoopTurn();

    size_t m_nBaseDepth = 0;
    std::vector<std::function<void()>> m_pending;
    bool m_bScheduled = false;
    unsigned m_nListener = 0;
    std::unique_ptr<QObject> m_pContext;
};
