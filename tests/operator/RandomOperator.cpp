#include "tests/operator/RandomOperator.h"

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <tuple>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>

#include "app/MainDlg.h"
#include "app/MainServices.h"
#include "app/MainSkin.h"
#include "localsearch/LocalSearchDlg.h"
#include "media/VideoWnd.h"
#include "platform/win/Controls.h"
#include "platform/win/ModalLoops.h"
#include "search/RemoteSearchDlg.h"
#include "session/Commands.h"
#include "session/ConnectDlg.h"
#include "session/SessionWnd.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCalendar.h"
#include "tools/recorder-sim/SimPlayback.h"
#include "ui/MessageDlg.h"
#include "tests/support/Waits.h"

namespace fs = std::filesystem;

namespace rzop {

namespace {

// A draw of one of the operator's two random streams.
int IntFrom(std::mt19937_64& rng, int lo, int hi)
{
    if (hi <= lo)
        return lo;
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

bool ChanceFrom(std::mt19937_64& rng, double p)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
}

using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string Demangle(const char* name)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && plain ? plain : name;
    std::free(plain);
    return out;
}

bool OwnedBy(const QWidget* w, const QWidget* owner)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p == owner)
            return true;
    return false;
}

// The file choosers are only ever answered by AnswerFileChooser, which keeps
// them inside the sandbox: pressed at random they could pick any file of the
// machine.
bool IsFileChooser(const QWidget* w)
{
    return qobject_cast<const QFileDialog*>(w) != nullptr;
}

bool IsButton(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) || dynamic_cast<CButton*>(CWnd::FromWidget(w));
}

bool IsEdit(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

// What the operator does, and how often (out of the sum of the weights).
enum class Kind { Click, ClickButton, DoubleClick, RightClick, Drag, Wheel, Type, Enter, Escape, Key };
struct KindWeight {
    Kind kind;
    int weight;
};
constexpr KindWeight kKinds[] = {
    {Kind::Click, 28},  {Kind::ClickButton, 30}, {Kind::DoubleClick, 3}, {Kind::RightClick, 3},
    {Kind::Drag, 10},   {Kind::Wheel, 2},        {Kind::Type, 9},        {Kind::Enter, 3},
    {Kind::Escape, 2},  {Kind::Key, 5},
};

// Keys besides Enter and Escape, with the modifiers a user adds.
struct KeyStroke {
    int key;
    int modifiers;
    const char* name;
};
constexpr KeyStroke kKeys[] = {
    {Qt::Key_Tab, 0, "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
    {Qt::Key_Left, 0, "Left"},
    {Qt::Key_Right, 0, "Right"},
    {Qt::Key_Up, 0, "Up"},
    {Qt::Key_Down, 0, "Down"},
    {Qt::Key_Home, 0, "Home"},
    {Qt::Key_End, 0, "End"},
    {Qt::Key_PageUp, 0, "PageUp"},
    {Qt::Key_PageDown, 0, "PageDown"},
    {Qt::Key_Space, 0, "Space"},
    {Qt::Key_Delete, 0, "Delete"},
    {Qt::Key_Backspace, 0, "Backspace"},
    {Qt::Key_F1, 0, "F1"},
    {Qt::Key_F4, Qt::AltModifier, "Alt+F4"},
    {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
    {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
    {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
    {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},
    {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
};

// Pieces of typed text. No '/' or '\': a typed name never climbs out of the
// sandbox as the operator runs as whoever runs the tests.
const char* const kTextPieces[] = {"a", "Z", "q", "0", "7", "9", " ", "-", "_", "#", "%", "&", "'", "\"", ":",
                                   ";", "@", "!", "?", "(", "]", "=", "+", "*", ".", ",", "é", "ü", "ß", "漢",
                                   "€", "~"};
const char* const kNumbers[] = {"0", "1", "-1", "2000", "65535", "65536", "99999999999", "4294967296", "12", "31"};

// The recorder's replies, for the ones it sends with nobody asking.
#define RZ_OPERATOR_CODE(name, code) code,
constexpr UINT kReplyCodes[] = {RZ_COMMANDS_FROM_RECORDER(RZ_OPERATOR_CODE)};
#undef RZ_OPERATOR_CODE

// Replies as the recorder makes them, for the ones it sends unasked: a
// well-formed reply that nobody waits for goes deeper than random bytes.
using ReplyMaker = std::vector<uint8_t> (*)(const rzsim::RecorderSim& sim, uint32_t noise);

std::vector<uint8_t> Records(size_t size, uint32_t noise)
{
    // One to twenty records of noise (times, kinds and masks the client bounds).
    std::vector<uint8_t> out(size * (1 + noise % 20));
    uint32_t x = noise | 1;
    for (uint8_t& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

std::vector<uint8_t> LiveFrame(const rzsim::RecorderSim& sim, uint32_t noise)
{
    const int channel = int(noise % uint32_t(sim.Config().channels));
    const auto& clip = sim.Clip(channel);
    if (clip.empty())
        return {};
    const auto& frame = clip[noise % clip.size()];
    if (frame.data.size() + rzsim::kLiveVideoDataOffset > rzsim::kMaxPayload)
        return {};
    return rzsim::BuildLiveVideo(channel, frame.data, frame.key, sim.Config().width, sim.Config().height,
                                 rzsim::RecorderTimeNow(), 0, frame.data.size());
}

std::vector<uint8_t> PlayFrame(const rzsim::RecorderSim& sim, uint32_t noise)
{
    const int channel = int(noise % uint32_t(sim.Config().channels));
    const auto& clip = sim.Clip(channel);
    if (clip.empty() || clip[0].data.size() + 192 > rzsim::kMaxPayload)
        return {};
    return rzsim::BuildPlayVideo(channel, clip[0].data, true, sim.Config().width, sim.Config().height,
                                 rzsim::RecorderTimeNow(), 0, false);
}

struct WellFormedReply {
    UINT code;
    ReplyMaker make;
};
const WellFormedReply kWellFormed[] = {
    {FromRecorder::HELLO48_ACK, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildRecorderInfo(sim.Config(), sim.Config().productNumber); }},
    {FromRecorder::RIGHT_CHANGE, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildRightChange(sim.Config()); }},
    {FromRecorder::RIGHT_CHANGE2, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildRightChange2(sim.Config()); }},
    {FromRecorder::DB_CHANGE, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildDbChange(sim.Config()); }},
    {FromRecorder::CAM_INFO_CHANGE, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildCamInfo(sim.Config()); }},
    {FromRecorder::CAM_TYPE_INFO, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildCamTypeInfo(sim.Config()); }},
    {FromRecorder::DB_UPDATABLE, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildDbUpdatable(sim.Config().relays); }},
    {FromRecorder::REC_STATUS, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildRecStatus(sim.Config()); }},
    {FromRecorder::SYS_ETC_INFO, [](const rzsim::RecorderSim&, uint32_t) { return rzsim::BuildSysEtcInfo(); }},
    {FromRecorder::SYS_ETC_INFO_EX, [](const rzsim::RecorderSim&, uint32_t) { return rzsim::BuildSysEtcInfoEx(); }},
    {FromRecorder::DST_INFO, [](const rzsim::RecorderSim&, uint32_t) { return rzsim::BuildDstInfo(); }},
    {FromRecorder::DB_INFO_ACK, [](const rzsim::RecorderSim& sim, uint32_t) { return rzsim::BuildDbContent(sim.SetupImage(), false); }},
    {FromRecorder::LOG_INFO_ACK, [](const rzsim::RecorderSim&, uint32_t noise) { return rzsim::BuildLogRecords(256, 1 + noise % 200); }},
    {FromRecorder::PLAY_INFO_MONTH_ACK, [](const rzsim::RecorderSim&, uint32_t noise) { return Records(rzsim::kSimYearRecordSize, noise); }},
    {FromRecorder::TRANS_INFO_MONTH_ACK, [](const rzsim::RecorderSim&, uint32_t noise) { return Records(rzsim::kSimYearRecordSize, noise); }},
    {FromRecorder::PLAY_INFO_DAY_ACK, [](const rzsim::RecorderSim&, uint32_t noise) { return Records(rzsim::kSimRangeRecordSize, noise); }},
    {FromRecorder::TRANS_INFO_DAY_ACK, [](const rzsim::RecorderSim&, uint32_t noise) { return Records(rzsim::kSimRangeRecordSize, noise); }},
    {FromRecorder::EVENT_INFO_ACK, [](const rzsim::RecorderSim&, uint32_t noise) { return Records(rzsim::kSimRangeRecordSize, noise); }},
    {FromRecorder::LIVE_DATA, LiveFrame},
    {FromRecorder::PLAY_DATA, PlayFrame},
};

