// Tests of the test recorder through a bare socket client written here, with
// its own reading of the header: neither the client's session code nor the
// recorder's codec is used to check the recorder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/recorder-sim/RecorderSim.h"
#include "tests/support/Waits.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWait = rztest::kEventWaitMs;  // safety limit for each wait; never a measured duration

// This reads four bytes as a big-endian word, the byte order of the message header: {0x00, 0x00,
// 0x02, 0x80} gives 0x280.
uint32_t Be(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
// This reads four bytes as little-endian, the order the tests use for the frame, audio and
// playback headers inside payloads.
uint32_t Le(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// This writes v in the big-endian order that Be reads back.
void PutBeWord(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// This is zlib's CRC-32 over b from index from to the end. With from = 4 it skips the 4-byte CRC
// that leads a setup database reply or update.
uint32_t ZlibCrc(const Bytes& b, size_t from = 0)
{
    return static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), b.data() + from, static_cast<uInt>(b.size() - from)));
}

// One message as read: the four big-endian header words, then the payload whose length is given in
// word 1.
struct Msg {
    uint32_t w[4] = {0, 0, 0, 0};
    Bytes payload;
    // Bits 7 to 15 of word 0 hold the 9-bit code, 0 to 511, so word 0 = 0x280 gives code 5. Bits 0
    // to 6 are left for flags.
    uint16_t Code() const { return uint16_t((w[0] >> 7) & 0x1FF); }
    // Bit 30 of word 1 marks the last fragment of content split over several messages.
    bool Last() const { return (w[1] >> 30) & 1; }
};

