// The speaker volume and mute of the PC, as the main window saves, drives
// and restores them. Volumes run 0..65535. Without a mixer every call fails
// quietly: GetVolume gives -1, IsMuted FALSE, SetVolume and SetMute FALSE.
#pragma once

#include <memory>

#include "platform/sys/WinTypes.h"

constexpr int kMixerVolumeMax = 65535;

class IMixer {
public:
    virtual ~IMixer() = default;
    // -1 when there is no volume control, 0 when it cannot be read.
    virtual int GetVolume() = 0;
    // TRUE once the volume control was found, whatever the setting did.
    // Values outside 0..65535 are clamped.
    virtual BOOL SetVolume(int volume) = 0;
    // FALSE also when there is no mute control or it cannot be read.
    virtual BOOL IsMuted() = 0;
    virtual BOOL SetMute(BYTE mute) = 0;
    // The same two readings, FALSE (nothing stored) unless the control was
    // there and could be read: only a state that was read is put back.
    virtual BOOL ReadVolume(int* volume)
    {
        // GetVolume's 0 may be a failed reading: here it counts as one.
        const int v = GetVolume();
        if (v <= 0 || !volume)
            return FALSE;
        *volume = v;
        return TRUE;
    }
    virtual BOOL ReadMute(BYTE* muted)
    {
        if (!muted)
            return FALSE;
        *muted = IsMuted() ? 1 : 0;
        return TRUE;
    }
};

// The default sound card's "Master" control, else its "PCM", over ALSA's
// simple mixer. Opened at construction and closed at destruction.
class CVolumeMixer : public IMixer {
public:
    CVolumeMixer();
    ~CVolumeMixer() override;
    CVolumeMixer(const CVolumeMixer&) = delete;
    CVolumeMixer& operator=(const CVolumeMixer&) = delete;

    // `card` is an ALSA control name ("default", "hw:0"); tests pass one
    // that does not exist.
    BOOL Open(const char* card = "default");
    BOOL Close();
    BOOL IsOpen() const;

    int GetVolume() override;
    BOOL SetVolume(int volume) override;
    BOOL IsMuted() override;
    BOOL SetMute(BYTE mute) override;
    BOOL ReadVolume(int* volume) override;
    BOOL ReadMute(BYTE* muted) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A mixer in memory for tests: the controls it has, their values and how
// often each was set.
class CFakeMixer : public IMixer {
public:
    bool hasVolume = true;
    bool hasMute = true;
    bool readFails = false;
    int volume = 30000;
    bool muted = true;
    int volumeSets = 0;
    int muteSets = 0;

    int GetVolume() override
    {
        if (!hasVolume)
            return -1;
        return readFails ? 0 : volume;
    }
    BOOL SetVolume(int value) override
    {
        if (!hasVolume)
            return FALSE;
        ++volumeSets;
        volume = value < 0 ? 0 : value > kMixerVolumeMax ? kMixerVolumeMax : value;
        return TRUE;
    }
    BOOL IsMuted() override { return hasMute && !readFails && muted ? TRUE : FALSE; }
    BOOL ReadVolume(int* out) override
    {
        if (!hasVolume || readFails || !out)
            return FALSE;
        *out = volume;
        return TRUE;
    }
    BOOL ReadMute(BYTE* out) override
    {
        if (!hasMute || readFails || !out)
            return FALSE;
        *out = muted ? 1 : 0;
        return TRUE;
    }
    BOOL SetMute(BYTE mute) override
    {
        if (!hasMute)
            return FALSE;
        ++muteSets;
        muted = mute != 0;
        return TRUE;
    }
};

// Scaling between a control's own range and 0..65535, rounded to nearest.
int MixerToUnit(long raw, long min, long max);
long MixerFromUnit(int volume, long min, long max);
