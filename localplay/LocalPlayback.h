// What starts a local playback from a play request, and the real decoder
// and sound stages the player drives: the piece the local search window's
// play request handler and the main window call.
#pragma once

#include <functional>
#include <memory>

#include "localplay/LocalPlayer.h"

class CSessionWnd;
class IDecoderOwner;

namespace localplay {

// The notice of a request that finds nothing to play (category 4).
constexpr LPARAM kNoticeNothingToPlay = 0x40000;

struct LocalPlayContext {
    std::string folder;               // the Download folder, trailing '/'
    CLocalPlayList* list = nullptr;   // the video window's play list
    CSessionWnd* session = nullptr;   // null while not connected
    // A player over the list, not yet started.
    std::function<std::unique_ptr<CLocalPlayer>()> makePlayer;
    std::function<void(LPARAM)> postNotice;
};

// The request handler's work after the pages are gone: builds the play list
// from a copy of the request; when a node holds the time, stops live video
// (a logged-in session with live on), starts a player and sends it play (8)
// and returns it. Otherwise the list stays empty, the notice is posted and
// null comes back. A player that fails to start is dropped.
std::unique_ptr<CLocalPlayer> StartLocalPlayback(LocalPlayRequest request, const LocalPlayContext& ctx);

// One decoder object per channel, owned by the sink.
DecoderSinkFactory DecoderThreadSinks(IDecoderOwner* owner);
// The sound output of local play (the live timing rule) with the AudioBuf
// setting.
AudioOutputFactory LocalAudioOutputs();

} // namespace localplay
