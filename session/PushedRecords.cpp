/*
 * Validates and stores pushed recorder records and reports what the session must do next. Each
 * Apply function checks the payload, copies it into its fixed member array and fills a
 * PushEffects. Some of them also update derived state: covert flags seen, etc-name numbering, the
 * recording flag. The getters read these stored copies. They also read the logged-in account's
 * slot from Rights to index the per-account tables. Until a record arrives, the getters work from
 * the constructor defaults.
 */
#include "session/PushedRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/PacketHeader.h"
#include "session/Rights.h"

namespace {

// The asserts tie offsets to sizes: 20 + 16 × 32 = 532 for the password, 532 + 64 = 596, 1024 +
// 1024 + 64 = 2112, 2112 + 1088 = 3200 and 4 + 1200 = 1204.
static_assert(PushedRecords::kDbTitleOffset + PushedRecords::kChannels * PushedRecords::kDbTitleSize ==
                  PushedRecords::kDbPasswordOffset,
              "DB_CHANGE: titles end where the password starts");
static_assert(PushedRecords::kDbPasswordOffset + 8 + 8 + 48 == PushedRecords::kDbChangeSize, "DB_CHANGE size");
static_assert(PushedRecords::kChannels * PushedRecords::kDb2TitleSize <= PushedRecords::kDbChange2Size,
              "DB_CHANGE2 holds 16 titles");
static_assert(PushedRecords::kEtcTableAOffset + PushedRecords::kEtcNames * PushedRecords::kEtcNameSize + 64 ==
                  PushedRecords::kEtcTableBOffset,
              "SYS_ETC_INFO_EX: the second name table follows the first table's counts");
static_assert(PushedRecords::kEtcTableBOffset + PushedRecords::kEtcNames * PushedRecords::kEtcNameSize + 64 ==
                  PushedRecords::kSysEtcInfoExSize,
              "SYS_ETC_INFO_EX size");
static_assert(PushedRecords::kDstInfoSize == 4 + 100 * 12, "DST_INFO: a word and 100 rules");

// The recording states the recorder answers with.
constexpr DWORD kRecOnStarted = 49;
constexpr DWORD kRecOnAlready = 51;
constexpr DWORD kRecOffStopped = 50;
constexpr DWORD kRecOffAlready = 52;
// REC_STATUS word 1 below this means the recorder records.
constexpr DWORD kRecStatusRecordingLimit = 6;

// Stores a record's first word in host order in place of its big-endian form.
void FirstWordToHost(BYTE* record, size_t size)
{
    DWORD word = 0;
    // On a record shorter than four bytes, ReadBE32 reports failure and the bytes stay as they
    // are.
    if (ReadBE32(record, size, 0, &word))
        std::memcpy(record, &word, sizeof word);
}

DWORD HostWord(const BYTE* record)
{
    DWORD word = 0;
    // memcpy reads the four stored bytes without any alignment needs; they are in host order
    // because FirstWordToHost converted them.
    std::memcpy(&word, record, sizeof word);
    return word;
}

// Running numbers of the non-empty names of one table: the k-th name that is
// there gets k, an empty one 0.
void NumberNames(const BYTE* table, std::array<BYTE, PushedRecords::kEtcNames>& flags)
{
    // Example: first bytes nonzero at names 0, 2 and 3 give flags 1, 0, 2, 3. A name counts as
    // present when its first byte is nonzero.
    BYTE count = 0;
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = table[i * PushedRecords::kEtcNameSize] != 0 ? ++count : 0;
}

PushEffects RecordState(PushedRecords& r, BOOL recording)
{
    // The stored flag and the button state always come from the same value, so the window and
    // m_bRecording agree.
    r.m_bRecording = recording ? 1 : 0;
    PushEffects fx;
    fx.setRecordButton = TRUE;
    fx.recording = r.m_bRecording;
    return fx;
}

} // namespace

