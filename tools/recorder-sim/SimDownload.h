// The test recorder's download side: the size of a period (TRANS_ON_REQ),
// the stream of recording blocks (TRANS_DATA_REQ -> TRANS_ON_DATA ...
// TRANS_ON_DONE) and its fault modes. What is recorded comes from a list of
// ranges, given by a callback so that a recording catalogue can supply it;
// without one a default recording with a key change and a 3 s gap is used.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tools/recorder-sim/SimCalendar.h"
#include "tools/recorder-sim/SimVideo.h"

namespace rzsim {

namespace dlcode {
inline constexpr uint16_t TRANS_ON_ACK = 101;
inline constexpr uint16_t TRANS_ON_DATA = 295;
inline constexpr uint16_t TRANS_ON_DONE = 297;
inline constexpr uint16_t TRANS_ON_FAIL = 298;
}  // namespace dlcode

// One recorded stretch: every second in [start, end) of the channels of
// `channelMask`, with one segment key.
struct SimRecordedRange {
    uint32_t start = 0;  // recorder seconds
    uint32_t end = 0;    // exclusive
    uint32_t channelMask = 0xFFFF;
    uint8_t kind = 0;    // 0 plain recording, 1 alarm, 2 motion, 4 audio
    uint32_t segmentKey = 0;
    uint32_t eventMask = 0;
};
using SimRangeSource = std::function<std::vector<SimRecordedRange>()>;

// Six seconds with one key, four with the next, then (after a 3 s gap)
// four more with that key: a download of all of it has three segments.
std::vector<SimRecordedRange> DefaultDownloadRanges(uint32_t base);
// The recording catalogue's segments as downloadable ranges: each segment
// its own key (so a download starts a new segment where the catalogue
// does), its kind the lowest kind bit, an end of the catalogue's last
// second made exclusive.
std::vector<SimRecordedRange> RangesFromSegments(const std::vector<SimSegment>& segments);

// The 24-byte range record of TRANS_ON_REQ and TRANS_DATA_REQ.
struct SimRangeRequest {
    uint32_t mask = 0;
    uint8_t kinds = 0;
    uint32_t start = 0;
    uint32_t end = 0;  // inclusive
    static bool Parse(std::span<const uint8_t> payload, SimRangeRequest* out);
};

struct SimDownloadConfig {
    SimRangeSource ranges;        // empty: DefaultDownloadRanges(rangeBase)
    uint32_t rangeBase = 0;       // 0: ten minutes ago at start-up
    int fps = 5;
    uint32_t audioMask = 0x1;     // channels with sound in each audio block
    int watermarkChannel = -1;    // 0-15: its frames carry a watermark value
    uint64_t bytesPerSecond = 0;  // 0: unpaced (TCP paces the stream)
    bool answerDataRequest = true;  // false: TRANS_DATA_REQ is only recorded (a test sends the stream)

    // The size answer.
    int64_t fixedSizeKByte = -1;  // >= 0: this size whatever the period
    int ackBytes = 4;             // 0-3: a short TRANS_ON_ACK
    int32_t nackReason = 0;       // non-zero: TRANS_ON_NACK with it
    bool nackWithSizes = false;   // reason and two words (12 bytes)
    uint32_t nackSizes[2] = {3000, 1000};

    // Fault modes' parameters.
    size_t cutAfterBlocks = 20;   // download-cut, download-fail
    int32_t failReason = 53;      // download-fail
};

// What was sent for one block, for comparison with the files.
struct SimSentBlock {
    uint32_t length = 0;
    uint32_t crc = 0;      // CRC-32 of the whole block
    bool video = false;
    bool good = true;      // false: a block the client must drop
};

// The planned stream of one request. Blocks are made one at a time.
class SimDownloadStream {
public:
    struct Setup {
        std::vector<SimRecordedRange> ranges;
        int fps = 5;
        uint32_t presentMask = 0xFFFF;
        uint32_t audioMask = 0x1;
        int watermarkChannel = -1;
        int width = 352, height = 240;
    };
    void Configure(Setup s) { m_setup = std::move(s); }

    // Bytes of the stream that Start(request) would send.
    uint64_t StreamBytes(const SimRangeRequest& request, const std::vector<std::vector<EncodedFrame>>& clips) const;
    // False when the request covers nothing recorded.
    bool Start(const SimRangeRequest& request);
    void Stop() { m_running = false; }
    bool Running() const { return m_running; }
    // The next block; false at the end of the stream (TRANS_ON_DONE is due).
    bool Next(const std::vector<std::vector<EncodedFrame>>& clips, std::vector<uint8_t>* content);
    size_t BlocksMade() const { return m_made; }

private:
    struct Item {
        int ms = 0;
        bool video = false;
        int channel = 0;
    };
    struct Cursor {
        size_t range = 0;
        uint32_t second = 0;
        size_t item = 0;
        bool started = false;
        std::vector<Item> items;  // of the current second
        uint32_t frameNo[16] = {};
    };
    bool Matches(const SimRecordedRange& r, const SimRangeRequest& q) const;
    // Moves to the next block; false at the end.
    bool Advance(const SimRangeRequest& q, Cursor& c) const;
    void PlanSecond(const SimRecordedRange& r, const SimRangeRequest& q, Cursor& c) const;
    size_t BlockLength(const Cursor& c, const std::vector<std::vector<EncodedFrame>>& clips) const;

    Setup m_setup;
    SimRangeRequest m_request;
    Cursor m_cursor;
    bool m_running = false;
    size_t m_made = 0;
    uint64_t m_audioSample = 0;
};

// A download video block: 192-byte header then the coded frame. `lengthField`
// is what +28 claims (normally data.size()).
std::vector<uint8_t> BuildDownloadVideo(int channel, std::span<const uint8_t> data, bool key, int width, int height,
                                        uint32_t seconds, uint32_t micros, uint32_t segmentKey, uint32_t eventMask,
                                        uint8_t kind, bool watermark, size_t lengthField);
// A download audio block: 64-byte header then 320 bytes a channel of
// `mask`; `slots` >= 0 overrides how many channels' data follow.
std::vector<uint8_t> BuildDownloadAudio(uint32_t mask, uint32_t seconds, uint32_t micros, uint64_t sampleIndex,
                                        int slots = -1);

}  // namespace rzsim
