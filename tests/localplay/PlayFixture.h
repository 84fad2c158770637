// Recordings for the play list and the player, made at test time by the
// download writer on the real file system: frames with real frame types,
// channel names with a right or wrong check value, watermark values, audio
// blocks, parts split at a chosen size.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "localplay/TransferThread.h"
#include "session/Crc32.h"
#include "tests/localplay/DownloadFixture.h"

namespace rztest {

struct FrameSpec {
    DWORD time = 0;
    int channel = 0;
    bool key = true;
    DWORD usec = 0;
    DWORD segKey = 1;
    BYTE kind = 0;
    size_t len = 200;
    bool goodName = true;
    int watermark = -1;  // -1 none; else the check value stored with marker 2
    std::string name;    // the channel's name, up to 32 bytes; empty: "Cam<channel + 1>"
};

inline std::vector<BYTE> MakeFrame(const FrameSpec& f)
{
    auto b = MakeVideoBlock(f.time, f.segKey, f.channel, f.len, f.kind, 0, f.time * 16 + DWORD(f.channel));
    using H = rec::VidFrameHeader;
    BYTE* rh = &b[rec::kRecorderFrameHeaderOffset];
    rh[2] = BYTE((f.key ? 0 : 1) << 6);
    rh[36] = BYTE(f.channel & 0x0F);
    StoreLE32(rh + 20, f.time);
    StoreLE32(rh + 24, f.usec);
    StoreLE32(&b[H::kOffMicroseconds], f.usec);
    b[H::kOffWatermarkMarker] = f.watermark >= 0 ? 2 : 0;
    StoreLE16(&b[H::kOffWatermark], WORD(f.watermark >= 0 ? f.watermark : 0));
    std::memset(&b[H::kOffName], 0, H::kNameSize);
    const std::string name = f.name.empty() ? "Cam" + std::to_string(f.channel + 1) : f.name.substr(0, H::kNameSize);
    std::memcpy(&b[H::kOffName], name.data(), name.size());
    DWORD crc = Crc32(0, &b[H::kOffName], H::kNameSize);
    StoreLE32(&b[H::kOffNameCrc], f.goodName ? crc : crc ^ 1);
    return b;
}

// The blocks of one download, in stream order.
struct Stream {
    std::vector<std::vector<BYTE>> blocks;
    void Frame(const FrameSpec& f) { blocks.push_back(MakeFrame(f)); }
    void Audio(DWORD time, DWORD mask, DWORD usec = 0)
    {
        auto a = MakeAudioBlock(time, mask, time * 1000 + usec / 1000);
        StoreLE32(&a[rec::AudBlockHeader::kOffMicroseconds], usec);
        blocks.push_back(a);
    }
    // One frame a second per channel of `channels`, key frames every
    // `keyEvery` seconds.
    void Seconds(DWORD from, DWORD count, std::initializer_list<int> channels, DWORD segKey = 1, BYTE kind = 0,
                 int keyEvery = 1)
    {
        for (DWORD s = 0; s < count; ++s)
            for (int c : channels) {
                FrameSpec f;
                f.time = from + s;
                f.channel = c;
                f.segKey = segKey;
                f.kind = kind;
                f.key = keyEvery <= 1 || s % DWORD(keyEvery) == 0;
                Frame(f);
            }
    }
};

// Writes the stream as download `name` into `folder` (with its trailing
// '/'). `split`: the .vid offset that closes a part. Returns the .idx paths.
inline std::vector<std::string> WriteDownload(const std::string& folder, const std::string& name, const Stream& s,
                                              uint64_t split = 0x40000000, DWORD linkClock = 7000)
{
    PostLog log;
    TransferConfig c;
    c.folder = folder;
    c.name = name;
    c.post = log.Hook();
    c.splitThreshold = split;
    c.clock = [linkClock] { return linkClock; };
    CTransferThread w(c);
    if (!w.Start())
        return {};
    for (const auto& b : s.blocks)
        Push(w, b);
    w.Stop();
    return w.PartPaths();
}

inline std::vector<BYTE> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void PatchLE32(const std::string& path, size_t offset, DWORD value)
{
    auto b = ReadAll(path);
    if (offset + 4 <= b.size()) {
        StoreLE32(&b[offset], value);
        WriteAll(path, b);
    }
}

} // namespace rztest
