// The client as the start-up benchmark runs it: the program's own start-up
// (decoder module, skin, controls, video window, settings, folders, clock,
// log) up to the connect dialog being shown. Then it prints the monotonic
// time of that moment and its memory, cancels the dialog and quits.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include <QApplication>
#include <QTimer>

#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "session/ConnectDlg.h"

namespace {

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// VmHWM (peak resident) and VmRSS in KiB.
void Memory(long* peak, long* rss)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    std::string unit;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value >> unit)
            *peak = value;
        else if (key == "VmRSS:" && status >> value >> unit)
            *rss = value;
    }
}

class StartupWindows : public CProgramWindows {
public:
    BOOL RunConnectDialog(CWnd* parent, ConnectRequest*) override
    {
        auto* main = dynamic_cast<CMainDlg*>(parent);
        if (!main)
            return FALSE;
        CConnectDlg dlg(parent, main->Settings().Opacity[0], 0, main->ConnectContext());
        // The first turn of the dialog's loop comes after it has been shown.
        QTimer::singleShot(0, [&dlg] {
            const long long shown = MonotonicNs();
            long peak = 0, rss = 0;
            Memory(&peak, &rss);
            std::printf("shown %lld peak_kib %ld rss_kib %ld\n", shown, peak, rss);
            std::fflush(stdout);
            dlg.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        QTimer::singleShot(0, [main] { main->OnQuit(); });
        return FALSE;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("RZ7300M");
    StartupWindows windows;
    SetMainWindows(&windows);
    SetVolumeMixerFactory(&MakeSpeakerMixer);
    CMainDlg dlg;
    dlg.DoModal();
    SetMainWindows(nullptr);
    return 0;
}
