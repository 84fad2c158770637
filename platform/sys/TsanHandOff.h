// Qt's event queue hands a posted event from the posting thread to the UI
// thread under locks that ThreadSanitizer cannot see (Qt is not built with
// it), so the UI thread's first read of an event a worker made looks like a
// race. These marks tell it about that hand-off; in other builds they are
// nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define RZ_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RZ_UNDER_TSAN 1
#endif
#endif

#ifdef RZ_UNDER_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
// Called by the thread that hands `object` over, after its last write.
inline void TsanHandOff(const void* object) { __tsan_release(const_cast<void*>(object)); }
// Called by the thread that takes `object` over, before its first read.
inline void TsanTakeOver(const void* object) { __tsan_acquire(const_cast<void*>(object)); }
#else
inline void TsanHandOff(const void*) {}
inline void TsanTakeOver(const void*) {}
#endif
