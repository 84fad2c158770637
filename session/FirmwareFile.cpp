/*
 * Judges the files of a firmware folder and picks one file per module row for upload.
 * ScanUpgradeFolder opens each entry with FwFile, reads its first 256 and last 64 bytes, and
 * passes them to JudgeFirmwareFile. That function recognizes one of two layouts: a "VBoot" text
 * header that carries a build time, or a binary image header that carries a module name and a
 * big-endian version. CheckFirmwareFile files each candidate into the slot of its row, keeps the
 * newest per row, and records the file's identity. Before an upload, ReopenForUpload opens the
 * path again and requires the same identity and the same judgement.
 */
#include "session/FirmwareFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/ByteOrder.h"
#include "platform/sys/Trace.h"
#include "session/SessionWnd.h"

namespace {

// Maps row index to module type, and GetTypeToIdx searches these tables in reverse. For example,
// type 2 is row 3 with six rows and has no row at all with five.
constexpr int kSixRowTypes[6] = {0, 3, 4, 2, 5, 6};
constexpr int kFiveRowTypes[5] = {0, 3, 4, 5, 6};

constexpr BYTE kVBoot[5] = {'V', 'B', 'o', 'o', 't'};
constexpr BYTE kTrailerMagic[4] = {0x19, 0x04, 0x00, 0xEA};

// Columns after "(" in "(Mmm dd yyyy - hh:mm:ss)".
struct Field {
    // Offset of the field's first character from the "(". For example, the day occupies "(" + 5
    // and + 6.
    size_t column;
    size_t width;
};
constexpr Field kDay{5, 2};
constexpr Field kYear{8, 4};
constexpr Field kHour{15, 2};
constexpr Field kMinute{18, 2};
constexpr Field kSecond{21, 2};
// The last column read, which is the second's last digit. ParseBuildTime therefore needs at least
// 23 bytes from the "(" to the end of the window.
constexpr size_t kLastColumn = 22;

// A field: blanks, then at least one digit, then digits to its end.
bool ReadField(const BYTE* p, size_t width, int* value)
{
    // Leading blanks allow a padded day: " 7" reads as 7. An all-blank field fails, and so does a
    // field with a non-digit after its blanks, such as "7 " or "1a".
    size_t i = 0;
    while (i < width && p[i] == ' ')
        ++i;
    if (i == width)
        return false;
    int v = 0;
    for (; i < width; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        // The widest field is the year at four digits, so v cannot overflow an int.
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)  // m 1-12
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m is 1-12 here, because ParseBuildTime calls this only after a month has matched.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int y, int m, int d)
{
    // January and February count as the last two months of the year before, so the leap day falls
    // at the end of the shifted year. era is the 400-year cycle of 146097 days, rounded down for
    // negative years. The final constant moves day zero to the start of 1970.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A name in a fixed field, up to its first zero.
size_t NameLength(const BYTE* field, size_t size)
{
    // The name stops at its first zero. A field without a zero counts its whole size, so a name
    // that fills all 32 bytes still compares.
    const void* zero = std::memchr(field, 0, size);
    return zero ? static_cast<size_t>(static_cast<const BYTE*>(zero) - field) : size;
}

// Both names are bounded fields; an empty name never matches anything.
bool SameName(const BYTE* a, size_t aSize, const char* b, size_t bSize)
{
    const size_t la = NameLength(a, aSize);
    const size_t lb = NameLength(reinterpret_cast<const BYTE*>(b), bSize);
    // Equal lengths plus memcmp over that length means the names match exactly up to their zeros.
    // A name of length zero on either side matches nothing.
    return la > 0 && la == lb && std::memcmp(a, b, la) == 0;
}

std::array<BYTE, kFwRequestSize> BuildRequest(DWORD version, int type, const BYTE* name, size_t nameLength)
{
    // Bytes that are not written stay zero. The version goes big-endian at offset 4, the type at
    // 16, and the name from 21, cut to 35 bytes.
    std::array<BYTE, kFwRequestSize> r{};
    StoreBE32(r.data() + 4, version);
    r[16] = static_cast<BYTE>(type);
    std::memcpy(r.data() + kFwRequestNameOffset, name, std::min(nameLength, kFwRequestNameSize));
    return r;
}

// Keeps the type and slot already set in j, so a damaged file still points to its module.
FwJudgement Damaged(FwJudgement j, const char* reason)
{
    j.verdict = FwVerdict::Damaged;
    j.reason = reason;
    return j;
}

// A text header: "VBoot" at `mark`, the name after its "V", the build time
// in the window from `windowStart` to the end of the head.
FwJudgement JudgeTextHeader(const BYTE* head, std::uint64_t size, const FwRecorderModules& rec, size_t mark,
                            size_t nameSize, size_t windowStart)
{
    FwJudgement j;
    j.type = 0;
    // Only module 0's name is compared, so every text-header file belongs to module type 0. The
    // compared name starts one byte after the "V" of "VBoot".
    if (!SameName(head + mark + 1, nameSize, rec.names[0], kFwNameSize)) {
        j.reason = "text header names another module";
        return j;  // foreign
    }
    // Type 0 sits at index 0 of both row tables, so the slot here is always row 0.
    j.slot = GetTypeToIdx(0, rec.sixRows);
    // Size is checked only after the name, so an oversized file that names no module stays foreign
    // and is not counted as damaged.
    if (size >= kFwMaxFileSize)
        return Damaged(j, "file of 2 GiB or more");
    DWORD version = 0;
    // The build time is searched from windowStart to the end of the 256-byte head. With the header
    // at 67, that is 192 bytes starting at 64.
    if (!ParseBuildTime(head + windowStart, kFwHeadSize - windowStart, &version))
        return Damaged(j, "no build time");
    j.version = version;
    j.request = BuildRequest(version, 0, head + windowStart, 15);
    // An equal build time is refused too, so a file must be strictly newer than module 0's
    // recorded time.
    if (version <= rec.versions[0]) {
        j.verdict = FwVerdict::NotNewer;
        j.reason = "not newer than the recorder's";
        return j;
    }
    j.verdict = FwVerdict::Candidate;
    return j;
}

} // namespace

FwRecorderModules FwRecorderModules::From(const RecorderInfo& info)
{
    FwRecorderModules m;
    std::memcpy(m.names, info.FirmName, sizeof m.names);
    std::memcpy(m.versions, info.FirmVer, sizeof m.versions);
    // Six rows are used for any major version above 0, or for major 0 with a minor version above
    // 1.
    m.sixRows = info.product_major_ver > 0 || info.product_minor_ver > 1;
    return m;
}

int GetIdxToType(int idx, bool sixRows)
{
    const int rows = FwRowCount(sixRows);
    if (idx >= 0 && idx < rows)
        return sixRows ? kSixRowTypes[idx] : kFiveRowTypes[idx];
    TRACE("GetIdxToType...Error... nIdx : %d, nType : %d\n", idx, -1);
    return -1;
}

int GetTypeToIdx(int type, bool sixRows)
{
    const int rows = FwRowCount(sixRows);
    for (int i = 0; i < rows; ++i)
        if ((sixRows ? kSixRowTypes[i] : kFiveRowTypes[i]) == type)
            return i;
    TRACE("GetTypeToIdx...Error... nIdx : %d, nType : %d\n", -1, type);
    return -1;
}

BOOL ParseBuildTime(const BYTE* window, size_t length, DWORD* time)
{
    if (!window || !time)
        return FALSE;
    // A name that ends early at a zero still has its build time after it, so
    // zero bytes do not end the search.
    const void* found = std::memchr(window, '(', length);
    if (!found) {
        TRACE("can't find < ( >...\n");
        return FALSE;
    }
    const size_t at = static_cast<size_t>(static_cast<const BYTE*>(found) - window);
    // at is the offset of the "(". Columns 0 to 22 must lie inside the window, so in a 30-byte
    // window the "(" may sit at 7 at most.
    if (length - at <= kLastColumn) {
        TRACE("build time runs past its window\n");
        return FALSE;
    }
    const BYTE* p = window + at;
    static constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = -1;
    // The comparison is byte by byte and case-sensitive. The loop does not stop early, but the
    // twelve names differ, so at most one of them matches.
    for (int i = 0; i < 12; ++i)
        if (std::memcmp(p + 1, kMonths[i], 3) == 0)
            month = i + 1;
    if (month < 0) {
        TRACE("can't find month!\n");
        return FALSE;
    }
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Fields are read in order and the first bad one ends the parse.
    if (!ReadField(p + kDay.column, kDay.width, &day) || !ReadField(p + kYear.column, kYear.width, &year) ||
        !ReadField(p + kHour.column, kHour.width, &hour) || !ReadField(p + kMinute.column, kMinute.width, &minute) ||
        !ReadField(p + kSecond.column, kSecond.width, &second)) {
        TRACE("build time field is not a number\n");
        return FALSE;
    }
    // The day is checked against its month's real length, including 29 in leap years. The hour,
    // minute and second cannot be negative because ReadField takes digits only.
    if (year < 1970 || year > 2105 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        TRACE("build time %04d-%02d-%02d %02d:%02d:%02d does not exist\n", year, month, day, hour, minute, second);
        return FALSE;
    }
    // DaysFromCivil returns 0 at the start of 1970, so this sum is whole seconds since then, with
    // no zone offset applied.
    const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    *time = static_cast<DWORD>(seconds);  // 2105-12-31 23:59:59 still fits
    return TRUE;
}

FwJudgement JudgeFirmwareFile(const BYTE head[kFwHeadSize], const BYTE tail[kFwTailSize], std::uint64_t size,
                              const FwRecorderModules& rec)
{
    // Text headers are tried first. "VBoot" at 3 gives an 11-byte name from 4 and a time window
    // from 0. "VBoot" at 67 gives a 10-byte name from 68 and a window from 64.
    if (std::memcmp(head + 3, kVBoot, sizeof kVBoot) == 0)
        return JudgeTextHeader(head, size, rec, 3, 11, 0);
    if (std::memcmp(head + 67, kVBoot, sizeof kVBoot) == 0)
        return JudgeTextHeader(head, size, rec, 67, 10, 64);

    FwJudgement j;
    // With the zero padding a short file could spell a name in its header
    // bytes; an image header needs a file longer than the header itself.
    if (size <= kFwImageHeaderSize) {
        j.reason = "too short for an image header";
        return j;
    }
    // If the head starts with the four trailer-magic bytes, the image header is taken from the
    // last 64 bytes instead. In both layouts the name is at 32 and the version at 8.
    const BYTE* header = std::memcmp(head, kTrailerMagic, sizeof kTrailerMagic) == 0 ? tail : head;
    const BYTE* name = header + 32;
    int type = -1;
    // All 20 recorder modules are searched, not only those with a row, and the first module whose
    // name matches wins.
    for (size_t t = 0; t < kFwModuleCount && type < 0; ++t)
        if (SameName(name, kFwNameSize, rec.names[t], kFwNameSize))
            type = static_cast<int>(t);
    if (type < 0) {
        j.reason = "image names no module of this recorder";
        return j;
    }
    j.type = type;
    // The slot is set before the size check, so a damaged file still reports its row. A module
    // without a row gets -1 here.
    j.slot = GetTypeToIdx(type, rec.sixRows);
    if (size >= kFwMaxFileSize)
        return Damaged(j, "file of 2 GiB or more");
    // The version is read in wire order and converted to host order, to compare against
    // rec.versions.
    j.version = LoadBE32(header + 8);
    j.request = BuildRequest(j.version, type, name, kFwNameSize);
    if (j.slot < 0) {
        j.verdict = FwVerdict::NoRow;
        j.reason = "module has no row on this recorder";
        return j;
    }
    if (j.version <= rec.versions[type]) {
        j.verdict = FwVerdict::NotNewer;
        j.reason = "not newer than the recorder's";
        return j;
    }
    j.verdict = FwVerdict::Candidate;
    return j;
}

// ---------------------------------------------------------------- files

FwFile::~FwFile() { Close(); }

// The source gives up its descriptor, so only one object ever closes it.
FwFile::FwFile(FwFile&& other) noexcept : m_fd(other.m_fd), m_identity(other.m_identity) { other.m_fd = -1; }

FwFile& FwFile::operator=(FwFile&& other) noexcept
{
    // Without the self check, Close would shut the descriptor before it was copied from itself.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_identity = other.m_identity;
        other.m_fd = -1;
    }
    return *this;
}

