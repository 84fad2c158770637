// Writes a small corpus of well-formed recorder streams into a folder: a
// login, pushed records, live frames, a setup database reply and negative
// replies. Each file runs through the receive path once as a check.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSession.h"
#include "session/Commands.h"
#include "session/Crc32.h"
#include "session/PacketHeader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends one packet, the encoded header then the payload, with the payload's length in the
// header, the last-fragment flag and word 3 as given; the seeds set word 3 only on live fragments,
// to 1000.
void Put(Bytes& out, std::uint16_t code, const Bytes& payload, bool last = false, std::uint32_t word3 = 0)
{
    PacketHeader h = PacketHeader::Make(code, static_cast<UINT>(payload.size()));
    h.SetLastFragment(last ? TRUE : FALSE);
    h.words[3] = word3;
    const auto wire = h.Encode();
    out.insert(out.end(), wire.begin(), wire.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

// Most significant byte first: 0x0000FFFF becomes 00 00 FF FF.
void PutBE32(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

Bytes Reason(std::uint32_t r)
{
    Bytes b;
    PutBE32(b, r);
    return b;
}

// A 768-byte hello reply with "VBoot" at byte 48; the pushes, live and download streams open with
// it, while the setup database and nack streams go without.
Bytes Login()
{
    Bytes info(768, 0);
    info[2] = 31; // the accepted product
    info[3] = 2;
    info[6] = 16;
    info[16] = 0x08;
    info[30] = 0x04;
    std::snprintf(reinterpret_cast<char*>(&info[48]), 32, "VBoot");
    Bytes s;
    Put(s, FromRecorder::HELLO48_ACK, info);
    return s;
}

// A 324-byte header then a 64-byte payload; the payload size is stored little-endian at 260, the
// picture's height and width in units of 16 (30 and 44) at 264 and 265, the channel at 296.
Bytes LiveFrame(int channel)
{
    Bytes content(324 + 64, 0);
    const std::uint32_t size = 64;
    content[260] = size & 0xFF;
    content[261] = (size >> 8) & 0xFF;
    content[264] = 480 / 16;
    content[265] = 704 / 16;
    content[296] = static_cast<std::uint8_t>(channel);
    content[324] = 0;
    content[325] = 0;
    content[326] = 0;
    content[327] = 1;
    content[328] = 0x67;
    return content;
}

// Nine 8-byte rows each with a first byte of 1, then the name "admin" at byte 72.
Bytes RightChange()
{
    Bytes r(584, 0);
    for (int row = 0; row < 9; ++row)
        r[row * 8] = 1;
    std::snprintf(reinterpret_cast<char*>(&r[72]), 32, "admin");
    return r;
}

// The file is a mode byte then the stream; RunRecorderBytes reads the first byte as the mode that
// sets up the session's waiting state before the stream is received.
bool Write(const std::string& dir, const std::string& name, std::uint8_t mode, const Bytes& stream)
{
    Bytes file;
    file.push_back(mode);
    file.insert(file.end(), stream.begin(), stream.end());
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out)
        return false;
    out.close();
    RunRecorderBytes(file.data(), file.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rz_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    ok &= Write(dir, "login", 0, Login());

    Bytes pushes = Login();
    Put(pushes, FromRecorder::RIGHT_CHANGE, RightChange());
    Put(pushes, FromRecorder::RIGHT_CHANGE2, Bytes(3650, 0));
    Put(pushes, FromRecorder::DB_CHANGE, Bytes(596, 0));
    Put(pushes, FromRecorder::CAM_INFO_CHANGE, Bytes(16, 1));
    Put(pushes, FromRecorder::REC_STATUS, Bytes(16, 0));
    Put(pushes, FromRecorder::DST_INFO, Bytes(1204, 0));
    Put(pushes, FromRecorder::SYS_ETC_INFO, Bytes(320, 0));
    Put(pushes, FromRecorder::DB_UPDATABLE, Bytes(8176, 1));
    ok &= Write(dir, "pushes", 0, pushes);

    Bytes live = Login();
    Bytes info;
    PutBE32(info, 0x0000FFFF);
    Put(live, FromRecorder::LIVE_CHANNEL_INFO, info);
    const Bytes frame = LiveFrame(3);
    // The 388-byte frame goes as 200 bytes, then 188 with the last-fragment flag, so the live path
    // must join two fragments.
    Put(live, FromRecorder::LIVE_DATA, Bytes(frame.begin(), frame.begin() + 200), false, 1000);
    Put(live, FromRecorder::LIVE_DATA, Bytes(frame.begin() + 200, frame.end()), true, 1000);
    ok &= Write(dir, "live", 0, live);

    Bytes image(1000, 0x42);
    Bytes db;
    // The payload is the image's CRC-32, big-endian, then the 1000 image bytes; the 1004 bytes go
    // as 300 and 704, and mode 1 sends the database request first so the reply is expected.
    PutBE32(db, Crc32(0, image.data(), static_cast<UINT>(image.size())));
    db.insert(db.end(), image.begin(), image.end());
    Bytes dbStream;
    Put(dbStream, FromRecorder::DB_INFO_ACK, Bytes(db.begin(), db.begin() + 300));
    Put(dbStream, FromRecorder::DB_INFO_ACK, Bytes(db.begin() + 300, db.end()), true);
    ok &= Write(dir, "setup_db", 1, dbStream);

    Bytes nacks;
    Put(nacks, FromRecorder::LIVE_NACK, Reason(1));
    Put(nacks, FromRecorder::DB48_INFO_NACK, Reason(83));
    Put(nacks, FromRecorder::TRANS_ON_NACK, Bytes(12, 0));
    Put(nacks, FromRecorder::BYE48, Reason(37));
    // Mode bits 1, 64 and 128 leave a database request, an awaited search and a pending play
    // request open, so each negative reply has something to answer.
    ok &= Write(dir, "nacks", 1 | 64 | 128, nacks);

    // A download running: size answers, a video block in two fragments, an
    // audio block, the end; and the backup calendar's replies.
    Bytes download = Login();
    Put(download, FromRecorder::TRANS_ON_ACK, Reason(3000));
    Bytes sizes = Reason(87);
    PutBE32(sizes, 3000);
    PutBE32(sizes, 1000);
    Put(download, FromRecorder::TRANS_ON_NACK, sizes);
    // 192 header bytes then 100 of payload, with the payload length 100 stored little-endian at
    // byte 28; it is split as 150 and 142.
    Bytes video(192 + 100, 0x11);
    const std::uint8_t marker[4] = {0x23, 0x11, 0x06, 0x20};
    std::copy(marker, marker + 4, video.begin() + 16);
    video[28] = 100;
    video[29] = video[30] = video[31] = 0;
    Put(download, FromRecorder::TRANS_ON_DATA, Bytes(video.begin(), video.begin() + 150));
    Put(download, FromRecorder::TRANS_ON_DATA, Bytes(video.begin() + 150, video.end()), true);
    Bytes audio(64 + 320, 0x22);
    // 0x40, 0x01 is 320 little-endian, the audio block's payload after its 64-byte header.
    audio[28] = 0x40;
    audio[29] = 0x01;
    audio[30] = audio[31] = 0;
    Put(download, FromRecorder::TRANS_ON_DATA, audio, true);
    Put(download, FromRecorder::TRANS_INFO_MONTH_ACK, Bytes(376, 0x01), true);
    Put(download, FromRecorder::TRANS_INFO_DAY_ACK, Bytes(50, 0x02), true);
    Put(download, FromRecorder::TRANS_ON_DONE, Bytes());
    // Mode 32 gives the session a writer with a download running, so the data blocks reach it; 64
    // leaves a search awaited for the calendar replies.
    ok &= Write(dir, "download", 32 | 64, download);

    return ok ? 0 : 1;
}
