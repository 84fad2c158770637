// The selected audio channel's rules, as pure functions over a channel mask
// (bit n = channel n) so that they can be checked without threads or
// windows. The main window keeps the channel in an atomic, because the
// receive, pacing and decoder threads ask for it.
#pragma once

#include <atomic>
#include <functional>

#include "platform/sys/WinTypes.h"

// Position of *channel among the mask's channels (lowest first). With no
// channel selected (-1) the first mask channel becomes the selection and the
// slot is 0. A channel not in the mask gives the count of mask channels,
// which callers must check against the blocks the packet holds.
int AudioChannelSlot(int* channel, DWORD mask);

// Moves *channel to a mask channel shown on the current page: with
// advanceFirst FALSE the current channel stays when it qualifies
// (UpdateAudioChannel); with TRUE the search starts at the next channel
// (SelAudio). No qualifying channel: -1. A zero mask leaves it alone.
void MoveAudioChannel(int* channel, DWORD mask, const std::function<bool(int)>& shownOnPage, bool advanceFirst);

// Runs `change` (which takes int* channel) on the selected channel and
// stores what it made of it only if nobody stored meanwhile; otherwise it
// runs again on the newer channel, so a selection the user made between the
// load and the store is never undone. Returns what the last run returned.
template <class Change> auto ChangeSelectedChannel(std::atomic<int>& selected, Change change)
{
    int seen = selected.load();
    for (;;) {
        int channel = seen;
        auto result = change(&channel);
        if (channel == seen || selected.compare_exchange_weak(seen, channel))
            return result;
    }
}

// 2 the selected audio channel, 0 not in the audio mask, else 1.
int ChannelAudioState(int channel, int selected, DWORD mask);

// The microphone button asks the recorder at most once every 2000 ms; the
// tick counter wraps, so the unsigned difference decides. lastRequest 0:
// never asked.
constexpr DWORD kMikeRequestIntervalMs = 2000;
bool MikeRequestAllowed(DWORD now, DWORD lastRequest);
