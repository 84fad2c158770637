// A thread for one job at a time whose system thread outlives the job. Start
// hands the job to a thread an earlier job left idle, or to a new one; Join
// waits for the job to end, as joining a std::thread does, and keeps the
// thread for the next Start. The local player runs its reader and its sound
// reader on these: it starts the sound reader at every play, pause, speed
// change and node, and starting a system thread each time cost more than
// many of those jobs did.
#pragma once

#include <functional>

namespace localplay {

class CReusedThread {
public:
    CReusedThread() = default;
    // Joins a job still running.
    ~CReusedThread();
    CReusedThread(const CReusedThread&) = delete;
    CReusedThread& operator=(const CReusedThread&) = delete;

    // Runs `job` on a thread of its own (a job still running is joined
    // first).
    void Start(std::function<void()> job);
    // True from Start until Join, whether or not the job has ended.
    bool Joinable() const { return m_worker != nullptr; }
    // Waits for the job to end; what it did is then seen by the caller.
    void Join();

    struct Worker;

private:
    Worker* m_worker = nullptr;
};

} // namespace localplay
