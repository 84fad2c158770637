/*
 * Drives the PC speaker volume and mute through ALSA's simple mixer. Open attaches to a card and
 * keeps the first of "Master" or "PCM" that has a playback volume or switch; Impl holds the handle
 * and that element, and Close clears both. The readers call Refresh first so that changes made by
 * other programs are seen, read the front-left channel and scale it with MixerToUnit. SetVolume
 * scales back with MixerFromUnit and writes every channel.
 */
#include "platform/sound/Mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "platform/sys/Trace.h"

int MixerToUnit(long raw, long min, long max)
{
    // An empty or inverted range reads as 0.
    if (max <= min)
        return 0;
    raw = std::clamp(raw, min, max);
    const long long span = static_cast<long long>(max) - min;
    // Adding span/2 rounds to nearest, and 64-bit arithmetic keeps the product from overflowing.
    // Example: min 0, max 100, raw 50 gives (50*65535+50)/100 = 32768.
    return static_cast<int>(((static_cast<long long>(raw) - min) * kMixerVolumeMax + span / 2) / span);
}

long MixerFromUnit(int volume, long min, long max)
{
    // With an empty or inverted range every volume maps to min.
    if (max <= min)
        return min;
    volume = std::clamp(volume, 0, kMixerVolumeMax);
    const long long span = static_cast<long long>(max) - min;
    // Example: volume 32768, min 0, max 100 gives (3276800+32767)/65535 = 50, the inverse of
    // MixerToUnit's result.
    return static_cast<long>(min + (volume * span + kMixerVolumeMax / 2) / kMixerVolumeMax);
}

struct CVolumeMixer::Impl {
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* elem = nullptr;  // Master, else PCM

    // Picks up changes other programs made since the last call.
    void Refresh()
    {
        if (mixer)
            snd_mixer_handle_events(mixer);
    }
};

CVolumeMixer::CVolumeMixer() : m_impl(std::make_unique<Impl>()) { Open(); }

CVolumeMixer::~CVolumeMixer() { Close(); }

BOOL CVolumeMixer::Open(const char* card)
{
    // Closing first means a second Open replaces the old handle instead of leaking it.
    Close();
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return FALSE;
    // A handle that fails part way through is closed here, so the object stays closed.
    if (snd_mixer_attach(mixer, card ? card : "default") < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0
        || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        TRACE("mixer: no mixer on %s\n", card ? card : "default");
        return FALSE;
    }
    snd_mixer_elem_t* found = nullptr;
    // "Master" is tried before "PCM". An element that has neither a playback volume nor a switch
    // is skipped.
    for (const char* name : {"Master", "PCM"}) {
        snd_mixer_selem_id_t* sid = nullptr;
        // If the id cannot be allocated the search ends with nothing found, so Open fails.
        if (snd_mixer_selem_id_malloc(&sid) < 0)
            break;
        snd_mixer_selem_id_set_index(sid, 0);
        snd_mixer_selem_id_set_name(sid, name);
        snd_mixer_elem_t* e = snd_mixer_find_selem(mixer, sid);
        snd_mixer_selem_id_free(sid);
        if (e && (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e))) {
            found = e;
            break;
        }
    }
    if (!found) {
        snd_mixer_close(mixer);
        TRACE("mixer: no Master or PCM control\n");
        return FALSE;
    }
    // The handle and element are stored only on full success, so IsOpen stays FALSE after any
    // failure.
    m_impl->mixer = mixer;
    m_impl->elem = found;
    return TRUE;
}

BOOL CVolumeMixer::Close()
{
    // FALSE when nothing was open.
    if (!m_impl->mixer)
        return FALSE;
    const int rc = snd_mixer_close(m_impl->mixer);
    m_impl->mixer = nullptr;
    m_impl->elem = nullptr;
    return rc == 0 ? TRUE : FALSE;
}

BOOL CVolumeMixer::IsOpen() const { return m_impl->elem ? TRUE : FALSE; }

int CVolumeMixer::GetVolume()
{
    snd_mixer_elem_t* e = m_impl->elem;
    if (!e || !snd_mixer_selem_has_playback_volume(e))
        return -1;
    m_impl->Refresh();
    long min = 0, max = 0, raw = 0;
    // A failed reading returns 0, which IMixer's default ReadVolume also treats as a failure.
    if (snd_mixer_selem_get_playback_volume_range(e, &min, &max) < 0
        || snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &raw) < 0)
        return 0;
    return MixerToUnit(raw, min, max);
}

BOOL CVolumeMixer::SetVolume(int volume)
{
    snd_mixer_elem_t* e = m_impl->elem;
    if (!e || !snd_mixer_selem_has_playback_volume(e))
        return FALSE;
    long min = 0, max = 0;
    // If the range cannot be read nothing is written, yet the result is still TRUE.
    if (snd_mixer_selem_get_playback_volume_range(e, &min, &max) == 0)
        snd_mixer_selem_set_playback_volume_all(e, MixerFromUnit(volume, min, max));
    // Found is enough: the main window goes on whatever the card did.
    return TRUE;
}

BOOL CVolumeMixer::IsMuted()
{
    snd_mixer_elem_t* e = m_impl->elem;
    if (!e || !snd_mixer_selem_has_playback_switch(e))
        return FALSE;
    m_impl->Refresh();
    int on = 1;
    if (snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
        return FALSE;
    // The switch is "sound on": off means muted.
    return on == 0 ? TRUE : FALSE;
}

BOOL CVolumeMixer::ReadVolume(int* volume)
{
    snd_mixer_elem_t* e = m_impl->elem;
    // Unlike GetVolume, a failed reading gives FALSE here, so a real volume of 0 is stored and
    // reported.
    if (!volume || !e || !snd_mixer_selem_has_playback_volume(e))
        return FALSE;
    m_impl->Refresh();
    long min = 0, max = 0, raw = 0;
    if (snd_mixer_selem_get_playback_volume_range(e, &min, &max) < 0 ||
        snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &raw) < 0)
        return FALSE;
    *volume = MixerToUnit(raw, min, max);
    return TRUE;
}

BOOL CVolumeMixer::ReadMute(BYTE* muted)
{
    snd_mixer_elem_t* e = m_impl->elem;
    if (!muted || !e || !snd_mixer_selem_has_playback_switch(e))
        return FALSE;
    m_impl->Refresh();
    int on = 1;
    if (snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
        return FALSE;
    *muted = on == 0 ? 1 : 0;
    return TRUE;
}

BOOL CVolumeMixer::SetMute(BYTE mute)
{
    snd_mixer_elem_t* e = m_impl->elem;
    if (!e || !snd_mixer_selem_has_playback_switch(e))
        return FALSE;
    // Muting turns the switch off (0) on every channel.
    return snd_mixer_selem_set_playback_switch_all(e, mute ? 0 : 1) == 0 ? TRUE : FALSE;
}
