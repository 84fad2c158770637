// The OpenGL drawing path needs a display with OpenGL, which the offscreen
// platform has not: a parent test runs this test program again under Xvfb
// (Mesa's software OpenGL) on the xcb platform, with RZ_GL_CHILD set, and the
// child tests its filter names do the work.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "tests/support/ChildProcess.h"

namespace mediatest {

inline bool IsGlChild() { return std::getenv("RZ_GL_CHILD") != nullptr; }

// Runs the tests matching `filter` in the child and expects exactly one to
// run and pass. Skips when this is the child or Xvfb is missing.
inline void RunGlChild(const char* filter)
{
    if (IsGlChild())
        GTEST_SKIP() << "the child itself";
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run")))
        GTEST_SKIP() << "Xvfb is not installed: only the image path is tested";
    // The X11 platform's system libraries (D-Bus, the OpenGL drivers) keep
    // allocations to the end whose stacks cannot be told apart from ours; the
    // same code is leak-checked by the offscreen tests, so the child is not.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const rztest::ChildResult r = rztest::RunChild(
        "/usr/bin/xvfb-run",
        {"-a", "-s", "-screen 0 1280x1024x24", rztest::SelfPath(), std::string("--gtest_filter=") + filter},
        {{"RZ_GL_CHILD", "1"},
         {"QT_QPA_PLATFORM", "xcb"},
         {"LIBGL_ALWAYS_SOFTWARE", "1"},
         {"LSAN_OPTIONS", "detect_leaks=0"},
         {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}},
        600000);
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
}

} // namespace mediatest