// What the recorder does at a random moment, and how often.
enum class Move { Close, Reset, Stall, Unasked, Fault };
struct MoveWeight {
    Move move;
    int weight;
};
constexpr MoveWeight kMoves[] = {
    {Move::Close, 3}, {Move::Reset, 1}, {Move::Stall, 2}, {Move::Unasked, 6}, {Move::Fault, 2},
};
constexpr double kMoveChance = 1.0 / 30;

// Sandbox folders the file choosers are pointed at.
const char* const kChooserFolders[] = {"", "RZ7300M", "RZ7300M/Saved", "RZ7300M/Download", "RZ7300M/Upgrade",
                                       "RZ7300M/Log"};

constexpr int64_t kRecoveryMs = 90000;
constexpr int64_t kSlowTurnMs = 3000;

// The checks' limits: the tests' one limit for an event that must come, as
// for a loaded machine under the sanitizers. A notice that says why the connection ended comes within
// kNoticeGraceMs; a search page the recorder has answered is not busy for
// kBusyLimitMs; a recording's files appear within kDownloadGraceMs of the
// download request; a thread that uses kSpinShare of a processor over
// kSpinWindowMs does not sleep.
constexpr int64_t kNoticeGraceMs = rztest::kEventWaitMs;
constexpr int64_t kBusyLimitMs = rztest::kEventWaitMs;
constexpr int64_t kDownloadGraceMs = rztest::kEventWaitMs;
constexpr int64_t kSpinWindowMs = 3000;
constexpr double kSpinShare = 0.8;
constexpr int64_t kSlowCheckEveryMs = 1000;

}  // namespace

CRandomOperator::CRandomOperator(uint64_t seed, OperatorWorld world, FILE* log)
    : m_nSeed(seed),
      m_world(std::move(world)),
      m_log(log),
      m_rng(seed),
      m_pContext(std::make_unique<QObject>()),
      m_more(seed * 0xD1B54A32D192ED03ull + 0x8BB84B93962EACC9ull),
      m_nTourNext(static_cast<size_t>(seed))
{
}

CRandomOperator::~CRandomOperator() = default;

int64_t CRandomOperator::ElapsedMs() const
{
    return (NowNs() - m_nStartNs) / 1000000;
}

void CRandomOperator::Log(const char* format, ...)
{
    if (!m_log)
        return;
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(m_log, "seed %llu #%ld %9.3fs depth %zu: %s\n", static_cast<unsigned long long>(m_nSeed),
            m_nActions.load(), double(ElapsedMs()) / 1000.0, ModalDepth(), text);
    fflush(m_log);
}

int CRandomOperator::Int(int lo, int hi) { return IntFrom(m_rng, lo, hi); }

bool CRandomOperator::Chance(double p) { return ChanceFrom(m_rng, p); }

void CRandomOperator::Start(OperatorBudget budget)
{
    m_budget = budget;
    m_nStartNs = NowNs();
    m_bStopped = false;
    Log("starts: %ld actions, %.0f s at most", budget.actions, budget.seconds);
    ScheduleNext();
}

void CRandomOperator::NoteProgramEnded()
{
    Log("the program ended; it starts again");
    m_pLastTop = nullptr;
    m_nTopActions = 0;
    // A new program starts with no connection and no notice due.
    m_pSessionSeen = nullptr;
    m_dwSerialSeen = 0;
    m_nOperatorEndsMs = -1000000;
    m_nNoticeDueMs = 0;
    m_nBusySinceMs = 0;
    m_nHoldUntilMs = 0;
    m_pHeldSlider = nullptr;
}

std::string CRandomOperator::WindowsMet() const
{
    std::string s;
    for (const auto& [name, count] : m_windowsMet)
        s += (s.empty() ? "" : ", ") + name + " " + std::to_string(count);
    return s;
}

bool CRandomOperator::BudgetSpent() const
{
    return !m_checkFailure.empty() || (m_budget.actions > 0 && m_nActions.load() >= m_budget.actions) ||
           (m_budget.seconds > 0 && double(ElapsedMs()) >= m_budget.seconds * 1000.0);
}

void CRandomOperator::ScheduleNext()
{
    // A timer of its own for every turn: a timer does not fire again while
    // its own handler runs, and the handler may be inside a modal loop.
    QTimer::singleShot(Int(0, 10), m_pContext.get(), [this] { Turn(); });
}

void CRandomOperator::Turn()
{
    if (m_bStopped)
        return;
    // The next turn first: this action may run a modal loop, and the
    // operator goes on acting inside it.
    ScheduleNext();
    const int64_t now = ElapsedMs();
    // A long wait for this turn is a window that did not take events: the
    // log shows what ran just before.
    if (now - m_nLastTurnMs.load() > kSlowTurnMs)
        Log("the window took no event for %lld ms", static_cast<long long>(now - m_nLastTurnMs.load()));
    m_nLastTurnMs = now;
    CheckAfterStep();
    if (!m_bFinishing && BudgetSpent()) {
        m_bFinishing = true;
        m_finish = Finish::CloseWindows;
        m_nFinishDeadlineMs = ElapsedMs() + kRecoveryMs;
        Log("budget spent: every window closes, then the program reconnects and quits");
    }
    if (m_bFinishing) {
        FinishTurn();
        return;
    }
    // The slider held and the wait for a busy search window go on over
    // several turns as one action.
    if (m_nHoldUntilMs) {
        ContinueSliderHold();
        return;
    }
    if (m_nBusySinceMs)
        return;
    // The look at the main window after a connection's end is queued behind
    // what the teardown posted: no action of the operator's (full screen,
    // a play) comes between the end and that look.
    if (m_nEndCheckQueuedMs && now - m_nEndCheckQueuedMs < rztest::kEventWaitMs)
        return;
    ++m_nActions;
    Act();
}

// ---- the screen ----------------------------------------------------------------------

std::vector<QWidget*> CRandomOperator::ReachableWindows() const
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return {popup};
    QWidget* modal = QApplication::activeModalWidget();
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0 || !w->windowHandle())
            continue;
        if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop)
            continue;
        if (modal && w != modal && !OwnedBy(w, modal))
            continue;
        out.push_back(w);
    }
    // The top modal window first, then an order that does not depend on
    // where Qt keeps its windows.
    auto key = [modal](QWidget* w) {
        return std::make_tuple(w != modal, std::string(w->metaObject()->className()), w->windowTitle().toStdString(),
                               w->x(), w->y(), w->width(), w->height());
    };
    std::stable_sort(out.begin(), out.end(), [&](QWidget* a, QWidget* b) { return key(a) < key(b); });
    return out;
}

