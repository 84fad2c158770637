// Runs bytes "from the recorder" through the client's whole receive path:
// header, framing, reassembly and dispatch to every handler, pushed records,
// rights, the setup database and live data, with consumers and windows that
// read every byte they are handed.
//
// The bytes are read from memory on the calling thread, the protocol's fixed
// pauses return at once and one session is reused from input to input, so an
// input costs microseconds instead of a connection's threads and sleeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The first byte chooses what the client has done before the stream starts:
// bit 0 asked for the setup database, bit 1 has a setup window open (a reply
// has nowhere to go), bit 2 sent a relay command, bits 3-4 opened a PTZ
// panel, bit 5 has a download running, bit 6 has the search window waiting
// for a reply of every kind, bit 7 asked for a play and sent a setup update.
// A reply asked for nothing is dropped unread. The rest is the stream.
void RunRecorderBytes(const std::uint8_t* data, std::size_t size);

// Where the search window of RunRecorderBytes hands each whole search reply
// it is posted (kind as the session's SearchReply: 0 month, 1 day, 2 event,
// 3 log, 4 system, 5 status), the window's own copy handed on; null:
// nowhere.
using SearchReplySink = void (*)(int kind, std::vector<std::uint8_t>&& bytes);
void SetSearchReplySink(SearchReplySink sink);
