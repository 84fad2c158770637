/*
 * Runs the daylight-saving page and the time-server page, both of which read from and write
 * straight into the setup image. The daylight-saving page hands every choice to its model and then
 * redraws all rule labels from it. The time-server page edits the NTP mode, server kind, host name
 * or address, and city. It also shows a running clock for the chosen city. That clock starts from
 * a time-server query run on a detached thread. The answer comes back as a queued call on the
 * application thread and is accepted only by the page in g_pQueryPage whose pending query number
 * matches. A 200 ms timer then advances the shown time using the steady clock. The clock function
 * and the query limits are globals that can be replaced.
 */
#include "setup/TimePages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/sys/TextCodec.h"
#include "session/SessionWnd.h"
#include "setup/RemoteSetupDlg.h"
#include "ui/SkinDraw.h"

using namespace setupdb;
using namespace timepages;

namespace {

constexpr UINT IDB_DST_PAGE = 1688;
constexpr UINT IDB_NTP_OLD = 1781, IDB_NTP_OFF = 1808, IDB_NTP_ON = 1809, IDB_NTP_CITY = 1810;
constexpr UINT IDB_MAP = 1782;
constexpr UINT IDB_MODE_BUTTON = 2137;
constexpr UINT IDB_TAB_NTP = 2250, IDB_TAB_CITY = 2251;
constexpr UINT IDS_TAB_NTP = 5713, IDS_TAB_CITY = 5714;
// Timer id shared by SetTimer in InitControls and KillTimer in OnDestroy.
constexpr UINT_PTR kClockTimer = 999;
// Page area of the world map; CityStrip takes its top and bottom for every city band.
constexpr CRect kMapRect(13, 97, 393, 297);

// The default clock, in whole seconds since the epoch; SetTimePagesClock falls back to it.
int64_t PcClock() { return static_cast<int64_t>(std::time(nullptr)); }
TimePagesClock g_clock = &PcClock;
// Copied into each query when it starts, so a later SetTimeQueryLimits affects only later queries.
TimeQueryLimits g_limits;
// Counts detached query threads: raised before each thread starts and lowered as it ends, whether
// or not it posted an answer.
std::atomic<int> g_running{0};
// Pre-incremented, so the first query is 1; 0 is left to mean "no query pending" in m_nQuery.
std::atomic<unsigned> g_nextQuery{0};
// The page waiting for an answer; read and written on the UI thread only.
CNtpSetupPage* g_pQueryPage = nullptr;

// Monotonic milliseconds. Clock ticks measure elapsed time with it, so a change of the PC wall
// clock cannot make the shown time jump.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Text changed by the program: hidden, emptied, given its text, shown.
void Relabel(CSkinStatic& label, const std::string& text, bool shown)
{
    label.ShowWindow(SW_HIDE);
    label.SetText("");
    label.SetText(text.c_str());
    label.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// One city's horizontal band on the map, in page x coordinates.
struct Strip {
    int left, right;
};
// Indexed by city − 1 in CityStrip, for cities 1 to 23.
constexpr Strip kStrips[23] = {{23, 43},   {31, 70},   {50, 84},   {61, 97},   {73, 106},  {86, 118},
                               {102, 135}, {117, 160}, {117, 179}, {150, 190}, {171, 203}, {188, 205},
                               {201, 233}, {234, 244}, {245, 264}, {265, 281}, {272, 296}, {289, 309},
                               {303, 326}, {320, 349}, {339, 362}, {342, 381}, {382, 391}};

} // namespace

// A null clock restores PcClock, so g_clock is never null when called.
void SetTimePagesClock(TimePagesClock clock) { g_clock = clock ? clock : &PcClock; }
int64_t TimePagesNow() { return g_clock(); }

// Gives the local year of the current clock; the daylight-saving model is built for that year.
int TimePagesLocalYear()
{
    const std::time_t t = static_cast<std::time_t>(g_clock());
    std::tm local{};
    // If the conversion fails, the year falls back to the start of the epoch.
    if (!localtime_r(&t, &local))
        return 1970;
    // tm_year counts from 1900, hence the addition.
    return local.tm_year + 1900;
}

void SetTimeQueryLimits(const TimeQueryLimits& limits) { g_limits = limits; }
int RunningTimeQueries() { return g_running.load(); }

// Copies the session's daylight-saving table while holding the record lock, so the caller gets its
// own copy and holds no lock. The result is empty when there is no frame or no session.
std::vector<BYTE> SessionDstTable(CRemoteSetupDlg* frame)
{
    CSessionWnd* session = frame ? frame->Host().Session() : nullptr;
    if (!session)
        return {};
    CSingleLock lock(session->RecordLock());
    const auto& t = session->Records().m_dstInfo;
    return std::vector<BYTE>(t.begin(), t.end());
}

// Cities outside 1–23 give an empty rect, which DrawBars skips. City 3 uses kStrips[2] = {50, 84}
// and gives CRect(50, 97, 84, 297).
CRect CityStrip(int city)
{
    if (city < 1 || city > 23)
        return CRect();
    const Strip& s = kStrips[city - 1];
    return CRect(s.left, kMapRect.top, s.right, kMapRect.bottom);
}

// ---------------------------------------------------------------------------
// Daylight saving

BEGIN_MESSAGE_MAP(CDstSetupPage, CSetupPage)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDstSetupPage::CDstSetupPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 183, IDB_DST_PAGE) {}

