// The test recorder: plays the recorder's side of the protocol on loopback,
// for tests (in-process) and for a person (the rz7300m-recorder-sim program).
//
// One client at a time is served; a second connection made while one is open
// is closed at once. Every message the client sends is recorded with its time
// so that tests can assert on the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/recorder-sim/SimCalendar.h"
#include "tools/recorder-sim/SimOptionTables.h"
#include "tools/recorder-sim/SimCodec.h"
#include "tools/recorder-sim/SimDownload.h"
#include "tools/recorder-sim/SimDst.h"
#include "tools/recorder-sim/SimFirmware.h"
#include "tools/recorder-sim/SimRequests.h"
#include "tools/recorder-sim/SimVideo.h"

namespace rzsim {

enum class LoginMode {
    Accept,       // HELLO48_ACK with the configured product number
    RefuseModel,  // HELLO48_ACK with another product number
    Bye48,        // BYE48 with the configured reason, then close after a delay
    Silent,       // no answer at all
};

// Misbehaviours that prove the client's safe handling.
enum class FaultMode {
    None,
    OversizedLiveFrame,    // one LIVE_DATA content larger than the client's frame buffer
    OversizedSearchReply,  // an unsolicited search reply larger than the client's search buffer
    ShortLiveVideo,        // a LIVE_DATA video content shorter than its frame header's end (324)
    AudioMaskOverrun,      // an audio block whose mask announces more channels than it holds
    FrameSizeLie,          // every frame header claims more coded bytes than follow it
    PlayDataLengthLie,     // PLAY_ON_REQ answered with a PLAY_DATA whose length word overruns
    ShortDbInfo,           // DB_INFO_ACK of faultSize (0-3) bytes, last fragment
    UnsolicitedDbInfo,     // a second, different DB_INFO_ACK shortly after the requested one
    LongDbImage,           // a setup image longer than one DB_UPDATE_REQ can carry back
    LongHello,             // HELLO48_ACK of 769 bytes
    SecondHello,           // a second HELLO48_ACK after the pushes
    HeaderOnlyWithPayload, // header-only replies carry a payload
    OddNacks,              // NACKs with 0, 2, 8 and 12 payload bytes
    CutMidMessage,         // a message cut in the middle of its payload, then close
    StopReading,           // the recorder stops reading after login (send back-pressure)
    Bye48ThenClose,        // BYE48 in answer to HELLO, immediately followed by close
    BadLogRecords,         // LOG_INFO_ACK with record size 0 (faultSize 0) or 2501 records
    UnterminatedNames,     // user ids and titles fill their 32-byte fields
    InterleavedFragments,  // fragments of two reassembled commands interleaved
    FragmentsWithoutEnd,   // live video fragments never carry the last-fragment bit
    Silence,               // after login the recorder sends nothing more
    AbruptClose,           // the connection is reset shortly after login
    FwDoubleAck,           // two FW_UPDATE_ACK for one request
    FwStrayDone,           // FW_UPDATE_DONE before a request is answered (nothing was sent)
    FwStopReading,         // stops reading after the first FW_DATA piece (send back-pressure)
    DimensionLie,          // live key frames whose headers claim half and twice the coded picture size
    GarbageVideo,          // live frames of random bytes marked as key and predicted frames
    PlayShortRecord,       // playback contents of 5 and 150 bytes ahead of the stream
    PlayAudioMaskLie,      // a playback audio block announcing 16 channels, holding one
    PlayChannelLie,        // a playback frame for channel 15 whatever the channel count
    PlayNoEnd,             // playback fragments without the last-fragment bit, then good frames
    PlayFailBeforeAck,     // PLAY_ON_FAIL in place of PLAY_ON_ACK
    PlayFailAfter,         // PLAY_ON_FAIL after the first frames
    PlayShortInfo,         // PLAY_CHANNEL_INFO of 2 bytes and PLAY_ABSTIME_CHANGE of 3
    PlayLengthOverrun,     // every played video record's length word passes the record by 4096 bytes
    // The first month, day or event reply of a connection (then good ones):
    SearchOversized,       // passes the client's 2,400,000-byte search buffer
    SearchRagged,          // a length that is not a multiple of the record size
    SearchEmptyAck,        // an ACK of 0 bytes marked last
    SearchNoEnd,           // the last fragment never comes
    SearchBadValues,       // impossible years, times, kinds and masks
    DownloadCut,           // the connection closes inside a fragment after download.cutAfterBlocks blocks
    DownloadLengthLie,     // download blocks whose length words or audio masks lie, and one shorter than its header
    DownloadOversized,     // one download block above the client's 6,266,880-byte buffer
    DownloadFail,          // TRANS_ON_FAIL (download.failReason) after download.cutAfterBlocks blocks
    OddSetupValues,        // setup image with unterminated texts and choices outside their lists
};

std::string_view FaultModeName(FaultMode m);
bool FaultModeFromName(std::string_view name, FaultMode& out);
std::vector<std::string_view> FaultModeNames();

// One account of the rights records.
struct SimAccount {
    std::string userId;
    std::string password;
    // Rights rows 0-8: record, setup/firmware, search, backup, PTZ, covert,
    // enabled, system, second login condition. Rows 6 and 8 must be non-zero
    // for the account to stay connected.
    std::array<uint8_t, 9> rights{1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Records pushed right after login.
namespace push {
inline constexpr uint32_t RightChange = 1u << 0;
inline constexpr uint32_t RightChange2 = 1u << 1;
inline constexpr uint32_t DbChange = 1u << 2;
inline constexpr uint32_t CamInfo = 1u << 3;
inline constexpr uint32_t SysEtcInfo = 1u << 4;
inline constexpr uint32_t SysEtcInfoEx = 1u << 5;
inline constexpr uint32_t DstInfo = 1u << 6;
inline constexpr uint32_t DbUpdatable = 1u << 7;
inline constexpr uint32_t RecStatus = 1u << 8;
inline constexpr uint32_t NetliveCh = 1u << 9;
inline constexpr uint32_t RightPreset = 1u << 10;
inline constexpr uint32_t All = (1u << 11) - 1;
inline constexpr uint32_t Default = RightChange | DbChange | CamInfo | DbUpdatable | RecStatus;
}  // namespace push

struct SimConfig {
    uint16_t port = 0;  // 0: an ephemeral port on 127.0.0.1
    bool anyAddress = false;  // listen on every interface, not only loopback
    // The loopback address listened on (host order) unless anyAddress:
    // 127.0.0.1 by default; tests take another to see where a client went.
    uint32_t loopbackAddress = 0x7F000001;

    // Recorder identity (HELLO48_ACK).
    int channels = 16;          // cameras present, 1-16
    int reportedChannels = -1;  // channel_num sent; -1: `channels`
    uint8_t productNumber = 31;
    uint8_t refuseProductNumber = 30;
    uint8_t productMajor = 2;
    uint8_t productMinor = 0;
    bool unicodeTitles = false;  // caps_d bit 5: camera titles kept as UTF-16
    int recType = 0;             // caps_b bits 4-5 (2: one event output)
    uint8_t accountKind = 0;     // RecorderInfo byte 7 (recorders without rights tables)
    bool passwordRuleOff = false; // caps_a bit 6: the recorder does not refuse easy passwords
    bool playChannelSubsets = true; // caps_a bit 3: playback of the shown channels only

    // Login.
    LoginMode login = LoginMode::Accept;
    int32_t bye48Reason = 2;
    int bye48CloseDelayMs = 1500;  // the client needs time to read BYE48 before the close
    bool checkCredentials = false;  // compare HELLO with the accounts (letter case ignored)
    int32_t badCredentialsReason = 2;
    std::vector<SimAccount> accounts{SimAccount{"admin", "", {1, 1, 1, 1, 1, 1, 1, 1, 1}}};
    uint32_t pushes = push::Default;
    // SYS_ETC_INFO and SYS_ETC_INFO_EX as pushed; empty: `optionTables`.
    std::vector<uint8_t> sysEtcInfo;
    std::vector<uint8_t> sysEtcInfoEx;
    // What SYS_ETC_INFO and SYS_ETC_INFO_EX hold when `pushes` sends them.
    SimOptionScript optionTables = SimOptionScript::Default;
    // DST_INFO as pushed (push::DstInfo), and DVR_TIME_ACK every so many
    // milliseconds after login (0: never).
    SimDstTable dstTable = SimDstTable::Real;
    int timeAckEveryMs = 0;
    // A slow recorder takes the client's bytes at this rate (0: as fast as
    // it can).
    uint64_t readBytesPerSecond = 0;

    // Channels.
    uint32_t covertMask = 0;     // DB_CHANGE covert flags
    uint32_t videoLossMask = 0;  // reported in LIVE_CHANNEL_INFO; no frames sent
    // What LIVE_CHANNEL_INFO lists as delivered: only the channels of the
    // request (and only those are sent), or every channel the recorder has,
    // whatever was asked (and all of them are sent).
    enum class LiveInfo { Requested, All };
    LiveInfo liveInfo = LiveInfo::Requested;
    std::array<uint8_t, 4> relays{1, 2, 0, 0};

    // Capabilities announced in the login reply: the recorder type (0-3),
    // every channel 960H, mixed analog and network channels (the analog ones
    // then pushed in CAM_TYPE_INFO) and the general record page's hidden row
    // (the recorder type is `recType` above).
    bool all960H = false;
    bool mixedChannels = false;
    uint16_t analogMask = 0;
    bool hideRecordRow = false;
    uint32_t recState = 6;  // REC_STATUS word 1 (below 6: recording)

    // Live video and audio.
    int width = 352;  // multiples of 16, at most 4080
    int height = 240;
    int fps = 15;
    int clipFrames = 0;        // pictures per channel clip (one key frame); 0: one second
    bool encodeVideo = true;   // false: opaque bytes in place of H.264 (no encoder needed)
    size_t fragmentSize = 16384;  // largest LIVE_DATA fragment payload, 1-65535
    uint32_t audioMask = 0x1;  // channels carried in each live audio block
    int32_t liveNackReason = 0;  // non-zero: LIVE_REQ refused with LIVE_NACK
    bool ackLiveStop = true;

    // Setup database.
    std::vector<uint8_t> setupImage;  // empty: a 64,872-byte default image
    uint8_t dbMajor = 3;               // version of the default image
    uint8_t dbMinor = 19;
    bool wrongDbCrc = false;
    int dbFragments = 1;               // DB_INFO_ACK split into this many messages (at least)
    int32_t dbInfoNackReason = 0;      // non-zero: DB_INFO_REQ refused
    bool dbInfoSilent = false;         // DB_INFO_REQ is never answered
    int32_t dbUpdateNackReason = 0;    // non-zero: a good DB_UPDATE_REQ is refused
    int32_t dbUpdateBadCrcReason = 81; // reason for a DB_UPDATE_REQ with a wrong CRC
    int32_t relayNackReason = 0;       // non-zero: SET_DB_UPDATABLE_EX refused
    bool dbInitResets = false;         // DB_INIT_REQ puts the default image back

    // Firmware modules (FirmName, FirmVer) and a reply script per module
    // (see SimFwScript); a DONE makes the module's version the request's.
    std::array<SimFwModule, kFwModules> fwModules = DefaultFwModules();
    std::array<std::string, kFwModules> fwReplies{};

    // PTZ, talk-back, search queries and system commands.
    SimRequestConfig requests;
    // The recording remote playback plays: every present channel from
    // playRecordStart for playRecordSeconds; 0 plays what the calendar holds
    // from the time asked for.
    uint32_t playRecordStart = 0;
    uint32_t playRecordSeconds = 120;
    uint32_t playBadNameMask = 0;  // channels whose name fails its CRC
    int32_t playFailReason = 98;

    // The recording calendar the search queries are answered from (unless
    // requests.searchFixture), and a reason that refuses all of them (0:
    // answer).
    SimCalendarConfig calendar;
    int32_t searchNackReason = 0;
    // Downloads: the recorded ranges, the stream and the size answer.
    SimDownloadConfig download;

    FaultMode fault = FaultMode::None;
    size_t faultSize = 2;  // size parameter of ShortDbInfo and BadLogRecords
    // Requests the recorder reads and leaves unanswered: a test answers them
    // itself with Send, as the recorder it plays would.
    std::vector<uint16_t> unanswered;
};

// One message the client sent.
struct SimMessage {
    uint32_t ms = 0;     // read, since Start()
    uint64_t wireUs = 0; // the kernel's arrival stamp (microseconds, wall clock)
    int connection = 0;  // 1 for the first client connection
    uint16_t code = 0;
    uint32_t word[4] = {0, 0, 0, 0};
    std::vector<uint8_t> payload;
};

class RecorderSim {
public:
    explicit RecorderSim(SimConfig config = {});
    ~RecorderSim();
    RecorderSim(const RecorderSim&) = delete;
    RecorderSim& operator=(const RecorderSim&) = delete;

    // Where the program's narration goes (called from the recorder thread);
    // set before Start.
    void SetLog(std::function<void(const std::string&)> log);
    // Called for every message the client sends (recorder thread); before Start.
    void SetObserver(std::function<void(const SimMessage&)> observer);

    bool Start(std::string* error = nullptr);  // binds, encodes the clips, starts the thread
    void Stop();                                // closes everything and joins
    uint16_t Port() const;
    const SimConfig& Config() const;

    // Recorded client messages.
    std::vector<SimMessage> Messages() const;
    size_t Count(uint16_t code) const;
    // The nth (0-based) message of `code`, waiting up to timeoutMs for it.
    std::optional<SimMessage> WaitFor(uint16_t code, int timeoutMs, size_t nth = 0) const;
    void ClearMessages();

    int Connections() const;  // client connections accepted so far
    bool Connected() const;
    bool WaitForConnections(int count, int timeoutMs) const;
    bool WaitForDisconnect(int timeoutMs) const;

    // Injection: a whole message, or raw bytes, to the current client. The
    // audio flag is set in word 0 while sound is on, as on every message.
    bool Send(uint16_t code, std::span<const uint8_t> payload, bool lastFragment = false,
              uint32_t word3 = 0);
    bool SendRaw(std::span<const uint8_t> bytes);
    // Closes the client connection; reset = abort (RST) rather than FIN.
    void CloseClient(bool reset = false);
    // The fault mode from now on (Config().fault keeps the one it started
    // with): the login faults act from the next login, the others at their
    // next occasion, the one-shot ones once more.
    void SetFault(FaultMode mode);
    // For `ms` milliseconds the recorder neither reads what the client sends
    // nor sends anything of its own (injected messages still go); it still
    // notices the client leaving.
    void Stall(int ms);
    // The next request of `request` is refused with a NACK of code `nack`
    // (its own, or one of another kind, as some recorders send) carrying
    // `reason`, in place of its answer. One refusal is kept for each code.
    void RefuseNext(uint16_t request, uint16_t nack, int32_t reason);
    // The next login only is answered as `mode` says (Bye48 with `reason`),
    // whatever the configured login mode.
    void AnswerNextLogin(LoginMode mode, int32_t reason = 2);

    // The recordings and events the recorder answers from (built at Start).
    const SimCalendar& Calendar() const;

    uint64_t VideoFramesSent() const;
    uint64_t AudioBlocksSent() const;
    const std::vector<EncodedFrame>& Clip(int channel) const;
    std::vector<uint8_t> SetupImage() const;  // current image (after any accepted update)

    // Firmware uploads as received, and what broke the protocol (tests
    // assert it empty).
    std::vector<SimFwUpload> FwUploads() const;
    std::vector<std::string> FwProtocolErrors() const;
    uint32_t FwVersion(int module) const;
    // PTZ requests decoded in order, PTZ_CHANNEL_REQ byte 0 of each, talk
    // audio as it came, and what broke the talk or PTZ protocol.
    std::vector<SimPtzEvent> PtzEvents() const;
    std::vector<int> PtzChannelRequests() const;
    std::vector<SimTalkChunk> TalkChunks() const;
    std::vector<std::string> RequestProtocolErrors() const;
    // Every download block sent, in order (bad ones of the fault modes
    // marked), and the stream bytes a request would bring.
    std::vector<SimSentBlock> DownloadBlocks() const;
    uint64_t DownloadStreamBytes(const SimRangeRequest& request) const;
    // The ranges the download stream uses (after Start).
    std::vector<SimRecordedRange> DownloadRanges() const;

    // Waits until `count` uploads have been asked for and the last one has
    // ended (anything but Pending).
    bool WaitForFwUploadEnd(size_t count, int timeoutMs) const;

private:
    void Wake();

    struct Impl;
    std::unique_ptr<Impl> m;
};

// ---- record builders (also used by tests that inject messages) -----------

std::vector<uint8_t> BuildRecorderInfo(const SimConfig& c, uint8_t productNumber);
std::vector<uint8_t> BuildRightChange(const SimConfig& c, bool unterminated = false);
std::vector<uint8_t> BuildRightChange2(const SimConfig& c, bool unterminated = false);
std::vector<uint8_t> BuildDbChange(const SimConfig& c, bool unterminated = false);
std::vector<uint8_t> BuildCamInfo(const SimConfig& c);
std::vector<uint8_t> BuildCamTypeInfo(const SimConfig& c);
std::vector<uint8_t> BuildDbUpdatable(const std::array<uint8_t, 4>& relays);
std::vector<uint8_t> BuildRecStatus(const SimConfig& c);
std::vector<uint8_t> BuildSysEtcInfo();
std::vector<uint8_t> BuildSysEtcInfoEx();
std::vector<uint8_t> BuildDstInfo();
std::vector<uint8_t> BuildReason(int32_t reason, size_t length = 4);
// LOG_INFO_ACK content: `count` records of `recordSize` bytes (at least 24),
// numbered from 1, that go through every kind and sub-kind (power 0-2,
// record 0-4, operation 0-22, client 0-7, event 0-4) and then round again;
// operation records carry detail data whose before and after blocks differ,
// event records channel words. Words big-endian, detail values
// little-endian, camera titles of sub-kind 22 UTF-16 big-endian; bytes
// beyond a short record are cut off.
std::vector<uint8_t> BuildLogRecords(size_t recordSize = 256, size_t count = 120);
// The setup image served by default, of database version major.minor, and
// the same with values a client must bound (odd-setup-values).
std::vector<uint8_t> DefaultSetupImage(uint8_t major = 3, uint8_t minor = 19);
std::vector<uint8_t> OddSetupImage(uint8_t major = 3, uint8_t minor = 19);
// CRC-32 (big-endian) then the image; `wrongCrc` spoils the CRC.
std::vector<uint8_t> BuildDbContent(std::span<const uint8_t> image, bool wrongCrc);

// LIVE_DATA video content: 260 unread bytes, the 64-byte frame header, the
// coded frame. `sizeField` is what the header claims (normally data.size()).
std::vector<uint8_t> BuildLiveVideo(int channel, std::span<const uint8_t> data, bool key, int width,
                                    int height, uint32_t seconds, uint32_t micros, size_t sizeField);
// LIVE_DATA audio content: 64-byte head, then 320 bytes of mu-law tone per
// channel of `mask` (lowest first; `slots` overrides the count when >= 0).
std::vector<uint8_t> BuildLiveAudio(uint32_t mask, uint32_t seconds, uint32_t micros,
                                    uint64_t sampleIndex, int slots = -1);
// Splits `content` into messages of at most `fragment` payload bytes, the
// last one marked (unless `markLast` is false). Each is header + payload.
std::vector<std::vector<uint8_t>> Fragment(uint16_t code, std::span<const uint8_t> content,
                                           size_t fragment, bool markLast, uint32_t word3,
                                           uint32_t extraWord0 = 0);

// Recorder time: seconds since 1970 in the local wall clock.
uint32_t RecorderTimeNow(uint32_t* micros = nullptr);

}  // namespace rzsim
