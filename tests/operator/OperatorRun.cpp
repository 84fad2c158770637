/*
 * Runs one seeded random-operator session. It writes the files the program's windows open, starts
 * a simulated recorder whose setup is drawn from the seed, and drives the main dialog through
 * CRandomOperator, starting the program again after each quit until the operator is done. Each
 * seed gets its own log file. On failure, a line with the seed and a replay command goes to stderr
 * and, if asked, to a shared failed-seeds file. A sanitizer death or a frozen window can end the
 * process, so g_note lets the death callback and the CWatchdog thread write that line without
 * reaching the run's locals.
 */
#include "tests/operator/OperatorRun.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QWidget>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RZ_OPERATOR_HAS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(RZ_OPERATOR_HAS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
// Set when ASan or TSan is built in, whether the compiler reports it through __has_feature or
// through the __SANITIZE_* macros; it gates the death callback and the stack printing.
#define RZ_OPERATOR_SANITIZER 1
#endif

#include "app/MainDlg.h"
#include "app/ProgramWindows.h"
#include "app/TerminateSignal.h"
#include "platform/win/ModalLoops.h"
#include "session/Commands.h"
#include "tests/app/MainWindowEnv.h"
#include "tests/localplay/ClipDownload.h"
#include "tests/platform/win/WinTestUtil.h"
#include "tests/session/FirmwareTestFiles.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace fs = std::filesystem;

namespace rzop {

// The replay part sets the seed and action count through environment variables and names the test
// filter to rerun. snprintf cuts off any text past 1023 characters.
std::string FailedSeedLine(uint64_t seed, long actions, const std::string& why)
{
    char line[1024];
    snprintf(line, sizeof line,
             "seed %llu failed after %ld actions: %s (replay: RZ_OPERATOR_SEED=%llu RZ_OPERATOR_ACTIONS=%ld "
             "test_operator --gtest_filter=RandomOperator.Explore)",
             static_cast<unsigned long long>(seed), actions, why.c_str(), static_cast<unsigned long long>(seed),
             actions);
    return line;
}

namespace {

// What a dying process still needs to write its seed out: the sanitizers'
// death callback and the watchdog cannot reach the test's objects safely.
struct FailureNote {
    // Atomic because the watchdog thread and the sanitizer death callback read it. It is null
    // outside a run, and then WriteFailure writes nothing.
    std::atomic<const CRandomOperator*> op{nullptr};
    // The failed-seeds file, opened for appending, or -1 when none was asked for.
    int fd = -1;
};
FailureNote g_note;

// Writes with raw write() calls: to the failed-seeds file when one is open, and always to stderr
// (descriptor 2). The line ends with a newline.
void WriteFailure(const char* why)
{
    const CRandomOperator* op = g_note.op.load();
    if (!op)
        return;
    const std::string line = FailedSeedLine(op->Seed(), op->Actions(), why) + "\n";
    if (g_note.fd >= 0)
        [[maybe_unused]] ssize_t w = ::write(g_note.fd, line.data(), line.size());
    [[maybe_unused]] ssize_t e = ::write(2, line.data(), line.size());
}

#ifdef RZ_OPERATOR_SANITIZER
// Registered for the length of RunRandomOperator, so a sanitizer report also leaves the seed line
// behind.
void OnSanitizerDeath()
{
    WriteFailure("a sanitizer report (see the output above)");
}

// SIGUSR2 handler. It prints the stack of whichever thread receives the signal, and the watchdog
// sends it to the UI thread.
void PrintUiStack(int)
{
    __sanitizer_print_stack_trace();
}
#endif

// Fails the seed when the window takes no event for too long: the operator
// acts from the event loop every few milliseconds, so a long gap between its
// turns is a window that froze. The UI thread's stack is printed first.
class CWatchdog {
public:
    // Takes pthread_self() as the UI thread, so it has to be built on the thread that runs the
    // dialog's modal loop. It starts paused.
    CWatchdog(const CRandomOperator& op, int freezeMs) : m_op(op), m_nFreezeMs(freezeMs), m_ui(pthread_self())
    {
#ifdef RZ_OPERATOR_SANITIZER
        std::signal(SIGUSR2, PrintUiStack);
#endif
        m_thread = std::thread([this] { Run(); });
    }
    // m_bStop is set under the mutex before the notify, so Run's predicate cannot miss it. SIGUSR2
    // goes back to its default once the thread has ended.
    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cv.notify_all();
        m_thread.join();
        std::signal(SIGUSR2, SIG_DFL);
    }
    // Not counted while the program is between two runs.
    void Pause(bool pause)
    {
        // Recording the time at each change keeps any time spent paused out of the lag measured
        // after resuming.
        m_nResumedMs = m_op.ElapsedMs();
        m_bPaused = pause;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes every 200 ms. wait_for returns true only once m_bStop is set, which ends the loop.
        while (!m_cv.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_bStop; })) {
            if (m_bPaused)
                continue;
            // Lag runs from the later of the operator's last turn and the last resume. With a 5000
            // ms limit, a last turn at 10000, a resume at 12000 and now at 17500, the lag is 5500
            // and the seed fails.
            const int64_t lag = m_op.ElapsedMs() - std::max(m_op.LastTurnMs(), m_nResumedMs.load());
            // A stuck program fails at once, whatever the lag.
            const bool stuck = m_op.Stuck();
            if (lag < m_nFreezeMs && !stuck)
                continue;
            char why[160];
            if (stuck)
                snprintf(why, sizeof why, "a window would not close, so the program could not quit: %s",
                         m_op.RecoveryFailure().c_str());
            else
                snprintf(why, sizeof why, "the window took no event for %lld ms", static_cast<long long>(lag));
            WriteFailure(why);
            fprintf(stderr, "The UI thread at the freeze:\n");
            // Sends SIGUSR2 so the UI thread prints its own stack, waits two seconds for that
            // output, then aborts the process.
            pthread_kill(m_ui, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::abort();
        }
    }