// The model's Leave runs before the window goes, while the model still exists.
void CDstSetupPage::OnClose()
{
    Leave();
    DestroyWindow();
}
CDstSetupPage::~CDstSetupPage() = default;

// Captions 790–794 start visible. Value labels 795–804 start hidden until ShowRule decides which
// of them the current rule needs.
void CDstSetupPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, 790 + i, m_captions[i], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 10; ++i)
        DDX_Control(dx, 795 + i, m_values[i], WS_CHILD);
    DDX_Control(dx, 550, m_btnByWeek, WS_CHILD);
    DDX_Control(dx, 570, m_btnByDate, WS_CHILD);
}

void CDstSetupPage::InitControls()
{
    // The model must exist before Open and ShowRule below; Leave checks for it because it is only
    // built here.
    m_model.emplace(Image(), TimePagesLocalYear(), LoadDstTexts(m_ctx.text, m_ctx.textCookie));
    const UINT captions[5] = {5491, 5492, 5420, 5421, 5493};
    const int ys[5] = {9, 32, 55, 101, 147};
    for (int i = 0; i < 5; ++i) {
        StyleCaptionLabel(m_captions[i]);
        m_captions[i].SetText(m_ctx.Text(captions[i]).c_str());
        m_captions[i].MoveWindow(10, ys[i], 70, 14);
    }
    for (CSkinStatic& v : m_values) {
        StyleValueLabel(v, true);
        v.SetNotify(TRUE);
    }
    // Only labels 0, 4, 8 and 9 have fixed places. Labels 1–3 and 5–7 are placed by ShowRule
    // according to the form of the rule.
    m_values[0].MoveWindow(180, 8, 158, 14);
    m_values[4].MoveWindow(188, 77, 120, 14);
    m_values[8].MoveWindow(188, 123, 120, 14);
    m_values[9].MoveWindow(188, 146, 120, 14);
    StyleCommandButton(m_btnByWeek, IDB_MODE_BUTTON, 5498);
    StyleCommandButton(m_btnByDate, IDB_MODE_BUTTON, 5422);
    // Dark captions on the light face, white on the chosen one.
    for (CSkinCaptionButton* b : {&m_btnByWeek, &m_btnByDate}) {
        b->m_crText[0] = b->m_crText[2] = 0x783C3C;
        b->m_crText[1] = 0xFFFFFF;
    }
    m_btnByWeek.MoveWindow(120, 29, 100, 17);
    m_btnByDate.MoveWindow(240, 29, 100, 17);
    // Opening rewrites the other form of a manual rule for this year.
    m_model->Open();
    ShowRule();
}