// The smallest client that speaks the header: connect, send, read messages.
class RawClient {
public:
    // The socket is closed only if Connect created one.
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // This opens a TCP connection to the recorder on the loopback address. fd keeps the socket
    // even when connect fails.
    bool Connect(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // It builds a 16-byte header and appends the payload. Word 0 is the code shifted to bit 7 with
    // word0Extra OR-ed in for flag bits, so code 511 gives 0xFF80. Word 1 is the payload size, and
    // words 2 and 3 stay zero. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a short
    // send counts as a failure.
    bool Send(uint16_t code, const Bytes& payload, uint32_t word0Extra = 0)
    {
        Bytes m(16 + payload.size(), 0);
        PutBeWord(&m[0], (uint32_t(code) << 7) | word0Extra);
        PutBeWord(&m[4], static_cast<uint32_t>(payload.size()));
        std::copy(payload.begin(), payload.end(), m.begin() + 16);
        return ::send(fd, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
    }
    void Hello(const std::string& user, const std::string& pass)
    {
        // The HELLO is code 1 with a 32-byte payload: the user in the first 16 bytes and the
        // password in the next 16, zero padded.
        Bytes p(32, 0);
        std::copy(user.begin(), user.end(), p.begin());
        std::copy(pass.begin(), pass.end(), p.begin() + 16);
        ASSERT_TRUE(Send(1, p));
    }
    // Exactly n bytes; false on timeout, close or error (eof tells which).
    bool ReadExact(uint8_t* out, size_t n, int timeoutMs = kWait)
    {
        // Each pass waits up to timeoutMs for more data, so the limit applies per read, not to the
        // whole count. A poll failure or timeout leaves eof false, while recv returning 0 or an
        // error sets it.
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t r = ::recv(fd, out, n, 0);
            if (r <= 0) {
                eof = true;
                return false;
            }
            out += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    // It reads the 16-byte header, then as many payload bytes as the low 16 bits of word 1 say. A
    // word 1 of 0x40000001 therefore reads 1 byte and sets the last-fragment bit, and no payload
    // can exceed 65535 bytes.
    std::optional<Msg> Read(int timeoutMs = kWait)
    {
        uint8_t h[16];
        if (!ReadExact(h, 16, timeoutMs))
            return std::nullopt;
        Msg m;
        for (int i = 0; i < 4; ++i)
            m.w[i] = Be(h + 4 * i);
        m.payload.resize(m.w[1] & 0xFFFF);
        if (!m.payload.empty() && !ReadExact(m.payload.data(), m.payload.size(), timeoutMs))
            return std::nullopt;
        return m;
    }
    // The next message of `code`, skipping others.
    std::optional<Msg> Next(uint16_t code)
    {
        // The cap of 10000 messages bounds the search when messages of other codes keep arriving
        // and each read succeeds.
        for (int i = 0; i < 10000; ++i) {
            auto m = Read();
            if (!m)
                return std::nullopt;
            if (m->Code() == code)
                return m;
        }
        return std::nullopt;
    }
    // Fragments of `code` up to the one with the last-fragment bit.
    std::optional<std::vector<Msg>> Fragments(uint16_t code, size_t limit = 200000)
    {
        // limit bounds the fragments collected, so a message whose last bit never comes returns
        // nullopt instead of growing without end. Messages of other codes in between are dropped
        // by Next.
        std::vector<Msg> out;
        while (out.size() < limit) {
            auto m = Next(code);
            if (!m)
                return std::nullopt;
            out.push_back(*m);
            if (m->Last())
                return out;
        }
        return std::nullopt;
    }
    static Bytes Join(const std::vector<Msg>& frags)
    {
        // The fragment payloads are concatenated in arrival order to rebuild the content.
        Bytes b;
        for (const auto& f : frags)
            b.insert(b.end(), f.payload.begin(), f.payload.end());
        return b;
    }
    // True when the recorder closed the connection (after any data).
    bool ClosedByPeer()
    {
        // It reads and discards until recv reports the end of stream or an error, both of which
        // count as closed. A kWait with no data counts as still open.
        uint8_t b[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kWait) <= 0)
                return false;
            const ssize_t r = ::recv(fd, b, sizeof b, 0);
            if (r <= 0)
                return true;
        }
    }
    // fd is -1 until Connect. It is public so tests can poll it or send raw bytes on it directly.
    int fd = -1;
    // eof is set only by ReadExact when the peer closed or recv failed, which tells that case
    // apart from a timeout.
    bool eof = false;
};

// A small configuration for fast tests: no video encoding, four channels, a 96 by 64 picture, and
// a 50 ms bye48 close delay.
rzsim::SimConfig Quick()
{
    rzsim::SimConfig c;
    c.encodeVideo = false;
    c.channels = 4;
    c.width = 96;
    c.height = 64;
    c.bye48CloseDelayMs = 50;
    return c;
}

struct Started {
    // The simulator is started, and the client connects to its port only if that worked. ok
    // records the start result so tests can stop early.
    explicit Started(rzsim::SimConfig c) : sim(std::move(c))
    {
        std::string err;
        ok = sim.Start(&err);
        EXPECT_TRUE(ok) << err;
        if (ok) {
            EXPECT_TRUE(client.Connect(sim.Port()));
        }
    }
    // sim is declared before client, so the client's socket is closed before the simulator is
    // destroyed.
    rzsim::RecorderSim sim;
    RawClient client;
    bool ok = false;
};

// ---- codec parts ------------------------------------------------------------

TEST(RecorderSimCodec, CrcAndMuLawMatchTheCommonDefinitions)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for the nine ASCII digits. The μ-law lines
    // check the codes for silence and for the two extremes.
    EXPECT_EQ(rzsim::Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    EXPECT_EQ(rzsim::MuLawEncode(0), 0xFF);
    EXPECT_EQ(rzsim::MuLawEncode(32767), 0x80);
    EXPECT_EQ(rzsim::MuLawEncode(-32768), 0x00);
    // A fragment boundary: 3 + 1 bytes, the mark on the second only.
    const Bytes content{1, 2, 3, 4};
    // Four bytes cut at 3 per fragment give two code 18 messages with lengths 3 and 1. Only the
    // second has 0x40 in the top byte of word 1, which is bit 30. The time 0x11223344 lands in
    // word 3.
    const auto f = rzsim::Fragment(18, content, 3, true, 0x11223344);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(Bytes(f[0].begin(), f[0].begin() + 8), (Bytes{0, 0, 0x09, 0x00, 0, 0, 0, 3}));
    EXPECT_EQ(Bytes(f[1].begin(), f[1].begin() + 8), (Bytes{0, 0, 0x09, 0x00, 0x40, 0, 0, 1}));
    EXPECT_EQ(Be(&f[1][12]), 0x11223344u);
}

// ---- login ------------------------------------------------------------------

TEST(RecorderSimLogin, AcceptAnswersRecorderInfoThenPushesAndRecordsTheHello)
{
    auto cfg = Quick();
    // The login name differs in case from the stored Admin, and the second account has an empty
    // password. With pushes for rights and camera info, those two messages follow the login reply
    // in that order.
    cfg.accounts = {{"Admin", "pw1", {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"guest", "", {0, 0, 1, 0, 0, 0, 1, 0, 1}}};
    cfg.pushes = rzsim::push::RightChange | rzsim::push::CamInfo;
    Started s(cfg);
    ASSERT_TRUE(s.ok);
    s.client.Hello("admin", "pw1");

    auto hello = s.client.Read();
    ASSERT_TRUE(hello);
    // 0x280 is code 5 with no flag bits, the login reply. Its byte 6 carries the configured
    // channel count, 4.
    EXPECT_EQ(hello->w[0], 0x280u);
    ASSERT_EQ(hello->payload.size(), 768u);
    EXPECT_EQ(hello->payload[2], 31);
    EXPECT_EQ(hello->payload[3], 2);
    EXPECT_EQ(hello->payload[6], 4);

    auto rights = s.client.Read();
    ASSERT_TRUE(rights);
    EXPECT_EQ(rights->Code(), 270);
    ASSERT_EQ(rights->payload.size(), 584u);
    // Account names start at byte 72 in 32-byte slots, and passwords start at 328. Rights take 8
    // bytes each, one byte per account, so r[k * 8 + a] is right k of account a. For example, r[0
    // * 8 + 1] is guest's right 0.
    const Bytes& r = rights->payload;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[72])), "Admin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[328])), "pw1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[72 + 32])), "guest");
    EXPECT_EQ(r[0 * 8 + 1], 0);  // guest may not record
    EXPECT_EQ(r[2 * 8 + 1], 1);  // but may search
    EXPECT_EQ(r[6 * 8 + 0], 1);

    auto cams = s.client.Read();
    ASSERT_TRUE(cams);
    EXPECT_EQ(cams->Code(), 352);
    // Four bytes are set for the four configured channels, and the rest of the 16 are zero.
    EXPECT_EQ(cams->payload, (Bytes{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A keep-alive (code 511) sent last shows, once logged, that the recorder has read everything
    // before it.
    ASSERT_TRUE(s.client.Send(511, {}));
    ASSERT_TRUE(s.sim.WaitFor(511, kWait));
    // The log holds the HELLO and the keep-alive in arrival order, each with its raw header words,
    // payload, connection number and time in ms.
    const auto msgs = s.sim.Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].code, 1);
    EXPECT_EQ(msgs[0].word[0], 0x80u);
    EXPECT_EQ(msgs[0].word[1], 32u);
    EXPECT_EQ(std::string(msgs[0].payload.begin(), msgs[0].payload.begin() + 5), "admin");
    EXPECT_EQ(std::string(msgs[0].payload.begin() + 16, msgs[0].payload.begin() + 19), "pw1");
    EXPECT_EQ(msgs[1].word[0], 0xFF80u);
    EXPECT_TRUE(msgs[1].payload.empty());
    // This first connection is numbered 1.
    EXPECT_EQ(msgs[1].connection, 1);
    EXPECT_LE(msgs[0].ms, msgs[1].ms);
}

