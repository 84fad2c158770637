// The video window's picture copies, snapshots of the shown channels, and
// the play list and event play table the playback pages keep here.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/SnapshotThread.h"
#include "media/VideoWnd.h"
#include "media/Yuv420ToRgb24.h"
#include "platform/sys/Trace.h"

bool CVideoWnd::CopyPicture(int channel, VideoPictureCopy* out)
{
    if (!ValidChannel(channel) || !out)
        return false;
    // Size, layout and bytes under one hold of the tile lock: the decoder
    // changes all three under it.
    CSingleLock lock(&m_csTile[channel]);
    const Channel& ch = m_ch[channel];
    // No frame, or a size that is not positive, gives false.
    if (!ch.frame || ch.width <= 0 || ch.height <= 0)
        return false;
    const size_t pixels = static_cast<size_t>(ch.width) * static_cast<size_t>(ch.height);
    size_t size;
    bool yuv;
    // The buffer size picks the format. At least 3 bytes per pixel is taken as 24-bit RGB, at
    // least 1.5 as YUV 4:2:0, and less fails. For 352×288 (101376 pixels) that means 304128 or
    // 152064 bytes, and only those bytes are copied.
    if (ch.frameSize >= pixels * 3) {
        size = pixels * 3;
        yuv = false;
    } else if (ch.frameSize >= pixels * 3 / 2) {
        size = pixels * 3 / 2;
        yuv = true;
    } else {
        return false;
    }
    out->width = ch.width;
    out->height = ch.height;
    out->yuv = yuv;
    out->bytes.assign(ch.frame.get(), ch.frame.get() + size);
    return true;
}

bool CVideoWnd::IsChannelPictureAllowed(int channel)
{
    const int t = FindTileOfChannel(channel);
    // A channel shown in no tile is never allowed.
    if (t < 0)
        return false;
    return vlayout::PictureAllowed(TileInputsFor(t));
}

