// The PC's local settings: how video is drawn, how dates and hours are shown,
// where the client's files go, window opacities, audio buffer depths, camera
// names and a few switches. They live in the registry of the current user
// below "Software\Vondrel\RZ7300M\LocalSetup\", one key per value, the value
// in each key bearing the key's own name (numbered keys "Opacity\01" .. hold
// values "01" ..).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/sys/CString.h"
#include "platform/sys/Sync.h"
#include "platform/sys/WinTypes.h"

class ClientLog;

constexpr int kLocalChannels = 16;
constexpr int kOpacityEntries = 9;
constexpr int kAudioBufEntries = 3;
constexpr int kLocalTextSize = 260;  // Location and camera name fields, with their zero

// Allowed ranges of the values read back from the registry; a value outside
// its range takes its default.
constexpr int kOpacityMin = 100;
constexpr int kOpacityDefault = 255;
constexpr int kAudioBufMin = 2;
constexpr int kAudioBufMax = 64;
constexpr int kAudioBufDefault = 2;
constexpr int kLocationMaxChars = kLocalTextSize - 1;

// The start-up file's texts that shape the defaults.
struct LocalSettingsDefaults {
    CString folderName = "RZ7300M";   // default Location is $HOME/<folderName>
    CString dateFormat = "YYYY-MM-DD";  // "MM-DD-YYYY" 1, "DD-MM-YYYY" 2, else 0
    CString drawMode = "YUV";          // "RGB" (any case) 1, else 0
};

struct LocalSettings {
    std::int32_t DrawMode = 0;       // 0 DirectDraw-style (YUV), 1 DrawDib-style (RGB)
    std::int32_t DrawModeInUse = 0;  // DrawMode as read at start-up
    std::int32_t DateFormat = 0;     // 0 Y-M-D, 1 M-D-Y, 2 D-M-Y
    std::int32_t SaveFormat = 0;     // 0 JPEG, 1 BMP, else TIFF
    std::int32_t MaxAlarm = 0;       // alarm pop-up, non-zero on
    CString Location;                // storage folder, at most 259 characters
    BYTE Deinterlace[kLocalChannels] = {};
    std::int32_t HourSystem = 1;     // 1 24-hour, 0 12-hour clock
    std::int32_t Watermark = 0;      // 1 check recording watermarks
    CString CameraName[kLocalChannels];
    char CameraNameCopy[kLocalChannels][kLocalTextSize] = {};
    BYTE Opacity[kOpacityEntries] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    BYTE AudioBuf[kAudioBufEntries] = {2, 2, 2};
};

// The packed copy that the local setup window edits. Every field is bytes, so
// the record has no padding and no byte order.
struct LocalSettingsCopy {
    BYTE DrawMode;
    BYTE DateFormat;
    BYTE SaveFormat;
    BYTE MaxAlarm;
    char Location[kLocalTextSize];
    BYTE Opacity[kOpacityEntries];
    BYTE AudioBuf[kAudioBufEntries];
    BYTE HourSystem;
    BYTE Watermark;
    BYTE Deinterlace[kLocalChannels];
    char CameraName[kLocalChannels][kLocalTextSize];
};
static_assert(sizeof(LocalSettingsCopy) == 4454);
static_assert(offsetof(LocalSettingsCopy, Location) == 4);
static_assert(offsetof(LocalSettingsCopy, Opacity) == 264);
static_assert(offsetof(LocalSettingsCopy, AudioBuf) == 273);
static_assert(offsetof(LocalSettingsCopy, HourSystem) == 276);
static_assert(offsetof(LocalSettingsCopy, Watermark) == 277);
static_assert(offsetof(LocalSettingsCopy, Deinterlace) == 278);
static_assert(offsetof(LocalSettingsCopy, CameraName) == 294);

// "<home>/<folderName>": the default storage folder.
CString DefaultLocation(const CString& folderName);