TEST(RecorderSimLogin, RefusalsAnswerAsConfigured)
{
    struct Case {
        const char* name;
        rzsim::LoginMode mode;
        int32_t reason;
        const char* user;
        const char* pass;
        bool check;
    };
    // Bye48 sends the configured reason whatever the credentials, negative reasons included.
    // Accept with credential checks refuses an unknown password with reason 2.
    const Case cases[] = {
        {"bye48 1", rzsim::LoginMode::Bye48, 1, "admin", "", false},
        {"bye48 3", rzsim::LoginMode::Bye48, 3, "admin", "", false},
        {"bye48 33", rzsim::LoginMode::Bye48, 33, "admin", "", false},
        {"bye48 37", rzsim::LoginMode::Bye48, 37, "admin", "", false},
        {"bye48 -2", rzsim::LoginMode::Bye48, -2, "admin", "", false},
        {"wrong password", rzsim::LoginMode::Accept, 2, "ADMIN", "nope", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = Quick();
        cfg.login = c.mode;
        cfg.bye48Reason = c.reason;
        cfg.checkCredentials = c.check;
        cfg.accounts = {{"admin", "secret", {1, 1, 1, 1, 1, 1, 1, 1, 1}}};
        Started s(cfg);
        ASSERT_TRUE(s.ok);
        s.client.Hello(c.user, c.pass);
        auto m = s.client.Read();
        ASSERT_TRUE(m);
        // 0x200 is code 4 with no flags. Its payload is the reason as a signed big-endian word,
        // and the recorder then closes the connection.
        EXPECT_EQ(m->w[0], 0x200u);
        ASSERT_EQ(m->payload.size(), 4u);
        EXPECT_EQ(static_cast<int32_t>(Be(m->payload.data())), c.reason);
        EXPECT_TRUE(s.client.ClosedByPeer());
    }
}

TEST(RecorderSimLogin, OtherModelSilenceAndLetterCase)
{
    {
        auto cfg = Quick();
        // RefuseModel still answers with a reply of normal size, 768 bytes, whose byte 2 is the
        // configured product number, 255.
        cfg.login = rzsim::LoginMode::RefuseModel;
        cfg.refuseProductNumber = 255;
        Started s(cfg);
        s.client.Hello("admin", "");
        auto m = s.client.Read();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->payload.size(), 768u);
        EXPECT_EQ(m->payload[2], 255);
    }
    {
        auto cfg = Quick();
        cfg.checkCredentials = true;
        cfg.accounts = {{"Admin", "Secret", {1, 1, 1, 1, 1, 1, 1, 1, 1}}};
        Started s(cfg);
        s.client.Hello("admin", "secret");  // the client lower-cases both fields
        auto m = s.client.Read();
        ASSERT_TRUE(m);
        // Code 5 shows that the account stored as Admin/Secret matched the lower-case HELLO.
        EXPECT_EQ(m->Code(), 5);
    }
    {
        auto cfg = Quick();
        // Silent reads the HELLO but answers nothing. Once the keep-alive sent after it has been
        // logged, any reply would already be in the socket when poll looks with a zero wait.
        cfg.login = rzsim::LoginMode::Silent;
        Started s(cfg);
        s.client.Hello("admin", "");
        ASSERT_TRUE(s.sim.WaitFor(1, kWait));
        ASSERT_TRUE(s.client.Send(511, {}));
        ASSERT_TRUE(s.sim.WaitFor(511, kWait));  // the HELLO has long been handled
        pollfd p{s.client.fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "a silent recorder sent something";
    }
}

TEST(RecorderSimLogin, SecondConnectionIsClosedWhileOneIsServed)
{
    Started s(Quick());
    // The first client is counted as connected before the second dials, so the second is the one
    // turned away while the first is still served.
    ASSERT_TRUE(s.sim.WaitForConnections(1, kWait));
    RawClient second;
    ASSERT_TRUE(second.Connect(s.sim.Port()));
    EXPECT_TRUE(second.ClosedByPeer());
    s.client.Hello("admin", "");
    auto m = s.client.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Code(), 5);
}

// ---- live -------------------------------------------------------------------

struct DecodedPicture {
    int width = 0, height = 0;
    uint8_t y = 0, u = 0, v = 0;  // at (4, 4)
};

