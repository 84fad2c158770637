// libFuzzer entry: arbitrary registry values for the local settings. Each
// value the settings read is taken from the input as the registry would
// give it back (missing, too large for the buffer, or some bytes), and every
// setting must come out inside its range, then survive the local setup copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/LocalSettings.h"

namespace {

// Hands out the input's bytes, one value at a time. A value is a control
// byte (top bit set: missing), then a 16-bit little-endian length, then
// that many bytes (fewer when the input ends).
class ValueSource {
public:
    ValueSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    int Read(BYTE* buffer, DWORD capacity)
    {
        if (m_pos >= m_size || (m_data[m_pos++] & 0x80))
            return -1;
        std::size_t len = 0;
        for (int i = 0; i < 2 && m_pos < m_size; ++i)
            len |= static_cast<std::size_t>(m_data[m_pos++]) << (8 * i);
        if (len > capacity)
            return -1;  // larger than the buffer: the registry reads nothing
        len = std::min(len, m_size - m_pos);
        std::memcpy(buffer, m_data + m_pos, len);
        m_pos += len;
        return static_cast<int>(len);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool TextFits(const CString& s)
{
    return s.GetLength() <= kLocationMaxChars && std::strlen(s.GetString()) == static_cast<std::size_t>(s.GetLength());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    setenv("HOME", "/nonexistent-home", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ValueSource source(data, size);
    LocalSettingsDefaults defaults;
    LocalSettings s;
    ReadLocalSettingsFrom(&s, defaults, [&](const char*, const char*, BYTE* buffer, DWORD capacity) {
        return source.Read(buffer, capacity);
    });

    Check(s.DrawMode == 0 || s.DrawMode == 1);
    Check(s.DrawModeInUse == s.DrawMode);
    Check(s.DateFormat >= 0 && s.DateFormat <= 2);
    Check(s.HourSystem == 0 || s.HourSystem == 1);
    Check(s.Watermark == 0 || s.Watermark == 1);
    Check(!s.Location.IsEmpty() && TextFits(s.Location));
    for (BYTE o : s.Opacity)
        Check(o >= kOpacityMin);
    for (BYTE a : s.AudioBuf)
        Check(a >= kAudioBufMin && a <= kAudioBufMax);
    for (BYTE d : s.Deinterlace)
        Check(d <= 1);
    for (int i = 0; i < kLocalChannels; ++i) {
        Check(TextFits(s.CameraName[i]));
        Check(s.CameraNameCopy[i][kLocalTextSize - 1] == 0);
        Check(s.CameraName[i] == CString(s.CameraNameCopy[i]));
    }

    // Through the local setup copy and back (from removable media, so that
    // nothing is written): every value comes back as it was.
    LocalSettingsCopy copy;
    BuildLocalSettingsCopy(s, FALSE, &copy);
    Check(CString(copy.Location) == s.Location);
    LocalSettings back = s;
    Check(!ApplyLocalSettingsCopy(&back, copy, TRUE, nullptr));
    Check(back.DateFormat == s.DateFormat && back.SaveFormat == s.SaveFormat &&
          back.MaxAlarm == s.MaxAlarm && back.HourSystem == s.HourSystem && back.Watermark == s.Watermark);
    Check(std::memcmp(back.Opacity, s.Opacity, sizeof s.Opacity) == 0);
    Check(std::memcmp(back.AudioBuf, s.AudioBuf, sizeof s.AudioBuf) == 0);
    Check(std::memcmp(back.Deinterlace, s.Deinterlace, sizeof s.Deinterlace) == 0);
    for (int i = 0; i < kLocalChannels; ++i)
        Check(back.CameraName[i] == s.CameraName[i]);
    return 0;
}
