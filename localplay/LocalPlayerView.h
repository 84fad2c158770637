// The player's host over the real video window: what the player asks of the
// video window and the main window, carried to the UI thread. Calls that
// change a widget are posted; what arrives after the view is gone is
// dropped. The slider and clock updates of every frame are merged so that
// one post carries the newest value.
#pragma once

#include <atomic>
#include <memory>

#include "localplay/LocalPlayerHost.h"

class CVideoWnd;

namespace localplay {

// What only the main window does for the player. UI thread unless noted.
class ILocalPlayMainControls {
public:
    virtual ~ILocalPlayMainControls() = default;
    virtual void SetPlayButtons(int on, int toolbarOn) = 0;
    virtual void EnablePlayButtons(bool enable) = 0;
    virtual void SetSliderRange(DWORD max) = 0;
    virtual void SetSliderPos(DWORD pos) = 0;
    virtual void SetMainClock(DWORD time) = 0;
    // The nine split buttons to 0 and the one of `code` to 1.
    virtual void MarkSplitButton(int code) = 0;
    virtual void ShowPlayToolbar() = 0;
    virtual void ClosePlayToolbar() = 0;
    virtual void RecheckToolbar() = 0;
    virtual void WriteClientLog(int kind, int subKind) = 0;
    // Any thread.
    virtual bool WatermarkSetting() = 0;
    virtual int AudioBufSetting() = 0;
    virtual bool WaveOutPresent() = 0;
    virtual std::int32_t WatermarkSum(const BYTE* data, int length) = 0;
    virtual int SelectedAudioChannel() = 0;
    virtual void SetSelectedAudioChannel(int channel) = 0;
    virtual int AudioChannelSlot(DWORD mask) = 0;
    virtual void ClearRememberedMask() = 0;
};

class CLocalPlayerView : public ILocalPlayerHost {
public:
    // UI thread; both outlive the view.
    CLocalPlayerView(CVideoWnd* wnd, ILocalPlayMainControls* main);
    // UI thread: later posts are dropped.
    ~CLocalPlayerView() override;
    CLocalPlayerView(const CLocalPlayerView&) = delete;
    CLocalPlayerView& operator=(const CLocalPlayerView&) = delete;

    void SetPlayButtons(int on, int toolbarOn) override;
    void EnablePlayButtons(bool enable) override;
    void SetSliderRange(DWORD max) override;
    void SetSliderPos(DWORD pos) override;
    void SetMainClock(DWORD time) override;
    void SetLocalLayout(int splitCode, const PageTable& pages) override;
    void SetPageTable(const PageTable& pages) override;
    void ShowChannels(DWORD mask) override;
    void EndLocalView() override;
    void RepaintVideo(DWORD delayMs) override;
    void ShowPlayToolbar() override;
    void ClosePlayToolbar() override;
    void RecheckToolbar() override;
    void WriteClientLog(int kind, int subKind) override;
    void SetViewState(int state) override;
    WORD VisibleChannelMask() override;
    void ClearNewMask() override;
    void SetWatermarkState(int channel, int state) override;
    void ClearAudioMark(int channel) override;
    bool WatermarkSetting() override { return m_main->WatermarkSetting(); }
    int AudioBufSetting() override { return m_main->AudioBufSetting(); }
    bool WaveOutPresent() override { return m_main->WaveOutPresent(); }
    std::int32_t WatermarkSum(const BYTE* data, int length) override { return m_main->WatermarkSum(data, length); }
    int SelectedAudioChannel() override { return m_main->SelectedAudioChannel(); }
    void SetSelectedAudioChannel(int channel) override { m_main->SetSelectedAudioChannel(channel); }
    int AudioChannelSlot(DWORD mask) override { return m_main->AudioChannelSlot(mask); }
    void ClearRememberedMask() override { m_main->ClearRememberedMask(); }

private:
    struct Shared;
    // Runs `work` on the UI thread unless the view is gone by then.
    template <class F> void Post(F work);

    CVideoWnd* m_wnd;
    ILocalPlayMainControls* m_main;
    std::shared_ptr<Shared> m_shared;
};

} // namespace localplay