std::vector<QWidget*> CRandomOperator::Controls(QWidget* window) const
{
    std::vector<QWidget*> out{window};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0)
            continue;
        out.push_back(w);
    }
    return out;
}

std::string CRandomOperator::Describe(QWidget* widget) const
{
    if (!widget)
        return "(gone)";
    if (CWnd* w = CWnd::FromWidget(widget)) {
        std::string s = Demangle(typeid(*w).name());
        if (w->GetDlgCtrlID())
            s += " #" + std::to_string(w->GetDlgCtrlID());
        return s;
    }
    std::string s = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        s += " '" + widget->objectName().toStdString() + "'";
    if (widget->isWindow() && !widget->windowTitle().isEmpty())
        s += " \"" + widget->windowTitle().toStdString() + "\"";
    if (QWidget* parent = widget->parentWidget(); parent && !widget->isWindow())
        if (CWnd* w = CWnd::FromWidget(parent))
            s += " in " + Demangle(typeid(*w).name()) + (w->GetDlgCtrlID() ? " #" + std::to_string(w->GetDlgCtrlID()) : "");
    return s;
}

QPoint CRandomOperator::PointIn(QWidget* window, QWidget* widget)
{
    const QPoint local(Int(0, widget->width() - 1), Int(0, widget->height() - 1));
    const QPoint p = widget == window ? local : widget->mapTo(window, local);
    return QPoint(std::clamp(p.x(), 0, window->width() - 1), std::clamp(p.y(), 0, window->height() - 1));
}

// ---- input through the window system's path ------------------------------------------------
// Mouse and keys go in as the platform delivers them: Qt's modality, pop-up
// and focus rules apply as they do for a user.

namespace {

unsigned long g_eventTime = 1000;

void SendMouse(QWindow* w, QPoint at, Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type)
{
    g_eventTime += 20;
    qt_handleMouseEvent(w, QPointF(at), w->mapToGlobal(QPointF(at)), state, button, type, Qt::NoModifier,
                        static_cast<int>(g_eventTime));
}

// A new gesture starts well after the last one, so that no two clicks make
// a double click by chance.
void NewGesture()
{
    g_eventTime += 1000;
}

}  // namespace

