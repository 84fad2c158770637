#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "app/CommandLine.h"
#include "app/MainDlg.h"
#include "app/OsVersion.h"
#include "app/ProgramWindows.h"
#include "platform/win/MsgBox.h"

namespace {

int g_signalPipe[2] = {-1, -1};

// Only a write is safe here; the UI thread does the quitting.
void OnTerminateSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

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
    std::unique_ptr<QSocketNotifier> notifier;
    if (::pipe(g_signalPipe) == 0) {
        notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&dlg] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
            // The connect dialog opens at start and any other modal window
            // may be open: each runs its own loop, which would hold the quit
            // until the operator closed it.
            CDialog::EndAllModal(IDCANCEL);
            dlg.OnQuit();
        });
        struct sigaction sa {};
        sa.sa_handler = &OnTerminateSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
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
