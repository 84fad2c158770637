// A seeded random operator: from the event loop, one action at a time, it
// presses, drags, types into and closes whatever windows the program shows
// (found on the screen, so new windows are covered without naming them),
// answers the connect dialog and the file choosers it meets, reconnects, and
// at random moments makes the test recorder close the connection, stall,
// send a reply nobody asked for or switch to one of its fault modes. Its
// actions keep coming while a modal loop runs inside one of them. When the
// budget is spent it closes every window, reconnects, checks that live video
// comes back and quits the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>

class CMainDlg;
class QObject;
class QWidget;
class QWindow;

namespace rzsim {
class RecorderSim;
}

namespace rzop {

// What the operator reaches besides the windows on the screen.
struct OperatorWorld {
    rzsim::RecorderSim* recorder = nullptr;
    // The running main window; null between two runs of the program.
    std::function<CMainDlg*()> main;
    // The recorder's account as the connect dialog takes it.
    std::string userId = "admin";
    std::string password;
    // File choosers stay inside this folder (and the folders below it).
    std::string sandbox;
    // The downloaded recordings in the Download folder that local play is
    // asked for by name: where each starts and how many seconds it holds.
    struct Recording {
        std::string name;
        unsigned long start = 0;
        int seconds = 0;
    };
    std::vector<Recording> recordings;
};

struct OperatorBudget {
    long actions = 0;      // stop after this many actions; 0: no limit
    double seconds = 0;    // stop after this long; 0: no limit
};

class CRandomOperator {
public:
    // Every action goes to `log` (one line each, flushed) with the seed.
    CRandomOperator(uint64_t seed, OperatorWorld world, FILE* log);
    ~CRandomOperator();
    CRandomOperator(const CRandomOperator&) = delete;
    CRandomOperator& operator=(const CRandomOperator&) = delete;

    // Starts acting from the event loop.
    void Start(OperatorBudget budget);
    // The budget is spent and the closing check has run (the program was
    // told to quit).
    bool Finished() const { return m_bFinished; }
    // Why the closing check failed; empty when the program came back.
    const std::string& RecoveryFailure() const { return m_recoveryFailure; }
    // The closing check gave up on a window that would not close: the
    // program cannot quit (any thread).
    bool Stuck() const { return m_bStuck.load(); }
    // Why a check after a step failed; empty while every check held.
    const std::string& CheckFailure() const { return m_checkFailure; }
    // A failed check is noted (each kind once, with the action it came at)
    // and the run goes on; the noted ones fail the seed at its end. For
    // long runs on a tree with known faults.
    void GoOnAfterFailedChecks(bool goOn) { m_bGoOn = goOn; }

    // A run of the program ended (Quit, a polite kill) and another starts.
    void NoteProgramEnded();
    // Between two runs of the program no turn comes.
    void NoteProgramStarts() { m_nLastTurnMs = ElapsedMs(); }

    long Actions() const { return m_nActions.load(); }
    long RecorderMoves() const { return m_nRecorderMoves; }
    long Notices() const { return m_nNotices; }
    uint64_t Seed() const { return m_nSeed; }
    // The windows that came on top, by kind, and how often.
    std::string WindowsMet() const;
    // Milliseconds since Start at the latest turn of the operator (any thread).
    int64_t LastTurnMs() const { return m_nLastTurnMs.load(); }
    int64_t ElapsedMs() const;
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    enum class Finish { CloseWindows, Disconnect, Connect, WaitLive, Quit, Done };

    void ScheduleNext();
    void Turn();
    void Act();
    bool BudgetSpent() const;

    // The windows a user can reach now: the open pop-up menu, else the top
    // modal window and the windows it owns; sorted so that a seed repeats.
    std::vector<QWidget*> ReachableWindows() const;
    // The visible, enabled widgets of a window (its own windows excluded).
    std::vector<QWidget*> Controls(QWidget* window) const;
    std::string Describe(QWidget* widget) const;

    // Actions. Points are in the top-level window's coordinates.
    void Click(QWidget* window, QPoint at, int button, bool twice);
    void Drag(QWidget* window, QPoint from, QPoint to, int steps);
    void Wheel(QWidget* window, QPoint at, int delta);
    void Keys(QWidget* window, int key, int modifiers, const std::string& text);
    void TypeText(QWidget* window, QWidget* edit);
    QPoint PointIn(QWidget* window, QWidget* widget);
    void ClickCentre(QWidget* widget);

    // Dialogs the operator answers as a user who knows them would.
    bool AnswerConnectDialog(QWidget* window, bool always);
    bool AnswerFileChooser(QWidget* window);
    bool ReconnectIfIdle(QWidget* top);
    bool RecorderMove();
    void NoteNotice(QWidget* top);