// Reads every value in the order DrawMode, DateFormat, SaveFormat, Location,
// Opacity 01-09, AudioBuf 01-03, Deinterlace 01-16, HourSystem, Watermark,
// MaxAlarm, CameraName 01-16. Each key is created when missing. A value that
// is missing, too large for its field, of the wrong size or out of its range
// takes its default:
//   DrawMode 0-1 (default from the draw mode text), DateFormat 0-2 (default
//   from the date format text), SaveFormat and MaxAlarm any value (0),
//   Location 1-259 characters ($HOME/<folderName>), Opacity 100-255 (255),
//   AudioBuf 2-64 (2), Deinterlace 0-1 stored as one byte (0), HourSystem 0-1
//   (1), Watermark 0-1 (0), CameraName up to 259 bytes ("").
// DrawModeInUse takes the DrawMode read, and each camera name is copied into
// its zero-padded 260-byte copy.
void ReadLocalSettings(LocalSettings* s, const LocalSettingsDefaults& defaults);

// One value as the registry gives it back: reads the value `valueName` of
// the key `key` (below the LocalSetup prefix) into `buffer` and returns the
// number of bytes read, or -1 when it is missing or larger than `capacity`.
using LocalValueReader = std::function<int(const char* key, const char* valueName, BYTE* buffer, DWORD capacity)>;
// ReadLocalSettings over another source of values, with the same checks.
void ReadLocalSettingsFrom(LocalSettings* s, const LocalSettingsDefaults& defaults, const LocalValueReader& read);

// Writes every value back in the same order with the registry types (DWORD
// for the numbers, one binary byte for Opacity, AudioBuf and Deinterlace,
// text without its terminating zero for Location and the names). TRUE when
// every value was written.
BOOL WriteLocalSettings(const LocalSettings& s);

// Builds the copy the local setup window edits. Location stays all zero when
// the program runs from removable media. SaveFormat other than 0 and 1 becomes
// 2 and a non-zero MaxAlarm becomes 1, so that the byte keeps the meaning of
// the stored value (a stored 256 is TIFF and on, not JPEG and off).
void BuildLocalSettingsCopy(const LocalSettings& s, BOOL runFromRemovable, LocalSettingsCopy* copy);

// The copy's byte for a stored SaveFormat and MaxAlarm.
BYTE SaveFormatForCopy(std::int32_t saveFormat);
BYTE MaxAlarmForCopy(std::int32_t maxAlarm);

// Takes every value of the copy but DrawMode: DateFormat, SaveFormat,
// MaxAlarm, Location (not when running from removable media), Opacity,
// AudioBuf, Deinterlace, HourSystem, Watermark and the camera names (texts
// read up to their first zero, at most 259 bytes). A SaveFormat or MaxAlarm
// whose byte still says what the stored value says keeps the stored value.
// With `lock`, the values change under it: threads that read the camera
// names (tile captions) take the same lock. Returns true when Location
// changed.
bool TakeLocalSettingsCopy(LocalSettings* s, const LocalSettingsCopy& copy, BOOL runFromRemovable,
                           CRITICAL_SECTION* lock = nullptr);

// Applies the copy after the local setup window's OK, for a caller with no
// video window: DrawMode, then TakeLocalSettingsCopy; `log`, when given,
// takes the new Location for its later records. Unless running from
// removable media the settings are then written, and only when that worked
// a "local settings saved" record (kind 8, sub-kind 1) goes to `log`.
// Returns true when DrawMode changed, so that the caller rebuilds the video
// window; `written`, when given, tells whether the settings were stored.
bool ApplyLocalSettingsCopy(LocalSettings* s, const LocalSettingsCopy& copy, BOOL runFromRemovable, ClientLog* log,
                            bool* written = nullptr);

// Free and total megabytes of the file system that holds `location` (or its
// nearest existing parent). FALSE for a CD/DVD file system (ISO 9660, UDF) or
// a read-only mount, and when the query fails.
BOOL GetLocationDiskSpace(const CString& location, int* freeMB, int* totalMB);

// TRUE when the file part of `path` (after its last '/' or '\'), less its
// last four characters (the extension with its dot, as ".idx"), equals
// `name` exactly. A file part shorter than four characters never matches.
BOOL MatchFileName(const char* name, const char* path);

// The watermark sum of a frame's data, by the recording format's chunk
// walk: the data is a chain of items, each (first byte AND 7) x 2 + 2 bytes
// long. From the start, while the walked length is below `length`, the
// item's first byte (unsigned) is added to the sum and the walk steps over
// the item. The sum wraps modulo 2^32; the player compares its low 16 bits.
// An empty or null buffer sums to 0.
std::int32_t SumChunkHeads(const std::uint8_t* data, int length);