void CRandomOperator::Click(QWidget* window, QPoint at, int button, bool twice)
{
    QPointer<QWindow> handle = window->windowHandle();
    if (!handle)
        return;
    const Qt::MouseButton b = button == 1 ? Qt::RightButton : Qt::LeftButton;
    if (button == 0)
        NoteOperatorEnds(window, window->childAt(at), 0);
    NewGesture();
    SendMouse(handle, at, Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
    for (int i = 0; i < (twice ? 2 : 1) && handle; ++i) {
        SendMouse(handle, at, b, b, QEvent::MouseButtonPress);
        if (handle)
            SendMouse(handle, at, Qt::NoButton, b, QEvent::MouseButtonRelease);
    }
}

void CRandomOperator::Drag(QWidget* window, QPoint from, QPoint to, int steps)
{
    QPointer<QWindow> handle = window->windowHandle();
    if (!handle)
        return;
    NoteOperatorEnds(window, window->childAt(from), 0);
    NewGesture();
    SendMouse(handle, from, Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
    if (handle)
        SendMouse(handle, from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    for (int i = 1; i <= steps && handle; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        SendMouse(handle, p, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    }
    if (handle)
        SendMouse(handle, to, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void CRandomOperator::Wheel(QWidget* window, QPoint at, int delta)
{
    QPointer<QWidget> target = window->childAt(at);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, at);
    QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

void CRandomOperator::Keys(QWidget* window, int key, int modifiers, const std::string& text)
{
    QPointer<QWindow> handle = window->windowHandle();
    if (!handle)
        return;
    if (!window->isActiveWindow())
        window->activateWindow();
    NoteOperatorEnds(window, nullptr, key);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const QString t = QString::fromStdString(text);
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, mods, t);
    if (handle)
        qt_handleKeyEvent(handle, QEvent::KeyRelease, key, mods, t);
}

std::string CRandomOperator::RandomText()
{
    if (Chance(0.2))
        return kNumbers[Int(0, int(std::size(kNumbers)) - 1)];
    const int roll = Int(0, 9);
    const int length = roll < 7 ? Int(1, 12) : roll < 9 ? Int(13, 40) : Int(200, 300);
    std::string s;
    for (int i = 0; i < length; ++i)
        s += kTextPieces[Int(0, int(std::size(kTextPieces)) - 1)];
    return s;
}

void CRandomOperator::TypeText(QWidget* topWindow, QWidget* edit)
{
    // Each key may run a modal loop in which the operator closes the window.
    QPointer<QWidget> window(topWindow);
    QPointer<QWidget> target(edit);
    Click(window, PointIn(window, edit), 0, false);
    if (!target || !window || !window->isVisible())
        return;
    if (Chance(0.4))
        Keys(window, Qt::Key_A, Qt::ControlModifier, "");
    for (int i = Int(0, 3); i > 0 && window && window->isVisible(); --i)
        Keys(window, Qt::Key_Backspace, 0, "");
    const std::string text = RandomText();
    Log("types \"%s\" into %s", text.c_str(), Describe(target).c_str());
    const QString chars = QString::fromStdString(text);
    for (QChar ch : chars) {
        if (!window || !window->isVisible() || !window->windowHandle())
            return;
        int key = 0;
        const char16_t u = ch.unicode();
        if (u >= 'a' && u <= 'z')
            key = Qt::Key_A + (u - 'a');
        else if (u >= 'A' && u <= 'Z')
            key = Qt::Key_A + (u - 'A');
        else if (u >= '0' && u <= '9')
            key = Qt::Key_0 + (u - '0');
        else if (u == ' ')
            key = Qt::Key_Space;
        Keys(window, key, 0, QString(ch).toStdString());
    }
}

void CRandomOperator::ClickCentre(QWidget* widget)
{
    QWidget* window = widget->window();
    Click(window, widget->mapTo(window, widget->rect().center()), 0, false);
}

// ---- the dialogs a user answers knowingly -------------------------------------------------

bool CRandomOperator::AnswerConnectDialog(QWidget* window, bool always)
{
    auto* dlg = dynamic_cast<CConnectDlg*>(CWnd::FromWidget(window));
    if (!dlg || !m_world.recorder || (!always && !Chance(0.5)))
        return false;
    const bool wrong = !always && Chance(0.1);
    const std::string port = std::to_string(m_world.recorder->Port());
    dlg->m_editAddress.SetWindowText("127.0.0.1");
    dlg->m_editPort.SetWindowText(port.c_str());
    dlg->m_editUserId.SetWindowText(m_world.userId.c_str());
    dlg->m_editPassword.SetWindowText(wrong ? "9999" : m_world.password.c_str());
    Log("connect dialog: 127.0.0.1:%s as %s with the %s password, OK", port.c_str(), m_world.userId.c_str(),
        wrong ? "wrong" : "right");
    ClickCentre(dlg->m_btnOk.GetWidget());
    return true;
}

bool CRandomOperator::AnswerFileChooser(QWidget* window)
{
    auto* chooser = qobject_cast<QFileDialog*>(window);
    if (!chooser)
        return false;
    if (Chance(0.25)) {
        Log("file chooser: Escape");
        Keys(window, Qt::Key_Escape, 0, "");
        return true;
    }
    std::string folder = m_world.sandbox + "/" + kChooserFolders[Int(0, int(std::size(kChooserFolders)) - 1)];
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        folder = m_world.sandbox;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string name;
    if (names.empty() || Chance(0.3)) {
        // A new name of letters and digits only: nothing that points elsewhere.
        for (int i = Int(1, 12); i > 0; --i)
            name += static_cast<char>(Chance(0.7) ? 'a' + Int(0, 25) : '0' + Int(0, 9));
    } else {
        name = PickOf(names);
    }
    chooser->setDirectory(QString::fromStdString(folder));
    chooser->selectFile(QString::fromStdString(folder + "/" + name));
    Log("file chooser: %s, Enter", (folder + "/" + name).c_str());
    Keys(window, Qt::Key_Return, 0, "");
    return true;
}

bool CRandomOperator::ReconnectIfIdle(QWidget* top)
{
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!main || top != main->GetWidget() || main->Session() || !Chance(0.2))
        return false;
    CSkinButton* connect = main->Button(IDC_CONNECT);
    if (!connect || !connect->GetWidget()->isVisible())
        return false;
    Log("reconnects: Connect");
    ClickCentre(connect->GetWidget());
    return true;
}

void CRandomOperator::NoteNotice(QWidget* top)
{
    auto* box = dynamic_cast<CMessageDlg*>(CWnd::FromWidget(top));
    if (!box || top == m_pLastNotice)
        return;
    m_pLastNotice = top;
    ++m_nNotices;
    std::string text;
    for (int i = 0; i < box->m_nLines && i < 3; ++i)
        text += std::string(i ? " / " : "") + box->m_szText[i];
    Log("notice: \"%s\"", text.c_str());
}

// ---- the recorder ---------------------------------------------------------------------------

bool CRandomOperator::RecorderMove()
{
    rzsim::RecorderSim* sim = m_world.recorder;
    if (!sim || !Chance(kMoveChance))
        return false;
    ++m_nRecorderMoves;
    int total = 0;
    for (const MoveWeight& m : kMoves)
        total += m.weight;
    int roll = Int(0, total - 1);
    Move move = Move::Close;
    for (const MoveWeight& m : kMoves) {
        if (roll < m.weight) {
            move = m.move;
            break;
        }
        roll -= m.weight;
    }
    switch (move) {
    case Move::Close:
        Log("recorder: closes the connection");
        sim->CloseClient(false);
        break;
    case Move::Reset:
        Log("recorder: resets the connection");
        sim->CloseClient(true);
        break;
    case Move::Stall: {
        const int ms = Int(200, 8000);
        Log("recorder: stalls for %d ms", ms);
        sim->Stall(ms);
        m_nRepliesFlowSinceMs = std::max(m_nRepliesFlowSinceMs, ElapsedMs() + ms);
        m_nStallUntilMs = std::max(m_nStallUntilMs, ElapsedMs() + ms);
        break;
    }
    case Move::Unasked: {
        const UINT code = Chance(0.85) ? kReplyCodes[Int(0, int(std::size(kReplyCodes)) - 1)] : UINT(Int(0, 511));
        std::vector<uint8_t> payload;
        const auto made = std::find_if(std::begin(kWellFormed), std::end(kWellFormed),
                                       [code](const WellFormedReply& r) { return r.code == code; });
        bool wellFormed = made != std::end(kWellFormed) && Chance(0.6);
        if (wellFormed)
            payload = made->make(*sim, static_cast<uint32_t>(Int(0, 1 << 30)));
        if (payload.empty() || payload.size() > rzsim::kMaxPayload) {
            wellFormed = false;
            payload.clear();
        }
        switch (wellFormed ? -1 : Int(0, 2)) {
        case -1:
            break;
        case 0:
            break;
        case 1: {
            // A reason word, as the negative replies carry.
            const int reason = Int(0, 130);
            payload = {0, 0, static_cast<uint8_t>(reason >> 8), static_cast<uint8_t>(reason)};
            break;
        }
        default:
            payload.resize(static_cast<size_t>(Chance(0.5) ? Int(1, 64) : Int(65, 4000)));
            for (uint8_t& b : payload)
                b = static_cast<uint8_t>(Int(0, 255));
            break;
        }
        const bool last = Chance(0.85);
        const char* name = CommandName(CmdDir::FromRecorder, code);
        Log("recorder: sends %s (%u) unasked, %zu %s bytes%s", name ? name : "an unknown code", code, payload.size(),
            wellFormed ? "well-formed" : "random", last ? "" : ", not the last fragment");
        sim->Send(static_cast<uint16_t>(code), payload, last);
        break;
    }
    case Move::Fault: {
        const std::vector<std::string_view> names = rzsim::FaultModeNames();
        rzsim::FaultMode mode = rzsim::FaultMode::None;
        const std::string_view name = Chance(0.4) ? std::string_view("none") : names[size_t(Int(0, int(names.size()) - 1))];
        rzsim::FaultModeFromName(name, mode);
        Log("recorder: fault mode %s", std::string(name).c_str());
        SetFault(std::string(name));
        break;
    }
    }
    return true;
}

// ---- one action -------------------------------------------------------------------------------

void CRandomOperator::Act()
{
    std::vector<QWidget*> windows = ReachableWindows();
    windows.erase(std::remove_if(windows.begin() + (windows.empty() ? 0 : 1), windows.end(), IsFileChooser),
                  windows.end());
    if (MoreMove(windows.empty() ? nullptr : windows.front()))
        return;
    if (RecorderMove())
        return;
    if (windows.empty()) {
        Log("nothing on the screen");
        return;
    }
    QWidget* top = windows.front();
    if (top != m_pLastTop) {
        m_pLastTop = top;
        m_nTopActions = 0;
        ++m_windowsMet[Describe(top)];
        NoteNotice(top);
    }
    ++m_nTopActions;

    if (AnswerFileChooser(top) || AnswerConnectDialog(top, false) || ReconnectIfIdle(top))
        return;
    if (Chance(1.0 / 3000)) {
        Log("a polite kill (SIGTERM)");
        m_nOperatorEndsMs = ElapsedMs();
        ::raise(SIGTERM);
        return;
    }

    QWidget* window = Chance(0.75) ? top : PickOf(windows);
    std::vector<QWidget*> controls = Controls(window);
    // Quitting throws away the windows and the connection the run has built
    // up; a user seldom does it, and the polite kill and the closing check
    // quit as well.
    if (CMainDlg* main = m_world.main ? m_world.main() : nullptr; main && !Chance(0.05))
        if (CSkinButton* quit = main->Button(IDC_QUIT))
            std::erase(controls, quit->GetWidget());
    // A window that stays on top long is closed sooner or later, as a user
    // would: Escape grows likelier with every action spent in it.
    const int escapeBoost = int(std::min<long>(80, std::max<long>(0, (m_nTopActions - 80) / 3)));
    int total = 0;
    for (const KindWeight& k : kKinds)
        total += k.weight + (k.kind == Kind::Escape ? escapeBoost : 0);
    int roll = Int(0, total - 1);
    Kind kind = Kind::Click;
    for (const KindWeight& k : kKinds) {
        const int w = k.weight + (k.kind == Kind::Escape ? escapeBoost : 0);
        if (roll < w) {
            kind = k.kind;
            break;
        }
        roll -= w;
    }

    switch (kind) {
    case Kind::ClickButton: {
        std::vector<QWidget*> buttons;
        std::copy_if(controls.begin(), controls.end(), std::back_inserter(buttons), IsButton);
        if (!buttons.empty()) {
            QWidget* b = PickOf(buttons);
            const QPoint at = PointIn(window, b);
            Log("presses %s", Describe(b).c_str());
            Click(window, at, 0, false);
            break;
        }
        [[fallthrough]];
    }
    case Kind::Click:
    case Kind::DoubleClick:
    case Kind::RightClick: {
        QWidget* w = PickOf(controls);
        const QPoint at = PointIn(window, w);
        const bool right = kind == Kind::RightClick;
        const bool twice = kind == Kind::DoubleClick;
        Log("%s %s at (%d,%d)", right ? "right-clicks" : twice ? "double-clicks" : "clicks", Describe(w).c_str(),
            at.x(), at.y());
        Click(window, at, right ? 1 : 0, twice);
        break;
    }
    case Kind::Drag: {
        QWidget* w = PickOf(controls);
        const QPoint from = PointIn(window, w);
        const QPoint to = Chance(0.7) ? PointIn(window, w) : PointIn(window, window);
        Log("drags %s from (%d,%d) to (%d,%d)", Describe(w).c_str(), from.x(), from.y(), to.x(), to.y());
        Drag(window, from, to, Int(1, 6));
        break;
    }
    case Kind::Wheel: {
        QWidget* w = PickOf(controls);
        const QPoint at = PointIn(window, w);
        const int delta = Chance(0.5) ? 120 : -120;
        Log("turns the wheel %+d over %s", delta, Describe(w).c_str());
        Wheel(window, at, delta);
        break;
    }
    case Kind::Type: {
        std::vector<QWidget*> edits;
        std::copy_if(controls.begin(), controls.end(), std::back_inserter(edits), IsEdit);
        if (edits.empty()) {
            const std::string text = RandomText();
            Log("types \"%s\" into %s", text.c_str(), Describe(window).c_str());
            const QPointer<QWidget> guard(window);
            for (QChar ch : QString::fromStdString(text))
                if (guard)
                    Keys(window, 0, 0, QString(ch).toStdString());
            break;
        }
        TypeText(window, PickOf(edits));
        break;
    }
    case Kind::Enter:
        Log("Enter on %s", Describe(window).c_str());
        Keys(window, Qt::Key_Return, 0, "\r");
        break;
    case Kind::Escape:
        Log("Escape on %s", Describe(window).c_str());
        Keys(window, Qt::Key_Escape, 0, "\x1b");
        break;
    case Kind::Key: {
        const KeyStroke& k = kKeys[Int(0, int(std::size(kKeys)) - 1)];
        Log("%s on %s", k.name, Describe(window).c_str());
        Keys(window, k.key, k.modifiers, "");
        break;
    }
    }
}

// ---- the closing check ---------------------------------------------------------------------

void CRandomOperator::FinishTurn()
{
    if (m_finish == Finish::Done)
        return;
    if (m_nHoldUntilMs) {
        m_nHoldUntilMs = ElapsedMs();
        ContinueSliderHold();
        return;
    }
    // A check still waiting for its event decides first (so that a seed
    // replayed for as many actions as it took fails the same way), within
    // its own limit.
    if (!m_nFinishingSinceMs)
        m_nFinishingSinceMs = ElapsedMs();
    if (m_finish == Finish::CloseWindows && m_checkFailure.empty() && ChecksPending() &&
        ElapsedMs() - m_nFinishingSinceMs < std::max({kNoticeGraceMs, kBusyLimitMs, kDownloadGraceMs}) + 5000)
        return;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        Log("closing check: closes the pop-up %s", Describe(popup).c_str());
        popup->close();
        return;
    }
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!main || !main->GetSafeHwnd())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != main->GetWidget()) {
        // The connect dialog this check opened is answered; every other
        // window above the main window closes.
        if (AnswerConnectDialog(modal, true))
            return;
        if (m_finish == Finish::CloseWindows && ElapsedMs() > m_nFinishDeadlineMs) {
            m_recoveryFailure = "the closing check could not close " + Describe(modal);
            Log("closing check FAILED: %s", m_recoveryFailure.c_str());
            m_bStuck = true;
            m_bStopped = true;
            return;
        }
        Log("closing check: closes %s", Describe(modal).c_str());
        // A box that Qt's own dialogs open runs a loop the program does not
        // list (the file chooser's "no such file"): ending the listed loops
        // cannot unwind it, a key can.
        if (ModalDepth() > 1 && CWnd::FromWidget(modal))
            EndModalLoops(ModalDepth() - 1, IDCANCEL);
        else
            Keys(modal, Qt::Key_Escape, 0, "");
        return;
    }
    auto liveShown = [main] {
        CSessionWnd* s = main->Session();
        CVideoWnd* video = main->VideoWindow();
        return s && s->IsLoggedIn() && s->IsLiveOn() && video && video->GetViewKind() == 1;
    };
    switch (m_finish) {
    case Finish::CloseWindows:
        m_finish = Finish::Disconnect;
        break;
    case Finish::Disconnect:
        if (m_world.recorder) {
            SetFault("none");
            m_world.recorder->Stall(0);
            m_world.recorder->AnswerNextLogin(rzsim::LoginMode::Accept);
        }
        // A login leaves live off while a recording plays in the window:
        // Stop ends it first, as a user would.
        if (MainWindows().LocalPlayer()) {
            Log("closing check: Stop ends the local play");
            main->OnStopPlay();
            if (MainWindows().LocalPlayer())
                main->StopLocalPlayback(0);
        }
        if (main->Session()) {
            Log("closing check: disconnects");
            m_nOperatorEndsMs = ElapsedMs();
            main->Disconnect();
        }
        m_nFinishDeadlineMs = ElapsedMs() + kRecoveryMs;
        m_finish = Finish::Connect;
        break;
    case Finish::Connect: {
        if (main->Session()) {
            m_finish = Finish::WaitLive;
            break;
        }
        if (ElapsedMs() > m_nFinishDeadlineMs) {
            m_recoveryFailure = "the closing check could not connect again";
            m_finish = Finish::Quit;
            break;
        }
        CSkinButton* connect = main->Button(IDC_CONNECT);
        if (!connect)
            break;
        Log("closing check: Connect");
        m_finish = Finish::WaitLive;
        ClickCentre(connect->GetWidget());
        break;
    }
    case Finish::WaitLive:
        if (liveShown()) {
            Log("closing check: logged in, live video shows");
            m_finish = Finish::Quit;
        } else if (ElapsedMs() > m_nFinishDeadlineMs) {
            CSessionWnd* s = main->Session();
            m_recoveryFailure = std::string("live video did not come back after the connection ended (session ") +
                                (s ? (s->IsLoggedIn() ? "logged in" : "not logged in") : "none") + ")";
            Log("closing check FAILED: %s", m_recoveryFailure.c_str());
            m_finish = Finish::Quit;
        } else if (!main->Session()) {
            m_finish = Finish::Connect;
        }
        break;
    case Finish::Quit:
        for (const std::string& n : m_noted)
            m_checkFailure += (m_checkFailure.empty() ? "" : "; ") + n;
        Log("closing check: quits");
        m_finish = Finish::Done;
        m_bFinished = true;
        m_bStopped = true;
        main->OnQuit();
        break;
    case Finish::Done:
        break;
    }
}

// ---- the moves of the second stream ------------------------------------------------------------

int CRandomOperator::MoreInt(int lo, int hi) { return IntFrom(m_more, lo, hi); }

bool CRandomOperator::MoreChance(double p) { return ChanceFrom(m_more, p); }

bool CRandomOperator::MoreMove(QWidget* top)
{
    if (!top)
        return false;
    return RightsPush(top) || FaultTour() || RefuseRequest() || PlayLocally(top) || StartSliderHold(top) ||
           OddLogin();
}

void CRandomOperator::SetFault(const std::string& name)
{
    rzsim::FaultMode mode = rzsim::FaultMode::None;
    if (!m_world.recorder || !rzsim::FaultModeFromName(name, mode))
        return;
    m_world.recorder->SetFault(mode);
    // While a fault mode that holds back, cuts or bends the search replies
    // (or all replies) is in force, the busy check counts from its end.
    static const char* const kHoldsBack[] = {
        "search-no-end",         "search-oversized",      "search-ragged",        "search-empty-ack",
        "search-bad-values",     "oversized-search-reply", "silence",             "stop-reading",
        "cut-mid-message",       "interleaved-fragments", "fragments-without-end", "bad-log-records",
        "odd-nacks",             "header-only-with-payload", "abrupt-close",       "bye48-then-close",
    };
    auto holdsBack = [](const std::string& n) {
        return std::any_of(std::begin(kHoldsBack), std::end(kHoldsBack), [&n](const char* h) { return n == h; });
    };
    if (holdsBack(name))
        m_nRepliesFlowSinceMs = std::numeric_limits<int64_t>::max() / 2;
    else if (holdsBack(m_fault))
        m_nRepliesFlowSinceMs = ElapsedMs();
    m_fault = name;
}

namespace {

bool LoggedIn(CMainDlg* main)
{
    return main && main->Session() && main->Session()->IsLoggedIn();
}

template <class T> T* OpenWindowOf()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (T* t = dynamic_cast<T*>(CWnd::FromWidget(w)))
                return t;
    return nullptr;
}

}  // namespace

