#include <QApplication>

#include "app/MainDlg.h"
#include "platform/win/MsgBox.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("RZ7300M");
    CMainDlg dlg;
    dlg.DoModal();
    return 0;
}