// Lays out and fills all ten value labels from the model; every choice on this page ends here.
void CDstSetupPage::ShowRule()
{
    const auto labels = m_model->Labels();
    const bool manual = m_model->Manual();
    const bool byWeek = m_model->ByWeek();
    if (manual) {
        // e = 0 is the start rule (labels 1–3 at y 54) and e = 1 the end rule (labels 5–7 at y
        // 100). By week, the three labels sit at x 100, 200 and 300; for example, m_values[7] goes
        // to (300, 100, 90, 14). By date, only two labels are used, at x 150 and 270.
        for (int e = 0; e < 2; ++e) {
            const int base = e == 0 ? 1 : 5;
            const int y = e == 0 ? 54 : 100;
            if (byWeek) {
                const int w = e == 0 ? 95 : 90;
                for (int k = 0; k < 3; ++k)
                    m_values[base + k].MoveWindow(100 + 100 * k, y, w, 14);
            } else {
                m_values[base].MoveWindow(150, y, 100, 14);
                m_values[base + 1].MoveWindow(270, y, 100, 14);
            }
        }
        m_btnByWeek.SetState(byWeek ? 1 : 0);
        m_btnByDate.SetState(byWeek ? 0 : 1);
    }
    m_btnByWeek.ShowWindow(manual ? SW_SHOW : SW_HIDE);
    m_btnByDate.ShowWindow(manual ? SW_SHOW : SW_HIDE);
    // Label 0 always shows, and the rest show only for a manual rule. By date, the third label of
    // each rule (3 and 7) stays hidden. Hidden labels still get their text.
    for (int i = 0; i < 10; ++i) {
        bool shown = i == 0 || manual;
        if (!byWeek && (i == 3 || i == 7))
            shown = false;
        Relabel(m_values[i], labels[static_cast<size_t>(i)], shown);
    }
    // An open chooser may belong to a label that just moved or was hidden.
    m_pFrame->ClosePopups();
}

// Codes 4, 8 and 9 open the time popup with the model's two values. Every other code opens a list
// popup whose width depends on the code and, for codes 2 and 6, on the form. An empty item list
// opens nothing.
void CDstSetupPage::OpenChooser(int code, int labelId)
{
    CSkinStatic& label = Value(labelId);
    if (code == 4 || code == 8 || code == 9) {
        const auto v = m_model->TimeValues(code);
        SetupTimeRequest req;
        req.nCount = 2;
        req.nValue[0] = v[0];
        req.nValue[1] = v[1];
        label.GetWindowRect(&req.rcLabel);
        // The popup is anchored at the point where the label was clicked.
        req.nAnchorX = label.m_ptClick.x;
        req.nAnchorY = label.m_ptClick.y;
        req.nWidth = 358;
        m_pFrame->ShowTimePopup(this, code, req);
        return;
    }
    std::vector<std::string> items = m_model->Items(code);
    if (items.empty())
        return; // an empty label opens nothing
    int width = 80;
    BOOL four = FALSE;
    // Code 0 gets the widest list, 700, shown four wide. The by-date form of codes 2 and 6 is also
    // four wide, at 163.
    if (code == 0) {
        width = 700;
        four = TRUE;
    } else if (code == 2 || code == 6) {
        if (m_model->ByWeek()) {
            width = 110;
        } else {
            width = 163;
            four = TRUE;
        }
    } else if (code == 3 || code == 7) {
        width = 150;
    }
    m_pFrame->ShowListPopup(this, code, RequestFor(label, std::move(items), width), four);
}

