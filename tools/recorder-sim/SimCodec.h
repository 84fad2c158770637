// The test recorder's own small codec: message header, byte writers, CRC-32
// and mu-law. It is deliberately separate from the client's framing code, so
// that a fault in one cannot be hidden by the same fault in the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rzsim {

// Message codes as the recorder sees them. Numbering is per direction: the
// same number can mean one thing from the client and another to it.
namespace code {
// client -> recorder
inline constexpr uint16_t HELLO = 1;
inline constexpr uint16_t BYE = 4;
inline constexpr uint16_t LIVE_REQ = 16;
inline constexpr uint16_t LIVE_STOP = 20;
inline constexpr uint16_t AUDIO_ONOFF_REQ = 23;
inline constexpr uint16_t REC_ON_REQ = 32;
inline constexpr uint16_t REC_OFF_REQ = 35;
inline constexpr uint16_t PLAY_BACKWARD_REQ = 43;
inline constexpr uint16_t PLAY_FORWARD_REQ = 44;
inline constexpr uint16_t PLAY_PAUSE_REQ = 45;
inline constexpr uint16_t PLAY_ON_REQ = 51;
inline constexpr uint16_t RPLAY_STOP = 55;
inline constexpr uint16_t PLAY_FRAME_CREDIT = 61;
inline constexpr uint16_t PLAY_EVENT_REQ = 64;
inline constexpr uint16_t TRANS_ON_REQ = 99;
inline constexpr uint16_t TRANS_OFF_REQ = 102;
inline constexpr uint16_t DB_INFO_REQ = 112;
inline constexpr uint16_t DB_UPDATE_REQ = 115;
inline constexpr uint16_t FW_UPDATE_REQ = 144;
inline constexpr uint16_t FW_DATA = 146;
inline constexpr uint16_t PLAY_INFO_MONTH_REQ = 260;
inline constexpr uint16_t PLAY_INFO_DAY_REQ = 263;
inline constexpr uint16_t A_LISTEN_REQ = 272;
inline constexpr uint16_t A_LISTEN_ACK_DATA = 275;
inline constexpr uint16_t A_LISTEN_STOP_REQ = 276;
inline constexpr uint16_t PTZ_CHANNEL_REQ = 282;
inline constexpr uint16_t PTZ_MOVE_REQ = 284;
inline constexpr uint16_t PTZ_MOVE_STOP = 285;
inline constexpr uint16_t TRANS_INFO_MONTH_REQ = 288;
inline constexpr uint16_t TRANS_INFO_DAY_REQ = 291;
inline constexpr uint16_t TRANS_DATA_REQ = 294;
inline constexpr uint16_t CAPA_CAL_CANCEL = 299;
inline constexpr uint16_t LOG_INFO_REQ = 320;
inline constexpr uint16_t STATUS_INFO_REQ = 326;
inline constexpr uint16_t INTERVAL_INFO_REQ = 332;
inline constexpr uint16_t DB_INIT_REQ = 336;
inline constexpr uint16_t SEND_TEST_MAIL_REQ = 339;
inline constexpr uint16_t REBOOT_REQ = 342;
inline constexpr uint16_t SET_DB_UPDATABLE_EX = 349;
inline constexpr uint16_t KEEP_ALIVE = 511;

// recorder -> client
inline constexpr uint16_t BYE48 = 4;
inline constexpr uint16_t HELLO48_ACK = 5;
inline constexpr uint16_t LIVE_CHANNEL_INFO = 17;
inline constexpr uint16_t LIVE_DATA = 18;
inline constexpr uint16_t LIVE_NACK = 19;
inline constexpr uint16_t LIVE_STOP_ACK = 21;
inline constexpr uint16_t LIVE_STOP_NACK = 22;
inline constexpr uint16_t SYS_ETC_INFO_EX = 24;
inline constexpr uint16_t REC_ON_ACK = 33;
inline constexpr uint16_t REC_OFF_ACK = 36;
inline constexpr uint16_t PLAY_CHANNEL_INFO = 52;
inline constexpr uint16_t PLAY_ON_ACK = 53;
inline constexpr uint16_t PLAY_ON_NACK = 54;
inline constexpr uint16_t PLAY_OFF_ACK = 56;
inline constexpr uint16_t PLAY_ON_DONE = 268;
inline constexpr uint16_t TRANS_ON_NACK = 102;
inline constexpr uint16_t TRANS_OFF_ACK = 104;
inline constexpr uint16_t DB_INFO_ACK = 113;
inline constexpr uint16_t DB48_INFO_NACK = 114;
inline constexpr uint16_t DB_UPDATE_ACK = 116;
inline constexpr uint16_t DB_UPDATE_NACK = 117;
inline constexpr uint16_t DST_INFO = 125;
inline constexpr uint16_t DVR_TIME_ACK = 127;
inline constexpr uint16_t NETLIVE_CH_CHANGE = 153;
inline constexpr uint16_t REC_STATUS = 256;
inline constexpr uint16_t DB_CHANGE = 258;
inline constexpr uint16_t SYS_ETC_INFO = 259;
inline constexpr uint16_t PLAY_INFO_MONTH_ACK = 261;
inline constexpr uint16_t PLAY_INFO_MONTH_NACK = 262;
inline constexpr uint16_t PLAY_INFO_DAY_NACK = 265;
inline constexpr uint16_t PLAY_DATA = 266;
inline constexpr uint16_t RIGHT_CHANGE = 270;
inline constexpr uint16_t RIGHT_CHANGE2 = 271;
inline constexpr uint16_t A_LISTEN_ACK = 273;
inline constexpr uint16_t A_LISTEN_STOP_ACK = 277;
inline constexpr uint16_t PTZ_CHANNEL_ACK = 283;
inline constexpr uint16_t TRANS_INFO_MONTH_NACK = 290;
inline constexpr uint16_t TRANS_INFO_DAY_NACK = 293;
inline constexpr uint16_t FW_UPDATE_NACK = 304;
inline constexpr uint16_t LOG_INFO_ACK = 321;
inline constexpr uint16_t LOG_INFO_NACK = 322;
inline constexpr uint16_t SYSTEM_INFO_NACK = 325;
inline constexpr uint16_t STATUS_INFO_NACK = 328;
inline constexpr uint16_t EVENT_INFO_NACK = 331;
inline constexpr uint16_t DB_INIT_ACK = 337;
inline constexpr uint16_t SEND_TEST_MAIL_ACK = 340;
inline constexpr uint16_t REBOOT_ACK = 343;
inline constexpr uint16_t DB_UPDATABLE = 348;
inline constexpr uint16_t SET_DB_UPDATABLE_ACK = 350;
inline constexpr uint16_t SET_DB_UPDATABLE_NACK = 351;
inline constexpr uint16_t CAM_INFO_CHANGE = 352;
inline constexpr uint16_t CAM_TYPE_INFO = 400;
inline constexpr uint16_t RIGHT_PRESET_CHANGE = 353;
}  // namespace code