// It decodes the first picture of an Annex B H.264 stream with libavcodec and samples one pixel.
// It returns false when no decoder exists, any allocation fails or no frame comes out, and all
// three objects are freed on every path.
bool DecodeOne(const Bytes& annexB, DecodedPicture& out)
{
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!dec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = ctx && pkt && frame && avcodec_open2(ctx, dec, nullptr) == 0;
    if (ok) {
        // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE zero bytes after the input, so the copy is
        // padded while pkt->size stays the real length.
        Bytes padded(annexB);
        padded.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = padded.data();
        pkt->size = static_cast<int>(annexB.size());
        // Sending a null packet after the data drains the decoder, so the single frame is returned
        // instead of being held back.
        ok = avcodec_send_packet(ctx, pkt) == 0 && avcodec_send_packet(ctx, nullptr) == 0 &&
             avcodec_receive_frame(ctx, frame) == 0;
        // The packet points into a local vector it does not own, so the pointer is cleared before
        // av_packet_free.
        pkt->data = nullptr;
        pkt->size = 0;
    }
    if (ok) {
        out.width = frame->width;
        out.height = frame->height;
        // Luma is read at (4, 4) and the chroma planes at (2, 2), half the coordinates, which is
        // the same spot in a 4:2:0 picture.
        out.y = frame->data[0][4 * frame->linesize[0] + 4];
        out.u = frame->data[1][2 * frame->linesize[1] + 2];
        out.v = frame->data[2][2 * frame->linesize[2] + 2];
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return ok;
}

TEST(RecorderSimLive, StreamsFramedH264KeyFramesThatDecodeToTheChannelsPicture)
{
    auto cfg = Quick();
    cfg.encodeVideo = true;
    cfg.clipFrames = 3;
    cfg.fragmentSize = 700;  // every key frame spans several messages
    // With bit 1 set, channel 1 reports video loss and sends no frames.
    cfg.videoLossMask = 0x2;
    cfg.pushes = 0;
    Started s(cfg);
    ASSERT_TRUE(s.ok);
    s.client.Hello("admin", "");
    ASSERT_TRUE(s.client.Next(5));
    // The live request (code 16) asks for every channel in the low 16 bits of its payload. The
    // reply (code 17) lists those present and those without video.
    ASSERT_TRUE(s.client.Send(16, {0, 0, 0xFF, 0xFF}));

    auto info = s.client.Read();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->Code(), 17);
    ASSERT_EQ(info->payload.size(), 4u);
    EXPECT_EQ(Be(info->payload.data()), 0x0002000Fu);  // channels 0-3, channel 1 without video

    std::map<int, DecodedPicture> seen;
    // Up to 40 frames are read to see the first frame of each of the three channels with video: 0,
    // 2 and 3.
    for (int n = 0; n < 40 && seen.size() < 3; ++n) {
        auto frags = s.client.Fragments(18);
        ASSERT_TRUE(frags);
        for (size_t i = 0; i < frags->size(); ++i) {
            EXPECT_LE((*frags)[i].payload.size(), 700u);
            EXPECT_EQ((*frags)[i].Last(), i + 1 == frags->size());
        }
        EXPECT_NE(frags->back().w[3], 0u);  // recorder time
        const Bytes c = RawClient::Join(*frags);
        // Each frame is a 324-byte header followed by at least a 4-byte start code and one NAL
        // byte.
        ASSERT_GE(c.size(), 324u + 5);
        // The value at offset 16 is not the marker that AudioBlocksFollowTheSoundSwitch uses to
        // find audio blocks, so this is video.
        EXPECT_NE(Le(&c[16]), 0x2518F049u);
        const uint8_t* fh = &c[260];
        // The frame size is 20 bits: bytes 0 and 1 plus the low nibble of byte 2, little-endian.
        // The top two bits of byte 2 give the frame type, which is 0 for a key frame.
        const size_t size = fh[0] | (fh[1] << 8) | ((fh[2] & 0x0F) << 16);
        EXPECT_EQ(size, c.size() - 324);
        // Bytes 4 and 5 give the height and width in 16-pixel units: 64 / 16 = 4 and 96 / 16 = 6.
        EXPECT_EQ(fh[4], 64 / 16);
        EXPECT_EQ(fh[5], 96 / 16);
        // Bytes 20 to 23 repeat the recorder time carried in word 3 of the last fragment, and the
        // low nibble of byte 36 is the channel.
        EXPECT_EQ(Le(fh + 20), frags->back().w[3]);
        const int ch = fh[36] & 0x0F;
        ASSERT_NE(ch, 1) << "a video-loss channel was sent";
        ASSERT_LT(ch, 4);
        const int type = fh[2] >> 6;
        // Later frames of a channel already seen may be of any type. Only the first frame of each
        // channel is checked and decoded.
        if (seen.count(ch))
            continue;
        ASSERT_EQ(type, 0) << "a channel's first frame must be a key frame";
        const Bytes data(c.begin() + 324, c.end());
        ASSERT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{0, 0, 0, 1}));
        EXPECT_EQ(data[4] & 0x1F, 7);  // SPS first
        DecodedPicture pic;
        ASSERT_TRUE(DecodeOne(data, pic));
        seen[ch] = pic;
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [ch, pic] : seen) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(pic.width, 96);
        EXPECT_EQ(pic.height, 64);
        // ChannelColour is the colour each channel is expected to show. A tolerance of 8 levels
        // allows for encoding loss.
        const auto want = rzsim::ChannelColour(ch);
        EXPECT_NEAR(pic.y, want.y, 8);
        EXPECT_NEAR(pic.u, want.u, 8);
        EXPECT_NEAR(pic.v, want.v, 8);
    }
    // The colours tell the channels apart.
    EXPECT_GT(std::abs(int(seen[0].y) - int(seen[2].y)) + std::abs(int(seen[0].u) - int(seen[2].u)) +
                  std::abs(int(seen[0].v) - int(seen[2].v)),
              30);
}