    const CRandomOperator& m_op;
    int m_nFreezeMs;
    pthread_t m_ui;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStop = false;
    // Starts paused, so nothing is checked before the first program run.
    std::atomic<bool> m_bPaused{true};
    // The operator's elapsed milliseconds at the last Pause call.
    std::atomic<int64_t> m_nResumedMs{0};
    std::thread m_thread;
};

// The program's own home (tests/app/MainWindowEnv.h), and the files its
// windows open.
class COperatorHome {
public:
    const std::string& Path() const { return m_home.Path(); }
    std::string Root() const { return m_home.Root(); }

    // What the windows open on: a picture to Load, a firmware image for
    // FirmUp, downloaded recordings for LSearch: a good one of four
    // channels, and a damaged one whose first segment has nothing to read
    // (its first index entry names a frame of the second segment).
    bool PutFiles(std::string* error, std::vector<OperatorWorld::Recording>* recordings)
    {
        // The folders the windows look in; create_directories leaves any that already exist as
        // they are.
        for (const char* folder : {"/Saved", "/Upgrade", "/Download", "/Log"})
            fs::create_directories(Root() + folder);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (!picture.save(QString::fromStdString(Root() + "/Saved/shot.jpg"), "JPG")) {
            *error = "cannot write the picture";
            return false;
        }
        std::vector<BYTE> image(3000, 0x33);
        fwtest::StampImageHeader(image, "App", 0x60000000);
        fwtest::WriteFile(Root() + "/Upgrade/app.bin", image);
        // The good recording starts an hour before now and the damaged one an hour before that, so
        // their time spans never overlap.
        const DWORD start = static_cast<DWORD>(std::time(nullptr)) - 3600;
        if (!rztest::WriteClipDownload(Root() + "/Download/", "operator", start, 20, 4, error))
            return false;
        recordings->push_back({"operator", start, 20});
        const DWORD damaged = start - 3600;
        rztest::Stream s;
        // Twelve seconds of frames, four per second, 250 ms apart, with a key frame at the start
        // of each second. Seconds 3 to 6 are left out; seconds 0 to 2 form segment 1 and the rest
        // segment 2.
        for (DWORD second : {0u, 1u, 2u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
            for (DWORD q = 0; q < 4; ++q) {
                rztest::FrameSpec f;
                f.time = damaged + second;
                f.usec = q * 250000;
                f.key = q == 0;
                f.segKey = second < 3 ? 1 : 2;
                s.Frame(f);
            }
        // The damaged recording must come out as a single file for the patch below.
        const std::vector<std::string> parts = rztest::WriteDownload(Root() + "/Download/", "damaged", s);
        if (parts.size() != 1) {
            *error = "cannot write the damaged recording";
            return false;
        }
        // Each frame takes kVidFrameHeaderSize + 200 bytes, so the first 12 frames (seconds 0 to
        // 2) end at kFirstBlockOffset + 12 frames. The first index entry is pointed there, at the
        // first frame of segment 2.
        const DWORD frame = DWORD(rec::kVidFrameHeaderSize + 200);
        rztest::PatchLE32(parts[0], rec::kIdxEntriesOffset, DWORD(rec::kFirstBlockOffset) + 12 * frame);
        // Recorded as 16 seconds long, from the damaged start to the end of second 15.
        recordings->push_back({"damaged", damaged, 16});
        return true;
    }

private:
    mainenv::ProgramHome m_home;
};

// Used both for the simulated recorder's only account and in the world the operator logs in with.
constexpr const char* kPassword = "1234";

// The recorder this seed meets.
rzsim::SimConfig RecorderFor(uint64_t seed)
{
    // pick(n) gives 0 .. n-1 from a generator seeded by the run's seed, so the same seed always
    // meets the same recorder. Channels are 1, 4, 9 or 16, with 4 twice as likely; fps is 5 to 10;
    // all pushes or the default set at even odds; a 2000 ms time ack in one seed of three, else 0.
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + 1);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    rzsim::SimConfig c;
    static const int kChannels[] = {1, 4, 4, 9, 16};
    c.channels = kChannels[pick(5)];
    c.fps = 5 + pick(6);
    c.pushes = pick(2) ? rzsim::push::All : rzsim::push::Default;
    c.timeAckEveryMs = pick(3) == 0 ? 2000 : 0;
    c.audioMask = c.channels >= 4 ? 0xF : 0x1;
    c.checkCredentials = true;
    // One admin account whose nine permission entries are all 1.
    c.accounts = {rzsim::SimAccount{"admin", kPassword, {1, 1, 1, 1, 1, 1, 1, 1, 1}}};
    return c;
}

// How often the client sent each request: how deep the operator went.
std::string RequestTally(const rzsim::RecorderSim& sim)
{
    // std::map keeps the codes in ascending order, so the tally reads the same from run to run.
    // Each entry is the command's name, or its number when CommandName has none, followed by its
    // count.
    std::map<UINT, long> counts;
    for (const rzsim::SimMessage& m : sim.Messages())
        ++counts[m.code];
    std::string s;
    for (const auto& [code, count] : counts) {
        const char* name = CommandName(CmdDir::ToRecorder, code);
        s += (s.empty() ? "" : ", ") + std::string(name ? name : std::to_string(code)) + " " + std::to_string(count);
    }
    return s;
}

}  // namespace

