#include <cstdio>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/MainDlg.h"

int main(int argc, char** argv)
{
    // Before Qt starts: the usage text needs no display.
    if (PrintUsageIfAsked(argc, argv, stdout))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName("RZ7300M");
    CMainDlg dlg;
    dlg.DoModal();
    return 0;
}