// Sizes the recorder and the client agree on.
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kMaxPayload = 65535;
inline constexpr size_t kRecorderInfoSize = 768;
inline constexpr size_t kHelloSize = 32;
inline constexpr size_t kFrameHeaderSize = 64;
inline constexpr size_t kLiveVideoPrefix = 260;           // unread block before the frame header
inline constexpr size_t kLiveVideoDataOffset = kLiveVideoPrefix + kFrameHeaderSize;  // 324
inline constexpr size_t kAudioHeadSize = 64;
inline constexpr size_t kAudioSlotSize = 320;             // 40 ms of 8 kHz G.711 per channel
inline constexpr uint32_t kAudioMagic = 0x2518F049;
inline constexpr uint32_t kLastFragmentBit = 1u << 30;
inline constexpr uint32_t kAudioFlagBit = 1u << 3;
inline constexpr size_t kClientFrameCapacity = 6266880;   // client's live/setup reassembly buffers
inline constexpr size_t kClientSearchCapacity = 2400000;  // client's search reply buffer
inline constexpr size_t kMaxFrameSize = 0xFFFFF;          // 20-bit size field of the frame header
inline constexpr size_t kRightChangeSize = 584;
inline constexpr size_t kRightChange2Size = 3650;
inline constexpr size_t kDbChangeSize = 596;
inline constexpr size_t kDbUpdatableSize = 8176;
inline constexpr size_t kSysEtcInfoSize = 320;
inline constexpr size_t kSysEtcInfoExSize = 3200;
inline constexpr size_t kDstInfoSize = 1204;
inline constexpr size_t kNetliveSize = 928;
inline constexpr size_t kRightPresetSize = 58;
inline constexpr size_t kSetupImageEditable = 64872;

// The 16-byte message header, as four host-order words.
struct WireHeader {
    uint32_t word[4] = {0, 0, 0, 0};

    uint16_t Code() const { return static_cast<uint16_t>((word[0] >> 7) & 0x1FF); }
    uint32_t Length() const { return word[1] & 0xFFFF; }
    bool Last() const { return (word[1] & kLastFragmentBit) != 0; }
    bool AudioFlag() const { return (word[0] & kAudioFlagBit) != 0; }

    static WireHeader Make(uint16_t code, size_t length, bool last = false, uint32_t word3 = 0);
};

void PackHeader(const WireHeader& h, uint8_t out[kHeaderSize]);
WireHeader UnpackHeader(const uint8_t in[kHeaderSize]);

// Appending writers for a growing byte vector; every value has an explicit order.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t v) { m_out.push_back(v); }
    void Be32(uint32_t v);
    void Le32(uint32_t v);
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    void Bytes(std::span<const uint8_t> b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
    // A text in a fixed field: cut to the field, zero-padded (no terminator
    // when the text fills the field).
    void Text(std::string_view s, size_t field);

private:
    std::vector<uint8_t>& m_out;
};

// In-place writers for fixed records; out-of-range writes return false and
// change nothing.
bool PutBe32(std::span<uint8_t> buf, size_t off, uint32_t v);
bool PutLe32(std::span<uint8_t> buf, size_t off, uint32_t v);
bool PutText(std::span<uint8_t> buf, size_t off, size_t field, std::string_view s);
bool GetBe32(std::span<const uint8_t> buf, size_t off, uint32_t& v);
bool GetLe32(std::span<const uint8_t> buf, size_t off, uint32_t& v);

// A text read from a fixed, possibly unterminated field.
std::string FieldText(std::span<const uint8_t> buf, size_t off, size_t field);

// The common CRC-32 (reflected 0xEDB88320, complemented in and out).
uint32_t Crc32(std::span<const uint8_t> data);

// G.711 mu-law of one 16-bit linear sample.
uint8_t MuLawEncode(int16_t sample);

}  // namespace rzsim
