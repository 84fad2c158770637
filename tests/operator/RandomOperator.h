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
};

}  // namespace rzop
