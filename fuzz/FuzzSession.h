// Runs bytes "from the recorder" through the client's whole receive path:
// header, framing, reassembly and dispatch, with consumers that read every
// byte they are handed.
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte chooses what the client has asked for before the stream
// starts (bit 0: the setup database); the rest is the stream itself.
void RunRecorderBytes(const std::uint8_t* data, std::size_t size);