TEST(RecorderSimLive, AudioBlocksFollowTheSoundSwitch)
{
    auto cfg = Quick();
    // Audio mask 0x5 asks for channels 0 and 2.
    cfg.audioMask = 0x5;
    cfg.pushes = 0;
    cfg.channels = 1;  // only channel 0 present: channel 2 is dropped from the mask
    Started s(cfg);
    s.client.Hello("admin", "");
    ASSERT_TRUE(s.client.Next(5));
    // This is a live request for channel 0 only. Code 23 with flag 0x08 in word 0 then turns sound
    // on.
    ASSERT_TRUE(s.client.Send(16, {0, 0, 0, 1}));
    ASSERT_TRUE(s.client.Send(23, {}, 0x08));
    std::optional<Msg> audio;
    for (int i = 0; i < 200 && !audio; ++i) {
        auto m = s.client.Next(18);
        ASSERT_TRUE(m);
        // Audio messages are told apart from video by the marker word at payload offset 16.
        if (m->payload.size() >= 20 && Le(&m->payload[16]) == 0x2518F049u)
            audio = m;
    }
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->Last());
    EXPECT_EQ(audio->w[0] & 0xFFF8u, 0x0908u);  // sound on: the flag rides on the header
    // A 64-byte audio header is followed by 320 sample bytes. The mask at offset 36 is 0x1, since
    // channel 2 fell away.
    ASSERT_EQ(audio->payload.size(), 64u + 320u);
    EXPECT_EQ(Le(&audio->payload[36]), 0x1u);
    EXPECT_NE(audio->payload[64], audio->payload[64 + 20]);  // a tone, not silence

    // Code 23 without the flag turns sound off.
    ASSERT_TRUE(s.client.Send(23, {}, 0));
    // The block count is taken only once the recorder has logged this switch, so at most one block
    // already in flight can follow.
    ASSERT_TRUE(s.sim.WaitFor(23, kWait, 1));
    const uint64_t blocks = s.sim.AudioBlocksSent();
    // After the switch is seen, headers lose the flag and no audio follows.
    bool sawOff = false;
    for (int i = 0; i < 100 && !sawOff; ++i) {
        auto m = s.client.Next(18);
        ASSERT_TRUE(m);
        if ((m->w[0] & 0x08) == 0) {
            sawOff = true;
            EXPECT_NE(Le(&m->payload[16]), 0x2518F049u);
        }
    }
    EXPECT_TRUE(sawOff);
    EXPECT_LE(s.sim.AudioBlocksSent(), blocks + 1);
}

// ---- setup database -----------------------------------------------------------

TEST(RecorderSimSetup, DatabaseReplyCarriesZlibCrcAndUpdatesAreChecked)
{
    Bytes image(65000);
    // The image is not constant, so the byte-for-byte comparisons below check position as well as
    // length.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    // The test runs once with a correct CRC and once with a wrong one. Either way the reply is
    // split into exactly dbFragments = 3 code 113 messages.
    for (bool wrong : {false, true}) {
        SCOPED_TRACE(wrong ? "wrong CRC" : "good CRC");
        auto cfg = Quick();
        cfg.setupImage = image;
        cfg.dbFragments = 3;
        cfg.wrongDbCrc = wrong;
        cfg.pushes = 0;
        Started s(cfg);
        s.client.Hello("admin", "");
        ASSERT_TRUE(s.client.Next(5));
        ASSERT_TRUE(s.client.Send(112, {}));
        auto frags = s.client.Fragments(113);
        ASSERT_TRUE(frags);
        EXPECT_EQ(frags->size(), 3u);
        const Bytes c = RawClient::Join(*frags);
        // The reply is a 4-byte big-endian CRC followed by the whole image, and the CRC covers the
        // image only.
        ASSERT_EQ(c.size(), image.size() + 4);
        EXPECT_EQ(Bytes(c.begin() + 4, c.end()), image);
        EXPECT_EQ(Be(c.data()) == ZlibCrc(c, 4), !wrong);
    }

    auto cfg = Quick();
    cfg.setupImage = image;
    cfg.pushes = 0;
    Started s(cfg);
    s.client.Hello("admin", "");
    ASSERT_TRUE(s.client.Next(5));
    // An update (code 115) has the same shape, a 4-byte CRC then the image, here with byte 10
    // flipped.
    Bytes update(4, 0);
    Bytes edited = image;
    edited[10] ^= 0xFF;
    update.insert(update.end(), edited.begin(), edited.end());
    // The CRC is off by one bit, so the recorder refuses with code 117 carrying 81 and keeps the
    // old image.
    PutBeWord(update.data(), ZlibCrc(update, 4) ^ 1);
    ASSERT_TRUE(s.client.Send(115, update));
    auto nack = s.client.Next(117);
    ASSERT_TRUE(nack);
    EXPECT_EQ(nack->payload, (Bytes{0, 0, 0, 81}));
    EXPECT_EQ(s.sim.SetupImage(), image);

    // With the right CRC, the update is acknowledged by an empty code 116 and the stored image
    // becomes the edited one.
    PutBeWord(update.data(), ZlibCrc(update, 4));
    ASSERT_TRUE(s.client.Send(115, update));
    auto ack = s.client.Next(116);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->payload.empty());
    EXPECT_EQ(s.sim.SetupImage(), edited);
    // The log also holds the accepted update, with its payload byte for byte.
    auto rec = s.sim.WaitFor(115, kWait, 1);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->payload, update);
}

// ---- injection ------------------------------------------------------------------

