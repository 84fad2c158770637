/*
 * Prints traces to standard error unless RZ7300M_QUIET_TRACE was set at the first call.
 */
#include "platform/sys/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void RzTrace(const char* fmt, ...)
{
    // Read once, so later changes to the environment have no effect.
    static const bool quiet = std::getenv("RZ7300M_QUIET_TRACE") != nullptr;
    if (quiet)
        return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
}
