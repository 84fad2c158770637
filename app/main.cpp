#include <cstdio>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/MainDlg.h"
#include "app/OsVersion.h"
#include "app/ProgramWindows.h"
#include "app/TerminateSignal.h"
#include "platform/win/MsgBox.h"

// The application object: checks the system, builds the main window and runs
// it modally. It has no message loop of its own: when the main window's loop
// ends, InitInstance returns FALSE and the program ends.
class CMainApp {
public:
    BOOL InitInstance();
};

BOOL CMainApp::InitInstance()
{
    if (GetOsVersion() >= 3) {
        AfxMessageBox("Unsupported OS version !", MB_OK);
        return FALSE;
    }
    CProgramWindows windows;
    SetMainWindows(&windows);
    SetVolumeMixerFactory(&MakeSpeakerMixer);
    CMainDlg dlg;

    // Ctrl+C and a polite kill quit as the Quit button does, so the speaker
    // volume is put back and the exit is logged.
    CTerminateSignal terminate([&dlg] { dlg.QuitFromOutside(); });
    dlg.DoModal();
    return FALSE;
}

int main(int argc, char** argv)
{
    // Before Qt starts: the usage text needs no display.
    if (PrintUsageIfAsked(argc, argv, stdout))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName("RZ7300M");
    CMainApp theApp;
    theApp.InitInstance();
    return 0;
}