// Returns early, with only failure set, when the files, the recorder or the log cannot be made.
// Otherwise it runs the program until the operator finishes and fills the whole report.
OperatorRunReport RunRandomOperator(const OperatorRunOptions& options)
{
    OperatorRunReport report;
    COperatorHome home;
    std::string error;
    std::vector<OperatorWorld::Recording> recordings;
    if (!home.PutFiles(&error, &recordings)) {
        report.failure = "the files could not be made: " + error;
        return report;
    }
    rzsim::RecorderSim sim(RecorderFor(options.seed));
    if (!sim.Start(&error)) {
        report.failure = "the test recorder did not start: " + error;
        return report;
    }

    fs::create_directories(options.logDir);
    report.logPath = options.logDir + "/operator-seed-" + std::to_string(options.seed) + ".log";
    FILE* log = std::fopen(report.logPath.c_str(), "w");
    if (!log) {
        report.failure = "cannot write " + report.logPath;
        return report;
    }
    fprintf(log, "recorder: %d channels at %d fps, pushes %s\n", sim.Config().channels, sim.Config().fps,
            sim.Config().pushes == rzsim::push::All ? "all" : "default");

    CMainDlg* current = nullptr;
    OperatorWorld world;
    world.recorder = &sim;
    // The operator reaches the main dialog through this and gets null between program runs.
    world.main = [&current] { return current; };
    world.password = kPassword;
    world.sandbox = home.Path();
    world.recordings = recordings;
    CRandomOperator op(options.seed, world, log);
    op.GoOnAfterFailedChecks(options.goOn);

    // O_APPEND lets several runs add their lines to one shared file.
    g_note.fd = options.failedSeedsFile.empty()
                    ? -1
                    : ::open(options.failedSeedsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    g_note.op = &op;
#ifdef RZ_OPERATOR_SANITIZER
    __sanitizer_set_death_callback(&OnSanitizerDeath);
#endif

    const auto started = std::chrono::steady_clock::now();
    // The operator's action budget starts before the first program run. The watchdog below is
    // built on this thread, which runs every DoModal.
    op.Start(options.budget);
    {
        CWatchdog watchdog(op, options.freezeMs);
        // As main() runs the program; a Quit or a polite kill ends a run, and
        // the program starts again until the operator is done.
        for (;;) {
            // Each program run gets its own window registry. It is cleared again once the dialog
            // is gone, and then the deferred deletions are flushed.
            CProgramWindows windows;
            SetMainWindows(&windows);
            {
                CMainDlg dlg;
                current = &dlg;
                ++report.programRuns;
                // A polite kill during this run closes the dialog as a Quit would.
                CTerminateSignal terminate([&dlg] { dlg.QuitFromOutside(); });
                op.NoteProgramStarts();
                watchdog.Pause(false);
                const INT_PTR result = dlg.DoModal();
                watchdog.Pause(true);
                current = nullptr;
                // A -1 from DoModal ends the loop with this failure and skips the inner registry
                // reset.
                if (result == -1) {
                    report.failure = "the main window could not be made";
                    break;
                }
            }
            SetMainWindows(nullptr);
            wintest::FlushDeletes();
            if (op.Finished())
                break;
            op.NoteProgramEnded();
        }
        // Also clears the registry after the break above, which leaves the loop before its own
        // SetMainWindows(nullptr).
        SetMainWindows(nullptr);
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Only the first failure is kept, checked in this order: the run itself, the operator's
    // checks, its recovery, modal loops left running, then any top-level window still visible.
    if (report.failure.empty())
        report.failure = op.CheckFailure();
    if (report.failure.empty())
        report.failure = op.RecoveryFailure();
    if (report.failure.empty() && ModalDepth() != 0)
        report.failure = "modal loops still run after the program quit";
    wintest::FlushDeletes();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (report.failure.empty() && w->isVisible())
            report.failure = std::string("still shown after the program quit: ") + w->metaObject()->className();

    report.actions = op.Actions();
    report.recorderMoves = op.RecorderMoves();
    report.notices = op.Notices();
    report.logins = sim.Connections();
    op.Log("ends: %ld actions in %.1f s, %d program runs, %d connections, %ld recorder moves, %ld notices%s%s",
           report.actions, report.seconds, report.programRuns, report.logins, report.recorderMoves, report.notices,
           report.failure.empty() ? "" : "; FAILED: ", report.failure.c_str());
    op.Log("windows met: %s", op.WindowsMet().c_str());
    op.Log("requests the recorder had: %s", RequestTally(sim).c_str());
    // The seed line goes out only for a failed run.
    if (!report.failure.empty())
        WriteFailure(report.failure.c_str());

#ifdef RZ_OPERATOR_SANITIZER
    // Unhooked before op goes out of scope, so a later sanitizer death finds no operator and
    // writes nothing.
    __sanitizer_set_death_callback(nullptr);
#endif
    g_note.op = nullptr;
    if (g_note.fd >= 0)
        ::close(g_note.fd);
    g_note.fd = -1;
    std::fclose(log);
    // The recorder is stopped last, after the tally has read its messages.
    sim.Stop();
    return report;
}

}  // namespace rzop
