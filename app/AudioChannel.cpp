/*
 * Pure functions for the selected audio channel over a 16-bit channel mask, plus the microphone
 * request throttle. The main window applies the channel functions to its atomic channel through
 * ChangeSelectedChannel.
 */
#include "app/AudioChannel.h"

int AudioChannelSlot(int* channel, DWORD mask)
{
    int slot = 0;
    // Counts the mask channels below *channel. Example: mask 0b1011 (channels 0, 1, 3) and
    // *channel 3 gives slot 2.
    for (int c = 0; c < 16; ++c) {
        if (!(mask & (1u << c)))
            continue;
        if (*channel == -1) {
            *channel = c;
            return 0;
        }
        if (c == *channel)
            return slot;
        ++slot;
    }
    return slot;
}

void MoveAudioChannel(int* channel, DWORD mask, const std::function<bool(int)>& shownOnPage, bool advanceFirst)
{
    mask &= 0xFFFF;
    if (!mask)
        return;
    int top = 0;
    // top is one past the highest mask channel, and advance wraps to 0 after top - 1. Example:
    // mask bits 1 and 4 give top 5, and advance(4) is 0.
    for (int c = 15; c >= 0; --c)
        if (mask & (1u << c)) {
            top = c + 1;
            break;
        }
    auto qualifies = [&](int c) { return c >= 0 && c < 16 && (mask & (1u << c)) && shownOnPage(c); };
    auto advance = [&](int c) { return c < top - 1 ? c + 1 : 0; };
    int c = *channel;
    // top + 1 tries visit every channel below top, so with advanceFirst the starting channel
    // itself is tried last.
    for (int tries = 0; tries <= top; ++tries) {
        if (advanceFirst)
            c = advance(c);
        if (qualifies(c)) {
            *channel = c;
            return;
        }
        if (!advanceFirst)
            c = advance(c);
    }
    *channel = -1;
}

int ChannelAudioState(int channel, int selected, DWORD mask)
{
    if (channel < 0 || channel > 15 || !(mask & (1u << channel)))
        return 0;
    return channel == selected ? 2 : 1;
}

bool MikeRequestAllowed(DWORD now, DWORD lastRequest)
{
    // Example of the wrap: now 100 and lastRequest 0xFFFFFF00 differ by 356, which is below 2000,
    // so the request is refused.
    return static_cast<DWORD>(now - lastRequest) >= kMikeRequestIntervalMs;
}
