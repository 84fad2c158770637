// The address book: the recorders this client has connected to, kept in
// <Location>/Log/ConnectInfoEx.log, newest first, at most 2000 of them, and
// never with a password. Everything here is plain data and files: the book
// window's widgets only show what CAddressBook and AddressBookDlgState hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/WinTypes.h"

// ---------------------------------------------------------------- records

// One book record as it lies in the file: 560 bytes, little-endian. There is
// no password field.
struct ServerEntry {
    static constexpr size_t kAddressOffset = 0;
    static constexpr size_t kAddressSize = 260;
    static constexpr size_t kPortOffset = 260;
    static constexpr size_t kUserIdOffset = 264;
    static constexpr size_t kUserIdSize = 32;
    static constexpr size_t kDescriptionOffset = 296;
    static constexpr size_t kDescriptionSize = 260;
    static constexpr size_t kLastUseOffset = 556;
    static constexpr size_t kSize = 560;

    std::string address;      // as typed in the connect dialog
    int port = 0;             // 0 marks a record that the book skips
    std::string user_id;
    std::string description;
    DWORD last_use = 0;       // seconds since 1970-01-01 UTC, compared unsigned
};
static_assert(ServerEntry::kPortOffset == ServerEntry::kAddressOffset + ServerEntry::kAddressSize);
static_assert(ServerEntry::kUserIdOffset == ServerEntry::kPortOffset + 4);
static_assert(ServerEntry::kDescriptionOffset == ServerEntry::kUserIdOffset + ServerEntry::kUserIdSize);
static_assert(ServerEntry::kLastUseOffset == ServerEntry::kDescriptionOffset + ServerEntry::kDescriptionSize);
static_assert(ServerEntry::kSize == ServerEntry::kLastUseOffset + 4);

// A record of the older book file "ConnectInfo100.log": 532 bytes.
struct ServerEntry100 {
    static constexpr size_t kAddressSize = 260;
    static constexpr size_t kPortOffset = 260;
    static constexpr size_t kLastUseOffset = 264;
    static constexpr size_t kReservedOffset = 268;
    static constexpr size_t kDescriptionOffset = 272;
    static constexpr size_t kDescriptionSize = 260;
    static constexpr size_t kSize = 532;
};
static_assert(ServerEntry100::kDescriptionOffset == ServerEntry100::kReservedOffset + 4);
static_assert(ServerEntry100::kSize == ServerEntry100::kDescriptionOffset + ServerEntry100::kDescriptionSize);

constexpr int kMaxBookEntries = 2000;
constexpr size_t kBookHeaderSize = 8;
constexpr DWORD kBookMagic = 8200;
constexpr DWORD kBookVersion = 1;
// The client never writes a book over 8 + 2000 x 560 bytes; a far larger
// file in its place is not one of ours and is not read.
constexpr size_t kMaxBookFileBytes = 16u << 20;
inline constexpr const char kBookFileName[] = "ConnectInfoEx.log";
inline constexpr const char kOldBookFileName[] = "ConnectInfo100.log";

// <location>/Log/ConnectInfoEx.log
std::string BookPath(const std::string& location);

// The text of a fixed field: up to its first zero byte or its end.
std::string FieldText(const BYTE* field, size_t size);
// `text` cut to at most `maxBytes` bytes, never inside a UTF-8 character.
std::string CutText(std::string_view text, size_t maxBytes);

// Reads a record from `size` >= 560 bytes; FALSE when there are fewer.
BOOL ReadServerEntry(const BYTE* data, size_t size, ServerEntry* out);
// Writes a record into `size` >= 560 bytes (texts cut to leave their zero).
BOOL WriteServerEntry(const ServerEntry& entry, BYTE* data, size_t size);
// An older record: address, port, description and time; no user id.
BOOL ReadServerEntry100(const BYTE* data, size_t size, ServerEntry* out);

// ---------------------------------------------------------------- files

// What a book file turned out to be.
enum class BookFileStatus {
    Ok,          // read whole
    Missing,     // no such file: an empty book
    Truncated,   // ends inside a record; the whole records before it count
    Damaged,     // shorter than its 8-byte header: no records
    Foreign,     // not a book of this format (or of the older one, on import)
    TooLarge,    // far larger than any book
    Unreadable,  // exists but cannot be read
};

// Parses a whole "ConnectInfoEx.log": the header's first word must be 8200.
// Records with port 0 are skipped; at most `maxEntries` are taken.
BookFileStatus ParseBook(const BYTE* data, size_t size, size_t maxEntries, std::vector<ServerEntry>* out);
// Parses a whole older "ConnectInfo100.log" (8 bytes skipped, then 532-byte
// records); port 0 records are skipped.
BookFileStatus ParseOldBook(const BYTE* data, size_t size, size_t maxEntries, std::vector<ServerEntry>* out);
// The 8-byte header and the entries, 560 bytes each, in order.
std::vector<BYTE> BuildBookBytes(const std::vector<ServerEntry>& entries);

// Reads a whole file of at most `cap` bytes: Ok, Missing, Unreadable (also a
// folder or other non-file) or TooLarge.
BookFileStatus ReadFileBytes(const std::string& path, size_t cap, std::vector<BYTE>* out);
// Replaces `path` with `size` bytes: written to a temporary file beside it,
// synced, then renamed over it, so a failed write leaves the old file whole.
BOOL WriteFileReplacing(const std::string& path, const BYTE* data, size_t size);

// ------------------------------------------------- the connect dialog's record

// How recording one connection went.
enum class LogResult {
    NotLogged,  // the Log folder is not usable
    Refreshed,  // a matching record was rewritten with the new time
    Appended,
    Full,       // 2000 records and a new address: nothing written
    Foreign,    // the file in the book's place is not a book: left alone
    Failed,     // could not be read or written
};