    void FinishTurn();

    // The moves added after the table of seeds was made. They draw from a
    // stream of their own, so that the first stream's choices stay those an
    // old seed made.
    bool MoreMove(QWidget* top);
    bool RightsPush(QWidget* top);
    bool FaultTour();
    bool RefuseRequest();
    bool OddLogin();
    bool PlayLocally(QWidget* top);
    bool StartSliderHold(QWidget* top);
    void ContinueSliderHold();
    void SetFault(const std::string& name);
    int MoreInt(int lo, int hi);
    bool MoreChance(double p);

    // The checks after every step; the first that fails ends the run.
    void CheckAfterStep();
    void CheckConnectionEnd(CMainDlg* main);
    void CheckBusyPages();
    void CheckThreads();
    void CheckDownloads(CMainDlg* main);
    bool ChecksPending() const;
    void Fail(const std::string& why);
    // An action aimed at the main window's connect or quit button, or a key
    // that closes it: a connection that ends soon after was ended by the
    // operator.
    void NoteOperatorEnds(QWidget* window, QWidget* target, int key);

    // Random choices.
    int Int(int lo, int hi);
    bool Chance(double p);
    template <class T> T& PickOf(std::vector<T>& v) { return v[static_cast<size_t>(Int(0, int(v.size()) - 1))]; }
    std::string RandomText();

    uint64_t m_nSeed;
    OperatorWorld m_world;
    FILE* m_log;
    std::mt19937_64 m_rng;
    std::unique_ptr<QObject> m_pContext;
    OperatorBudget m_budget;
    int64_t m_nStartNs = 0;
    std::atomic<int64_t> m_nLastTurnMs{0};
    std::atomic<long> m_nActions{0};
    long m_nRecorderMoves = 0;
    long m_nNotices = 0;
    bool m_bStopped = true;
    bool m_bFinishing = false;
    bool m_bFinished = false;
    Finish m_finish = Finish::CloseWindows;
    int64_t m_nFinishDeadlineMs = 0;
    int m_nConnectTries = 0;
    std::string m_recoveryFailure;
    std::atomic<bool> m_bStuck{false};
    // The top window and for how many actions it has been on top: a user
    // closes a window sooner or later.
    QPointer<QWidget> m_pLastTop;
    long m_nTopActions = 0;
    QPointer<QWidget> m_pLastNotice;
    std::map<std::string, long> m_windowsMet;

    // The second stream, and the state of the moves that draw from it.
    std::mt19937_64 m_more;
    size_t m_nTourNext = 0;
    bool m_bTourFault = false;
    // The slider pressed and held: where, until when.
    QPointer<QWidget> m_pHeldSlider;
    QPoint m_heldAt;
    int64_t m_nHoldUntilMs = 0;

    // What the checks keep between steps.
    std::string m_checkFailure;
    bool m_bGoOn = false;
    std::vector<std::string> m_noted;
    int64_t m_nFinishingSinceMs = 0;
    const void* m_pSessionSeen = nullptr;
    unsigned m_dwSerialSeen = 0;  // the main window's serial of that connection
    // When the operator last aimed at ending the connection (Connect while
    // connected, Quit, Alt+F4 on the main window, a polite kill, the closing
    // check): an end seen within kOperatorEndsMs of it is the operator's.
    int64_t m_nOperatorEndsMs = -1000000;
    int64_t m_nNoticeDueMs = 0;
    // When the look after a connection's end was queued; 0 once it ran.
    int64_t m_nEndCheckQueuedMs = 0;
    // The fault mode in force and since when no reply was held back (by a
    // fault mode or a stall).
    std::string m_fault = "none";
    int64_t m_nRepliesFlowSinceMs = 0;
    int64_t m_nBusySinceMs = 0;
    int64_t m_nBusyStartedMs = -1;
    QPointer<QWidget> m_pBusyFailed;
    int64_t m_nNextSlowCheckMs = 0;
    struct ThreadSample {
        int64_t ms;
        long long ticks;
    };
    std::map<int, std::vector<ThreadSample>> m_threadSamples;
    struct NewDownload {
        std::string stem;
        int64_t seenMs;
        size_t requestsThen;
    };
    std::string m_downloadFolder;
    std::map<std::string, bool> m_downloadsKnown;
    std::vector<NewDownload> m_newDownloads;
    size_t m_nTransRequests = 0;
    int64_t m_nLastTransRequestMs = -1000000;
    // When the download check last looked, when a stall of the recorder
    // ends, and the latest step at which the client ran a download.
    int64_t m_nLastDownloadLookMs = -1000000;
    int64_t m_nStallUntilMs = -1000000;
    int64_t m_nClientDownloadMs = -1000000;
};

}  // namespace rzop
