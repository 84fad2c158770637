// The start-up benchmark's reference: a bare Qt Widgets program of the same
// build that loads the same decoder module and shows a dialog with one text
// label, then prints the monotonic time of that moment and quits.
#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "media/Hi264Api.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Hi264Api* api = LoadHi264Module();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Connect"), &dialog));
    dialog.show();
    QTimer::singleShot(0, [&dialog, api] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("shown %lld module %d\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec,
                    api ? 1 : 0);
        std::fflush(stdout);
        dialog.close();
        QApplication::quit();
    });
    app.exec();
    FreeHi264Module(api);
    return 0;
}