TEST(RecorderSimInject, SendSendRawAndCloseReachTheClient)
{
    Started s(Quick());
    ASSERT_TRUE(s.sim.WaitForConnections(1, kWait));
    const Bytes reason{0, 0, 0, 1};
    // This injects code 19 with 4 payload bytes, not marked last, at time 7. Word 0 is 19 << 7 =
    // 0x980, word 1 is 4 without bit 30, and word 3 is 7.
    ASSERT_TRUE(s.sim.Send(19, reason, false, 7));
    auto m = s.client.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->w[0], 0x980u);
    EXPECT_EQ(m->w[1], 4u);
    EXPECT_EQ(m->w[3], 7u);
    EXPECT_EQ(m->payload, reason);
    const Bytes raw{1, 2, 3};
    // SendRaw writes the bytes with no header, so the client reads them exactly as given.
    ASSERT_TRUE(s.sim.SendRaw(raw));
    uint8_t got[3];
    ASSERT_TRUE(s.client.ReadExact(got, 3));
    EXPECT_EQ(Bytes(got, got + 3), raw);
    // After CloseClient, the client sees the end of stream and the simulator reports the
    // disconnect.
    s.sim.CloseClient();
    EXPECT_TRUE(s.client.ClosedByPeer());
    EXPECT_TRUE(s.sim.WaitForDisconnect(kWait));
}

// While stalled the recorder reads nothing and answers nothing; what waited
// is answered when the stall ends. A fault mode asked for while running
// applies to the next request.
TEST(RecorderSimInject, StallAndFaultModeWhileRunning)
{
    auto cfg = Quick();
    cfg.pushes = 0;
    Started s(cfg);
    s.client.Hello("admin", "");
    ASSERT_TRUE(s.client.Next(5));
    // The stall lasts 60 seconds, far beyond any wait here. Stall(0) ends it early, and the
    // pending request is then read and answered.
    s.sim.Stall(60000);
    ASSERT_TRUE(s.client.Send(112, {}));
    // No event marks a read that does not happen: the short limit only gives
    // a recorder that reads on the chance to show it.
    EXPECT_FALSE(s.sim.WaitFor(112, 300)) << "read while stalled";
    s.sim.Stall(0);
    ASSERT_TRUE(s.sim.WaitFor(112, kWait));
    auto whole = s.client.Fragments(113);
    ASSERT_TRUE(whole);
    EXPECT_GT(RawClient::Join(*whole).size(), 60000u);

    // A fault set while running applies to the next database request, which gets a single 2-byte
    // reply.
    s.sim.SetFault(rzsim::FaultMode::ShortDbInfo);
    ASSERT_TRUE(s.client.Send(112, {}));
    auto cut = s.client.Next(113);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->payload.size(), 2u);
    EXPECT_EQ(s.sim.Config().fault, rzsim::FaultMode::None) << "the configuration keeps the starting mode";

    // Back with no fault, the next request gets the full reply again.
    s.sim.SetFault(rzsim::FaultMode::None);
    ASSERT_TRUE(s.client.Send(112, {}));
    auto again = s.client.Fragments(113);
    ASSERT_TRUE(again);
    EXPECT_GT(RawClient::Join(*again).size(), 60000u);
}

// ---- fault modes ----------------------------------------------------------------

Started* LoggedIn(rzsim::FaultMode f, rzsim::SimConfig cfg = Quick())
{
    // It starts the simulator with fault f and no pushes, then sends the HELLO without checking
    // that the start worked. The caller owns the returned object.
    cfg.fault = f;
    cfg.pushes = 0;
    auto* s = new Started(cfg);
    s->client.Hello("admin", "");
    return s;
}

TEST(RecorderSimFaults, LoginAndMessageShapeFaults)
{
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::LongHello));
        auto m = s->client.Read();
        ASSERT_TRUE(m);
        // With LongHello the login reply is one byte longer than the normal 768.
        EXPECT_EQ(m->payload.size(), 769u);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::Bye48ThenClose));
        auto m = s->client.Read();
        ASSERT_TRUE(m);
        // With Bye48ThenClose a code 4 reply arrives, then the recorder closes.
        EXPECT_EQ(m->Code(), 4);
        EXPECT_TRUE(s->client.ClosedByPeer());
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::OddNacks));
        ASSERT_TRUE(s->client.Next(5));
        std::vector<size_t> lens;
        for (int i = 0; i < 4; ++i) {
            auto m = s->client.Next(22);
            ASSERT_TRUE(m);
            lens.push_back(m->payload.size());
        }
        // Four code 22 replies carry payloads of 0, 2, 8 and 12 bytes, and code 256 is read
        // straight after them. A header length that did not match its bytes would misread that
        // message.
        EXPECT_EQ(lens, (std::vector<size_t>{0, 2, 8, 12}));
        auto marker = s->client.Read();
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->Code(), 256);  // the stream stays aligned behind them
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::HeaderOnlyWithPayload));
        ASSERT_TRUE(s->client.Next(5));
        auto m = s->client.Next(21);
        ASSERT_TRUE(m);
        // The code 21 message arrives with 8 payload bytes, as its length word says.
        EXPECT_EQ(m->payload.size(), 8u);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::CutMidMessage));
        ASSERT_TRUE(s->client.Next(5));
        uint8_t h[16];
        // The header is read raw. Its length promises 596 bytes, but the connection ends first, so
        // ReadExact fails with eof set rather than timing out.
        ASSERT_TRUE(s->client.ReadExact(h, 16));
        EXPECT_EQ(Be(h + 4) & 0xFFFF, 596u);
        Bytes rest(596);
        EXPECT_FALSE(s->client.ReadExact(rest.data(), rest.size()));
        EXPECT_TRUE(s->client.eof);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::AbruptClose));
        ASSERT_TRUE(s->client.Next(5));
        // With AbruptClose the recorder drops the connection after the login reply.
        EXPECT_TRUE(s->client.ClosedByPeer());
    }
}