BOOL CDstSetupPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Only clicks are handled here; every other notification goes to the base page.
    if (HIWORD(wParam) != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (id == 550 || id == 570) {
        // 550 chooses the by-week form and 570 the by-date form.
        m_model->ChooseMode(id == 550);
        ShowRule();
        return TRUE;
    }
    // Label 795 + n opens chooser n (the times 799, 803 and 804 are 4, 8, 9).
    if (id >= 795 && id <= 804) {
        const int n = id - 795;
        const int code = n == 9 ? 9 : n;
        OpenChooser(code, id);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// After any model change the whole rule is redrawn, since one choice can change which labels show.
void CDstSetupPage::OnListChosen(int code, int index)
{
    m_model->ChooseList(code, index);
    ShowRule();
}

void CDstSetupPage::OnTimeChosen(int code, int h, int m, int)
{
    m_model->ChooseTime(code, h, m);
    ShowRule();
}

void CDstSetupPage::Leave()
{
    if (m_model)
        m_model->Leave();
}

// ---------------------------------------------------------------------------
// Time server

BEGIN_MESSAGE_MAP(CNtpSetupPage, CSetupPage)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CNtpSetupPage::CNtpSetupPage(CRemoteSetupDlg* frame) : CSetupPage(frame, 982, IDB_NTP_OLD) {}

// Clearing the global pointer drops an answer already queued for this page. Setting the cancel
// flag stops a running thread from posting one.
CNtpSetupPage::~CNtpSetupPage()
{
    if (g_pQueryPage == this)
        g_pQueryPage = nullptr;
    if (m_cancel)
        m_cancel->store(true);
}

void CNtpSetupPage::DoDataExchange(CDataExchange* dx)
{
    CSetupPage::DoDataExchange(dx);
    // The layout flags are set here, before InitControls, because they decide which controls are
    // bound at all. The old layout has no tabs, host field or address fields.
    m_bNewLayout = m_ctx.AtLeast(2, 1);
    m_bSntp = m_ctx.AtLeast(3, 5);
    if (m_bNewLayout)
        for (int t = 0; t < 2; ++t)
            DDX_Control(dx, 470 + t, m_btnTab[t], WS_CHILD | WS_VISIBLE);
    for (int i = 0; i < 7; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD);
    if (m_bNewLayout) {
        DDX_Control(dx, 530, m_edit, WS_CHILD | WS_TABSTOP);
        for (int i = 0; i < 4; ++i)
            DDX_Control(dx, 990 + i, m_ip[i], WS_CHILD | WS_TABSTOP);
    }
}

void CNtpSetupPage::InitControls()
{
    m_texts = LoadNtpTexts(m_ctx.text, m_ctx.textCookie, m_bNewLayout, m_bSntp);
    m_bmpMap.LoadBitmap(IDB_MAP);
    // City c loads the bitmap at IDB_MAP + c into slot c − 1, the same index CityStrip uses.
    for (int c = 1; c <= 23; ++c)
        m_bmpCity[c - 1].LoadBitmap(IDB_MAP + static_cast<UINT>(c));
    for (int i = 0; i < 7; ++i) {
        CSkinStatic& l = m_labels[i];
        // Every label of this page, the captions 792-794 too, stands on the
        // label body.
        l.SetBitmap(0, 1700);
        // Labels 790, 795 and 796 are clickable value labels; 791–794, the clock among them, get
        // the caption style.
        if (i == 0 || i >= 5) {
            StyleValueLabel(l, true);
            l.SetNotify(TRUE);
        } else {
            l.SetStyle(0x783C3C, 0x783C3C, 0, 0, TRUE, 9, "Arial Bold");
        }
    }
    const SetupImage img = Image();
    // Stops OnHostChange and OnIpChange from writing back to the image while the page fills its
    // own fields.
    m_bLoading = true;
    if (!m_bNewLayout) {
        m_bmpOld.LoadBitmap(IDB_NTP_OLD);
        m_labels[0].MoveWindow(50, 8, 300, 14);
        m_labels[1].MoveWindow(50, 31, 300, 14);
        m_labels[0].ShowWindow(SW_SHOW);
        m_labels[1].ShowWindow(SW_SHOW);
        // The old layout keeps the city in ntp_option; OnListChosen writes to the same field for
        // each layout.
        m_nCity = img.Get(ntp_option);
    } else {
        m_bmpBack[0].LoadBitmap(IDB_NTP_OFF);
        m_bmpBack[1].LoadBitmap(IDB_NTP_ON);
        m_bmpBack[2].LoadBitmap(IDB_NTP_CITY);
        StyleTabButton(m_btnTab[0], IDB_TAB_NTP, IDS_TAB_NTP);
        StyleTabButton(m_btnTab[1], IDB_TAB_CITY, IDS_TAB_CITY);
        m_btnTab[0].MoveWindow(2, 0, 200, 24);
        m_btnTab[1].MoveWindow(202, 0, 200, 24);
        m_labels[0].MoveWindow(50, 31, 300, 14);
        m_labels[1].MoveWindow(50, 54, 300, 14);
        const UINT captions[3] = {0, 5492, 5494};
        for (int i = 0; i < 3; ++i) {
            m_labels[2 + i].SetText(i == 0 ? "NTP" : m_ctx.Text(captions[i]).c_str());
            m_labels[2 + i].MoveWindow(10, 31 + 23 * i, 120, 14);
        }
        m_labels[5].MoveWindow(170, 31, 180, 14);
        m_labels[6].MoveWindow(170, 54, 180, 14);
        m_edit.SetTextColor(0x783C3C);
        // 31 characters: the 32-byte field keeps its terminator.
        m_edit.SetLimitText(31);
        m_edit.MoveWindow(170, 75, 190, 14);
        for (int i = 0; i < 4; ++i) {
            m_ip[i].SetTextColor(0x783C3C);
            m_ip[i].SetLimitText(3);
            m_ip[i].MoveWindow(158 + 60 * i, 75, 48, 17);
        }
        m_nCity = img.Get(ntp_city);
    }
    m_bLoading = false;
    // The city is shown and its clock query starts before the timer begins ticking at 200 ms
    // intervals.
    ShowCity();
    Synchronise();
    SetTimer(kClockTimer, 200);
    if (m_bNewLayout) {
        // The page opens on the NTP tab. The city tab is usable only while a mode other than 0 is
        // set, as in OnListChosen.
        m_bCityTab = false;
        OnNtpTab();
        m_btnTab[1].EnableButton(img.Get(ntp_mode) != 0 ? TRUE : FALSE);
    }
}

void CNtpSetupPage::SetLabel(int id, const std::string& text)
{
    // The city and the clock are shown with their tab (always in the old
    // layout), whether or not the page itself is on screen yet.
    CSkinStatic& l = Label(id);
    const bool shown = id == 790 || id == 791 ? ClockVisible() : l.IsWindowVisible() != FALSE;
    Relabel(l, text, shown);
}

void CNtpSetupPage::ShowCity()
{
    // Index 0 to 24 into the city names; any other value shows an empty label.
    const std::string name = m_nCity >= 0 && m_nCity <= 24 ? m_texts.cities[static_cast<size_t>(m_nCity)] : "";
    SetLabel(790, name);
}

// Kinds 0 and 1 use the host-name field and kind 2 and above use the four address fields. Passing
// false hides both.
void CNtpSetupPage::ShowServerControls(bool shown)
{
    const BYTE kind = Image().Get(ntp_server_kind);
    const bool edit = shown && kind < 2;
    const bool ip = shown && kind >= 2;
    m_edit.ShowWindow(edit ? SW_SHOW : SW_HIDE);
    for (CSkinDigitEdit& f : m_ip)
        f.ShowWindow(ip ? SW_SHOW : SW_HIDE);
}

// Kind 0 shows the default name read-only and kind 1 the editable name, converted from the stored
// Latin-1 bytes. Kind 2 shows the four address bytes, and any other kind clears every field.
// m_bLoading keeps these SetWindowText calls from writing back.
void CNtpSetupPage::ShowServer()
{
    const SetupImage img = Image();
    const BYTE kind = img.Get(ntp_server_kind);
    m_bLoading = true;
    if (kind == 0 || kind == 1) {
        const std::string raw = img.GetText(kind == 0 ? ntp_default_name : ntp_server_name);
        m_strHost = Latin1ToUtf8(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
        m_edit.SetWindowText(m_strHost.c_str());
        m_edit.EnableWindow(kind == 1 ? TRUE : FALSE);
        if (kind == 1)
            m_edit.SetFocus();
    } else if (kind == 2) {
        for (u32 i = 0; i < 4; ++i)
            m_ip[i].SetWindowText(std::to_string(img.Get(ntp_server_ip, i)).c_str());
        m_ip[0].SetFocus();
    } else {
        m_strHost.clear();
        m_edit.SetWindowText("");
        for (CSkinDigitEdit& f : m_ip)
            f.SetWindowText("");
    }
    m_bLoading = false;
}

void CNtpSetupPage::OnNtpTab()
{
    m_btnTab[0].SetState(1);
    m_btnTab[1].SetState(0);
    m_pFrame->ClosePopups();
    m_bCityTab = false;
    Label(790).ShowWindow(SW_HIDE);
    Label(791).ShowWindow(SW_HIDE);
    Label(792).ShowWindow(SW_SHOW);
    const SetupImage img = Image();
    const BYTE mode = img.Get(ntp_mode);
    const BYTE kind = img.Get(ntp_server_kind);
    // Mode 0 shows only the mode label; any other mode also shows the server kind and the server
    // itself. Out-of-range indexes show empty text.
    if (mode >= 1) {
        Relabel(Label(795), mode < m_texts.modes.size() ? m_texts.modes[mode] : "", true);
        Relabel(Label(796), kind < 3 ? m_texts.kinds[kind] : "", true);
        ShowServer();
        for (int id = 793; id <= 794; ++id)
            Label(id).ShowWindow(SW_SHOW);
        ShowServerControls(true);
    } else {
        for (int id : {793, 794, 796})
            Label(id).ShowWindow(SW_HIDE);
        ShowServerControls(false);
        Relabel(Label(795), m_texts.modes[0], true);
    }
    // The background depends on the mode (see DrawBars), so the whole page is repainted.
    Invalidate(TRUE);
}

// The city tab shows only the city and the clock; the NTP rows and the server fields are hidden.
void CNtpSetupPage::OnCityTab()
{
    m_btnTab[0].SetState(0);
    m_btnTab[1].SetState(1);
    m_pFrame->ClosePopups();
    m_bCityTab = true;
    Label(790).ShowWindow(SW_SHOW);
    Label(791).ShowWindow(SW_SHOW);
    for (int id = 792; id <= 796; ++id)
        Label(id).ShowWindow(SW_HIDE);
    ShowServerControls(false);
    Invalidate(TRUE);
}

// With no city (0) or an out-of-range city, no query starts and the clock stays blank.
void CNtpSetupPage::Synchronise()
{
    // A newer synchronisation drops the answer of any older one.
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    m_nQuery = 0;
    m_bSynced = false;
    SetLabel(791, "");
    if (m_nCity < 1 || m_nCity > 24)
        return;
    // The number ties the answer to this request; OnTimeAnswer ignores answers carrying any other
    // number.
    const unsigned query = ++g_nextQuery;
    m_nQuery = query;
    ++m_nQueries;
    g_pQueryPage = this;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // The servers and limits are copied into the thread so that it reads no page or global state
    // while it runs.
    const std::vector<std::string> servers = ConfiguredTimeServers();
    const TimeQueryLimits limits = g_limits;
    ++g_running;
    // The thread holds its own share of the cancel flag, so the flag outlives the page.
    std::thread([query, cancel, servers, limits] {
        const TimeResult r = QueryTimeServers(servers, limits, cancel.get());
        // A cancelled query posts nothing. Otherwise the answer is queued to the application
        // thread, where g_pQueryPage is checked again, because the page may have been destroyed in
        // the meantime.
        if (!cancel->load()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [query, r] {
                    if (g_pQueryPage)
                        g_pQueryPage->OnTimeAnswer(query, r);
                },
                Qt::QueuedConnection);
        }
        --g_running;
    }).detach();
}

// A late answer from an earlier query no longer matches m_nQuery and is dropped; 0 is never a real
// query number.
void CNtpSetupPage::OnTimeAnswer(unsigned query, const TimeResult& result)
{
    if (query == 0 || query != m_nQuery)
        return;
    m_nQuery = 0;
    m_cancel.reset();
    // No server, or none that answered: the PC clock, silently.
    const int64_t utc = result.status == TimeStatus::Ok ? result.time : TimePagesNow();
    const std::vector<BYTE> table = SessionDstTable(m_pFrame);
    // Cities are numbered from 1 but CityTime takes a zero-based index. A result of 0 or less
    // blanks the clock.
    const int64_t t = CityTime(utc, m_nCity - 1, ReadDstRule(Image()), table);
    if (t <= 0) {
        SetLabel(791, "");
        return;
    }
    // From now on the timer adds whole seconds since m_nSyncMs to m_tBase.
    m_tBase = m_tShown = t;
    m_nSyncMs = SteadyMs();
    m_nLastElapsed = 0;
    m_bSynced = true;
    SetLabel(791, FormatClock(m_tShown, Image().Get(date_format)));
}

// The label changes only when the whole-second count grows. If the sync was at 10 000 ms, a tick
// at 12 300 gives 2 and shows base + 2, and a tick at 12 500 still gives 2, so nothing is redrawn.
void CNtpSetupPage::OnTimer(UINT_PTR)
{
    if (m_nCity > 0 && m_bSynced) {
        const int64_t elapsed = (SteadyMs() - m_nSyncMs) / 1000;
        if (elapsed > m_nLastElapsed) {
            m_tShown = m_tBase + elapsed;
            Relabel(Label(791), FormatClock(m_tShown, Image().Get(date_format)), ClockVisible());
            m_nLastElapsed = elapsed;
        }
    }
    Default();
}

// The same cleanup as the destructor, plus stopping the clock timer, so no tick or answer reaches
// a page that is gone.
void CNtpSetupPage::OnDestroy()
{
    KillTimer(kClockTimer);
    if (m_cancel)
        m_cancel->store(true);
    if (g_pQueryPage == this)
        g_pQueryPage = nullptr;
    Default();
}

BOOL CNtpSetupPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Edit changes from fields 530 and 990–993 go to their handlers. Every EN_CHANGE is then
    // swallowed, so none of them reaches the base page.
    if (code == EN_CHANGE) {
        if (id == 530)
            OnHostChange();
        else if (id >= 990 && id <= 993)
            OnIpChange();
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSetupPage::OnCommand(wParam, lParam);
    if (m_bNewLayout && id == 470) {
        OnNtpTab();
        return TRUE;
    }
    if (m_bNewLayout && id == 471) {
        OnCityTab();
        return TRUE;
    }
    const SetupImage img = Image();
    int chooser = -1, width = 0;
    // Chooser 0 is the city (label 790), 1 the mode (795) and 2 the server kind (796). A label
    // with empty text opens nothing.
    if (id == 790) {
        chooser = 0;
        width = 350;
    } else if (m_bNewLayout && id == 795) {
        chooser = 1;
        width = m_bSntp ? 200 : 100;
    } else if (m_bNewLayout && id == 796) {
        chooser = 2;
        width = 130;
    }
    if (chooser >= 0) {
        CSkinStatic& label = Label(id);
        CString text;
        label.GetWindowText(text);
        if (text.IsEmpty())
            return TRUE;
        m_pFrame->ShowListPopup(this, chooser,
                                RequestFor(label, NtpItems(m_texts, chooser, m_bSntp, img.Get(ntp_mode)), width),
                                FALSE);
        return TRUE;
    }
    return CSetupPage::OnCommand(wParam, lParam);
}

// The index is checked against the same item list the popup was built from, rebuilt with the
// current mode.
void CNtpSetupPage::OnListChosen(int code, int k)
{
    SetupImage img = Image();
    const std::vector<std::string> items = NtpItems(m_texts, code, m_bSntp, img.Get(ntp_mode));
    if (k < 0 || static_cast<size_t>(k) >= items.size())
        return;
    if (code == 0) {
        // The city is stored in the field for the current layout, and the clock is queried again
        // for the new city.
        img.Set(m_bNewLayout ? ntp_city : ntp_option, static_cast<u8>(k));
        m_nCity = k;
        ShowCity();
        Synchronise();
    } else if (code == 1 && m_bNewLayout) {
        img.Set(ntp_mode, static_cast<u8>(k));
        Relabel(Label(795), items[static_cast<size_t>(k)], true);
        // Mode 0 hides the server rows and disables the city tab.
        if (k == 0) {
            for (int id : {793, 794, 796})
                Label(id).ShowWindow(SW_HIDE);
            ShowServerControls(false);
            m_btnTab[1].EnableButton(FALSE);
        } else {
            // SNTP has no default server: an address is asked for.
            if (m_bSntp && k == 2 && img.Get(ntp_server_kind) == 0)
                img.Set(ntp_server_kind, 2);
            const BYTE kind = img.Get(ntp_server_kind);
            Relabel(Label(796), kind < 3 ? m_texts.kinds[kind] : "", true);
            ShowServer();
            Label(793).ShowWindow(SW_SHOW);
            Label(794).ShowWindow(SW_SHOW);
            ShowServerControls(true);
            m_btnTab[1].EnableButton(TRUE);
        }
    } else if (code == 2 && m_bNewLayout) {
        // A negative kind blanks the label and leaves the stored kind unchanged.
        const int kind = NtpKindForItem(m_bSntp, img.Get(ntp_mode), k);
        if (kind < 0) {
            Relabel(Label(796), "", true);
        } else {
            img.Set(ntp_server_kind, static_cast<u8>(kind));
            Relabel(Label(796), m_texts.kinds[static_cast<size_t>(kind)], true);
        }
        ShowServer();
        ShowServerControls(true);
    }
    Invalidate(TRUE);
}

// Only a user-entered name (kind 1) is stored. Each character becomes one byte: "é" (U+00E9) is
// stored as byte 0xE9, while "€" (U+20AC) is refused. A refused edit puts back the last accepted
// text, m_strHost.
void CNtpSetupPage::OnHostChange()
{
    if (m_bLoading)
        return;
    SetupImage img = Image();
    if (img.Get(ntp_server_kind) != 1)
        return;
    CString text;
    m_edit.GetWindowText(text);
    const std::string now = text.GetString();
    // Latin-1 byte for byte; a character it cannot hold is refused.
    std::string bytes;
    for (QChar c : QString::fromUtf8(now.c_str())) {
        if (c.unicode() > 0xFF) {
            m_bLoading = true;
            m_edit.SetWindowText(m_strHost.c_str());
            m_bLoading = false;
            return;
        }
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    m_strHost = now;
    StoreHostName(img, bytes);
}

// Any change rewrites all four address bytes. An empty field stores 0, and a value above 255 is
// stored as 255 with the field reset to "255"; for example, "300" becomes 255.
void CNtpSetupPage::OnIpChange()
{
    if (m_bLoading)
        return;
    SetupImage img = Image();
    for (u32 i = 0; i < 4; ++i) {
        CString text;
        m_ip[i].GetWindowText(text);
        int v = text.IsEmpty() ? 0 : std::atoi(text.GetString());
        if (v > 255) {
            v = 255;
            m_bLoading = true;
            m_ip[i].SetWindowText("255");
            m_bLoading = false;
        }
        img.Set(ntp_server_ip, static_cast<u8>(v), i);
    }
}

// In the new layout, background 2 is used on the city tab, 0 for mode 0 and 1 otherwise, and the
// map appears only on the city tab. The old layout always shows the map.
void CNtpSetupPage::DrawBars(CDC* dc)
{
    const int w = kSetupPageRect.Width(), h = kSetupPageRect.Height();
    bool map = true;
    if (m_bNewLayout) {
        const int which = m_bCityTab ? 2 : Image().Get(ntp_mode) == 0 ? 0 : 1;
        DrawSkinBitmap(dc, m_bmpBack[which].GetHandle(), 0, 0, w, h, TRUE, 0);
        map = m_bCityTab;
    } else {
        DrawSkinBitmap(dc, m_bmpOld.GetHandle(), 0, 0, w, h, TRUE, 0);
    }
    if (!map)
        return;
    DrawSkinBitmap(dc, m_bmpMap.GetHandle(), kMapRect.left, kMapRect.top, kMapRect.right, kMapRect.bottom, TRUE, 0);
    // The strip is empty for cities 0 and 24, so m_bCityTab is indexed only for cities 1–23.
    const CRect strip = CityStrip(m_nCity);
    if (!strip.IsRectEmpty())
        DrawSkinBitmap(dc, m_bmpCity[m_nCity - 1].GetHandle(), strip.left, strip.top, strip.right, strip.bottom, TRUE,
                       0);
}

// The entry and the context are not used here.
CSetupPage* MakeDstSetupPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CDstSetupPage(frame);
}

CSetupPage* MakeNtpSetupPage(CRemoteSetupDlg* frame, const SetupPageEntry&, const PageContext&)
{
    return new CNtpSetupPage(frame);
}
