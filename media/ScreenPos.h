// Saved screen positions: arrangements of the live view (split code, page,
// the channel of each tile) kept under labels in <Location>/Log/
// ScreenePosInfo.log, a ring of at most 100 records.
//
// File layout (little-endian words):
//   0   u32  full  0 until each of the 100 slots has been written once, then 1
//   4   u32  next  slot the next new record takes while not full (0 once full)
//   8 + 340 n      slot n, n = 0..99:
//        0  label[260]  zero-terminated UTF-8; an empty label is a free slot
//      260  u32 split   split code of the video window
//      264  u32 page
//      268  u32 map[16] channel shown at tile position 0..15
//      332  u32 time    save time, seconds since 1970 UTC
//      336  u32 slot    slot number when written
// The file is outside input: a header whose full is not 0 or 1, or whose
// next is not 0..99, counts as full; bytes past the 100th slot are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include <QString>

#include "platform/sys/WinTypes.h"

constexpr std::size_t kScreenPosHeaderSize = 8;
constexpr std::size_t kScreenPosRecordSize = 340;
constexpr std::size_t kScreenPosSlots = 100;
constexpr std::size_t kScreenPosLabelBytes = 260;  // with the terminator
constexpr std::size_t kScreenPosFileMax = kScreenPosHeaderSize + kScreenPosSlots * kScreenPosRecordSize;
constexpr int kScreenPosSplitCodes = 15;

struct ScreenPosRecord {
    std::string label;  // raw bytes up to the first zero (at most 259 when written)
    DWORD split = 0;
    DWORD page = 0;
    std::array<DWORD, 16> map{};
    DWORD saveTime = 0;
    DWORD slot = 0;
};

// Record <-> 340 bytes. Decoding stops the label at its first zero or at
// byte 260; encoding cuts the label to 259 bytes at a UTF-8 character
// boundary and zero-fills the rest of its field.
bool DecodeScreenPosRecord(const BYTE* in, std::size_t size, ScreenPosRecord* out);
bool EncodeScreenPosRecord(const ScreenPosRecord& r, BYTE* out, std::size_t size);

// The label as shown: UTF-8, or Latin-1 when the bytes are not UTF-8.
QString ScreenPosLabelText(const std::string& label);
// Labels compare without letter case.
bool SameScreenPosLabel(const std::string& a, const std::string& b);

// The label of a record saved without one: the local date and time of `now`
// by the DateFormat setting (0 year-month-day, 1 month-day-year, any other
// value day-month-year), one space between date and time.
std::string DefaultScreenPosLabel(std::time_t now, int dateFormat);

// Whether a record may be applied to the video window: its split code has
// pages (pageCounts[split] > 0, the video window's page counts of codes
// 0..14 for its channel count), its page is below that count and its tile
// map is a permutation of 0..15.
bool ScreenPosApplicable(const ScreenPosRecord& r, const std::array<UINT, kScreenPosSplitCodes>& pageCounts);

// The list dialog's edit of its copy: removes record n; later ones move up.
void RemoveScreenPosAt(std::vector<ScreenPosRecord>& copy, std::size_t n);

// "<location>/Log/ScreenePosInfo.log".
std::string ScreenPosPath(const std::string& location);

class CScreenPosFile {
public:
    explicit CScreenPosFile(std::string path) : m_strPath(std::move(path)) {}
    const std::string& GetPath() const { return m_strPath; }

    // The stored records with a label, newest first (at most 100). A file
    // that is missing or cannot be read gives none.
    int Read(std::vector<ScreenPosRecord>* out) const;

    // Saves `r` as the newest record at time `now`: over the record of the
    // same label (any letter case), else in the next free slot, else (ring
    // full) over the record with the smallest save time. An empty label
    // becomes the default label. False when the file cannot be opened or
    // written.
    bool Write(ScreenPosRecord r, std::time_t now, int dateFormat);

    // After a delete in the list: writes `copy` from slot 0, then one empty
    // record when fewer than 100, and the header (0, n) or (1, 0). Bytes
    // after what is written stay as they were.
    bool Rewrite(const std::vector<ScreenPosRecord>& copy);

private:
    std::string m_strPath;
};

// What a load applies: the newest record (automatic, at live start) or the
// record at `index` of a fresh read (after the list dialog's OK). False, and
// nothing to apply, when there is no such record or it is not applicable.
bool ChooseScreenPos(const CScreenPosFile& file, bool automatic, int index,
                     const std::array<UINT, kScreenPosSplitCodes>& pageCounts, ScreenPosRecord* out);
