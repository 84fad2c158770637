// What the offscreen platform cannot show (OpenGL, windows as an X server
// places and draws them): a parent test runs this test program again under
// Xvfb on Qt's xcb platform, with RZ_XVFB_CHILD set, and the child tests its
// filter names do the work.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "tests/support/ChildProcess.h"

namespace rztest {

inline bool IsXvfbChild() { return std::getenv("RZ_XVFB_CHILD") != nullptr; }

// Runs the tests matching `filter` in the child and expects exactly one to
// run and pass; `output` gets what the child printed. Skips when this is the
// child or Xvfb is missing.
inline void RunXvfbChild(const char* filter, std::string* output = nullptr)
{
    if (IsXvfbChild())
        GTEST_SKIP() << "the child itself";
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run")))
        GTEST_SKIP() << "Xvfb is not installed";
    // The X11 platform's system libraries (D-Bus, the OpenGL drivers) keep
    // allocations to the end whose stacks cannot be told apart from ours; the
    // same code is leak-checked by the offscreen tests, so the child is not.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ChildResult r = RunChild(
        "/usr/bin/xvfb-run",
        {"-a", "-s", "-screen 0 1280x1024x24", SelfPath(), std::string("--gtest_filter=") + filter},
        {{"RZ_XVFB_CHILD", "1"},
         {"QT_QPA_PLATFORM", "xcb"},
         {"LIBGL_ALWAYS_SOFTWARE", "1"},
         {"LSAN_OPTIONS", "detect_leaks=0"},
         {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}},
        600000);
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
    if (output)
        *output = r.output;
}

} // namespace rztest
