// How the microphone's chunks leave the client: the session sends each one
// as a whole message under its send lock. The microphone never touches the
// socket itself.
#pragma once

#include <array>
#include <cstddef>

#include "platform/sys/WinTypes.h"

// The four words of the 16-byte packet header, host order; the session puts
// them on the wire big-endian.
using TalkHeader = std::array<DWORD, 4>;

class ITalkSender {
public:
    virtual ~ITalkSender() = default;
    // Sends header and payload as one message. FALSE when it was not sent.
    // Called on the microphone's sender thread.
    virtual BOOL SendTalkMessage(const TalkHeader& header, const BYTE* payload, size_t length) = 0;
};