PushedRecords::PushedRecords()
{
    // A recorder that never sends these allows everything.
    m_netliveCh.fill(1);
    m_rightPreset.fill(1);
    m_camInfo.fill(1);
}

PushEffects PushedRecords::ApplyRecOnAck(const BYTE* payload, size_t length)
{
    DWORD state = 0;
    // A payload shorter than one word gives empty effects and leaves m_bRecording as it was.
    if (!payload || !ReadBE32(payload, length, 0, &state))
        return {};
    return RecordState(*this, state == kRecOnStarted || state == kRecOnAlready);
}

PushEffects PushedRecords::ApplyRecOffAck(const BYTE* payload, size_t length)
{
    DWORD state = 0;
    if (!payload || !ReadBE32(payload, length, 0, &state))
        return {};
    // Only the two off states count as stopped; any other answer, such as 0, keeps the flag at
    // recording.
    return RecordState(*this, !(state == kRecOffStopped || state == kRecOffAlready));
}

PushEffects PushedRecords::ApplyRecStatus(const BYTE* payload, size_t length)
{
    DWORD state = 0;
    // The state is word 1 at byte offset 4, and only a payload of exactly 16 bytes counts.
    if (!payload || length != kRecStatusSize || !ReadBE32(payload, length, 4, &state))
        return {};
    // Example: a state of 5 means recording, while 6 or more means not recording.
    return RecordState(*this, state < kRecStatusRecordingLimit);
}

PushEffects PushedRecords::ApplyEventAlarm(const BYTE*, size_t)
{
    // The payload's three words carry nothing the client shows.
    PushEffects fx;
    fx.alarmPopup = TRUE;
    return fx;
}

PushEffects PushedRecords::ApplyDbChange(const BYTE* payload, size_t length, const Rights& rights, UINT channelNum,
                                         WORD videoCovert, char (&password)[kPasswordSize])
{
    PushEffects fx;
    // Unlike StoreExact, a rejected DB_CHANGE leaves the previous copy in m_dbChange.
    if (!payload || length != kDbChangeSize) {
        TRACE("DB_CHANGE of %zu bytes ignored\n", length);
        return fx;
    }
    std::memcpy(m_dbChange.data(), payload, kDbChangeSize);
    // Only the stored copy is converted; the reads from payload below still see the raw bytes.
    FirstWordToHost(m_dbChange.data(), m_dbChange.size());
    fx.kept = TRUE;

    // Example: channelNum 32 is clamped to 16; channelNum 4 updates only channels 0 to 3, and the
    // other titles keep their earlier text.
    const size_t channels = std::min<size_t>(channelNum, kChannels);
    for (size_t c = 0; c < channels; ++c)
        std::memcpy(m_szChTitle[c], payload + kDbTitleOffset + c * kDbTitleSize, kDbTitleSize);

    // Only a byte of exactly 1 marks a channel covert.
    auto covert = [&](size_t c) { return payload[kDbCovertOffset + c] == 1; };

    if (rights.CovertHidden()) {
        for (size_t c = 0; c < channels; ++c) {
            if (covert(c))
                fx.markCovert = static_cast<WORD>(fx.markCovert | (1u << c));
        }
    }

    // The check uses m_bCovertSeen from before this record, because the update below comes after
    // it. Example: videoCovert 0x2 and markCovert 0x1 give 0x3; if channel 0 was not seen as
    // covert, a repaint follows.
    const WORD nowCovert = static_cast<WORD>(videoCovert | fx.markCovert);
    for (size_t c = 0; c < channels; ++c) {
        if (static_cast<int>((nowCovert >> c) & 1u) != m_bCovertSeen[c]) {
            fx.pauseBeforeRepaint = TRUE;
            fx.repaintVideo = TRUE;
            break;
        }
    }

    // This step only ever sets entries to 1 and never clears them.
    if (rights.CovertVisible()) {
        for (size_t c = 0; c < channels; ++c) {
            if (covert(c))
                m_bCovertSeen[c] = 1;
        }
    }

    // Recorders of the first generation have no rights records; their
    // DB_CHANGE carries the account's password instead. It is at most 8
    // bytes: the rest is cleared so that no tail of the typed password
    // stays glued to it.
    if (rights.ProductMajor() == 0) {
        std::memcpy(password, payload + kDbPasswordOffset, kDbPasswordSize);
        std::memset(password + kDbPasswordSize, 0, kPasswordSize - kDbPasswordSize);
        fx.passwordReplaced = TRUE;
    }
    return fx;
}

