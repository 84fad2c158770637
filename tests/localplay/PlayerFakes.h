// Stand-ins for what the local player drives: a clock that sleeps no real
// time (and can hold the threads until a test has set the player up), a
// host that records what would reach the windows, decoder sinks that record
// the frames they are given, and an audio output that records its blocks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localplay/LocalPlayer.h"
#include "media/FrameDescriptor.h"
#include "tests/support/Waits.h"

namespace rztest {

class FakeClock : public localplay::IPlayerClock {
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(DWORD ms) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_hold; });
        }
        m_now += ms;
        // Let the other threads run; no real time is waited for.
        std::this_thread::sleep_for(std::chrono::microseconds(ms ? 20 : 1));
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    void Go()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = false;
        }
        m_cv.notify_all();
    }

private:
    std::atomic<std::uint64_t> m_now{1000000};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_hold = false;
};

struct ReleasedFrame {
    int channel;
    int type;
    DWORD time;
    DWORD usec;
    DWORD generation;
    std::string name;
    std::uint64_t at;  // the fake clock when it was queued
    size_t length;
    std::uint32_t word0, word1;
};

struct FrameLog {
    std::mutex mutex;
    std::vector<ReleasedFrame> frames;
    std::vector<ReleasedFrame> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.clear();
    }
};

class FakeSink : public localplay::ILocalDecoderSink {
public:
    FakeSink(FrameLog* log, localplay::IPlayerClock* clock) : m_log(log), m_clock(clock) {}
    bool Append(void* block) override
    {
        FrameDescriptor d;
        PacketWords p{};
        const std::uint8_t* data = nullptr;
        if (ReadDecoderBlock(block, &d, &p, &data)) {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->frames.push_back({d.channel, d.frame_type, d.time_sec, d.time_usec, d.generation,
                                     std::string(d.name, strnlen(d.name, sizeof d.name)), m_clock->NowMs(), d.length,
                                     p[0], p[1]});
        }
        FreeQueueBlock(block);
        return true;
    }
    int Pending() override { return 0; }

private:
    FrameLog* m_log;
    localplay::IPlayerClock* m_clock;
};

struct AudioLog {
    std::mutex mutex;
    std::vector<std::vector<BYTE>> blocks;
    std::vector<std::uint64_t> at;
    std::atomic<int> created{0}, resets{0}, resumes{0};
    std::vector<std::vector<BYTE>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks;
    }
};

class FakeAudioOut : public IAudioOutput {
public:
    FakeAudioOut(AudioLog* log, localplay::IPlayerClock* clock) : m_log(log), m_clock(clock) { ++log->created; }
    BOOL QueueBlock(int, const BYTE* block, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->blocks.emplace_back(block, block + length);
        m_log->at.push_back(m_clock->NowMs());
        return TRUE;
    }
    void Pause() override {}
    void Resume() override { ++m_log->resumes; }
    void Reset() override { ++m_log->resets; }
    int Pending() override { return 0; }
    void Stop() override {}

private:
    AudioLog* m_log;
    localplay::IPlayerClock* m_clock;
};

class FakeHost : public localplay::ILocalPlayerHost {
public:
    std::mutex mutex;
    std::vector<int> layouts;             // split codes set on a first file
    std::vector<localplay::PageTable> pageTables;
    std::vector<DWORD> shown;             // ShowChannels masks
    std::vector<std::pair<int, int>> logs;
    std::vector<std::pair<int, int>> buttons;
    std::atomic<DWORD> sliderRange{0}, sliderPos{0}, clock{0};
    std::atomic<int> view{-1}, toolbarShown{0}, toolbarClosed{0}, rechecks{0}, ended{0};
    std::atomic<int> watermark[16];
    std::atomic<WORD> visible{0xFFFF};
    std::atomic<bool> watermarkOn{false};
    std::atomic<bool> waveOut{true};
    std::atomic<int> selectedAudio{-1};
    std::atomic<std::int32_t> sum{0};

    FakeHost()
    {
        for (auto& w : watermark)
            w = -9;
    }
    // Called with the button turned on, outside the lock, on the caller's
    // thread (the reader's when the player pauses itself).
    std::function<void(int)> onPlayButtons;
    void SetPlayButtons(int on, int toolbarOn) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            buttons.emplace_back(on, toolbarOn);
        }
        if (onPlayButtons)
            onPlayButtons(on);
    }
    void EnablePlayButtons(bool) override {}
    void SetSliderRange(DWORD max) override { sliderRange = max; }
    void SetSliderPos(DWORD pos) override { sliderPos = pos; }
    void SetMainClock(DWORD time) override { clock = time; }
    void SetLocalLayout(int split, const localplay::PageTable& pages) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        layouts.push_back(split);
        pageTables.push_back(pages);
    }
    void SetPageTable(const localplay::PageTable& pages) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        pageTables.push_back(pages);
    }
    void ShowChannels(DWORD mask) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(mask);
    }
    void EndLocalView() override { ++ended; }
    void RepaintVideo(DWORD) override {}
    void ShowPlayToolbar() override { ++toolbarShown; }
    void ClosePlayToolbar() override { ++toolbarClosed; }
    void RecheckToolbar() override { ++rechecks; }
    void WriteClientLog(int kind, int subKind) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        logs.emplace_back(kind, subKind);
    }
    void SetViewState(int state) override { view = state; }
    WORD VisibleChannelMask() override { return visible.load(); }
    void ClearNewMask() override {}
    void SetWatermarkState(int channel, int state) override
    {
        if (channel >= 0 && channel < 16)
            watermark[channel] = state;
    }
    void ClearAudioMark(int) override {}
    bool WatermarkSetting() override { return watermarkOn.load(); }
    int AudioBufSetting() override { return 2; }
    bool WaveOutPresent() override { return waveOut.load(); }
    std::int32_t WatermarkSum(const BYTE*, int) override { return sum.load(); }
    int SelectedAudioChannel() override { return selectedAudio.load(); }
    void SetSelectedAudioChannel(int channel) override { selectedAudio = channel; }
    // As the main window counts: the selected channel's place among the
    // mask's channels; with none selected the lowest becomes the selected
    // one; a channel the mask lacks gets the place after its last.
    int AudioChannelSlot(DWORD mask) override
    {
        int slot = 0;
        for (int c = 0; c < 16; ++c) {
            if (!(mask & (1u << c)))
                continue;
            if (selectedAudio.load() == -1)
                selectedAudio = c;
            if (c == selectedAudio.load())
                return slot;
            ++slot;
        }
        return slot;
    }
    void ClearRememberedMask() override {}
};

// Polls (real time) until `done` holds or `ms` passed.
template <typename F>
bool WaitFor(F done, int ms = kEventWaitMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace rztest
