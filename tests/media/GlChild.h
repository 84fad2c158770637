// The OpenGL drawing path needs a display with OpenGL, which the offscreen
// platform has not: the parent test runs the child tests under Xvfb (Mesa's
// software OpenGL) on the xcb platform.
#pragma once

#include "tests/support/XvfbChild.h"

namespace mediatest {

inline bool IsGlChild() { return rztest::IsXvfbChild(); }

// Runs the tests matching `filter` in the child and expects exactly one to
// run and pass. Skips when this is the child or Xvfb is missing.
inline void RunGlChild(const char* filter) { rztest::RunXvfbChild(filter); }

} // namespace mediatest