PushEffects PushedRecords::ApplyDbChange2(const BYTE* payload, size_t length)
{
    PushEffects fx;
    // The array is cleared first, so a short payload leaves a zero tail, and a null payload leaves
    // it all zero with kept FALSE.
    m_dbChange2.fill(0);
    if (!payload)
        return fx;
    // Any length is taken; bytes past 4096 are dropped.
    std::memcpy(m_dbChange2.data(), payload, std::min(length, kDbChange2Size));
    fx.kept = TRUE;
    return fx;
}

namespace {

template <size_t N>
PushEffects StoreExact(std::array<BYTE, N>& member, const BYTE* payload, size_t length, const char* name)
{
    PushEffects fx;
    // The array is cleared before the check, so a rejected record also wipes the constructor's
    // all-1 defaults.
    member.fill(0);
    if (!payload || length != N) {
        TRACE("%s of %zu bytes ignored (expected %zu)\n", name, length, N);
        return fx;
    }
    std::memcpy(member.data(), payload, N);
    fx.kept = TRUE;
    return fx;
}

} // namespace

PushEffects PushedRecords::ApplyNetliveChChange(const BYTE* payload, size_t length)
{
    return StoreExact(m_netliveCh, payload, length, "NETLIVE_CH_CHANGE");
}

PushEffects PushedRecords::ApplyRightPresetChange(const BYTE* payload, size_t length)
{
    return StoreExact(m_rightPreset, payload, length, "RIGHT_PRESET_CHANGE");
}

PushEffects PushedRecords::ApplySysEtcInfo(const BYTE* payload, size_t length)
{
    return StoreExact(m_sysEtcInfo, payload, length, "SYS_ETC_INFO");
}

PushEffects PushedRecords::ApplySysEtcInfoEx(const BYTE* payload, size_t length)
{
    PushEffects fx = StoreExact(m_sysEtcInfoEx, payload, length, "SYS_ETC_INFO_EX");
    // On rejection, the name flags and m_bEtcValid keep their earlier values.
    if (!fx.kept)
        return fx;
    // The name table at 1024 numbers into A, and the one at 2112 into B.
    NumberNames(m_sysEtcInfoEx.data() + kEtcTableAOffset, m_etcFlagsA);
    NumberNames(m_sysEtcInfoEx.data() + kEtcTableBOffset, m_etcFlagsB);
    m_bEtcValid = 1;
    return fx;
}

PushEffects PushedRecords::ApplyCamTypeInfo(const BYTE* payload, size_t length, BOOL mixedChannels)
{
    PushEffects fx;
    // Without mixed channels nothing is stored, and the earlier flags stay.
    if (!mixedChannels || !payload)
        return fx;
    // At most 16 bytes are copied; a shorter payload leaves the later entries as they were.
    std::memcpy(m_bAnalogChannel.data(), payload, std::min(length, m_bAnalogChannel.size()));
    fx.kept = TRUE;
    return fx;
}

PushEffects PushedRecords::ApplyDvrTimeAck(const BYTE* payload, size_t length)
{
    PushEffects fx;
    DWORD time = 0;
    // Nothing is stored: the clock only travels on in the effects.
    if (payload && ReadBE32(payload, length, 0, &time)) {
        fx.forwardRecorderTime = TRUE;
        fx.recorderTime = time;
    }
    return fx;
}

