/*
 * Tests the Win32 synchronisation calls the program relies on: manual- and auto-reset events,
 * waits on one or several handles, thread handles and their exit codes, recursive critical
 * sections, and walking and removing by position in the pointer list.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "platform/sys/PtrList.h"
#include "platform/sys/Sync.h"
#include "tests/support/Waits.h"

TEST(Events, ManualResetStaysSignalledAutoResetWakesOnce)
{
    // The second argument picks the mode: TRUE manual reset, FALSE auto reset.
    HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    SetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    // The auto-reset event was cleared by the wait that saw it.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);  // the time-out itself is checked
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(Events, WaitForMultipleReportsTheSignalledIndex)
{
    HANDLE e[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    SetEvent(e[1]);
    // Waiting for any handle returns WAIT_OBJECT_0 plus the index of the signalled one, here 1.
    EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Waiting for all needs e[0] as well, which is not yet set.
    EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 5), WAIT_TIMEOUT);  // the time-out itself is checked
    SetEvent(e[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 0), WAIT_OBJECT_0);
    CloseHandle(e[0]);
    CloseHandle(e[1]);
}

namespace {
// Set by the worker, so the test sees the thread body ran and not only that its handle fired.
std::atomic<int> g_ran{0};
unsigned Worker(void* arg)
{
    HANDLE go = static_cast<HANDLE>(arg);
    WaitForSingleObject(go, INFINITE);
    g_ran = 1;
    // Becomes the exit code GetExitCodeThread reads.
    return 7;
}
} // namespace

TEST(Threads, ThreadHandleIsSignalledWhenTheThreadReturns)
{
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    HANDLE t = _beginthreadex(nullptr, 0, Worker, go, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);  // the time-out itself is checked: the thread waits for `go`
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, rztest::kEventWaitMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(g_ran.load(), 1);
    CloseHandle(t);
    CloseHandle(go);
}

TEST(CriticalSection, IsRecursive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owning thread can enter again, so each Enter needs its own Leave.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(PtrList, PositionsWalkAndRemove)
{
    CPtrList list;
    int a = 1, b = 2, c = 3;
    list.AddTail(&a);
    list.AddTail(&b);
    // AddHead puts c first, giving c, a, b.
    list.AddHead(&c);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(list.FindIndex(0)), &c);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), &b);
    EXPECT_EQ(list.FindIndex(3), nullptr);
    // Removes a at index 1, leaving c, b.
    list.RemoveAt(list.FindIndex(1));
    POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetNext(pos), &c);
    // GetNext returns the item and advances pos, which is null after the last.
    EXPECT_EQ(list.GetNext(pos), &b);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(list.RemoveTail(), &b);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}
