/*
 * Runs one decoder thread per shown channel. The constructor starts Run, which takes blocks from
 * the work queue in order and drops blocks the owner refuses, blocks that are invalid, and blocks
 * that cannot be decoded until a key frame arrives. It feeds the rest to the decoder through the
 * owner's table and copies each picture into the channel's frame buffer under the tile and picture
 * locks, then renews the captions and the audio mark and has the tile drawn. m_uThreadId is the
 * shared running flag: it is set before the thread starts and cleared as Run's last step, which
 * Stop polls for.
 */
#include "media/DecoderThread.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/FrameDescriptor.h"
#include "media/VideoLayout.h"
#include "media/VideoWnd.h"
#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"

namespace {

// kMaxRetries caps the extra frame calls made while the first decode asks for more data.
// kMaxPasses caps how many pictures are drained per block, so a decoder that never reports stop
// cannot hold the tile and picture locks indefinitely.
constexpr int kMaxRetries = 10;
constexpr int kMaxPasses = 10;
constexpr int kLongQueue = 100;  // entries (placeholders included) beyond which predicted frames are skipped
constexpr COLORREF kTagColour = RGB(0, 255, 0);
constexpr COLORREF kCaptionColour = RGB(0, 255, 255);

}  // namespace

bool CopyPictureToFrame(const Hi264Picture& pic, int width, int height, unsigned char* frame, size_t capacity)
{
    if (!frame || width <= 0 || height <= 0)
        return false;
    // Example: 352 x 288 needs 101376 luma bytes plus two 176 x 144 chroma planes of 25344 bytes
    // each, so capacity must be at least 152064.
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t luma = w * h;
    const size_t cw = w / 2, ch = h / 2;
    if (capacity < luma + 2 * cw * ch)
        return false;
    // What the picture really holds, whatever the header said.
    const size_t picW = std::min<size_t>(pic.width, pic.yStride);
    const size_t rows = std::min<size_t>(pic.rows, h);
    const size_t cols = std::min(picW, w);
    unsigned char* y = frame;
    for (size_t r = 0; r < h; ++r) {
        unsigned char* out = y + r * w;
        size_t done = 0;
        if (r < rows && pic.y) {
            std::memcpy(out, pic.y + r * pic.yStride, cols);
            done = cols;
        }
        // Rows past the picture get done = 0 and are filled entirely with 16; shorter rows are
        // padded to the frame width.
        std::memset(out + done, 16, w - done);
    }
    const size_t cRows = std::min<size_t>(pic.rows / 2, ch);
    // Chroma columns are capped by half the usable picture width, the chroma stride and the
    // frame's chroma width, so a copied row never runs past its source row or its destination row.
    const size_t cCols = std::min({picW / 2, static_cast<size_t>(pic.cStride), cw});
    unsigned char* planes[2] = {frame + luma, frame + luma + cw * ch};
    const unsigned char* src[2] = {pic.u, pic.v};
    for (int p = 0; p < 2; ++p) {
        for (size_t r = 0; r < ch; ++r) {
            unsigned char* out = planes[p] + r * cw;
            size_t done = 0;
            if (r < cRows && src[p]) {
                std::memcpy(out, src[p] + r * pic.cStride, cCols);
                done = cCols;
            }
            // 128 is neutral chroma, so missing chroma shows as grey rather than colour.
            std::memset(out + done, 128, cw - done);
        }
    }
    return true;
}

CDecoderThread::CDecoderThread(IDecoderOwner* owner, int channel)
    : m_pOwner(owner), m_nChannel(channel), m_queue(this)
{
    InitializeCriticalSection(&m_csAux);
    InitializeCriticalSection(&m_csPicture);
    unsigned id = 0;
    m_uThreadId = 1;  // running from here on: owners poll for 0
    m_hThread = _beginthreadex(nullptr, 0, &CDecoderThread::ThreadMain, this, 0, &id);
    if (!m_hThread) {
        m_uThreadId = 0;
    } else {
        DWORD expected = 1;  // the thread may already have ended and written 0
        // The real id replaces only the placeholder 1. If the thread has already ended and written
        // 0, the 0 stays. An id of 0 is stored as 1 so IsRunning never reads a running thread as
        // stopped.
        m_uThreadId.compare_exchange_strong(expected, id ? id : 1);
    }
}

