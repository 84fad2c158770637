// What the local player reaches outside itself, each behind one small
// interface so that the engine runs headless in tests: the main window and
// the video window (one host), the per-channel decoder objects, the audio
// output and the clock.
//
// Threads: the player's reader and audio reader call the host from their own
// threads. Everything that changes a widget (buttons, slider, clocks, layout,
// the sub-toolbar) is posted by the host to the UI thread, and a host drops
// what arrives after the player is gone; no call here may wait for the UI
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/AudioOutput.h"
#include "platform/sys/WinTypes.h"

namespace localplay {

class CLocalPlayList;

constexpr int kSplitCodes = 15;
using PageTable = std::array<UINT, kSplitCodes>;

// Main window control ids the player sets.
constexpr int kBtnPlayBack = 341;
constexpr int kBtnPlayForward = 342;
constexpr int kBtnPause = 343;
constexpr int kBtnPlay = 347;
constexpr int kBtnSlowBack = 1011;
constexpr int kBtnSlowForward = 1012;

class ILocalPlayerHost {
public:
    virtual ~ILocalPlayerHost() = default;

    // ---- posted to the UI thread ----------------------------------------------
    // The main window's play buttons 341, 342, 343, 347 and the sub-toolbar's
    // 1011, 1012: `on` is the one button set to state 1; the others of its
    // group go to state 0 (0: all off).
    virtual void SetPlayButtons(int on, int toolbarOn) = 0;
    // StartPlay (true) enables 340-343 and 345-347 and shows the slider;
    // StopPlay (false) sets 341-343 to 0, disables them and hides the slider.
    virtual void EnablePlayButtons(bool enable) = 0;
    virtual void SetSliderRange(DWORD max) = 0;
    virtual void SetSliderPos(DWORD pos) = 0;
    // The main window's clock takes the time of the last frame.
    virtual void SetMainClock(DWORD time) = 0;
    // First file: nine split buttons 0, SetChannelMask(0xFFFF, 1), the split
    // code with its button on, the page table, SetChannelMask(0, 1) and a
    // repaint with erase.
    virtual void SetLocalLayout(int splitCode, const PageTable& pages) = 0;
    // A later file: only the page table.
    virtual void SetPageTable(const PageTable& pages) = 0;
    // SetChannelMask(mask, 0), and BlankTilesNotIn(mask) when it changed.
    virtual void ShowChannels(DWORD mask) = 0;
    // The end of playback: view state 0, split buttons to 16 tiles, split
    // code 14 and the 16-channel page table.
    virtual void EndLocalView() = 0;
    // Repaints the whole video window without erasing, after delayMs.
    virtual void RepaintVideo(DWORD delayMs) = 0;
    // WM_SHOW_PLAY_TOOLBAR with wParam 1.
    virtual void ShowPlayToolbar() = 0;
    // WM_CLOSE_PLAY_TOOLBAR: the sub-toolbar goes (StopPlay without keeping it).
    virtual void ClosePlayToolbar() = 0;
    // The sub-toolbar re-checks its event buttons after a jump.
    virtual void RecheckToolbar() = 0;
    // The client log record (kind, sub-kind).
    virtual void WriteClientLog(int kind, int subKind) = 0;

    // ---- any thread, answered at once ----------------------------------------
    // View state 3 while the player plays; 0 at its end (UI thread in StartPlay).
    virtual void SetViewState(int state) = 0;
    virtual WORD VisibleChannelMask() = 0;
    virtual void ClearNewMask() = 0;
    // -1 none, 0 unmarked, 1 verified, 2 failed.
    virtual void SetWatermarkState(int channel, int state) = 0;
    virtual void ClearAudioMark(int channel) = 0;
    virtual bool WatermarkSetting() = 0;
    virtual int AudioBufSetting() = 0;
    virtual bool WaveOutPresent() = 0;
    // The watermark sum of a frame's data (its low 16 bits are compared).
    virtual std::int32_t WatermarkSum(const BYTE* data, int length) = 0;
    // The selected audio channel (-1 none) and the slot of that channel
    // among a block's mask (the lowest channel becomes the selected one when
    // none is selected): the main window's GetAudioChannelSlot, whose slot
    // for a channel the mask lacks lies past the block's data.
    virtual int SelectedAudioChannel() = 0;
    virtual void SetSelectedAudioChannel(int channel) = 0;
    virtual int AudioChannelSlot(DWORD mask) = 0;
    // Clears the main window's remembered visible channel mask (StartPlay).
    virtual void ClearRememberedMask() = 0;
};

// One channel's decoder object, as the player uses it.
class ILocalDecoderSink {
public:
    virtual ~ILocalDecoderSink() = default;
    // Takes a block made with NewDecoderBlock; false when refused (the
    // caller frees it).
    virtual bool Append(void* block) = 0;
    // Real blocks waiting (placeholders not counted).
    virtual int Pending() = 0;
};
using DecoderSinkFactory = std::function<std::unique_ptr<ILocalDecoderSink>(int channel)>;
using AudioOutputFactory = std::function<std::unique_ptr<IAudioOutput>(int audioBuf)>;

// A monotonic millisecond clock; tests inject one that sleeps no real time.
class IPlayerClock {
public:
    virtual ~IPlayerClock() = default;
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(DWORD ms) = 0;
};
// The steady clock and real sleeps.
IPlayerClock& RealPlayerClock();

} // namespace localplay
