// The widget-free side of the ETC, smart, PTZ, PTZ limit, PTZ controller and
// alarm timer pages: what a label shows for the image's bytes, the items of
// every picker request and what each answer writes. The pages call these;
// the table tests and the fuzz target drive them directly.
//
// The recorder's option tables come in one snapshot taken when a page opens,
// so that nothing here touches the session or its lock. Every number read
// from those tables or the image is bounded before it indexes a table: out
// of range gives an empty text and reads nothing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "setup/SetupImage.h"
#include "setup/SetupModel.h"

class CSessionWnd;

namespace syspages {

// What the pages read of the session, copied under its record lock.
struct OptionSnapshot {
    bool hasSession = false;
    int channels = 16;
    int recType = 0;
    std::array<BYTE, 320> sysEtcInfo{};
    std::array<BYTE, 3200> sysEtcInfoEx{};
    std::array<BYTE, 64> flagsA{};
    std::array<BYTE, 64> flagsB{};
    BYTE etcValid = 0;
};
// Null gives the defaults of a frame without a session.
OptionSnapshot SnapshotOf(const CSessionWnd* session);

constexpr int kTableSlots = 64;
constexpr int kBaudListMax = 64;

// Which columns of the recorder's tables: the PTZ receivers' or the
// controller's.
enum class Columns { Receiver, Controller };

// The name of protocol p: the recorder's 16-byte name (at most 15 characters,
// Latin-1) with the extended table, else the client's name for its name
// number. Empty for p of 64 or more, a name number outside the client's
// table, and without a session.
std::string ProtocolName(const OptionSnapshot& s, Columns c, unsigned p);
// The number of baud rates of protocol p, 0 where the name is out of range.
int BaudCount(const OptionSnapshot& s, Columns c, unsigned p);

// A list with the recorder index behind each position.
struct IndexedList {
    std::vector<std::string> items;
    std::vector<int> index;
};
// One item per existing protocol, p = 0..63 in order; empty without a session.
IndexedList ProtocolList(const OptionSnapshot& s, Columns c);
// The first min(count, 64) baud texts.
std::vector<std::string> BaudItems(int count);
// Baud index k ("2400 bps" ... "76800 bps"; 6..63 empty; above empty).
std::string BaudText(unsigned k);
// The baud label of a stored index under protocol p: empty without a session
// or when the protocol has no baud rate.
std::string BaudLabel(const OptionSnapshot& s, Columns c, unsigned protocol, unsigned baud);

// The receiver ID items: Off, "1" .. "5", "-1", "+1".
std::vector<std::string> PtzIdItems(const PageContext& ctx);
std::string PtzIdText(const PageContext& ctx, unsigned id);
// The ID after item k from `id`; k outside 0..7 leaves it.
BYTE StepPtzId(BYTE id, int k);

// ---- PTZ setup and controller pages ----------------------------------------

enum PtzTab { kTabId = 0, kTabProtocol = 1, kTabBaud = 2 };

// The three byte fields of one page: the receivers' arrays, or the
// controller's (element 0 only).
struct PtzFields {
    const setupdb::Field<setupdb::u8>* id;
    const setupdb::Field<setupdb::u8>* protocol;
    const setupdb::Field<setupdb::u8>* baud;
    Columns columns;
};
PtzFields ReceiverFields();
PtzFields ControllerFields();

// What row r shows on a tab: its label text, and on the ID tab the slider.
std::string PtzLabel(const setupdb::SetupImage& image, const PtzFields& f, const OptionSnapshot& s,
                     const PageContext& ctx, int tab, unsigned r);
// The request of row r's label: its items (empty: no picker opens) and width.
struct PtzRequest {
    std::vector<std::string> items;
    int width = 0;
};
PtzRequest PtzItems(const setupdb::SetupImage& image, const PtzFields& f, const OptionSnapshot& s,
                    const PageContext& ctx, int tab, unsigned r);
// Applies item k chosen on row r's list to `rows` (row r and the other
// checked rows); returns the rows written, whose labels must be shown again.
std::vector<int> ChoosePtz(setupdb::SetupImage& image, const PtzFields& f, const OptionSnapshot& s,
                           const PageContext& ctx, int tab, int r, int k, const std::vector<int>& rows);
// The ID slider of row r moved to `pos`: every row of `rows` takes it.
void MovePtzId(setupdb::SetupImage& image, const PtzFields& f, const std::vector<int>& rows, int pos);

// ---- PTZ limit page ---------------------------------------------------------

const setupdb::Field<setupdb::u16>& LimitField(int tab);
// The slider position of a stored limit: stored + 1, at most 10.
int LimitPosition(setupdb::u16 stored);
// A move to `pos` on a row: 0 becomes 1; every row of `rows` stores pos - 1.
// Returns the position shown.
int MoveLimit(setupdb::SetupImage& image, int tab, const std::vector<int>& rows, int pos);

// ---- ETC and smart pages ----------------------------------------------------

std::string EtcValueText(const PageContext& ctx, DWORD value);
std::vector<std::string> EtcOnOffItems(const PageContext& ctx);
std::string EtcOnOffText(const PageContext& ctx, BYTE stored);
// The number picker's answer: clamped to 1..60, written when it differs.
// Returns whether it wrote.
bool EnterEtcValue(setupdb::SetupImage& image, int value);
bool ChooseEtcOnOff(setupdb::SetupImage& image, int k);
std::string SmartLevelText(const PageContext& ctx, int level);

// ---- alarm timer and key switch page ---------------------------------------

struct AlarmSaved {
    DWORD duration = 0;
    BYTE input = 0;
};
AlarmSaved SaveAlarmValues(const setupdb::SetupImage& image);

// The four labels of a tab: row 1's name and value, and row 2's when shown.
struct AlarmView {
    std::string name1, value1, name2, value2;
    bool second = false;
};
AlarmView ViewAlarm(const setupdb::SetupImage& image, const PageContext& ctx, int tab);
// Row 1's list (code 0), and on the Key Switch tab row 2's (code 1).
std::vector<std::string> AlarmListItems(const PageContext& ctx, const OptionSnapshot& s, int tab, int code);
int AlarmListWidth(int tab, int code);
// A list answer; false when it changed nothing.
bool ChooseAlarm(setupdb::SetupImage& image, const AlarmSaved& saved, const OptionSnapshot& s, int tab, int code,
                 int k);
// The number picker's answer for the duration (1..999, as the picker keeps it).
bool EnterAlarmDuration(setupdb::SetupImage& image, int tab, int code, int value);

} // namespace syspages
