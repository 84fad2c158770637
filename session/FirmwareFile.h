// Firmware files in the Upgrade folder: judging one file from its first 256
// and last 64 bytes (a pure function, so that it can be fuzzed), and the
// scan that picks, per module the recorder reports, the newest file that is
// newer than the recorder's own.
//
// The client never runs or interprets a firmware image beyond these header
// fields: it only picks a file and streams its bytes; checking and flashing
// the image is the recorder's job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys/WinTypes.h"

struct RecorderInfo;

constexpr size_t kFwModuleCount = 20;
constexpr size_t kFwNameSize = 32;
constexpr size_t kFwHeadSize = 256;
constexpr size_t kFwTailSize = 64;
constexpr size_t kFwImageHeaderSize = 64;
constexpr size_t kFwRequestSize = 56;
constexpr size_t kFwRequestNameOffset = 21;
constexpr size_t kFwRequestNameSize = kFwRequestSize - kFwRequestNameOffset;  // 35
constexpr int kFwMaxRows = 6;
// The upload counts in 32 bits: a file this size or larger is refused.
constexpr std::uint64_t kFwMaxFileSize = 0x80000000ull;

// What the scan needs of the login reply, copied when the window is built,
// so that nothing here reads the session while it changes.
struct FwRecorderModules {
    char names[kFwModuleCount][kFwNameSize] = {};
    DWORD versions[kFwModuleCount] = {};  // host order
    bool sixRows = false;

    static FwRecorderModules From(const RecorderInfo& info);
};

// Row <-> module type. Six rows: 0, 3, 4, 2, 5, 6; five rows: 0, 3, 4, 5, 6.
// -1 (traced) for a value without a counterpart.
int GetIdxToType(int idx, bool sixRows);
int GetTypeToIdx(int type, bool sixRows);
inline int FwRowCount(bool sixRows) { return sixRows ? 6 : 5; }

// "(Mmm dd yyyy - hh:mm:ss)" somewhere in `window`, read as a recorder time
// (the fields counted as UTC seconds). FALSE when there is no "(", the month
// is not one of the English three-letter names (case-sensitive), a field
// does not lie inside the window or is not a number, or the date and time do
// not exist or lie outside 1970-2105.
BOOL ParseBuildTime(const BYTE* window, size_t length, DWORD* time);

enum class FwVerdict {
    Foreign,   // names no module of this recorder (the folder may hold anything)
    Damaged,   // names a module but fails a check
    NoRow,     // names a module that has no row on this recorder
    NotNewer,  // a good file, but not newer than the recorder's module
    Candidate, // may be taken (if newer than what its slot already holds)
};

struct FwJudgement {
    FwVerdict verdict = FwVerdict::Foreign;
    const char* reason = "";
    int type = -1;
    int slot = -1;
    DWORD version = 0;
    // The FW_UPDATE_REQ payload, wire order.
    std::array<BYTE, kFwRequestSize> request{};
};

// Judges a file from its first 256 bytes (`head`, zero-padded past the end
// of a shorter file), its last 64 bytes (`tail`, meaningful when size >= 64)
// and its size.
FwJudgement JudgeFirmwareFile(const BYTE head[kFwHeadSize], const BYTE tail[kFwTailSize], std::uint64_t size,
                              const FwRecorderModules& recorder);

// Who a file is, to find out whether it changed between the scan and the
// upload.
struct FwFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    bool operator==(const FwFileIdentity&) const = default;
};

struct FwModuleSlot {
    bool chosen = false;
    std::string path;  // full path, any length
    DWORD version = 0;
    int type = -1;
    std::array<BYTE, kFwRequestSize> request{};
    FwFileIdentity identity;
};

struct FwScanResult {
    std::array<FwModuleSlot, kFwModuleCount> moduleSlots;
    bool sixRows = false;
    int taken = 0;    // files taken (one later replaced by a newer one still counts)
    int damaged = 0;  // files that name a module but fail a check
};

// An open firmware file (closed by the destructor).
class FwFile {
public:
    FwFile() = default;
    ~FwFile();
    FwFile(FwFile&& other) noexcept;
    FwFile& operator=(FwFile&& other) noexcept;
    FwFile(const FwFile&) = delete;
    FwFile& operator=(const FwFile&) = delete;

    // Opens a regular file (a link to one is fine) for reading without ever
    // blocking on it: a FIFO or a device is refused before and after open.
    BOOL Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const FwFileIdentity& Identity() const { return m_identity; }
    // Reads the first 256 bytes (zero-padded) and the last 64.
    BOOL ReadHeadAndTail(BYTE head[kFwHeadSize], BYTE tail[kFwTailSize]) const;
    // Reads up to `count` bytes at `offset`; *done is the number read.
    BOOL ReadAt(std::uint64_t offset, BYTE* buffer, size_t count, size_t* done) const;
    void Close();

private:
    int m_fd = -1;
    FwFileIdentity m_identity;
};

// Judges one file and takes it into its slot when it is newer than both the
// recorder's module and the slot's current file. TRUE when taken.
BOOL CheckFirmwareFile(const std::string& path, const FwRecorderModules& recorder, FwScanResult* result);

// Enumerates `folder` (no recursion) and checks every entry.
FwScanResult ScanUpgradeFolder(const std::string& folder, const FwRecorderModules& recorder);

// Opens a slot's file again for its upload: it must be the same file as at
// the scan (device, inode, size, modification time) and be judged the same.
// FALSE (and `file` closed) otherwise.
BOOL ReopenForUpload(const FwModuleSlot& slot, const FwRecorderModules& recorder, FwFile* file);
