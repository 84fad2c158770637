// The benchmark program's one application object. It is a widget
// application whichever benchmark asks first: the live and local play
// benchmarks draw into widgets, Qt allows one application object a process,
// and a core application made by an earlier benchmark left them none (a
// whole run stopped at the first widget).
#pragma once

#include <QApplication>

inline QCoreApplication* BenchApp()
{
    static int argc = 1;
    static char name[] = "rz_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return QCoreApplication::instance();
}
