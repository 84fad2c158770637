/*
 * Builds a play list from a request, stops live video when a logged-in session has it on, then
 * creates, starts and plays a player. It also supplies the decoder-thread sinks and live-timed
 * audio outputs that the player's factories return.
 */
#include "localplay/LocalPlayback.h"

#include "media/DecoderThread.h"
#include "platform/sys/Trace.h"
#include "session/SessionWnd.h"

namespace localplay {

namespace {

class CDecoderThreadSink : public ILocalDecoderSink {
public:
    CDecoderThreadSink(IDecoderOwner* owner, int channel) : m_thread(owner, channel) {}
    ~CDecoderThreadSink() override
    {
        // The player has stopped: what is still queued is dropped.
        m_thread.Stop(0);
        // Runs after Stop, so the decoder's window goes only once its queue is dropped.
        m_thread.DestroyWindow();
    }
    bool Append(void* block) override { return m_thread.Append(block); }
    int Pending() override { return m_thread.Queue().Pending(); }

private:
    CDecoderThread m_thread;
};

} // namespace

std::unique_ptr<CLocalPlayer> StartLocalPlayback(LocalPlayRequest request, const LocalPlayContext& ctx)
{
    // Without a list or a player maker, null comes back and no notice is posted.
    if (!ctx.list || !ctx.makePlayer)
        return nullptr;
    if (!BuildPlayList(ctx.folder, request, ctx.list)) {
        TRACE("Local play: nothing at %u\n", request.start);
        if (ctx.postNotice)
            ctx.postNotice(kNoticeNothingToPlay);
        return nullptr;
    }
    // Live video stops only once the list holds something to play.
    if (ctx.session && ctx.session->IsLoggedIn() && ctx.session->IsLiveOn())
        ctx.session->StopLive();
    std::unique_ptr<CLocalPlayer> player = ctx.makePlayer();
    // A player that fails to start is destroyed here as the unique_ptr goes out of scope.
    if (!player || !player->StartPlay())
        return nullptr;
    player->PlayControl(CLocalPlayer::kPlay);
    return player;
}

DecoderSinkFactory DecoderThreadSinks(IDecoderOwner* owner)
{
    // Each call makes a separate sink that owns its own decoder thread for that channel, all
    // sharing the captured owner.
    return [owner](int channel) -> std::unique_ptr<ILocalDecoderSink> {
        return std::make_unique<CDecoderThreadSink>(owner, channel);
    };
}

AudioOutputFactory LocalAudioOutputs()
{
    return [](int audioBuf) { return CreateAudioOutput(AudioTiming::Live, audioBuf); };
}

} // namespace localplay
