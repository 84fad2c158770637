/*
 * Implements Win32-style events and thread handles over one process-wide mutex. A wait checks
 * readiness under that lock, registers a Waiter on its own stack with each object it waits on,
 * sleeps on that Waiter's condition variable until a Signal notifies it or the deadline passes,
 * and then unregisters. Threads are detached pthreads whose ThreadObject is shared by the handle
 * and the running thread through a count of two; whichever releases last deletes it. Thread ids
 * come from one counter shared with GetCurrentThreadId.
 */
#include "platform/sys/Sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

// Every signal state lives under one process-wide lock. A waiter registers
// its own condition variable with each object it waits on, so a signal wakes
// only the threads that wait on that object.
namespace {
// Guards signalled, waiters and exitCode of every object.
std::mutex g_lock;
}

struct Waiter {
    std::condition_variable cv;
};

struct KernelObject {
    virtual ~KernelObject() = default;
    bool signalled = false;
    // Starts as manual reset, so a thread object stays signalled once its thread has returned.
    bool manualReset = true;
    // Pointers to Waiters on the stacks of threads now inside a wait; each wait removes its own
    // pointer before it returns.
    std::vector<Waiter*> waiters;
    // Called under g_lock when a wait on this object succeeds.
    void Consume()
    {
        // For an auto-reset event, the successful wait takes the signal. Signal wakes every
        // waiter, but the first to get the lock consumes it, and the others find it unsignalled
        // and wait again.
        if (!manualReset)
            signalled = false;
    }
    void Signal()
    {
        signalled = true;
        for (Waiter* w : waiters)
            w->cv.notify_all();
    }
};

namespace {

struct EventObject : KernelObject {};

struct ThreadObject : KernelObject {
    // Two counts: one for the handle and one for the running thread.
    std::atomic<int> refs{2}; // the handle and the running thread
    DWORD exitCode = STILL_ACTIVE;
    ThreadStartFn start = nullptr;
    void* arg = nullptr;
};

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

void ReleaseThread(ThreadObject* t)
{
    // fetch_sub returns the previous count, so 1 means this release dropped the last reference.
    if (t->refs.fetch_sub(1) == 1)
        delete t;
}

void* ThreadMain(void* p)
{
    auto* t = static_cast<ThreadObject*>(p);
    // Runs without g_lock held.
    unsigned code = t->start(t->arg);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The exit code is written before Signal, under the lock, so a woken waiter always reads
        // the final code.
        t->exitCode = code;
        t->Signal();
    }
    // Drops the thread's own reference after unlocking; if the handle was already closed, this
    // deletes the object.
    ReleaseThread(t);
    return nullptr;
}

// True when every (waitAll) or any object is signalled; *index gets the
// first signalled one.
bool Ready(const HANDLE* objects, DWORD count, bool waitAll, DWORD* index)
{
    // With waitAll, the index reported is always 0. In the any case the lowest signalled index
    // wins: with objects 1 and 2 signalled, index is 1.
    if (waitAll) {
        for (DWORD i = 0; i < count; ++i)
            if (!objects[i]->signalled)
                return false;
        *index = 0;
        return true;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->signalled) {
            *index = i;
            return true;
        }
    }
    return false;
}

} // namespace

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*)
{
    auto* e = new EventObject;
    e->manualReset = manualReset != FALSE;
    e->signalled = initialState != FALSE;
    return e;
}