void FwFile::Close()
{
    // Setting -1 unconditionally makes Close safe to call again, from Open, ReopenForUpload and
    // the destructor.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

BOOL FwFile::Open(const std::string& path)
{
    Close();
    struct stat st {};
    // The type is checked before open(): opening a FIFO would wait for a
    // writer and freeze the window. A link to a regular file is fine.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    // O_NONBLOCK is a second guard against blocking. O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FALSE;
    // The entry may have been swapped between stat() and open().
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FALSE;
    }
    m_fd = fd;
    // The identity comes from fstat on the open descriptor, so it describes the file that is
    // actually read.
    m_identity.device = static_cast<std::uint64_t>(st.st_dev);
    m_identity.inode = static_cast<std::uint64_t>(st.st_ino);
    m_identity.size = static_cast<std::uint64_t>(st.st_size);
    m_identity.mtimeSec = st.st_mtim.tv_sec;
    m_identity.mtimeNsec = st.st_mtim.tv_nsec;
    return TRUE;
}

BOOL FwFile::ReadAt(std::uint64_t offset, BYTE* buffer, size_t count, size_t* done) const
{
    *done = 0;
    if (m_fd < 0)
        return FALSE;
    // pread leaves the descriptor's offset alone, so ReadAt needs no seek and can be const. Short
    // reads are continued and EINTR is retried.
    while (*done < count) {
        const ssize_t n = ::pread(m_fd, buffer + *done, count - *done, static_cast<off_t>(offset + *done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        // At end of file the call returns TRUE with *done below count, so callers must compare
        // *done themselves.
        if (n == 0)
            break;
        *done += static_cast<size_t>(n);
    }
    return TRUE;
}

BOOL FwFile::ReadHeadAndTail(BYTE head[kFwHeadSize], BYTE tail[kFwTailSize]) const
{
    // Both buffers are zeroed first. A file under 256 bytes leaves zeros past its end, and a file
    // under 64 bytes leaves the tail all zero.
    std::memset(head, 0, kFwHeadSize);
    std::memset(tail, 0, kFwTailSize);
    size_t done = 0;
    if (!ReadAt(0, head, kFwHeadSize, &done))
        return FALSE;
    // Uses the size from Open, not a fresh stat. A file that has shrunk since then makes the tail
    // read short, and the call returns FALSE.
    const std::uint64_t size = m_identity.size;
    if (size >= kFwTailSize) {
        if (!ReadAt(size - kFwTailSize, tail, kFwTailSize, &done) || done != kFwTailSize)
            return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- the scan

BOOL CheckFirmwareFile(const std::string& path, const FwRecorderModules& rec, FwScanResult* result)
{
    FwFile file;
    if (!file.Open(path))
        return FALSE;
    BYTE head[kFwHeadSize];
    BYTE tail[kFwTailSize];
    if (!file.ReadHeadAndTail(head, tail)) {
        TRACE("firmware: %s cannot be read\n", path.c_str());
        return FALSE;
    }
    const FwJudgement j = JudgeFirmwareFile(head, tail, file.Identity().size, rec);
    // Only Damaged counts toward result->damaged. Foreign, NoRow and NotNewer files are just
    // traced and skipped.
    switch (j.verdict) {
    case FwVerdict::Foreign:
        TRACE("firmware: %s skipped: %s\n", path.c_str(), j.reason);
        return FALSE;
    case FwVerdict::Damaged:
        ++result->damaged;
        TRACE("firmware: %s damaged: %s\n", path.c_str(), j.reason);
        return FALSE;
    case FwVerdict::NoRow:
    case FwVerdict::NotNewer:
        TRACE("firmware: %s not taken: %s\n", path.c_str(), j.reason);
        return FALSE;
    case FwVerdict::Candidate:
        break;
    }
    // A Candidate always has a row, so j.slot is 0-5 here.
    FwModuleSlot& slot = result->moduleSlots[static_cast<size_t>(j.slot)];
    // Of several files for one module the newest wins; among equal versions
    // the first found stays.
    if (slot.chosen && j.version <= slot.version)
        return FALSE;
    // The request and identity stored here come from this same open, which is what ReopenForUpload
    // later checks against.
    slot.chosen = true;
    slot.path = path;
    slot.version = j.version;
    slot.type = j.type;
    slot.request = j.request;
    slot.identity = file.Identity();
    return TRUE;
}

FwScanResult ScanUpgradeFolder(const std::string& folder, const FwRecorderModules& rec)
{
    FwScanResult result;
    result.sixRows = rec.sixRows;
    // A folder that cannot be opened gives an empty result, with taken and damaged both 0.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        TRACE("firmware: folder %s cannot be read\n", folder.c_str());
        return result;
    }
    // readdir order is unspecified, so among files of equal version the one kept depends on the
    // directory. Subfolders and other non-regular entries are refused by FwFile::Open and counted
    // nowhere.
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        std::string path = folder;
        // Adds exactly one slash. An empty folder string gives "/" followed by the entry name.
        if (path.empty() || path.back() != '/')
            path += '/';
        path += entry->d_name;
        if (CheckFirmwareFile(path, rec, &result))
            ++result.taken;
    }
    ::closedir(dir);
    return result;
}

BOOL ReopenForUpload(const FwModuleSlot& slot, const FwRecorderModules& rec, FwFile* file)
{
    // The caller's file is closed first, so every FALSE return leaves it closed.
    file->Close();
    FwFile f;
    if (!f.Open(slot.path)) {
        TRACE("firmware: %s cannot be opened again\n", slot.path.c_str());
        return FALSE;
    }
    // Device, inode, size and modification time in seconds and nanoseconds must all match the
    // values from the scan.
    if (!(f.Identity() == slot.identity)) {
        TRACE("firmware: %s changed since the scan\n", slot.path.c_str());
        return FALSE;
    }
    BYTE head[kFwHeadSize];
    BYTE tail[kFwTailSize];
    if (!f.ReadHeadAndTail(head, tail))
        return FALSE;
    const FwJudgement j = JudgeFirmwareFile(head, tail, f.Identity().size, rec);
    // The request is compared too, so a header whose name bytes changed is caught even when the
    // version is unchanged.
    if (j.verdict != FwVerdict::Candidate || j.type != slot.type || j.version != slot.version ||
        j.request != slot.request) {
        TRACE("firmware: %s is judged differently now\n", slot.path.c_str());
        return FALSE;
    }
    *file = std::move(f);
    return TRUE;
}