PushEffects PushedRecords::ApplyDstInfo(const BYTE* payload, size_t length)
{
    PushEffects fx;
    if (!payload || length != kDstInfoSize) {
        TRACE("DST_INFO of %zu bytes ignored\n", length);
        return fx;
    }
    std::memcpy(m_dstInfo.data(), payload, kDstInfoSize);
    FirstWordToHost(m_dstInfo.data(), m_dstInfo.size());
    fx.kept = TRUE;
    return fx;
}

PushEffects PushedRecords::ApplyCamInfoChange(const BYTE* payload, size_t length, BOOL liveOn)
{
    PushEffects fx;
    // A payload of the wrong size is not stored, but the mask and the repaint below still come
    // from the current m_camInfo.
    if (payload && length == kCamInfoSize) {
        std::memcpy(m_camInfo.data(), payload, kCamInfoSize);
        fx.kept = TRUE;
    }
    if (liveOn) {
        WORD mask = 0;
        // Example: camInfo {1, 0, 1, 0, ...} gives mask 0x0005; the all-1 defaults give 0xFFFF.
        for (size_t c = 0; c < kChannels; ++c) {
            if (m_camInfo[c] != 0)
                mask = static_cast<WORD>(mask | (1u << c));
        }
        fx.setChannelMask = TRUE;
        fx.channelMask = mask;
    }
    fx.repaintVideo = TRUE;
    return fx;
}

DWORD PushedRecords::DbChangeWord() const
{
    return HostWord(m_dbChange.data());
}

DWORD PushedRecords::DstWord() const
{
    return HostWord(m_dstInfo.data());
}

std::array<BYTE, PushedRecords::kChannels> PushedRecords::CovertFlags() const
{
    std::array<BYTE, kChannels> flags{};
    // These are the raw bytes at offsets 4 to 19; they are all zero before any DB_CHANGE.
    std::memcpy(flags.data(), m_dbChange.data() + kDbCovertOffset, kChannels);
    return flags;
}

BOOL PushedRecords::IsCovert(int channel) const
{
    if (channel < 0 || channel >= static_cast<int>(kChannels))
        return FALSE;
    return m_dbChange[kDbCovertOffset + static_cast<size_t>(channel)] == 1;
}

namespace {

// The slot of the per-account records that applies to the logged-in account.
BOOL AccountRecordSlot(const Rights& rights, size_t* slot)
{
    // The order is: the matched account's slot first; otherwise slot 0 on major version 0 or
    // before any rights record; otherwise FALSE, which makes callers return 0.
    int matched = 0;
    if (rights.AccountSlot(&matched)) {
        *slot = static_cast<size_t>(matched);
        return TRUE;
    }
    if (rights.ProductMajor() == 0 || !rights.RecordSeen()) {
        *slot = 0;
        return TRUE;
    }
    return FALSE;
}

} // namespace

BYTE PushedRecords::NetliveByte(const Rights& rights, int channel) const
{
    size_t slot = 0;
    if (channel < 0 || channel >= static_cast<int>(kChannels) || !AccountRecordSlot(rights, &slot))
        return 0;
    // Each account slot owns 16 bytes. Example: slot 2, channel 3 reads index 35.
    return m_netliveCh[slot * kChannels + static_cast<size_t>(channel)];
}

BYTE PushedRecords::RightPresetByte(const Rights& rights) const
{
    size_t slot = 0;
    if (!AccountRecordSlot(rights, &slot))
        return 0;
    return m_rightPreset[slot];
}

std::string PushedRecords::RecorderTitleUtf8(int channel, BOOL unicodeTitles) const
{
    if (channel < 0 || channel >= static_cast<int>(kChannels))
        return {};
    const size_t c = static_cast<size_t>(channel);
    // Example: channel 2 reads DB_CHANGE2 bytes 256 to 383, or DB_CHANGE bytes 84 to 115.
    if (unicodeTitles)
        return Utf16BeToUtf8(m_dbChange2.data() + c * kDb2TitleSize, kDb2TitleSize);
    return Latin1ToUtf8(m_dbChange.data() + kDbTitleOffset + c * kDbTitleSize, kDbTitleSize);
}