TEST(RecorderSimFaults, SetupDatabaseFaults)
{
    {
        auto cfg = Quick();
        // faultSize sets the length of the cut reply: a single 2-byte code 113 marked last.
        cfg.faultSize = 2;
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::ShortDbInfo, cfg));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(112, {}));
        auto m = s->client.Next(113);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->Last());
        EXPECT_EQ(m->payload.size(), 2u);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::UnsolicitedDbInfo));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(112, {}));
        // UnsolicitedDbInfo gives two full replies to one request. The second has a valid CRC and
        // different content, while the log shows only one request.
        auto a = s->client.Fragments(113);
        auto b = s->client.Fragments(113);
        ASSERT_TRUE(a && b);
        const Bytes first = RawClient::Join(*a), second = RawClient::Join(*b);
        EXPECT_NE(first, second);
        EXPECT_EQ(Be(second.data()), ZlibCrc(second, 4));
        EXPECT_EQ(s->sim.Count(112), 1u);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::LongDbImage));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(112, {}));
        auto frags = s->client.Fragments(113);
        ASSERT_TRUE(frags);
        // The image after the 4-byte CRC is longer than 65531 bytes.
        EXPECT_GT(RawClient::Join(*frags).size() - 4, 65531u);
    }
}

TEST(RecorderSimFaults, LiveFramesThatBreakTheRules)
{
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::FrameSizeLie));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        auto frags = s->client.Fragments(18);
        ASSERT_TRUE(frags);
        const Bytes c = RawClient::Join(*frags);
        ASSERT_GE(c.size(), 324u);
        // The frame header's 20-bit size claims more than the data after the 324-byte header.
        const size_t size = c[260] | (c[261] << 8) | ((c[262] & 0x0F) << 16);
        EXPECT_GT(size, c.size() - 324);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::FragmentsWithoutEnd));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        // Five code 18 fragments arrive in a row, none with the last-fragment bit.
        for (int i = 0; i < 5; ++i) {
            auto m = s->client.Next(18);
            ASSERT_TRUE(m);
            EXPECT_FALSE(m->Last());
        }
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::OversizedLiveFrame));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        auto frags = s->client.Fragments(18);
        ASSERT_TRUE(frags);
        // The joined content is larger than kClientFrameCapacity.
        EXPECT_GT(RawClient::Join(*frags).size(), rzsim::kClientFrameCapacity);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::ShortLiveVideo));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        auto m = s->client.Next(18);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->Last());
        // A single last fragment is shorter than the 324-byte frame header.
        EXPECT_LT(m->payload.size(), 324u);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::AudioMaskOverrun));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        auto m = s->client.Next(18);
        ASSERT_TRUE(m);
        // The audio mask at offset 36 claims 16 channels, 0xFFFF, while the payload is shorter
        // than the 64 + 320 * 16 bytes those would need.
        ASSERT_EQ(Le(&m->payload[16]), 0x2518F049u);
        EXPECT_LT(m->payload.size(), 64u + 320u * 16);
        EXPECT_EQ(Le(&m->payload[36]), 0xFFFFu);
    }
}

TEST(RecorderSimFaults, RepliesThatOverrunOrInterleave)
{
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::SecondHello));
        ASSERT_TRUE(s->client.Next(5));
        // With SecondHello a second login reply follows the first.
        EXPECT_TRUE(s->client.Next(5));
    }
    {
        auto cfg = Quick();
        cfg.pushes = rzsim::push::RightChange;
        cfg.fault = rzsim::FaultMode::UnterminatedNames;
        Started s(cfg);
        s.client.Hello("admin", "");
        auto m = s.client.Next(270);
        ASSERT_TRUE(m);
        // The first account id, bytes 72 to 103, has no zero byte to end it.
        const Bytes id(m->payload.begin() + 72, m->payload.begin() + 104);
        EXPECT_EQ(std::count(id.begin(), id.end(), 0), 0);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::Silence));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        // With Silence neither request gets an answer. The keep-alive being logged bounds when a
        // reply would have been sent.
        ASSERT_TRUE(s->client.Send(511, {}));
        ASSERT_TRUE(s->sim.WaitFor(511, kWait));
        pollfd p{s->client.fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "a silent recorder answered";
    }
    {
        auto cfg = Quick();
        // With faultSize 0 the log reply (code 321 to request 320) carries a record size of 0.
        cfg.faultSize = 0;
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::BadLogRecords, cfg));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(320, {}));
        auto frags = s->client.Fragments(321);
        ASSERT_TRUE(frags);
        const Bytes c = RawClient::Join(*frags);
        ASSERT_GE(c.size(), 8u);
        EXPECT_EQ(Be(&c[4]), 0u);  // the record size that sets the stride
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::PlayDataLengthLie));
        ASSERT_TRUE(s->client.Next(5));
        // A play request (code 51) with 24 zero bytes is acknowledged by code 53, and the data
        // then comes as code 266 fragments. The length at offset 28 exceeds the bytes after the
        // 192-byte head.
        ASSERT_TRUE(s->client.Send(51, Bytes(24, 0)));
        auto ack = s->client.Read();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->Code(), 53);
        auto frags = s->client.Fragments(266);
        ASSERT_TRUE(frags);
        const Bytes c = RawClient::Join(*frags);
        ASSERT_GE(c.size(), 192u);
        EXPECT_GT(Le(&c[28]), c.size() - 192);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::OversizedSearchReply));
        ASSERT_TRUE(s->client.Next(5));
        // OversizedSearchReply sends code 261 unasked, and it is larger than
        // kClientSearchCapacity.
        auto frags = s->client.Fragments(261);
        ASSERT_TRUE(frags);
        EXPECT_GT(RawClient::Join(*frags).size(), rzsim::kClientSearchCapacity);
    }
    {
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::InterleavedFragments));
        ASSERT_TRUE(s->client.Next(5));
        ASSERT_TRUE(s->client.Send(16, {0, 0, 0, 1}));
        ASSERT_TRUE(s->client.Next(17));
        std::vector<std::pair<uint16_t, bool>> seq;
        // The next eight messages interleave two-fragment replies: 18 with 266, then 261 with 321.
        // Each pair's first fragments come before either last one.
        for (int i = 0; i < 8; ++i) {
            auto m = s->client.Read();
            ASSERT_TRUE(m);
            seq.emplace_back(m->Code(), m->Last());
        }
        const std::vector<std::pair<uint16_t, bool>> want{{18, false},  {266, false}, {18, true},  {266, true},
                                                          {261, false}, {321, false}, {261, true}, {321, true}};
        EXPECT_EQ(seq, want);
    }
}