// The recorder takes rights away (or gives them back) while a window or a
// dialog is open over the main window, most often; now and then it takes
// the account's right to be connected.
bool CRandomOperator::RightsPush(QWidget* top)
{
    rzsim::RecorderSim* sim = m_world.recorder;
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!sim || !LoggedIn(main))
        return false;
    const bool overWindow = top != main->GetWidget();
    if (!MoreChance(overWindow ? 1.0 / 40 : 1.0 / 400))
        return false;
    rzsim::SimConfig c = sim->Config();
    if (c.accounts.empty())
        return false;
    static const char* const kRowNames[] = {"record", "setup", "search", "backup", "PTZ",
                                            "covert", "enabled", "system", "second login"};
    std::string what;
    if (MoreChance(0.2)) {
        what = "gives every right back";
    } else {
        static const int kRows[] = {1, 2, 3, 4, 5, 7};
        for (int row : kRows)
            if (MoreChance(0.35)) {
                c.accounts[0].rights[size_t(row)] = 0;
                what += std::string(what.empty() ? "takes " : ", ") + kRowNames[row];
            }
        if (what.empty()) {
            const int row = kRows[MoreInt(0, int(std::size(kRows)) - 1)];
            c.accounts[0].rights[size_t(row)] = 0;
            what = std::string("takes ") + kRowNames[row];
        }
        if (MoreChance(0.05)) {
            c.accounts[0].rights[6] = 0;
            what += ", enabled";
        }
    }
    ++m_nRecorderMoves;
    Log("recorder: a rights push %s, over %s", what.c_str(), Describe(top).c_str());
    sim->Send(static_cast<uint16_t>(FromRecorder::RIGHT_CHANGE), rzsim::BuildRightChange(c), true);
    return true;
}

