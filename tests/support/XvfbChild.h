// What the offscreen platform cannot show (OpenGL, windows as an X server
// places and draws them): a parent test runs this test program again under
// Xvfb on Qt's xcb platform, with RZ_XVFB_CHILD set, and the child tests its
// filter names do the work.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

namespace rztest {

inline bool IsXvfbChild() { return std::getenv("RZ_XVFB_CHILD") != nullptr; }

// Runs the tests matching `filter` in the child and expects exactly one to
// run and pass; `output` gets what the child printed. Skips when this is the
// child or Xvfb is missing.
inline void RunXvfbChild(const char* filter, QString* output = nullptr)
{
    if (IsXvfbChild())
        GTEST_SKIP() << "the child itself";
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run")))
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RZ_XVFB_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // The X11 platform's system libraries (D-Bus, the OpenGL drivers) keep
    // allocations to the end whose stacks cannot be told apart from ours; the
    // same code is leak-checked by the offscreen tests, so the child is not.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/usr/bin/xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + QString::fromUtf8(filter)});
    EXPECT_TRUE(child.waitForFinished(180000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
    if (output)
        *output = out;
}

} // namespace rztest