TEST(RecorderSimFaults, StopReadingLeavesTheClientsSendsStuck)
{
    std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::StopReading));
    ASSERT_TRUE(s->client.Next(5));
    // Each message carries the largest payload, 65535 bytes, and is sent without blocking until
    // the socket buffers fill. The 256 MiB bound ends the loop if they never fill.
    const Bytes chunk(65535, 0);
    Bytes m(16 + chunk.size(), 0);
    PutBeWord(&m[0], 511u << 7);
    PutBeWord(&m[4], 65535);
    size_t sent = 0;
    bool blocked = false;
    while (sent < (256u << 20)) {
        const ssize_t r = ::send(s->client.fd, m.data(), m.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r < 0) {
            // Only EAGAIN or EWOULDBLOCK counts as blocked; any other error leaves blocked false.
            blocked = errno == EAGAIN || errno == EWOULDBLOCK;
            break;
        }
        sent += static_cast<size_t>(r);
    }
    EXPECT_TRUE(blocked);
    s->sim.Stop();  // must not hang on the stuck connection
}

TEST(RecorderSimWire, SomeMessagesCarryTheHeaderBitsAClientMustIgnore)
{
    auto cfg = Quick();
    Started s(cfg);
    s.client.Hello("admin", "");
    std::vector<Msg> msgs;
    // The first six messages after the HELLO are read with the default pushes.
    for (int i = 0; i < 6; ++i) {
        auto m = s.client.Read();
        ASSERT_TRUE(m);
        msgs.push_back(*m);
    }
    size_t marked = 0;
    for (const Msg& m : msgs) {
        // A marked message has every bit of 0xFFFF0007 set in word 0 and a nonzero word 2. Every
        // other message must have those bits clear.
        if ((m.w[0] & 0xFFFF0007u) == 0xFFFF0007u && m.w[2] != 0)
            ++marked;
        else
            EXPECT_EQ(m.w[0] & 0xFFFF0007u, 0u);
        // The bits that mean something are left alone.
        EXPECT_EQ(m.w[0] & 0x70u, 0u);
        // The code in bits 7 to 15 survives the marking.
        EXPECT_NE(m.Code(), 0);
    }
    EXPECT_EQ(msgs.front().Code(), 5) << "the login reply";
    EXPECT_EQ(msgs.front().payload.size(), 768u);
    EXPECT_EQ(marked, 3u) << "every other message";
}

// Client bytes the recorder has not read when it closes must not turn the
// close into a reset that throws away the recorder's last message.
TEST(RecorderSimWire, CloseWithUnreadClientBytesStillDeliversTheLastMessage)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<Started> s(LoggedIn(rzsim::FaultMode::StopReading));
        ASSERT_TRUE(s->client.Next(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the recorder stops reading
        // There are 512 keep-alive headers, 8192 bytes, which the recorder will leave unread.
        Bytes keepAlives(16 * 512, 0);
        for (size_t i = 0; i < keepAlives.size(); i += 16)
            PutBeWord(&keepAlives[i], 0xFF80u);
        ASSERT_EQ(::send(s->client.fd, keepAlives.data(), keepAlives.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(keepAlives.size()));
        // The final message is code 4 carrying reason 37, and the close follows it.
        ASSERT_TRUE(s->sim.Send(4, rzsim::BuildReason(37)));
        s->sim.CloseClient();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the close is on its way
        auto bye = s->client.Next(4);
        ASSERT_TRUE(bye) << "the last message was lost";
        EXPECT_EQ(Be(bye->payload.data()), 37u);
        // Our side closes as a client does on the end of stream.
        ::shutdown(s->client.fd, SHUT_WR);
        uint8_t b[64];
        ssize_t r = 0;
        // The loop drains until recv returns 0, a clean end of stream. A reset would make it
        // return -1 with an error.
        do {
            r = ::recv(s->client.fd, b, sizeof b, 0);
        } while (r > 0);
        EXPECT_EQ(r, 0) << "reset instead of a clean close: " << std::strerror(errno);
    }
}

}  // namespace