QImage PictureCopyToImage(const VideoPictureCopy& copy, int width, int height)
{
    const int w = copy.width, h = copy.height;
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return {};
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<BYTE> bgr;
    const BYTE* src = nullptr;
    if (copy.yuv) {
        if (copy.bytes.size() < pixels * 3 / 2)
            return {};
        bgr.resize(pixels * 3);
        const BYTE* y = copy.bytes.data();
        // The planes follow each other: the full-size Y plane, then U and V at a quarter of its
        // size each, with chroma rows w/2 bytes long.
        const BYTE* u = y + pixels;
        const BYTE* v = u + pixels / 4;
        // A negative height gives the bottom-up rows of the RGB layout.
        Yuv420ToRgb24(bgr.data(), w, y, u, v, w, w / 2, w, -h);
        src = bgr.data();
    } else {
        if (copy.bytes.size() < pixels * 3)
            return {};
        src = copy.bytes.data();
    }
    QImage out(width, height, QImage::Format_RGB32);
    const size_t stride = static_cast<size_t>(w) * 3;
    for (int y = 0; y < height; ++y) {
        // Nearest-neighbour scaling from bottom-up rows, so the output's top row reads the last
        // source row. For h=288 and height=144, y=0 reads row 287 and y=1 reads row 285. The
        // products are computed in long long so large sizes cannot overflow int.
        const int sy = h - 1 - static_cast<int>(static_cast<long long>(y) * h / height);
        const BYTE* row = src + static_cast<size_t>(sy) * stride;
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const BYTE* p = row + static_cast<size_t>(static_cast<long long>(x) * w / width) * 3;
            // Source bytes come in blue, green, red order and become opaque 0xAARRGGBB pixels.
            line[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
    return out;
}

std::string SnapshotTimeText(long long seconds, int dateFormat)
{
    // A negative time clamps to the epoch, and the fields come from gmtime_r, so the text is UTC.
    if (seconds < 0)
        seconds = 0;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    const int Y = tm.tm_year + 1900, M = tm.tm_mon + 1, D = tm.tm_mday;
    char buf[260];
    // Format 0 is year-month-day, 1 is month-day-year and 2 is day-month-year, each with two
    // spaces before the time. Any other format gives an empty string.
    switch (dateFormat) {
    case 0: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d  %02d:%02d:%02d", Y, M, D, tm.tm_hour, tm.tm_min, tm.tm_sec); break;
    case 1: std::snprintf(buf, sizeof buf, "%02d-%02d-%04d  %02d:%02d:%02d", M, D, Y, tm.tm_hour, tm.tm_min, tm.tm_sec); break;
    case 2: std::snprintf(buf, sizeof buf, "%02d-%02d-%04d  %02d:%02d:%02d", D, M, Y, tm.tm_hour, tm.tm_min, tm.tm_sec); break;
    default: return {};
    }
    return buf;
}

int CVideoWnd::SaveSnapshots()
{
    IVideoOwner* owner = Owner();
    const WORD visible = m_wVisibleTiles.load();
    const WORD enabled = m_wEnabledMask.load();
    BYTE select[16] = {};
    // Selection is by channel, so a channel shown in two tiles is saved once, in channel order.
    for (int t = 0; t < 16; ++t) {
        const int c = GetTileChannel(t);
        if (ValidChannel(c) && (visible & (1u << t)) && (enabled & (1u << c)))
            select[c] = 1;
    }
    struct Capture {
        int channel;
        VideoPictureCopy picture;
        std::string time;
    };
    const SnapshotSettings settings = owner->GetSnapshotSettings();
    std::vector<Capture> captures;
    // Pictures are copied before the name dialog opens, so they hold the frames from the moment of
    // the request.
    for (int c = 0; c < 16; ++c) {
        if (!select[c])
            continue;
        // A covert or forbidden channel is never written, and a channel
        // without a picture yet has nothing to write.
        if (!IsChannelPictureAllowed(c))
            continue;
        Capture cap;
        cap.channel = c;
        if (!CopyPicture(c, &cap.picture))
            continue;
        // The frame time is read as a signed 32-bit count of seconds; a negative value is stored
        // back as 0.
        long long seconds = static_cast<int32_t>(m_ch[c].frameTime.load());
        if (seconds < 0) {
            seconds = 0;
            m_ch[c].frameTime = 0;
        }
        cap.time = SnapshotTimeText(seconds, settings.dateFormat);
        captures.push_back(std::move(cap));
    }
    const std::string name = owner->AskSnapshotName();
    // The name dialog ran a modal loop: the owner may have been replaced
    // (the connection ended) or taken away (Quit) meanwhile.
    owner = Owner();
    if (!owner)
        return 0;
    int started = 0;
    for (Capture& cap : captures) {
        SnapshotFrame frame;
        frame.channel = cap.channel;
        frame.width = cap.picture.width;
        frame.height = cap.picture.height;
        frame.yuv = cap.picture.yuv;
        frame.chromaOrder = GetSnapshotChromaOrder();
        frame.bytes = std::move(cap.picture.bytes);
        SnapshotRequest request;
        request.caption = cap.time;
        request.format = settings.saveFormat;
        request.name = name;
        request.savedFolder = settings.savedFolder;
        request.savedFolderOk = settings.savedFolderOk;
        auto writer = std::make_unique<CSnapshotThread>(std::move(frame), std::move(request));
        // When the owner does not take the writer and it is still there, the window keeps it for
        // that channel. The writer counts as started either way.
        if (!owner->StoreSnapshot(cap.channel, writer) && writer)
            m_keptSnap[cap.channel] = std::move(writer);  // the previous one is waited for and freed
        ++started;
    }
    return started;
}

CSnapshotThread* CVideoWnd::GetKeptSnapshot(int channel) const
{
    // Returns a pointer without ownership, or null for an invalid channel.
    return ValidChannel(channel) ? m_keptSnap[channel].get() : nullptr;
}

void CVideoWnd::FreeKeptSnapshots()
{
    for (auto& w : m_keptSnap)
        w.reset();
}

void CVideoWnd::FreeFileList()
{
    // Starts from either end and walks back to the first node, so the whole chain is freed even
    // when the head is not its first node.
    PlayListNode* node = m_pPlayListHead ? m_pPlayListHead : m_pPlayListTail;
    while (node && node->prev)
        node = node->prev;
    while (node) {
        PlayListNode* next = node->next;
        delete node;
        node = next;
    }
    m_pPlayListHead = nullptr;
    m_pPlayListTail = nullptr;
}

void CVideoWnd::ClearPlayTable()
{
    // The counted items are reset first, capped at kEventPlayItems.
    const size_t count = std::min<size_t>(m_eventPlay.count, kEventPlayItems);
    for (size_t i = 0; i < count; ++i)
        m_eventPlay.items[i].reset();
    // Items past the count are not expected, but none stays behind.
    for (auto& item : m_eventPlay.items)
        item.reset();
    m_eventPlay.flag = 0;
    m_eventPlay.first = 0;
    m_eventPlay.second = 0;
    m_eventPlay.count = 0;
}