// Looks through the whole records of a book file held in `file` for the
// first with the entry's address (lower-cased; dotted numbers normalised on
// both sides) and port, and overwrites it with `entry`. TRUE when none
// matched (the caller appends).
BOOL UpdateLoggedEntry(std::vector<BYTE>* file, const ServerEntry& entry);
// Records a connection in the book at `bookPath`: refreshes the matching
// record or appends one, with last use `now`. A missing file is made; a file
// shorter than its header starts afresh; a cut-off last record is dropped.
LogResult LogConnection(const std::string& bookPath, BOOL logFolderOk, ServerEntry entry, DWORD now);

// ---------------------------------------------------------------- the book

// The questions an import may ask about records already in the book.
class IBookQuestions {
public:
    virtual ~IBookQuestions() = default;
    // Text 6112 with OK and Cancel; TRUE for OK: replace every duplicate.
    virtual BOOL AskReplaceAll() = 0;
    // The address (lower case), the port and text 6113, OK and Cancel; TRUE
    // for OK: replace this one.
    virtual BOOL AskReplaceOne(const std::string& addressLower, int port) = 0;
};

struct ImportResult {
    enum Status {
        Imported,
        SameName,    // a file named ConnectInfoEx.log: nothing is imported
        Unreadable,  // cannot be read
        Foreign,     // neither format (or shorter than its header, or too large)
    } status = Foreign;
    BookFileStatus file = BookFileStatus::Foreign;  // Truncated: the whole records were taken
    int added = 0;
    int replaced = 0;
    int dropped = 0;  // new records that found no room below 2000
};

class CAddressBook {
public:
    // Reads the book; the entries end up newest first. Whatever the status,
    // the book is usable (empty when nothing could be read).
    BookFileStatus LoadBook(const std::string& path);
    // Newest first: for each position, each later entry that is newer
    // (unsigned) is swapped in; equal times keep their order.
    void SortByLastUse();
    // Rewrites the book file with every entry in list order. FALSE, and the
    // file left alone, when the loaded file could not be read or was not a
    // book: closing the window must not wipe a book it never showed.
    BOOL SaveBook(const std::string& path) const;
    BOOL MayReplaceBookFile() const { return m_bMaySave; }

    // TRUE when no entry has the record's address (lower-cased, no numeric
    // normalisation) and port; otherwise the duplicate is replaced or kept
    // after the questions and FALSE comes back.
    BOOL MergeImported(const ServerEntry& record, IBookQuestions& questions);
    // Imports a book file of this format or the older one; new entries are
    // appended up to 2000, the rest counted as dropped; then newest first.
    ImportResult Import(const std::string& path, IBookQuestions& questions);
    // Writes the header and the entries in list order to `path`. FALSE when
    // it cannot be written, and when there is nothing to export because the
    // book could not be read.
    BOOL Export(const std::string& path) const;

    int Count() const { return static_cast<int>(m_entries.size()); }
    const std::vector<ServerEntry>& Entries() const { return m_entries; }
    // For the dialog state; nothing here grows the list past 2000.
    std::vector<ServerEntry>& MutableEntries() { return m_entries; }

    int m_nImportAnswer = 0;  // during one import: 0 not asked, 1 replace all, 2 ask each

private:
    BOOL Merge(const ServerEntry& record, IBookQuestions& questions, bool* replaced);

    std::vector<ServerEntry> m_entries;
    bool m_bMaySave = true;
};

// ---------------------------------------------------------------- the window

// The entry handed back to the connect dialog by OK.
struct BookChoice {
    bool chosen = false;
    std::string address, port, user_id, password, description;  // password always empty
};

// The state the book window shows around its list: the selection, the
// description editor and which buttons may be pressed.
struct AddressBookDlgState {
    CAddressBook book;
    BOOL bPasswordSaveAllowed = TRUE;  // from the start-up file: shows the user id column
    int m_nSelected = -1;
    bool okEnabled = false, deleteEnabled = false, editEnabled = false;
    bool editShown = true;             // Edit shown, Save hidden; false the other way round
    bool descriptionEnabled = false;
    std::string descriptionText;
    bool focusDescription = false;     // set by Edit
    bool focusList = false;            // set by Save
};

// Column widths of the list: 220, 50, 70, 250 with the user id column, else
// 220, 50, 250.
std::vector<int> BookColumnWidths(BOOL passwordSaveAllowed);
// The texts of one row (address, port, [user id,] description), each cut to
// 259 bytes.
std::vector<std::string> BookRowTexts(const ServerEntry& entry, BOOL passwordSaveAllowed);
// The description's column: 3 with the user id column, else 2.
int BookDescriptionColumn(BOOL passwordSaveAllowed);

// Loads the book and sets the start state (nothing selected, OK, Delete and
// Edit disabled, Save hidden, the description empty and disabled).
BookFileStatus InitAddressBookDlg(AddressBookDlgState* st, const std::string& bookPath);
// The user selected `row`.
void BookSelectRow(AddressBookDlgState* st, int row);
// Delete: the selected entry goes; the selection stays on the same position
// (the last row when the last was deleted). FALSE when nothing was deleted.
BOOL BookDeleteSelected(AddressBookDlgState* st);
// Edit: the selected entry's description into the enabled editor.
BOOL BookBeginEdit(AddressBookDlgState* st);
// Save: the editor's text (at most 259 bytes) becomes the entry's description.
BOOL BookSaveEdit(AddressBookDlgState* st, const std::string& text);
// OK: the selected entry's texts, or nothing chosen.
BookChoice BookChoose(const AddressBookDlgState& st);
