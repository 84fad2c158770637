#include <cstdio>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/MainDlg.h"
#include "app/OsVersion.h"
#include "app/ProgramWindows.h"
#include "app/TerminateSignal.h"
#include "platform/win/MsgBox.h"

int main(int argc, char** argv)
{
    // Before Qt starts: the usage text needs no display.
    if (PrintUsageIfAsked(argc, argv, stdout))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName("RZ7300M");
    if (GetOsVersion() >= 3) {
        AfxMessageBox("Unsupported OS version !", MB_OK);
        return 0;
    }
    CProgramWindows windows;
    SetMainWindows(&windows);
    SetVolumeMixerFactory(&MakeSpeakerMixer);
    CMainDlg dlg;

    // Ctrl+C and a polite kill quit as the Quit button does, so the speaker
    // volume is put back and the exit is logged.
    CTerminateSignal terminate([&dlg] { dlg.QuitFromOutside(); });
    dlg.DoModal();
    return 0;
}
