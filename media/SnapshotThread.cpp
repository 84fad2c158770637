/*
 * Each snapshot runs on its own worker thread: the constructor trims the caption and starts the
 * thread, Run renders the frame copy and writes the file, and the done flag is set last. The owner
 * polls IsDone and then reads Written and GetPath. The release store of the flag in Run, paired
 * with the acquire load in IsDone, makes m_bWritten and m_strPath readable from the polling
 * thread. DestroyWindow, also called by the destructor, blocks until the thread ends before it
 * frees the frame.
 */
#include "media/SnapshotThread.h"

#include <cstdio>

#include "media/ImageWriter.h"
#include "platform/sys/TextCodec.h"
#include "platform/sys/Trace.h"

std::string SanitizeSnapshotName(const std::string& name, std::size_t maxBytes)
{
    std::string out = name;
    // Only dots before the first other character are replaced, so "..a.b/c" becomes "__a.b_c", and
    // a name can never start with a dot.
    bool leading = true;
    for (char& ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (leading && c == '.') {
            ch = '_';
            continue;
        }
        leading = false;
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            ch = '_';
    }
    // The cut comes after replacement; each replacement swaps one byte for one byte, so the length
    // does not change.
    return CutUtf8(out, maxBytes);
}

std::string SnapshotFileName(const std::string& name, int channel, std::time_t now)
{
    char buf[64];
    if (!name.empty()) {
        // The channel is shown one-based: "door" on channel 2 gives "door_03".
        std::snprintf(buf, sizeof buf, "_%02d", channel + 1);
        return SanitizeSnapshotName(name) + buf;
    }
    std::tm t{};
    // A negative time is clamped to the epoch before localtime_r.
    if (now < 0)
        now = 0;
    localtime_r(&now, &t);
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d_00%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, channel + 1);
    return buf;
}

CSnapshotThread::CSnapshotThread(SnapshotFrame frame, SnapshotRequest request)
    : m_nChannel(frame.channel), m_frame(std::move(frame)), m_request(std::move(request))
{
    // The caption field holds 260 bytes with its terminator.
    m_request.caption = CutUtf8(m_request.caption, 259);
    unsigned id = 0;
    m_hThread = _beginthreadex(nullptr, 0, &CSnapshotThread::ThreadProc, this, 0, &id);
    // When the thread cannot start, done is set here, or the owner would poll forever.
    if (!m_hThread) {
        // Nothing runs, so the slot must still be freed by the next poll.
        TRACE("CSnapshotThread... thread not started for channel %d\n", m_nChannel);
        m_bDone.store(1, std::memory_order_release);
    }
}

CSnapshotThread::~CSnapshotThread() { DestroyWindow(); }

unsigned CSnapshotThread::ThreadProc(void* arg)
{
    static_cast<CSnapshotThread*>(arg)->Run();
    return 0;
}

void CSnapshotThread::Run()
{
    CImageWriter writer;
    writer.SetCaptionFont(16, 400, "Arial");

    // The request's clock is used when set, otherwise the system time.
    std::time_t now = m_request.clock ? m_request.clock() : std::time(nullptr);
    const std::string fileName = SnapshotFileName(m_request.name, m_frame.channel, now);

    // With no usable Saved folder, nothing is written: m_bWritten stays false and m_strPath stays
    // empty.
    if (m_request.savedFolderOk && !m_request.savedFolder.empty()) {
        std::string folder = m_request.savedFolder;
        if (folder.back() != '/')
            folder += '/';

        SnapshotRenderArgs args;
        args.frame = m_frame.bytes.data();
        args.frameBytes = m_frame.bytes.size();
        args.width = m_frame.width;
        args.height = m_frame.height;
        args.rgbFlag = m_frame.yuv ? 0 : 1;
        args.chromaOrder = m_frame.chromaOrder;
        args.format = m_request.format;
        args.scale = true;
        // Frames up to 600 lines high are scaled to 800x600; taller frames keep their own size.
        if (m_frame.height <= 600) {
            args.outWidth = 800;
            args.outHeight = 600;
        } else {
            args.outWidth = m_frame.width;
            args.outHeight = m_frame.height;
        }
        args.caption = true;
        args.captionText = m_request.caption;
        args.captionAtTop = false;
        args.captionColour = 0x00FFFF00;

        const std::string pathNoExt = folder + fileName;
        m_bWritten = writer.WriteSnapshot(args, pathNoExt);
        if (m_bWritten)
            m_strPath = pathNoExt + CImageWriter::Extension(m_request.format);
        else
            TRACE("CSnapshotThread... channel %d not saved\n", m_frame.channel);
    }

    // This must stay the last step, because it lets the owner read the results and free this
    // object.
    m_bDone.store(1, std::memory_order_release);
}

BOOL CSnapshotThread::DestroyWindow()
{
    // Clearing the handle makes a second call skip the wait and only clear the already freed frame
    // again.
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_frame.bytes.clear();
    m_frame.bytes.shrink_to_fit();
    return TRUE;
}
