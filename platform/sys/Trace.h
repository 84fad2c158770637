// The one trace routine: printf-style, to standard error, compiled out of
// release builds. Never trace a password, a login payload, a rights record or
// a setup image.
#pragma once

void RzTrace(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#if defined(RZ_NO_TRACE)
#define TRACE(...) ((void)0)
#else
#define TRACE(...) RzTrace(__VA_ARGS__)
#endif
