// Threads, critical sections, events and waits with the Win32 semantics the
// client relies on: recursive critical sections, manual- and auto-reset
// events, waits with time-outs on events and threads.
#pragma once

#include <mutex>

#include "platform/sys/WinTypes.h"

// A kernel object that can be waited on: an event or a thread.
struct KernelObject;
using HANDLE = KernelObject*;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Recursive, as on Windows.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock() ? TRUE : FALSE; }

// Holds a critical section for a scope.
class CSingleLock {
public:
    explicit CSingleLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CSingleLock() { LeaveCriticalSection(m_cs); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

// Events. The name is accepted and ignored (every event of the client is
// unnamed).
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits. A thread handle is signalled once its thread has returned.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

// Closes an event or a thread handle. Closing a thread handle does not stop
// the thread; the thread object lives on until the thread has returned.
BOOL CloseHandle(HANDLE object);

// _beginthreadex: starts `start(arg)` on a new thread. Returns the thread's
// handle (null on failure) and writes a non-zero thread id to *threadId.
using ThreadStartFn = unsigned (*)(void*);
HANDLE _beginthreadex(void* security, unsigned stackSize, ThreadStartFn start, void* arg, unsigned initFlag,
                      unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
constexpr DWORD STILL_ACTIVE = 259;
DWORD GetCurrentThreadId();

// Time.
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
DWORD timeGetTime();
struct LARGE_INTEGER {
    std::int64_t QuadPart = 0;
};
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