CDecoderThread::~CDecoderThread()
{
    // Unlike Stop, the destructor does not wait for the queue to drain; blocks still queued are
    // freed by Destroy after the thread has ended.
    m_bStop = 1;
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_queue.Destroy();
    DeleteCriticalSection(&m_csAux);
    DeleteCriticalSection(&m_csPicture);
}

void CDecoderThread::Stop(DWORD drainTimeoutMs)
{
    if (!m_queue.WaitDrained(drainTimeoutMs))
        TRACE("decoder %d: stopping with frames still queued\n", m_nChannel);
    m_bStop = 1;
    // Run clears m_uThreadId only after it has destroyed its decoder and freed the frame buffer,
    // so this loop ends only after that cleanup.
    while (m_uThreadId.load() != 0)
        Sleep(10);
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
}

void CDecoderThread::DestroyWindow()
{
    // Does not wait for the thread; the owner must do that before deleting the object.
    m_bStop = 1;
    m_queue.Destroy();
}

void CDecoderThread::DoneWithBlock()
{
    // The event is only a hint. It is reset when nothing more waits, so a
    // backlog is worked through at once instead of one block per 10 ms time-out;
    // a block appended between the look and the reset is found by the time-out.
    if (m_queue.Pending() == 0)
        m_queue.ResetSignal();
}

unsigned CDecoderThread::ThreadMain(void* arg)
{
    static_cast<CDecoderThread*>(arg)->Run();
    return 0;
}

void CDecoderThread::UpdateAudioMark(int viewKind, int channel, const std::string& caption, int charWidth)
{
    CVideoWnd* wnd = m_pOwner->VideoWnd();
    if (!wnd)
        return;
    const int state = m_pOwner->AudioMarkState(viewKind, channel);
    if (state == IDecoderOwner::kAudioMarkUnchanged)
        return;
    // Marks 0 and 1 are placed just past the caption: for example, 10 characters at a charWidth of
    // 10 gives x = 145. Any other state clears the mark.
    if (state == 0 || state == 1)
        wnd->SetAudioMark(channel, state, static_cast<int>(caption.size()) * charWidth + 45, FALSE);
    else
        wnd->SetAudioMark(channel, -1, 0, FALSE);
}

