// Test entry point: a QApplication on the offscreen platform, so that every
// test can make real widgets and send them real events.
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests drive error paths on purpose; their trace lines are noise.
    if (!std::getenv("RZ7300M_VERBOSE_TRACE"))
        setenv("RZ7300M_QUIET_TRACE", "1", 1);
    // A test reaches no sound hardware unless it picks one of SDL's own
    // drivers (a file or nothing): going through the machine's devices costs
    // seconds a window under the thread sanitizer, and differs by machine.
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
