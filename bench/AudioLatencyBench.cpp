// Live sound latency through the audio output: one channel's numbered blocks
// arrive every 40 ms, as from the recorder, and go through the audio output
// and its sound buffer to SDL's disk driver playing at real-time pace. Per
// block: the time from its arrival to the device callback copying its first
// sample, leaving out the first 3 s (the live rule's start-up halts); the
// blocks never played; and the time from the block that completes a gather
// to the chunk's write.
//
// Goal, with B = AudioBuf x 4 + 5 blocks (13 by default): p99 latency at most
// (2B - 1) x 40 + 32 ms (B - 1 blocks of gathering, at most one chunk of lag,
// one device period), 1,032 ms at AudioBuf 2; the write at most 3 ms after
// the completing block at p99.
//
// The feeder stands where the session's live-data handler will stand; the
// measured path from the audio output's queue down is the client's own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/SideBySide.h"

#include "media/AudioOutThread.h"
#include "media/DirectSoundOut.h"
#include "media/MuLaw.h"
#include "platform/sound/SoundBuffer.h"
#include "platform/sound/SoundDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAudioBuf = 2;
constexpr int kRunMs = 20000;
constexpr int kSkipMs = 3000;
constexpr int kCadenceMs = 40;
constexpr int kBlocks = kRunMs / kCadenceMs;

// Each block starts with a marker: the loudest negative code, then its
// number in four nibble codes from 0x10-0x1F; the rest is silence.
constexpr BYTE kMarkCode = 0x00;
constexpr BYTE kNibbleBase = 0x10;

void MakeBlock(int n, BYTE* block)
{
    std::fill(block, block + kAudioBlockBytes, BYTE{0xFF});
    block[0] = kMarkCode;
    for (int i = 0; i < 4; ++i)
        block[1 + i] = static_cast<BYTE>(kNibbleBase + ((n >> (12 - 4 * i)) & 0xF));
}

int NibbleOf(SHORT s)
{
    for (int v = 0; v < 16; ++v)
        if (MuLawToLinear(static_cast<BYTE>(kNibbleBase + v)) == s)
            return v;
    return -1;
}

// Sits between the device and the sound buffer and notes when each block's
// first sample is copied out. Written on the device thread only, read after
// the device is closed.
class LatencyTap : public ISoundSource {
public:
    explicit LatencyTap(CSoundBuffer* buffer) : m_buffer(buffer), m_seen(kBlocks, Clock::time_point{}) {}

    void Render(BYTE* out, DWORD bytes) override
    {
        m_buffer->Render(out, bytes);
        const Clock::time_point now = Clock::now();
        const int samples = static_cast<int>(bytes / 2);
        for (int i = 0; i < samples; ++i) {
            SHORT s;
            std::memcpy(&s, out + 2 * i, 2);
            // A marker may straddle two periods: keep its start's time.
            if (m_pending >= 0) {
                const int v = NibbleOf(s);
                if (v < 0) {
                    m_pending = -1;
                } else {
                    m_number = (m_number << 4) | v;
                    if (++m_pending == 4) {
                        if (m_number < kBlocks && m_seen[m_number] == Clock::time_point{})
                            m_seen[m_number] = m_markTime;
                        m_pending = -1;
                    }
                }
            }
            if (s == MuLawToLinear(kMarkCode)) {
                m_pending = 0;
                m_number = 0;
                m_markTime = now;
            }
        }
    }
    const std::vector<Clock::time_point>& Seen() const { return m_seen; }

private:
    CSoundBuffer* m_buffer;
    std::vector<Clock::time_point> m_seen;
    int m_pending = -1;
    int m_number = 0;
    Clock::time_point m_markTime;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void BM_LiveSoundLatency(benchmark::State& state)
{
    const std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/rz_audio_latency_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");  // real-time pace

    for (auto _ : state) {
        LoadNote load("live sound latency");
        CAudioOutThread::Options options;
        options.soundOutput =
            std::make_unique<CDirectSoundOut>(AudioTiming::Live, CDirectSoundOut::Options{false, true, nullptr});
        CAudioOutThread out(AudioTiming::Live, kAudioBuf, std::move(options));
        const int perWrite = out.BlocksPerWrite();
        LatencyTap tap(out.SoundOutput()->Buffer());
        CSoundOutputDevice device;
        if (!out.SoundOutput()->Buffer() || !device.Open(&tap)) {
            state.SkipWithError("no sound device (SDL disk driver)");
            break;
        }

        std::vector<Clock::time_point> arrival(kBlocks);
        std::vector<double> gatherToWrite;
        const Clock::time_point start = Clock::now();
        BYTE block[kAudioBlockBytes];
        for (int n = 0; n < kBlocks; ++n) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kCadenceMs * n));
            MakeBlock(n, block);
            const int writes = out.WriteCount();
            arrival[n] = Clock::now();
            out.QueueBlock(0, block, sizeof block);
            if ((n + 1) % perWrite == 0 && n > perWrite) {
                // This block completes a gather: wait for its chunk's write.
                const Clock::time_point deadline = arrival[n] + std::chrono::milliseconds(kCadenceMs / 2);
                while (out.WriteCount() == writes && Clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (out.WriteCount() != writes)
                    gatherToWrite.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - arrival[n]).count());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        device.Close();

        std::vector<double> latency;
        int neverPlayed = 0;
        int counted = 0;
        // Blocks after the last whole gather are never written, by design.
        const int gathered = kBlocks / perWrite * perWrite;
        for (int n = 0; n < gathered; ++n) {
            if (arrival[n] - start < std::chrono::milliseconds(kSkipMs))
                continue;
            ++counted;
            const Clock::time_point seen = tap.Seen()[n];
            if (seen == Clock::time_point{})
                ++neverPlayed;
            else
                latency.push_back(std::chrono::duration<double, std::milli>(seen - arrival[n]).count());
        }
        const double goal = (2.0 * perWrite - 1) * kCadenceMs + 32;
        state.counters["p50_ms"] = Percentile(latency, 0.5);
        state.counters["p99_ms"] = Percentile(latency, 0.99);
        state.counters["max_ms"] = latency.empty() ? 0 : *std::max_element(latency.begin(), latency.end());
        state.counters["never_played"] = neverPlayed;
        state.counters["write_p99_ms"] = Percentile(gatherToWrite, 0.99);
        std::printf("live sound latency (AudioBuf %d, %d blocks a write, %d blocks measured): p50 %.0f ms, p99 %.0f ms "
                    "(goal <= %.0f), max %.0f ms, never played %d; gather to write p99 %.2f ms (goal <= 3)\n",
                    kAudioBuf, perWrite, counted, Percentile(latency, 0.5), Percentile(latency, 0.99), goal,
                    latency.empty() ? 0.0 : *std::max_element(latency.begin(), latency.end()), neverPlayed,
                    Percentile(gatherToWrite, 0.99));
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_LiveSoundLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
