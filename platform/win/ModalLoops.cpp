/*
 * Keeps one process-wide list of running modal loops, outermost first, each with an id, owner, end
 * callback and kept flag. A CModalLoopScope adds its entry when built, and when it dies it removes
 * that entry by id and then calls every unwind listener. A CKeptModalLoop files a request that the
 * next scope opened at its depth claims, which marks that loop kept. Loops, requests and listeners
 * all take their ids from one shared counter.
 */
#include "platform/win/ModalLoops.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QDialog>
#include <QPointer>

namespace {

struct Loop {
    unsigned id;
    const void* owner;
    std::function<void(int)> end;
    bool kept;
};

// A loop to be kept, not yet opened: the depth it opens at.
struct KeepRequest {
    unsigned id;
    size_t depth;
    bool used;
};

// Outermost first.
std::vector<Loop>& Loops()
{
    static std::vector<Loop> loops;
    return loops;
}

std::vector<KeepRequest>& KeepRequests()
{
    static std::vector<KeepRequest> requests;
    return requests;
}

std::map<unsigned, ModalUnwindListener>& Listeners()
{
    static std::map<unsigned, ModalUnwindListener> listeners;
    return listeners;
}

unsigned g_nextId = 0;

unsigned NextId()
{
    // Skips 0 when the counter wraps, so no id handed out is 0.
    if (++g_nextId == 0)
        ++g_nextId;
    return g_nextId;
}

void EndLoops(size_t depth, int result, bool spareKept)
{
    // Ids, not positions: ending one may run code that opens or closes
    // another.
    std::vector<unsigned> ids;
    for (size_t i = depth; i < Loops().size(); ++i)
        if (!(spareKept && Loops()[i].kept))
            ids.push_back(Loops()[i].id);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const auto& now = Loops();
        const auto found = std::find_if(now.begin(), now.end(), [id = *it](const Loop& l) { return l.id == id; });
        if (found == now.end())
            continue;
        // A copy of the callback, because calling it may erase this entry and leave `found`
        // dangling.
        const std::function<void(int)> end = found->end;
        if (end)
            end(result);
    }
}

} // namespace

size_t ModalDepth()
{
    return Loops().size();
}

void EndModalLoops(size_t depth, int result)
{
    EndLoops(depth, result, false);
}

void EndUnkeptModalLoops(size_t depth, int result)
{
    EndLoops(depth, result, true);
}

CKeptModalLoop::CKeptModalLoop() : m_id(NextId())
{
    KeepRequests().push_back(KeepRequest{m_id, ModalDepth(), false});
}

CKeptModalLoop::~CKeptModalLoop()
{
    auto& requests = KeepRequests();
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [this](const KeepRequest& r) { return r.id == m_id; }),
                   requests.end());
}

CModalLoopScope::CModalLoopScope(const void* owner, std::function<void(int result)> end) : m_id(NextId())
{
    bool kept = false;
    // Only the first unused request made at the current depth is claimed. For example, a request
    // made while one loop runs marks the next loop pushed while the list still holds one. A
    // claimed request stays listed until its CKeptModalLoop dies, so it marks no later loop.
    for (KeepRequest& r : KeepRequests())
        if (!r.used && r.depth == Loops().size()) {
            r.used = true;
            kept = true;
            break;
        }
    Loops().push_back(Loop{m_id, owner, std::move(end), kept});
}

CModalLoopScope::~CModalLoopScope()
{
    auto& loops = Loops();
    loops.erase(std::remove_if(loops.begin(), loops.end(), [this](const Loop& l) { return l.id == m_id; }),
                loops.end());
    // A copy: a listener may add or remove listeners.
    const auto listeners = Listeners();
    for (const auto& [id, listener] : listeners)
        if (Listeners().count(id) && listener)
            listener();
}

void ForgetModalLoops(const void* owner)
{
    auto& loops = Loops();
    // The entries go without their end callbacks being called. Each scope's later erase by id then
    // finds nothing.
    loops.erase(std::remove_if(loops.begin(), loops.end(), [owner](const Loop& l) { return l.owner == owner; }),
                loops.end());
}

int ExecModalDialog(QDialog& dialog)
{
    QPointer<QDialog> guard(&dialog);
    // The callback checks the QPointer, so a dialog already destroyed when the loops are ended is
    // not touched.
    CModalLoopScope scope(&dialog, [guard](int) {
        if (guard)
            guard->reject();
    });
    return dialog.exec();
}

unsigned AddModalUnwindListener(ModalUnwindListener listener)
{
    const unsigned id = NextId();
    Listeners()[id] = std::move(listener);
    return id;
}

void RemoveModalUnwindListener(unsigned id)
{
    Listeners().erase(id);
}