// Every fault mode of the test recorder in turn, from a place the seed
// chooses, each for a while in the middle of a session and then none again.
bool CRandomOperator::FaultTour()
{
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!m_world.recorder || !LoggedIn(main) || !MoreChance(1.0 / 60))
        return false;
    ++m_nRecorderMoves;
    if (m_bTourFault) {
        m_bTourFault = false;
        Log("recorder: fault mode none (fault tour)");
        SetFault("none");
        return true;
    }
    const std::vector<std::string_view> names = rzsim::FaultModeNames();
    std::string name = "none";
    for (size_t tries = 0; tries < names.size() && name == "none"; ++tries)
        name = std::string(names[m_nTourNext++ % names.size()]);
    m_bTourFault = true;
    Log("recorder: fault mode %s (fault tour)", name.c_str());
    SetFault(name);
    return true;
}

// While the remote search window is open the recorder refuses its next
// request of a kind, with that kind's NACK or with SYSTEM_INFO_NACK, as a
// recorder may.
bool CRandomOperator::RefuseRequest()
{
    rzsim::RecorderSim* sim = m_world.recorder;
    if (!sim || !OpenWindowOf<CRemoteSearchDlg>() || !MoreChance(1.0 / 20))
        return false;
    struct Refusal {
        UINT request, nack;
    };
    static const Refusal kRefusals[] = {
        {ToRecorder::PLAY_INFO_MONTH_REQ, FromRecorder::PLAY_INFO_MONTH_NACK},
        {ToRecorder::PLAY_INFO_DAY_REQ, FromRecorder::PLAY_INFO_DAY_NACK},
        {ToRecorder::INTERVAL_INFO_REQ, FromRecorder::EVENT_INFO_NACK},
        {ToRecorder::LOG_INFO_REQ, FromRecorder::LOG_INFO_NACK},
        {ToRecorder::LOG_INFO_REQ, FromRecorder::SYSTEM_INFO_NACK},
        {ToRecorder::STATUS_INFO_REQ, FromRecorder::STATUS_INFO_NACK},
        {ToRecorder::STATUS_INFO_REQ, FromRecorder::SYSTEM_INFO_NACK},
        {ToRecorder::TRANS_INFO_MONTH_REQ, FromRecorder::TRANS_INFO_MONTH_NACK},
        {ToRecorder::TRANS_INFO_DAY_REQ, FromRecorder::TRANS_INFO_DAY_NACK},
        {ToRecorder::TRANS_ON_REQ, FromRecorder::TRANS_ON_NACK},
    };
    static const int kReasons[] = {1, 83, 86};
    const Refusal& r = kRefusals[MoreInt(0, int(std::size(kRefusals)) - 1)];
    const int reason = MoreChance(0.8) ? kReasons[MoreInt(0, 2)] : MoreInt(0, 130);
    const char* request = CommandName(CmdDir::ToRecorder, r.request);
    const char* nack = CommandName(CmdDir::FromRecorder, r.nack);
    ++m_nRecorderMoves;
    Log("recorder: refuses the next %s with %s, reason %d", request ? request : "?", nack ? nack : "?", reason);
    sim->RefuseNext(static_cast<uint16_t>(r.request), static_cast<uint16_t>(r.nack), reason);
    return true;
}

// The recorder answers the next login as a recorder of another product, not
// at all (the client's login time-out), or with BYE48 and a reason.
bool CRandomOperator::OddLogin()
{
    rzsim::RecorderSim* sim = m_world.recorder;
    if (!sim || !MoreChance(1.0 / 400))
        return false;
    ++m_nRecorderMoves;
    switch (MoreInt(0, 2)) {
    case 0:
        Log("recorder: answers the next login as another product");
        sim->AnswerNextLogin(rzsim::LoginMode::RefuseModel);
        break;
    case 1:
        Log("recorder: leaves the next login unanswered");
        sim->AnswerNextLogin(rzsim::LoginMode::Silent);
        break;
    default: {
        static const int kReasons[] = {1, 2, 3};
        const int reason = kReasons[MoreInt(0, 2)];
        Log("recorder: refuses the next login with BYE48, reason %d", reason);
        sim->AnswerNextLogin(rzsim::LoginMode::Bye48, reason);
        break;
    }
    }
    return true;
}

