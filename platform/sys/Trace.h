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
// Never runs, but the arguments still count as used and the format is still
// checked.
#define TRACE(...)                \
    do {                          \
        if (false)                \
            RzTrace(__VA_ARGS__); \
    } while (0)
#else
#define TRACE(...) RzTrace(__VA_ARGS__)
#endif