void CDecoderThread::Run()
{
    CVideoWnd* wnd = m_pOwner->VideoWnd();
    const Hi264Api* api = m_pOwner->DecoderApi();
    const bool haveApi = api && api->Usable();
    Hi264Handle handle = nullptr;
    int lastW = 0, lastH = 0;
    long long lastGeneration = -1;
    bool started = false;
    std::vector<unsigned char> stream;
    Hi264Picture pic{};
    int points = 12;
    if (wnd)
        wnd->GetOsdFontInfo(&points, nullptr, nullptr);
    // For example, the default 12 points gives a charWidth of 10 after truncation.
    const int charWidth = static_cast<int>(points * 0.85);
    const int view = wnd ? wnd->GetViewKind() : 0;
    int lastTileWidth = -1;
    std::string lastName, fitted;
    int seenChannel = -1;
    // Channels whose frame buffer holds a decoded picture since it was made.
    unsigned pictured = 0;
    // Nothing is decoded before the first key frame.
    m_bSkipToKey = 1;
    if (wnd) {
        wnd->SetSingleView(FALSE);
        wnd->SetSnapshotChromaOrder(8);
    }

    while (m_bStop.load() != 1) {
        // The count is read before Take, so it includes the block about to be taken when compared
        // with kLongQueue.
        const int queued = m_queue.Count();
        void* block = m_queue.Take();
        if (!block)
            continue;
        FrameDescriptor d;
        PacketWords packet{};
        const uint8_t* data = nullptr;
        // Channels 16 and up are dropped because the pictured mask and the per-channel calls cover
        // channels 0 to 15.
        if (!ReadDecoderBlock(block, &d, &packet, &data) || d.channel >= 16 || !wnd) {
            m_queue.FreeBlock(block);
            DoneWithBlock();
            continue;
        }
        const int c = d.channel;
        seenChannel = c;
        std::string name;
        if ((view == 2 || view == 3) && d.name_utf16 == 1)
            name = CutUtf8(Utf16BeToUtf8(reinterpret_cast<const BYTE*>(d.name), sizeof d.name), 32);
        else
            name = Latin1ToUtf8(reinterpret_cast<const BYTE*>(d.name), sizeof d.name);  // stops at 32 bytes: the field need not be terminated

        // Admission: the owner refuses while live view runs.
        if (m_pOwner->RefuseLive(c)) {
            m_queue.FreeBlock(block);
            // Clearing started means that, once the owner admits the channel again, decoding
            // resumes only at a key frame.
            started = false;
            DoneWithBlock();
            continue;
        }
        // Frame time.
        wnd->SetFrameTime(c, view == 1 ? packet[3] : (view == 2 || view == 3) ? m_pOwner->PlayClockTime(view) : 0);

        // A new size or a new generation waits for a key frame.
        if (d.width != lastW || d.height != lastH) {
            // A size change also clears lastGeneration, so the generation check below always fires
            // with it; either way the next key frame re-initialises the channel.
            lastGeneration = -1;
            started = false;
        }
        if (static_cast<long long>(d.generation) != lastGeneration) {
            lastGeneration = d.generation;
            started = false;
        }
        const size_t size = d.size;
        // The scratch stream only grows and keeps 32 zeroed bytes past the frame.
        if (stream.size() < size + 32)
            stream.assign(size + 32, 0);

        if (started) {
            std::memcpy(stream.data(), data, size);
            m_queue.FreeBlock(block);
        } else if (d.frame_type != kFrameTypeKey) {
            m_queue.FreeBlock(block);
            m_bSkipToKey = 1;
            DoneWithBlock();
            continue;
        } else {
            m_bSkipToKey = 0;
            std::memcpy(stream.data(), data, size);
            m_queue.FreeBlock(block);
            started = true;
            bool failed = false;
            {
                CSingleLock tile(wnd->TileLock(c));
                wnd->SetPictureSize(c, d.width, d.height);
                {
                    CSingleLock picture(&m_csPicture);
                    if (!wnd->AllocFrameBuffer(c, d.width, d.height, wnd->IsDirectDraw()))
                        failed = true;
                    // The freshly allocated buffer holds no picture yet, so the channel is not
                    // drawn until a decode succeeds.
                    pictured &= ~(1u << c);
                }
                if (!failed && (d.width != lastW || d.height != lastH || !handle)) {
                    lastW = d.width;
                    lastH = d.height;
                    CSingleLock lib(m_pOwner->DecoderLibLock());
                    if (handle && haveApi)
                        api->destroy(handle);
                    handle = nullptr;
                    if (haveApi) {
                        // Width and height are passed in 16-pixel units: for example, 704 x 576
                        // becomes 44 and 36.
                        const uint32_t attr[8] = {0, 0, static_cast<uint32_t>(d.width / 16),
                                                  static_cast<uint32_t>(d.height / 16), 2, 1, 0, 0};
                        handle = api->create(attr);
                        m_nCreates.fetch_add(1);
                    }
                    if (!handle) {
                        TRACE("Hi264DecCreate error...\n");
                        failed = true;
                    }
                }
            }
            if (failed) {
                // Zeroing the last size forces the next key frame to allocate and create the
                // decoder again.
                lastW = lastH = 0;
                started = false;
                DoneWithBlock();
                continue;
            }
        }

        if (queued > kLongQueue)
            m_bSkipToKey = 1;
        if (d.frame_type == kFrameTypeKey) {
            m_bSkipToKey = 0;
        } else if (d.frame_type == kFrameTypeNeverDecoded || m_bSkipToKey.load()) {
            DoneWithBlock();
            continue;
        }
        if (!handle) {
            DoneWithBlock();
            continue;
        }

        // Decode.
        bool copied = false;
        {
            CSingleLock tile(wnd->TileLock(c));
            CSingleLock picture(&m_csPicture);
            const int len = static_cast<int>(size);
            const uint32_t flags = len <= 0 ? 1u : 0u;
            // The first call hands over the frame. While it reports that it needs more, the same
            // data is offered again up to kMaxRetries times.
            int r = api->au(handle, stream.data(), len, 0, &pic, flags);
            for (int i = 0; r == kHi264NeedMore && i < kMaxRetries; ++i)
                r = api->frame(handle, stream.data(), len, 0, &pic, flags);
            for (int pass = 0; pass < kMaxPasses && r != kHi264NeedMore && r != kHi264Stop; ++pass) {
                if (r == kHi264Picture) {
                    if (CopyPictureToFrame(pic, d.width, d.height, wnd->GetFrameBuffer(c), wnd->GetFrameBufferSize(c)))
                        copied = true;
                }
                // Remaining pictures are pulled with no input. Each picture overwrites the frame
                // buffer, so the last one copied is what gets shown.
                r = api->frame(handle, nullptr, 0, 0, &pic, 1);
            }
            if (copied && !wnd->IsDirectDraw())
                wnd->ConvertToRgb(c, d.width, d.height);
        }
        if (copied)
            pictured |= 1u << c;

        // Texts.
        const int tileWidth = wnd->GetTileSize(c).cx;
        const std::string local = m_pOwner->CameraName(c);
        std::string source;
        BOOL noPrefix = TRUE;
        // The local camera name wins, except when the recorder keeps Unicode titles in views 1 and
        // 2, or when a view-3 frame carries a UTF-16 name. Otherwise view 1 uses the recorder's
        // title and the other views use the frame's own name.
        if (!local.empty() && (((view == 1 || view == 2) && !m_pOwner->UnicodeTitles()) || (view == 3 && d.name_utf16 == 0))) {
            source = local;
            noPrefix = FALSE;
        } else if (view == 1) {
            source = m_pOwner->RecorderTitle(c);
        } else {
            source = name;
        }
        // FitCaption runs again only when the text or the tile width has changed.
        if (source != lastName || tileWidth != lastTileWidth) {
            lastName = source;
            lastTileWidth = tileWidth;
            fitted = wnd->FitCaption(c, tileWidth, source, noPrefix);
        }
        const std::string tag = vlayout::TagText(fitted, d.width, d.height, wnd->GetOsdMode());
        const std::string caption = vlayout::CaptionText(view, wnd->GetFrameRate(c));

        // Hand over. A frame that gave no picture still counts and renews
        // the texts; the tile keeps its last picture, and a channel that has
        // none yet is not drawn from an empty buffer.
        wnd->CountFrame(c);
        wnd->SetChannelCaption(c, tag.data(), caption.data(), static_cast<int>(tag.size()),
                               static_cast<int>(caption.size()), kTagColour, kCaptionColour);
        wnd->SetWatermarkMarkX(static_cast<int>(caption.size()) * charWidth + 80);
        UpdateAudioMark(view, c, caption, charWidth);
        // The tile is drawn only once this channel's buffer holds a decoded picture.
        if (pictured & (1u << c)) {
            CSingleLock tile(wnd->TileLock(c));
            wnd->SetPictureSize(c, d.width, d.height);
            wnd->AddChannel(c);
            wnd->DrawChannel(c);
        }
        if (copied)
            m_nShown.fetch_add(1);
        DoneWithBlock();
    }

    {
        CSingleLock lib(m_pOwner->DecoderLibLock());
        if (handle && haveApi)
            api->destroy(handle);
    }
    // Only the last channel seen is cleaned up; the object serves one channel.
    if (wnd && seenChannel >= 0) {
        wnd->SetAudioMark(seenChannel, -1, 0, FALSE);
        // Readers of the frame buffer (snapshots, the zoom view) hold the
        // picture lock, painters the tile lock: free it under both.
        CSingleLock tile(wnd->TileLock(seenChannel));
        CSingleLock picture(&m_csPicture);
        wnd->FreeFrameBuffer(seenChannel);
    }
    // m_uThreadId is cleared last, after all cleanup, because Stop treats 0 as the thread having
    // finished.
    m_bStop = 1;
    m_uThreadId = 0;
}