// Local play: LSearch is opened from the main window now and then, and the
// local search window plays one of the downloaded recordings (a damaged one
// among them) from a second of it, as its pages' Play does.
bool CRandomOperator::PlayLocally(QWidget* top)
{
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!main)
        return false;
    auto* search = dynamic_cast<localsearch::CLocalSearchDlg*>(CWnd::FromWidget(top));
    if (!search) {
        if (top != main->GetWidget() || MainWindows().LocalPlayer() || !MoreChance(1.0 / 60))
            return false;
        CSkinButton* lsearch = main->Button(IDC_LSEARCH);
        if (!lsearch || !lsearch->GetWidget()->isVisible() || !lsearch->GetWidget()->isEnabled())
            return false;
        Log("opens the local search window: LSearch");
        ClickCentre(lsearch->GetWidget());
        return true;
    }
    if (m_world.recordings.empty() || !MoreChance(0.1))
        return false;
    const OperatorWorld::Recording& r = m_world.recordings[size_t(MoreInt(0, int(m_world.recordings.size()) - 1))];
    localplay::LocalPlayRequest request;
    request.name = r.name;
    request.start = static_cast<DWORD>(r.start + unsigned(MoreInt(0, std::max(0, r.seconds - 1))));
    Log("local search: plays %s from its second %lu", r.name.c_str(), static_cast<unsigned long>(request.start - r.start));
    search->PostPlayRequestAndClose(request);
    return true;
}

// During local play: reverse, or a pause and a step back or forward, then
// the position slider pressed and held (moved now and then) for a few
// seconds before it is released.
bool CRandomOperator::StartSliderHold(QWidget* top)
{
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!main || top != main->GetWidget() || !MainWindows().LocalPlayer() || !MoreChance(1.0 / 15))
        return false;
    QWidget* slider = main->PositionSlider().GetWidget();
    if (!slider || !slider->isVisible() || !slider->isEnabled())
        return false;
    struct Mode {
        const char* name;
        std::vector<UINT> buttons;
    };
    static const Mode kModes[] = {
        {"reverse", {341}},           {"reverse", {341}},    {"pause, step back", {343, 340}},
        {"pause, step forward", {343, 346}}, {"step back", {340}}, {"forward", {342}},
    };
    const Mode& mode = kModes[MoreInt(0, int(std::size(kModes)) - 1)];
    const QPointer<QWidget> window(main->GetWidget());
    for (UINT id : mode.buttons)
        if (CSkinButton* b = main->Button(id); b && window && b->GetWidget()->isVisible())
            ClickCentre(b->GetWidget());
    if (!window || !slider->isVisible())
        return true;
    QPointer<QWindow> handle = window->windowHandle();
    if (!handle)
        return true;
    const QPoint local(MoreInt(0, slider->width() - 1), MoreInt(0, slider->height() - 1));
    m_heldAt = slider->mapTo(window, local);
    m_pHeldSlider = window;
    m_nHoldUntilMs = ElapsedMs() + MoreInt(2000, 9000);
    Log("local play: %s, then holds the position slider at (%d,%d) for %lld ms", mode.name, m_heldAt.x(), m_heldAt.y(),
        static_cast<long long>(m_nHoldUntilMs - ElapsedMs()));
    NewGesture();
    SendMouse(handle, m_heldAt, Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
    if (handle)
        SendMouse(handle, m_heldAt, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    return true;
}

void CRandomOperator::ContinueSliderHold()
{
    QWidget* window = m_pHeldSlider;
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle) {
        m_nHoldUntilMs = 0;
        m_pHeldSlider = nullptr;
        return;
    }
    if (ElapsedMs() >= m_nHoldUntilMs) {
        Log("local play: releases the position slider at (%d,%d)", m_heldAt.x(), m_heldAt.y());
        m_nHoldUntilMs = 0;
        m_pHeldSlider = nullptr;
        SendMouse(handle, m_heldAt, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        return;
    }
    if (!MoreChance(0.2))
        return;
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    QWidget* slider = main ? main->PositionSlider().GetWidget() : nullptr;
    if (!slider || slider->window() != window)
        return;
    const QPoint local(MoreInt(0, slider->width() - 1), MoreInt(0, slider->height() - 1));
    m_heldAt = slider->mapTo(window, local);
    SendMouse(handle, m_heldAt, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
}

// ---- the checks after every step -------------------------------------------------------------

void CRandomOperator::Fail(const std::string& why)
{
    if (!m_checkFailure.empty())
        return;
    if (m_bGoOn) {
        // Each kind once: the kind is what comes before the details.
        const std::string kind = why.substr(0, why.find(": "));
        for (const std::string& n : m_noted)
            if (n.compare(n.find(": ") + 2, kind.size(), kind) == 0)
                return;
        m_noted.push_back("after " + std::to_string(m_nActions.load()) + " actions: " + why);
        Log("CHECK FAILED (noted, the run goes on): %s", why.c_str());
        return;
    }
    m_checkFailure = why;
    Log("CHECK FAILED: %s", why.c_str());
}

void CRandomOperator::NoteOperatorEnds(QWidget* window, QWidget* target, int key)
{
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!main || !main->Session() || !window || window != main->GetWidget())
        return;
    // Alt+F4 closes the main window, and the program with it.
    if (key == Qt::Key_F4) {
        m_nOperatorEndsMs = ElapsedMs();
        return;
    }
    if (key) {
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        target = QApplication::focusWidget();
    }
    if (!target)
        return;
    for (UINT id : {UINT(IDC_CONNECT), UINT(IDC_QUIT)})
        if (CSkinButton* b = main->Button(id))
            if (QWidget* w = b->GetWidget(); w && (w == target || w->isAncestorOf(target)))
                m_nOperatorEndsMs = ElapsedMs();
}

namespace {

// A box that says why: the notice box, or a message box ("Not RZ7300M!").
bool NoticeShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (qobject_cast<QMessageBox*>(w) || dynamic_cast<CMessageDlg*>(CWnd::FromWidget(w))))
            return true;
    return false;
}

}  // namespace

void CRandomOperator::CheckAfterStep()
{
    CMainDlg* main = m_world.main ? m_world.main() : nullptr;
    if (!main || !main->GetSafeHwnd())
        return;
    CheckConnectionEnd(main);
    CheckBusyPages();
    const int64_t now = ElapsedMs();
    if (CSessionWnd* session = main->Session(); session && session->IsDownloadRunning())
        m_nClientDownloadMs = now;
    if (now < m_nNextSlowCheckMs)
        return;
    m_nNextSlowCheckMs = now + kSlowCheckEveryMs;
    CheckThreads();
    CheckDownloads(main);
}

bool CRandomOperator::ChecksPending() const
{
    return m_nNoticeDueMs != 0 || !m_newDownloads.empty() || m_nBusySinceMs != 0;
}

