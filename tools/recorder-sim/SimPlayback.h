// The test recorder's playback stream: one recording of every present
// channel from a start time for a number of seconds, played from where the
// client asks, in the direction and at the speed it asks, as far ahead as
// its frame credits allow (the recorder never paces).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/recorder-sim/SimVideo.h"

namespace rzsim {

namespace playcode {
inline constexpr uint16_t PLAY_DATA_FINISH = 63;
inline constexpr uint16_t PLAY_ABSTIME_CHANGE = 65;
inline constexpr uint16_t PLAY_OFF_NACK = 57;
inline constexpr uint16_t PLAY_CHANNEL_MASK = 80;
inline constexpr uint16_t PLAY_ON_FAIL = 267;
}  // namespace playcode

// The 192-byte playback record and its frame: word 24 the frame's second,
// 28 the data length (plus lengthExtra, to lie), 56 the name flag, 92 the
// name's CRC-32 (spoiled when badName), 96 "CAMERA n", 128 the frame header.
std::vector<uint8_t> BuildPlayVideo(int channel, std::span<const uint8_t> data, bool key, int width, int height,
                                    uint32_t seconds, uint32_t micros, bool badName, size_t lengthExtra = 0);

struct SimPlayItem {
    uint16_t code = 0;
    std::vector<uint8_t> content;
};

class SimPlayStream {
public:
    struct Setup {
        uint32_t recordStart = 0;     // recorder seconds
        uint32_t recordSeconds = 120;
        int fps = 15;
        uint32_t presentMask = 0xFFFF;
        uint32_t audioMask = 0x1;     // channels carried in each audio block
        uint32_t badNameMask = 0;     // channels whose name fails its CRC
        size_t lengthExtra = 0;       // added to every video record's length word (a lie)
        int width = 352, height = 240;
    };

    void Configure(const Setup& s) { m_setup = s; }
    // Play from the first recorded moment at or after startSec; false when
    // nothing is recorded there (the request is refused).
    bool Start(uint32_t mask, uint32_t startSec);
    void Stop() { m_running = false; }
    bool Running() const { return m_running; }
    // Credits add up; each video record costs one.
    void AddCredit(uint32_t frames);
    // Pause and every restart zero the balance.
    void Pause() { m_balance = 0; }
    // A 24-byte restart: that second at normal speed in that direction.
    void Restart(bool forward, uint32_t startSec, uint32_t mask);
    // An empty forward or backward request: one speed step.
    void StepSpeed(bool forward);
    void SetMask(uint32_t mask);
    int Speed() const { return m_speed; }
    uint32_t Balance() const { return m_balance; }
    int64_t PositionMs() const { return m_posMs; }

    // What may go out now: video records while credits last, audio blocks at
    // normal speed, PLAY_DATA_FINISH when the balance reaches 0 and
    // PLAY_ON_DONE at the end of the recording in the play direction.
    std::vector<SimPlayItem> Pump(const std::vector<std::vector<EncodedFrame>>& clips);

private:
    int64_t EndMs() const { return (int64_t(m_setup.recordStart) + m_setup.recordSeconds) * 1000; }
    int64_t StartMs() const { return int64_t(m_setup.recordStart) * 1000; }
    // Media milliseconds between two ticks at the current speed.
    int64_t TickMs() const;

    Setup m_setup;
    bool m_running = false;
    bool m_done = false;
    bool m_finishSent = true;
    uint32_t m_mask = 0;
    uint32_t m_balance = 0;
    int m_speed = 1;
    int64_t m_posMs = 0;
    int64_t m_nextAudioMs = 0;
    uint64_t m_audioSample = 0;
    uint32_t m_tickDone = 0;  // channels already sent at the current tick
    uint64_t m_frameIndex[16] = {};
};

}  // namespace rzsim
