/*
 * Keeps system threads alive between jobs. Each Worker's Main waits on its condition variable for
 * a job or quit, runs the job outside the lock, then sets done. Start takes an idle worker from
 * the pool, or makes one, hands it the job and holds it through m_worker. Join waits for done and
 * gives the worker back to a pool that keeps at most four. Extra workers are destroyed: their
 * destructor sets quit and joins the thread.
 */
#include "localplay/ReusedThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace localplay {

struct CReusedThread::Worker {
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> job; // under lock
    bool done = false;         // under lock
    bool quit = false;         // under lock
    std::thread thread;

    Worker() : thread([this] { Main(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    void Main()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (true) {
            changed.wait(hold, [this] { return job || quit; });
            // The job is checked before quit, so a job that is set when quit arrives still runs.
            // Only quit with no job ends the thread.
            if (!job)
                return;
            std::function<void()> run = std::move(job);
            job = nullptr;
            // The job runs unlocked, so Start and the destructor can take the lock without waiting
            // for it.
            hold.unlock();
            run();
            // What the job holds goes before its end is seen.
            run = nullptr;
            hold.lock();
            // Setting done under the mutex that Join locks makes everything the job wrote visible
            // to the joiner.
            done = true;
            changed.notify_all();
        }
    }
};

namespace {

// The idle threads. A few are kept: the player needs two at a time.
class CIdleWorkers {
public:
    std::unique_ptr<CReusedThread::Worker> Take()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_idle.empty()) {
                auto w = std::move(m_idle.back());
                m_idle.pop_back();
                return w;
            }
        }
        return std::make_unique<CReusedThread::Worker>();
    }
    void Give(std::unique_ptr<CReusedThread::Worker> w)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_idle.size() < kKept) {
                m_idle.push_back(std::move(w));
                return;
            }
        }
        // Its thread ends here, outside the lock.
        w.reset();
    }

private:
    static constexpr size_t kKept = 4;
    std::mutex m_lock;
    std::vector<std::unique_ptr<CReusedThread::Worker>> m_idle;
};

CIdleWorkers& Idle()
{
    // A function-local static is built once, on first use, even with several threads calling. At
    // exit it destroys its idle workers, joining their threads.
    static CIdleWorkers idle;
    return idle;
}

} // namespace

CReusedThread::~CReusedThread()
{
    if (Joinable())
        Join();
}

void CReusedThread::Start(std::function<void()> job)
{
    if (Joinable())
        Join();
    std::unique_ptr<Worker> w = Idle().Take();
    {
        std::lock_guard<std::mutex> hold(w->lock);
        // done is still true from the worker's previous job, so it is cleared before the new job
        // is set. Otherwise Join could return at once.
        w->done = false;
        w->job = std::move(job);
    }
    w->changed.notify_all();
    // m_worker owns the worker from here until Join wraps it back into a unique_ptr.
    m_worker = w.release();
}

void CReusedThread::Join()
{
    if (!m_worker)
        return;
    std::unique_ptr<Worker> w(m_worker);
    m_worker = nullptr;
    {
        std::unique_lock<std::mutex> hold(w->lock);
        w->changed.wait(hold, [&] { return w->done; });
    }
    Idle().Give(std::move(w));
}

} // namespace localplay
