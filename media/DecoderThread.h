// A decoder object: one per shown channel while a stream runs. Producers
// (the live receive path, the playback pacers) append decoder blocks to its
// work queue; its thread takes them in order, lets through only what may be
// shown and can be decoded (key-frame gating), decodes through the decoder
// module's table, copies the picture into the channel's frame buffer, builds
// the tile's texts and has the tile drawn.
#pragma once

#include <atomic>
#include <string>

#include "media/Hi264Api.h"
#include "media/WorkQueue.h"
#include "platform/sys/Sync.h"

class CVideoWnd;

// What a decoder object asks of its owner (the main window and, through it,
// the session or the local player). Any thread; nothing here may wait for
// the UI thread.
class IDecoderOwner {
public:
    virtual ~IDecoderOwner() = default;
    // The decoder module's table; null: no decoder (nothing is decoded).
    virtual const Hi264Api* DecoderApi() = 0;
    // Serialises decoder creation and destruction across all channels.
    virtual CRITICAL_SECTION* DecoderLibLock() = 0;
    virtual CVideoWnd* VideoWnd() = 0;
    // While live view runs: true when a frame of this channel must not reach
    // the decoder (video loss, a covert channel the account may not see, no
    // live permission).
    virtual bool RefuseLive(int channel) { (void)channel; return false; }
    // The local camera name (empty: none).
    virtual std::string CameraName(int channel) { (void)channel; return {}; }
    // The recorder keeps its titles in UTF-16, and a channel's title (UTF-8).
    virtual bool UnicodeTitles() { return false; }
    virtual std::string RecorderTitle(int channel) { (void)channel; return {}; }
    // The play clock of remote (view 2) or local (view 3) playback; 0: none.
    virtual DWORD PlayClockTime(int viewKind) { (void)viewKind; return 0; }
    // The audio mark a channel should carry: kAudioMarkUnchanged, -1 none,
    // 0 the selected audio channel, 1 a channel with audio.
    static constexpr int kAudioMarkUnchanged = -2;
    virtual int AudioMarkState(int viewKind, int channel)
    {
        (void)viewKind;
        (void)channel;
        return kAudioMarkUnchanged;
    }
};

class CDecoderThread {
public:
    // Starts the thread at once.
    CDecoderThread(IDecoderOwner* owner, int channel);
    ~CDecoderThread();
    CDecoderThread(const CDecoderThread&) = delete;
    CDecoderThread& operator=(const CDecoderThread&) = delete;

    // Producer side: takes ownership of a block made by NewDecoderBlock; false
    // when the queue is gone (the caller frees the block).
    bool Append(void* block, bool setEvent = true) { return m_queue.Append(block, setEvent); }
    CWorkQueue& Queue() { return m_queue; }

    // The owner's stop sequence: waits (10 ms polls) until the queue is
    // drained, sets the stop flag, waits until the thread has ended. The
    // object may then be deleted.
    void Stop(DWORD drainTimeoutMs = 10000);
    // Releases the queue (frees what is left) and the handles; the owner
    // waits for the thread first.
    void DestroyWindow();

    bool IsRunning() const { return m_uThreadId.load() != 0; }
    BOOL IsSkippingToKey() const { return m_bSkipToKey.load(); }
    int Channel() const { return m_nChannel; }
    CRITICAL_SECTION* PictureLock() { return &m_csPicture; }
    // Taken while the live mask bit of this channel is set.
    CRITICAL_SECTION* AuxLock() { return &m_csAux; }

    // Counters for tests and the benchmark.
    unsigned DecoderCreates() const { return m_nCreates.load(); }
    unsigned PicturesShown() const { return m_nShown.load(); }

    // Sets the channel's audio mark from the owner's answer.
    void UpdateAudioMark(int viewKind, int channel, const std::string& caption, int charWidth);

private:
    static unsigned ThreadMain(void* arg);
    void Run();
    void DoneWithBlock();

    IDecoderOwner* m_pOwner;
    int m_nChannel;
    std::atomic<BYTE> m_bStop{0};
    std::atomic<DWORD> m_uThreadId{0};
    HANDLE m_hThread = nullptr;
    CRITICAL_SECTION m_csAux;
    CRITICAL_SECTION m_csPicture;
    std::atomic<BYTE> m_bSkipToKey{1};
    CWorkQueue m_queue;
    std::atomic<unsigned> m_nCreates{0};
    std::atomic<unsigned> m_nShown{0};
};

// Copies a decoded picture into a tight Y, U, V frame buffer of width x
// height, row by row, never past `capacity` bytes whatever the picture's
// strides or size say; rows or columns the picture lacks are filled black
// (Y 16, U and V 128). False when the buffer is too small for the size.
bool CopyPictureToFrame(const Hi264Picture& pic, int width, int height, unsigned char* frame, size_t capacity);
