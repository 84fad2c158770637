/*
 * Plays one synthetic recording in answer to the client's playback commands. Start, Restart,
 * StepSpeed, SetMask, AddCredit and Pause only change the position, speed, mask and credit
 * balance. Pump turns that state into records. It walks media time in ticks, sends one video
 * record per masked channel per tick while credits last, and puts audio blocks in front at normal
 * speed. It ends with PLAY_DATA_FINISH when the credits run out or PLAY_ON_DONE when the position
 * leaves the recording.
 */
#include "tools/recorder-sim/SimPlayback.h"

#include <algorithm>
#include <string>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCodec.h"

namespace rzsim {

namespace {

// One audio block covers 40 ms of media time.
constexpr int64_t kAudioPeriodMs = 40;

// The size of the speed step picks the divisor: steps 1 to 6 give 1, 2, 4, 16, 64 and 256, and
// anything else gives 1.
int Divisor(int speed)
{
    static constexpr int kDiv[] = {1, 2, 4, 16, 64, 256};
    const int step = speed > 0 ? speed : -speed;
    return step >= 1 && step <= 6 ? kDiv[step - 1] : 1;
}

}  // namespace

std::vector<uint8_t> BuildPlayVideo(int channel, std::span<const uint8_t> data, bool key, int width, int height,
                                    uint32_t seconds, uint32_t micros, bool badName, size_t lengthExtra)
{
    // The live record is built only to borrow its frame header; it is given the true data size, so
    // only the record's own length word can lie.
    const std::vector<uint8_t> live =
        BuildLiveVideo(channel, data, key, width, height, seconds, micros, data.size());
    std::vector<uint8_t> r(192, 0);
    std::span<uint8_t> s(r);
    PutLe32(s, 24, seconds);
    PutLe32(s, 28, static_cast<uint32_t>(data.size() + lengthExtra));
    PutText(s, 96, 32, "CAMERA " + std::to_string(channel + 1));
    // The CRC covers the 32-byte name field at 96; badName spoils it so the client's name check
    // fails.
    uint32_t crc = Crc32(std::span<const uint8_t>(r.data() + 96, 32));
    if (badName)
        crc ^= 0x5A5A5A5A;
    PutLe32(s, 92, crc);
    std::copy_n(live.begin() + kLiveVideoPrefix, kFrameHeaderSize, r.begin() + 128);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

bool SimPlayStream::Start(uint32_t mask, uint32_t startSec)
{
    // Channels the recording lacks are dropped, and a start before the recording moves up to its
    // first second.
    const uint32_t channels = mask & m_setup.presentMask;
    const int64_t start = std::max<int64_t>(int64_t(startSec) * 1000, StartMs());
    if (channels == 0 || start >= EndMs())
        return false;
    m_running = true;
    m_done = false;
    // No PLAY_DATA_FINISH is owed until the first credit arrives.
    m_finishSent = true;
    m_mask = channels;
    m_balance = 0;
    m_speed = 1;
    m_posMs = start;
    m_nextAudioMs = start;
    m_tickDone = 0;
    std::fill(std::begin(m_frameIndex), std::end(m_frameIndex), 0);
    return true;
}

void SimPlayStream::AddCredit(uint32_t frames)
{
    // Any nonzero grant makes one more PLAY_DATA_FINISH due once the balance is used up; a grant
    // of zero changes nothing.
    m_balance += frames;
    if (frames)
        m_finishSent = false;
}

void SimPlayStream::Restart(bool forward, uint32_t startSec, uint32_t mask)
{
    m_balance = 0;
    // A backward restart begins at speed -2, which steps a whole second per tick.
    m_speed = forward ? 1 : -2;
    // A mask with no present channel is ignored, so the stream never ends up with an empty mask.
    if (mask & m_setup.presentMask)
        m_mask = mask & m_setup.presentMask;
    // The position is clamped to the last millisecond, so a restart past the end still plays
    // backward from there.
    m_posMs = std::clamp<int64_t>(int64_t(startSec) * 1000, StartMs(), EndMs() - 1);
    m_nextAudioMs = m_posMs;
    m_tickDone = 0;
    m_done = false;
    // Each channel starts again at a key frame.
    std::fill(std::begin(m_frameIndex), std::end(m_frameIndex), 0);
}

void SimPlayStream::StepSpeed(bool forward)
{
    // From normal or backward play, forward goes to 2 and then up to 6; from forward play,
    // backward goes to -3 and then down to -6. So 1 becomes 2, then 3, and -2 becomes -3.
    if (forward)
        m_speed = m_speed < 1 ? 2 : std::min(m_speed + 1, 6);
    else
        m_speed = m_speed > 0 ? -3 : std::max(m_speed - 1, -6);
    m_tickDone = 0;
}

void SimPlayStream::SetMask(uint32_t mask)
{
    if (mask & m_setup.presentMask)
        m_mask = mask & m_setup.presentMask;
}

int64_t SimPlayStream::TickMs() const
{
    // At normal speed a tick is one frame, so 15 fps gives 66 ms.
    if (m_speed == 1)
        return std::max<int64_t>(1, 1000 / std::max(1, m_setup.fps));
    // Trick speeds jump whole seconds: the divisor over 8, with at least 1, gives 1 s for steps 2
    // to 3 and 2 s for step 4. Step 5 gives 8 s and step 6 gives 32 s, backward when the speed is
    // negative.
    return std::max<int64_t>(1, Divisor(m_speed) / 8) * 1000;
}

std::vector<SimPlayItem> SimPlayStream::Pump(const std::vector<std::vector<EncodedFrame>>& clips)
{
    std::vector<SimPlayItem> out;
    if (!m_running || m_done)
        return out;
    const bool trick = m_speed != 1;
    const bool backward = m_speed < 0;
    while (m_balance > 0) {
        // Leaving the recording at either end in the play direction ends the stream for good,
        // until a restart clears m_done.
        if (m_posMs >= EndMs() || m_posMs < StartMs()) {
            m_done = true;
            out.push_back({code::PLAY_ON_DONE, {}});
            return out;
        }
        const uint32_t sec = uint32_t(m_posMs / 1000);
        const uint32_t usec = uint32_t(m_posMs % 1000) * 1000;
        // Audio is sent only at normal speed and only when a tick begins. This catches up every 40
        // ms block up to the position, so a tick that is cut short and resumed does not repeat
        // audio.
        if (!trick && m_tickDone == 0) {
            const uint32_t audio = m_setup.audioMask & m_mask;
            while (audio && m_nextAudioMs <= m_posMs) {
                const uint32_t asec = uint32_t(m_nextAudioMs / 1000);
                const uint32_t ausec = uint32_t(m_nextAudioMs % 1000) * 1000;
                out.push_back({code::PLAY_DATA, BuildLiveAudio(audio, asec, ausec, m_audioSample)});
                m_audioSample += kAudioSlotSize;
                m_nextAudioMs += kAudioPeriodMs;
            }
        }
        // m_tickDone keeps which channels already went out at this tick, so when credits run out
        // mid-tick the next Pump resumes the remaining channels at the same time stamp. A channel
        // without a clip is marked sent but costs no credit.
        for (int ch = 0; ch < 16 && m_balance > 0; ++ch) {
            const uint32_t bit = 1u << ch;
            if (!(m_mask & bit) || (m_tickDone & bit))
                continue;
            m_tickDone |= bit;
            if (ch >= int(clips.size()) || clips[ch].empty())
                continue;
            const auto& clip = clips[ch];
            // Trick play repeats each clip's first frame, marked key; normal play cycles through
            // the clip with a counter per channel.
            const EncodedFrame& f = trick ? clip[0] : clip[m_frameIndex[ch]++ % clip.size()];
            out.push_back({code::PLAY_DATA, BuildPlayVideo(ch, f.data, f.key || trick, m_setup.width, m_setup.height,
                                                         sec, usec, (m_setup.badNameMask & bit) != 0,
                                                         m_setup.lengthExtra)});
            --m_balance;
        }
        // The position moves only when every masked channel has been handled, backward when the
        // speed is negative.
        if ((m_tickDone & m_mask) == m_mask) {
            m_tickDone = 0;
            m_posMs += backward ? -TickMs() : TickMs();
        }
    }
    // PLAY_DATA_FINISH goes out once per credit grant, when the balance reaches 0.
    if (m_balance == 0 && !m_finishSent) {
        m_finishSent = true;
        out.push_back({playcode::PLAY_DATA_FINISH, {}});
    }
    return out;
}

}  // namespace rzsim
