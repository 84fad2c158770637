// How long a test waits for something that must happen.
#pragma once

namespace rztest {

// The one limit for every event a test waits for: a reply, a window, a
// picture, a clock passing a mark. It costs nothing when the event comes and
// only bounds how long a broken build hangs, so it is generous: a machine
// twice as slow as a developer's, under ThreadSanitizer and loaded by other
// tests side by side, still finishes far inside it. A test that needs a
// shorter limit because the limit itself is what it checks says so where it
// waits.
inline constexpr int kEventWaitMs = 60000;

}  // namespace rztest
