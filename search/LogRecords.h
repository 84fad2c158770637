// The recorder's log as the log pages read it: taking a LOG_INFO_ACK reply
// apart into record copies, which records each of the seven lists admits,
// and the five column texts of a row. Plain functions over bytes, so the
// rules are tested and fuzzed without windows or a recorder.
//
// A record copy holds the first min(record size, 256) bytes of a record, the
// rest zero. Its six words (number, size, kind bits, sub-kind bits, time,
// channel word) are big-endian in the reply and host order in the copy;
// every other byte is kept as the recorder sent it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/sys/CString.h"
#include "platform/sys/WinTypes.h"
#include "ui/PrintJob.h"

constexpr size_t LOG_COPY_SIZE = 256;
constexpr size_t LOG_MAX_RECORDS = 2500;
// A record smaller than its six words cannot be one: such a reply is empty.
constexpr size_t LOG_MIN_RECORD_SIZE = 24;
// A list cell holds at most this many characters.
constexpr int LOG_CELL_MAX_CHARS = 127;
constexpr int LOG_COLUMNS = 5;
// Column widths of the log lists, in pixels.
constexpr std::array<int, LOG_COLUMNS> LOG_LIST_COLUMN_WIDTHS{50, 150, 120, 70, 336};

struct LogCopy {
    std::array<BYTE, LOG_COPY_SIZE> bytes{};

    // The six words in host order.
    DWORD Word(int i) const;
    void SetWord(int i, DWORD v);
    DWORD Number() const { return Word(0); }
    DWORD RecordSize() const { return Word(1); }
    DWORD Kind() const { return Word(2); }
    DWORD SubKind() const { return Word(3); }
    DWORD Time() const { return Word(4); }
    DWORD Channel() const { return Word(5); }
};
static_assert(sizeof(LogCopy) == LOG_COPY_SIZE);

// Takes the reply apart: record size = the big-endian word at byte 4; whole
// records only, at most the first 2500; a size below 24, or a reply too
// short to hold that word, gives no record.
std::vector<LogCopy> TakeLogReply(const BYTE* reply, size_t length);

// Lowest set bit of `word` among bits lo..hi; -1 when none is set.
int LowestBit(DWORD word, int lo, int hi);
// The kind index: the lowest set bit among kind bits 0-4 (0 power,
// 1 record, 2 operation, 3 client, 4 event); -1 when none.
int LogKindIndex(DWORD kind);
// The sub-kind index: the lowest set bit of the whole word; 0 when none.
int LogSubKindIndex(DWORD subKind);

enum class LogPage { All, Operation, Event, Power, Client, Record, Archive };

// How the user logged in, which hides some records: the first account of a
// newer recorder sees everything, another account of it less, and an older
// recorder hides the newer operation records. The account index counts
// only once the recorder's rights have named the login (`matched`): until
// then a newer recorder's login is restricted, not the first account.
enum class LogLogin { Old, NewFull, NewRestricted };
LogLogin ClassifyLogLogin(bool haveSession, int bNewRecorder, bool matched, int nUserIndex);

// Whether a page lists a record.
bool AdmitLogRecord(LogPage page, LogLogin login, const LogCopy& record);

// A resource text by number, without a leading blank (empty when missing).
using LogTextLoader = std::function<CString(UINT id)>;

using LogRowTexts = std::array<CString, LOG_COLUMNS>;

// The five column texts of a record on a page (dateFormat: 0 year-month-day,
// 1 month-day-year, anything else day-month-year). Texts are whole: a list
// cuts them with CutLogCell, a print does not. `forPrint` drops the
// Archive page's blank before its column 2.
LogRowTexts MakeLogRow(const LogCopy& record, LogPage page, int dateFormat, const LogTextLoader& text,
                       bool forPrint = false);

// The time column: a time negative as a signed number counts as 0.
CString FormatLogTime(DWORD time, int dateFormat);

// Up to 127 characters of a text, cut at a character boundary.
CString CutLogCell(const CString& text);

// A text field of the recorder: its bytes up to a NUL or the end of the
// field, read as Latin-1 and returned as UTF-8.
CString Latin1Field(const BYTE* field, size_t size);

// Rows of a page, last record first, with the index of each row's record.
struct LogList {
    std::vector<LogRowTexts> rows;
    std::vector<int> rowRecord;
};
LogList MakeLogList(const std::vector<LogCopy>& records, LogPage page, LogLogin login, int dateFormat,
                    const LogTextLoader& text, bool forPrint = false);

// Buttons of a selected row (the list pages' OnItemChanged).
struct LogSelection {
    bool details = false;
    bool play = false;
    int subKind = -1; // handed to the detail view when details is true
    // The Event page leaves Play as it was for a record of another kind.
    bool keepPlay = false;
};
LogSelection SelectLogRecord(LogPage page, const LogCopy& record, bool localPlayerOpen);

// The 24-byte payload of PLAY_ON_REQ for an event record: channel mask,
// kinds mask 0, two reference words 0, start = the record's time, end 0,
// every word big-endian.
std::array<BYTE, 24> MakeLogPlayRange(const LogCopy& record);

// The row that shows the record numbered `number` again when a list comes
// back from a detail view: the record is looked for from the last to the
// first; its row is searched from where it would stand with no record
// hidden down to row 0. -1 when the number is -1, no record has it, or the
// page does not list it (no other record's row is selected instead).
int FindLogSelectionRow(const std::vector<LogCopy>& records, const std::vector<int>& rowRecord, long long number);

// The print job of a page: its document name and its title (text 5520 on
// up), in the log lists' geometry.
PrintLayout MakeLogPrintLayout(LogPage page, const LogTextLoader& text);