// When a connection ends the main window is idle and out of full screen at
// once (the teardown runs before the session goes), and unless the operator
// ended it a box says why.
void CRandomOperator::CheckConnectionEnd(CMainDlg* main)
{
    const int64_t now = ElapsedMs();
    CSessionWnd* session = main->Session();
    // The box that says why is posted by the teardown: a Connect pressed at
    // once may open the connect dialog first, and the box then shows over
    // it. It must show within the limit, new connection or not.
    if (m_nNoticeDueMs) {
        if (NoticeShown()) {
            m_nNoticeDueMs = 0;
        } else if (now > m_nNoticeDueMs) {
            m_nNoticeDueMs = 0;
            Fail(std::string("the connection ended and no notice said why") +
                 (session ? " (a new connection came meanwhile)" : ""));
        }
    }
    if (session) {
        m_pSessionSeen = session;
        m_dwSerialSeen = main->SessionSerial();
        return;
    }
    if (!m_pSessionSeen)
        return;
    m_pSessionSeen = nullptr;
    constexpr int64_t kOperatorEndsMs = 10000;
    const bool byOperator = now - m_nOperatorEndsMs < kOperatorEndsMs;
    Log("check: the connection ended, %s", byOperator ? "by the operator" : "not by the operator");
    // What the teardown posted to the main window comes before this.
    m_nEndCheckQueuedMs = std::max<int64_t>(now, 1);
    QMetaObject::invokeMethod(
        m_pContext.get(),
        [this] {
            m_nEndCheckQueuedMs = 0;
            CMainDlg* now = m_world.main ? m_world.main() : nullptr;
            CVideoWnd* video = now && !now->Session() ? now->VideoWindow() : nullptr;
            if (!video)
                return;
            if (video->IsFullScreen())
                Fail("the video window stayed full screen after the connection ended");
            const int kind = video->GetViewKind();
            if (kind != 0 && kind != 3)
                Fail("the main window was not idle after the connection ended (view kind " + std::to_string(kind) +
                     ")");
        },
        Qt::QueuedConnection);
    // The recorder's BYE says why while the connection still stands: told
    // and answered before the end, it is not told again.
    const CNoticeBox& notice = main->NoticeBox();
    const bool toldBefore = m_dwSerialSeen != 0 && notice.LastToldEnd() >= m_dwSerialSeen && !notice.IsEndNoticeWaiting();
    if (toldBefore && !byOperator && !NoticeShown())
        Log("check: its end was told, and answered, before it ended");
    if (!byOperator && !toldBefore && !NoticeShown())
        m_nNoticeDueMs = now + kNoticeGraceMs;
}

// The remote search window busy (its pages dead, "Searching... Please
// wait.") while it is the window on top and the recorder holds nothing
// back: the operator waits, as a user would, and the page must come back
// within a time longer than any answer takes, or a reply came that the
// page never saw.
void CRandomOperator::CheckBusyPages()
{
    CRemoteSearchDlg* search = OpenWindowOf<CRemoteSearchDlg>();
    const int64_t now = ElapsedMs();
    const bool busy = search && search->IsBusy();
    if (!busy)
        m_nBusyStartedMs = -1;
    else if (m_nBusyStartedMs < 0)
        m_nBusyStartedMs = now;
    // A request sent while a reply could be held back does not count.
    const bool waits = busy && QApplication::activeModalWidget() == search->GetWidget() &&
                       m_nBusyStartedMs >= m_nRepliesFlowSinceMs && now >= m_nRepliesFlowSinceMs &&
                       search->GetWidget() != m_pBusyFailed;
    if (!waits) {
        if (m_nBusySinceMs)
            Log("check: the remote search window %s", search && !search->IsBusy() ? "is ready again" : "waits no more");
        m_nBusySinceMs = 0;
        return;
    }
    if (!m_nBusySinceMs) {
        m_nBusySinceMs = now;
        Log("check: the remote search window is busy; the operator waits for it");
    }
    if (now - m_nBusySinceMs >= kBusyLimitMs) {
        m_pBusyFailed = search->GetWidget();
        m_nBusySinceMs = 0;
        Fail("the remote search window stayed busy for " + std::to_string(kBusyLimitMs / 1000) +
             " s with nothing held back by the recorder");
    }
}

// A thread of the program that used most of a processor for seconds on end
// loops without sleeping (the UI thread, where the operator itself acts,
// is left out).
void CRandomOperator::CheckThreads()
{
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return;
    const int self = static_cast<int>(::getpid());
    const int64_t now = ElapsedMs();
    std::map<int, std::vector<ThreadSample>> next;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
        const int tid = std::atoi(entry.path().filename().c_str());
        if (tid <= 0 || tid == self)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const size_t paren = line.rfind(')');
        if (paren == std::string::npos)
            continue;
        // After the name: the state (field 3) ... utime (14), stime (15).
        std::istringstream fields(line.substr(paren + 1));
        std::string field;
        long long utime = 0, stime = 0;
        for (int f = 3; f <= 15 && fields >> field; ++f) {
            if (f == 14)
                utime = std::atoll(field.c_str());
            else if (f == 15)
                stime = std::atoll(field.c_str());
        }
        std::vector<ThreadSample>& samples = next[tid];
        samples = std::move(m_threadSamples[tid]);
        samples.push_back({now, utime + stime});
        while (samples.size() > 2 && now - samples[1].ms >= kSpinWindowMs)
            samples.erase(samples.begin());
        const ThreadSample& first = samples.front();
        if (now - first.ms < kSpinWindowMs)
            continue;
        const double used = double(samples.back().ticks - first.ticks) / double(ticksPerSecond) * 1000.0;
        if (used < kSpinShare * double(now - first.ms))
            continue;
        std::ifstream commFile(entry.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        char play[96] = "";
        if (ILocalPlayerControl* player = MainWindows().LocalPlayer())
            snprintf(play, sizeof play, " (local play in mode %d%s)", player->PlayMode(),
                     m_nHoldUntilMs ? ", the slider held" : "");
        char why[320];
        snprintf(why, sizeof why, "a thread loops without sleeping%s: thread %d (%s) used %.1f s of a processor in %.1f s",
                 play, tid, comm.c_str(), used / 1000.0, double(now - first.ms) / 1000.0);
        Fail(why);
        samples.clear();
    }
    m_threadSamples = std::move(next);
}

// Recording files appear in Download only for a download the recorder was
// asked for (TRANS_DATA_REQ) around the time they appear. The backup page's
// Calculate (TRANS_ON_REQ) asks only for a size: files made beside it, or for
// a download that never went out, have no request of their own.
//
// A stalled recorder that loses the connection drops what it has not read:
// files that came while it was stalled are the client's download's when the
// client had one running at a step since the last look.
void CRandomOperator::CheckDownloads(CMainDlg* main)
{
    rzsim::RecorderSim* sim = m_world.recorder;
    if (!sim)
        return;
    const int64_t now = ElapsedMs();
    const size_t requests = sim->Count(static_cast<uint16_t>(ToRecorder::TRANS_DATA_REQ));
    if (requests != m_nTransRequests) {
        m_nTransRequests = requests;
        m_nLastTransRequestMs = now;
    }
    const std::string folder = std::string(main->Settings().Location) + "/Download";
    const bool baseline = folder != m_downloadFolder;
    if (baseline) {
        m_downloadFolder = folder;
        m_downloadsKnown.clear();
        m_newDownloads.clear();
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".idx" && ext != ".vid" && ext != ".aud")
            continue;
        const std::string stem = entry.path().stem().string();
        if (m_downloadsKnown.emplace(stem, true).second && !baseline) {
            if (m_nStallUntilMs >= m_nLastDownloadLookMs && m_nClientDownloadMs >= m_nLastDownloadLookMs) {
                Log("check: new recording files %s/%s.* of a download started while the recorder was stalled",
                    folder.c_str(), stem.c_str());
                continue;
            }
            Log("check: new recording files %s/%s.*", folder.c_str(), stem.c_str());
            m_newDownloads.push_back({stem, now, requests});
        }
    }
    m_nLastDownloadLookMs = now;
    for (auto it = m_newDownloads.begin(); it != m_newDownloads.end();) {
        const std::string base = folder + "/" + it->stem;
        const bool gone = !fs::exists(base + ".idx", ec) && !fs::exists(base + ".vid", ec) && !fs::exists(base + ".aud", ec);
        if (gone || m_nLastTransRequestMs >= it->seenMs - kDownloadGraceMs) {
            it = m_newDownloads.erase(it);
            continue;
        }
        if (now - it->seenMs > kDownloadGraceMs) {
            Fail("recording files " + base + ".* were left in Download by a download the recorder was never asked for");
            it = m_newDownloads.erase(it);
            continue;
        }
        ++it;
    }
}

}  // namespace rzop