BOOL SetEvent(HANDLE event)
{
    if (!event)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_lock);
    event->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    if (!event)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_lock);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    // Fails before taking the lock when count is 0 or above 64, or when the array or any entry is
    // null.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects)
        return WAIT_FAILED;
    for (DWORD i = 0; i < count; ++i)
        if (!objects[i])
            return WAIT_FAILED;

    std::unique_lock<std::mutex> lock(g_lock);
    DWORD index = 0;
    // A wait-all consumes every object. Otherwise only the reported object is consumed, so other
    // signalled auto-reset events keep their signal.
    auto consume = [&]() {
        if (waitAll) {
            for (DWORD i = 0; i < count; ++i)
                objects[i]->Consume();
        } else {
            objects[index]->Consume();
        }
    };
    if (Ready(objects, count, waitAll != FALSE, &index)) {
        consume();
        return WAIT_OBJECT_0 + index;
    }
    // A zero time-out only polls and never registers a waiter.
    if (milliseconds == 0)
        return WAIT_TIMEOUT;

    Waiter waiter;
    for (DWORD i = 0; i < count; ++i)
        objects[i]->waiters.push_back(&waiter);
    // The deadline is fixed once, so spurious wake-ups do not stretch the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (Ready(objects, count, waitAll != FALSE, &index)) {
            consume();
            result = WAIT_OBJECT_0 + index;
            break;
        }
        if (milliseconds == INFINITE) {
            // A spurious wake-up is harmless, because the loop checks Ready again.
            waiter.cv.wait(lock);
        } else if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A signal that arrives together with the time-out still counts as success.
            if (Ready(objects, count, waitAll != FALSE, &index)) {
                consume();
                result = WAIT_OBJECT_0 + index;
            }
            break;
        }
    }
    // The Waiter lives on this stack frame, so it must leave every list before the function
    // returns.
    for (DWORD i = 0; i < count; ++i) {
        auto& list = objects[i]->waiters;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
    return result;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    // A single wait is an any-of-one wait, reported as WAIT_OBJECT_0 on success.
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE object)
{
    if (!object)
        return FALSE;
    // The dynamic_cast relies on KernelObject's virtual destructor. A thread handle only drops its
    // reference, while an event is deleted at once.
    if (auto* t = dynamic_cast<ThreadObject*>(object)) {
        ReleaseThread(t);
        return TRUE;
    }
    delete object;
    return TRUE;
}

HANDLE _beginthreadex(void*, unsigned stackSize, ThreadStartFn start, void* arg, unsigned, unsigned* threadId)
{
    if (!start)
        return nullptr;
    auto* t = new ThreadObject;
    t->start = start;
    t->arg = arg;
    const DWORD id = g_nextThreadId.fetch_add(1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A smaller size, including 0, keeps the default stack size.
    if (stackSize >= PTHREAD_STACK_MIN)
        pthread_attr_setstacksize(&attr, stackSize);
    // Carries the id into the new thread so t_threadId is set before start runs. It lives on the
    // heap because the thread may run after this function has returned. The lambda below captures
    // nothing, so it converts to the function pointer pthread_create takes.
    struct Boot {
        ThreadObject* t;
        DWORD id;
    };
    auto* boot = new Boot{t, id};
    pthread_t handle;
    const int rc = pthread_create(
        &handle, &attr,
        [](void* p) -> void* {
            auto* b = static_cast<Boot*>(p);
            t_threadId = b->id;
            ThreadObject* obj = b->t;
            // On success the new thread frees Boot; on failure it is freed below.
            delete b;
            return ThreadMain(obj);
        },
        boot);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete boot;
        // No thread ever ran, so no reference is held and the object is deleted directly.
        delete t;
        return nullptr;
    }
    if (threadId)
        *threadId = id;
    return t;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    auto* t = dynamic_cast<ThreadObject*>(thread);
    if (!t || !exitCode)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_lock);
    *exitCode = t->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // A thread not started by _beginthreadex takes its id lazily from the same counter, so ids do
    // not collide.
    if (t_threadId == 0)
        t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        // A zero sleep only yields the processor.
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds on the monotonic clock, truncated to 32 bits, so the value wraps about every
    // 49.7 days; 5 s and 250,000,000 ns give 5250.
    return static_cast<DWORD>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (!counter)
        return FALSE;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds, matching the frequency of 1,000,000,000 given below.
    counter->QuadPart = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}
