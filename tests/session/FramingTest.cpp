#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session/Commands.h"
#include "session/Framing.h"
#include "tests/session/Loopback.h"

namespace {

std::vector<BYTE> Pattern(size_t length, BYTE seed)
{
    std::vector<BYTE> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = static_cast<BYTE>(seed + i * 7);
    return v;
}

PacketHeader Fragment(UINT code, size_t length, bool last)
{
    PacketHeader h = PacketHeader::Make(code, static_cast<UINT>(length));
    h.SetLastFragment(last ? TRUE : FALSE);
    return h;
}

// The client side: its socket handed to a SessionSocket for sending and
// read directly by the receive helpers.
class FramingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(net.Ok());
        ctl.hSocket = net.client;
        ctl.pStop = &stop;
    }
    void TearDown() override { sender.Close(); }

    // Lends the loopback client socket to the sender (the sender then owns it).
    void AttachSender()
    {
        sender.Attach(net.client);
        net.client = INVALID_SOCKET;
    }

    // Reads the next header and checks it is the marker message that tests
    // put after the messages under test.
    void ExpectMarkerNext()
    {
        PacketHeader h;
        ASSERT_TRUE(ReceiveHeader(ctl, &h));
        EXPECT_EQ(h.Code(), FromRecorder::EVENT_ALARM);
        EXPECT_EQ(h.Length(), 12u);
        std::vector<BYTE> body(12);
        ASSERT_TRUE(LoopReceive(ctl, body.data(), body.size()));
        EXPECT_EQ(body, Pattern(12, 0xE0));
    }
    void SendMarker() { ASSERT_TRUE(net.PeerSend(PacketHeader::Make(FromRecorder::EVENT_ALARM, 12), Pattern(12, 0xE0))); }

    Loopback net;
    std::atomic<BYTE> stop{0};
    RecvControl ctl;
    SessionSocket sender;
};

TEST_F(FramingTest, SendPacketWritesHeaderAndPayloadAndLeavesTheCallersHeaderAlone)
{
    AttachSender();
    const PacketHeader keepAlive = PacketHeader::Make(ToRecorder::KEEP_ALIVE, 0);
    ASSERT_TRUE(SendPacket(sender, keepAlive, nullptr, 0));
    ASSERT_TRUE(SendPacket(sender, keepAlive, nullptr, 0));
    const std::vector<BYTE> mask = {0x00, 0x00, 0x00, 0x0F};
    ASSERT_TRUE(SendPacket(sender, PacketHeader::Make(ToRecorder::LIVE_REQ, 4), mask.data(), 4));

    // Two bare 16-byte headers, byte-identical, then the request.
    const std::vector<BYTE> bare = {0x00, 0x00, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(net.PeerRead(16), bare);
    EXPECT_EQ(net.PeerRead(16), bare);
    const std::vector<BYTE> request = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0x00, 0x00, 0x00, 0x0F};
    EXPECT_EQ(net.PeerRead(20), request);
    EXPECT_EQ(keepAlive, PacketHeader::Make(ToRecorder::KEEP_ALIVE, 0));
}

// The buffer a message is built in holds passwords, the setup image and the
// mail texts: once the message has gone, or failed to go, none of it stays.
TEST_F(FramingTest, SendPacketWipesTheMessageItBuilt)
{
    AttachSender();
    const std::vector<BYTE> secret = Pattern(516, 0x41);
    ASSERT_TRUE(SendPacket(sender, PacketHeader::Make(ToRecorder::SEND_TEST_MAIL_REQ, 516), secret.data(), 516));
    const std::vector<BYTE> wire = net.PeerRead(16 + 516);
    ASSERT_TRUE(std::equal(secret.begin(), secret.end(), wire.begin() + 16)) << "sent whole";
    const auto wiped = [&] {
        const std::span<const BYTE> left = SendPacketBuffer();
        return left.size() == 16 + 516 && std::all_of(left.begin(), left.end(), [](BYTE b) { return b == 0; });
    };
    EXPECT_TRUE(wiped()) << "after a send";
    sender.Close();
    EXPECT_FALSE(SendPacket(sender, PacketHeader::Make(ToRecorder::SEND_TEST_MAIL_REQ, 516), secret.data(), 516));
    EXPECT_TRUE(wiped()) << "after a send that failed";
}

TEST_F(FramingTest, SendPacketRefusesWhatCannotBeFramed)
{
    AttachSender();
    std::vector<BYTE> big(70000, 0xAA);
    // Too long for the 16-bit length field: nothing goes out.
    EXPECT_FALSE(SendPacket(sender, PacketHeader::Make(ToRecorder::DB_UPDATE_REQ, 0), big.data(), 65536));
    // A header whose length disagrees with the payload: the payload's length
    // is what the peer is told, so the stream stays aligned.
    const std::vector<BYTE> payload = Pattern(5, 1);
    EXPECT_TRUE(SendPacket(sender, PacketHeader::Make(ToRecorder::PTZ_MOVE_REQ, 9), payload.data(), 5));
    // The largest payload still fits.
    EXPECT_TRUE(SendPacket(sender, PacketHeader::Make(ToRecorder::DB_UPDATE_REQ, 65535), big.data(), 65535));

    std::vector<BYTE> first = net.PeerRead(16 + 5);
    PacketHeader h = PacketHeader::Decode(PacketHeader::Wire{});
    ASSERT_TRUE(PacketHeader::Decode(first.data(), first.size(), &h));
    EXPECT_EQ(h.Code(), ToRecorder::PTZ_MOVE_REQ);
    EXPECT_EQ(h.Length(), 5u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), first.begin() + 16));
    std::vector<BYTE> second = net.PeerRead(16 + 65535);
    ASSERT_TRUE(PacketHeader::Decode(second.data(), second.size(), &h));
    EXPECT_EQ(h.Code(), ToRecorder::DB_UPDATE_REQ);
    EXPECT_EQ(h.Length(), 65535u);

    // After Close nothing can be sent.
    sender.Close();
    EXPECT_FALSE(SendPacket(sender, PacketHeader::Make(ToRecorder::BYE, 0), nullptr, 0));
}

TEST_F(FramingTest, ThreeFragmentsAreActedOnOnceThenTheBufferIsEmpty)
{
    const auto a = Pattern(1000, 1), b = Pattern(65535, 2), c = Pattern(7, 3);
    ASSERT_TRUE(net.PeerSend(Fragment(FromRecorder::DB_INFO_ACK, a.size(), false), a));
    ASSERT_TRUE(net.PeerSend(Fragment(FromRecorder::DB_INFO_ACK, b.size(), false), b));
    ASSERT_TRUE(net.PeerSend(Fragment(FromRecorder::DB_INFO_ACK, c.size(), true), c));
    SendMarker();

    ReassemblyBuffer buf(ReassemblyBuffer::kStreamCapacity);
    std::vector<ReassemblyBuffer::Result> results;
    for (int i = 0; i < 3; ++i) {
        PacketHeader h;
        ASSERT_TRUE(ReceiveHeader(ctl, &h));
        results.push_back(buf.ReceiveFragment(ctl, h));
    }
    using R = ReassemblyBuffer::Result;
    EXPECT_EQ(results, (std::vector<R>{R::Partial, R::Partial, R::Complete}));
    std::vector<BYTE> whole(a);
    whole.insert(whole.end(), b.begin(), b.end());
    whole.insert(whole.end(), c.begin(), c.end());
    ASSERT_EQ(buf.Length(), whole.size());
    EXPECT_EQ(std::memcmp(buf.Data(), whole.data(), whole.size()), 0);
    buf.Reset();
    EXPECT_EQ(buf.Length(), 0u);
    ExpectMarkerNext();
}

TEST_F(FramingTest, OversizedReplyIsDroppedUpToItsLastFragmentAndTheStreamStaysAligned)
{
    // A small buffer shows what the real capacities do: 100 bytes here.
    ReassemblyBuffer buf(100);
    struct Step {
        size_t length;
        bool last;
        ReassemblyBuffer::Result expected;
    };
    using R = ReassemblyBuffer::Result;
    const std::vector<std::vector<Step>> replies = {
        // The second fragment would pass the end; the rest of the reply is dropped too.
        {{60, false, R::Partial}, {60, false, R::Partial}, {10, false, R::Partial}, {10, true, R::Dropped}},
        // The overflowing fragment is itself the last one.
        {{90, false, R::Partial}, {11, true, R::Dropped}},
        // A single fragment larger than the whole buffer.
        {{5000, true, R::Dropped}},
        // Exactly full is still a whole reply.
        {{40, false, R::Partial}, {60, true, R::Complete}},
    };
    for (size_t r = 0; r < replies.size(); ++r) {
        for (const Step& s : replies[r])
            ASSERT_TRUE(net.PeerSend(Fragment(FromRecorder::LOG_INFO_ACK, s.length, s.last),
                                     Pattern(s.length, static_cast<BYTE>(r))));
    }
    SendMarker();

    for (size_t r = 0; r < replies.size(); ++r) {
        for (size_t i = 0; i < replies[r].size(); ++i) {
            SCOPED_TRACE(testing::Message() << "reply " << r << " fragment " << i);
            PacketHeader h;
            ASSERT_TRUE(ReceiveHeader(ctl, &h));
            EXPECT_EQ(h.Code(), FromRecorder::LOG_INFO_ACK);
            EXPECT_EQ(buf.ReceiveFragment(ctl, h), replies[r][i].expected);
            EXPECT_LE(buf.Length(), buf.Capacity());
        }
        if (replies[r].back().expected == R::Dropped) {
            EXPECT_EQ(buf.Length(), 0u);
        }
    }
    // The last reply arrived whole after the dropped ones.
    std::vector<BYTE> whole = Pattern(40, 3), tail = Pattern(60, 3);
    whole.insert(whole.end(), tail.begin(), tail.end());
    ASSERT_EQ(buf.Length(), 100u);
    EXPECT_EQ(std::memcmp(buf.Data(), whole.data(), 100), 0);
    ExpectMarkerNext();
}

TEST_F(FramingTest, InMemoryFragmentsFollowTheSameBound)
{
    ReassemblyBuffer buf(8);
    const BYTE bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    using R = ReassemblyBuffer::Result;
    EXPECT_EQ(buf.AppendFragment(bytes, 6, FALSE), R::Partial);
    EXPECT_EQ(buf.AppendFragment(bytes, 6, FALSE), R::Partial);
    EXPECT_TRUE(buf.IsDropping());
    EXPECT_EQ(buf.AppendFragment(bytes, 0, TRUE), R::Dropped);
    EXPECT_EQ(buf.AppendFragment(bytes, 8, TRUE), R::Complete);
    EXPECT_EQ(std::memcmp(buf.Data(), bytes, 8), 0);
    buf.Clear();
    EXPECT_EQ(buf.Length(), 0u);
    EXPECT_EQ(buf.Data()[0], 0);
}

TEST_F(FramingTest, PeerClosingMidPayloadFailsTheReceive)
{
    ASSERT_TRUE(net.PeerSend(Fragment(FromRecorder::TRANS_ON_DATA, 1000, false), Pattern(300, 9)));
    net.ClosePeer();

    ReassemblyBuffer buf(ReassemblyBuffer::kStreamCapacity);
    PacketHeader h;
    ASSERT_TRUE(ReceiveHeader(ctl, &h));
    EXPECT_EQ(buf.ReceiveFragment(ctl, h), ReassemblyBuffer::Result::Failed);
    EXPECT_EQ(buf.Length(), 0u);
    // Nothing more can be read: the header read fails too.
    EXPECT_FALSE(ReceiveHeader(ctl, &h));
}

TEST_F(FramingTest, NackReasonsAreReadAndTheRestDropped)
{
    struct Case {
        const char* what;
        std::vector<BYTE> payload;
        bool withExtra;
        LONG reason;
        std::vector<BYTE> extra;
    };
    const std::vector<BYTE> untouched(8, 0xEE);
    const std::vector<Case> cases = {
        {"empty", {}, true, kNackReasonEmpty, untouched},
        {"plain", {0, 0, 0, 87}, true, 87, untouched},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFE}, false, -2, untouched},
        {"short", {0x01, 0x02}, false, 0x01020000, untouched},
        {"twelve with sizes", {0, 0, 0, 87, 0, 0, 1, 0, 0x80, 0, 0, 2}, true, 87, {0, 0, 1, 0, 0x80, 0, 0, 2}},
        {"twelve, sizes not wanted", {0, 0, 0, 87, 1, 2, 3, 4, 5, 6, 7, 8}, false, 87, untouched},
        {"eight", {0, 0, 0, 53, 1, 2, 3, 4}, true, 53, untouched},
        {"long", Pattern(3000, 0), true, 0x00070E15, untouched},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(net.PeerSend(PacketHeader::Make(FromRecorder::TRANS_ON_NACK, static_cast<UINT>(c.payload.size())),
                                 c.payload));
        SendMarker();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketHeader h;
        ASSERT_TRUE(ReceiveHeader(ctl, &h));
        std::vector<BYTE> extra(untouched);
        EXPECT_EQ(RecvNackReason(ctl, h, c.withExtra ? extra.data() : nullptr), c.reason);
        EXPECT_EQ(extra, c.extra);
        ExpectMarkerNext();
    }

    // A payload that never arrives.
    ASSERT_TRUE(net.PeerSend(PacketHeader::Make(FromRecorder::LIVE_NACK, 4), {0, 0}));
    net.ClosePeer();
    PacketHeader h;
    ASSERT_TRUE(ReceiveHeader(ctl, &h));
    EXPECT_EQ(RecvNackReason(ctl, h, nullptr), kNackReasonReadFailed);
}

TEST_F(FramingTest, StopFlagEndsAWaitingReceiveWithSuccess)
{
    std::vector<BYTE> buffer(64, 0);
    ASSERT_TRUE(net.PeerWrite("abc", 3));
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = 1;
    });
    EXPECT_TRUE(LoopReceive(ctl, buffer.data(), buffer.size()));
    stopper.join();
    EXPECT_EQ(std::memcmp(buffer.data(), "abc", 3), 0);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(ReceiveExact(ctl, buffer.data(), 4), RecvStatus::Stopped);
    // A stopped header read yields no header.
    PacketHeader h;
    EXPECT_FALSE(ReceiveHeader(ctl, &h));
}

TEST_F(FramingTest, ReceiveFailsAfterItsTimeLimitOrWhenThePeerHasClosed)
{
    std::vector<BYTE> buffer(16);
    ctl.dwTimeLimitMs = 150;
    ASSERT_TRUE(net.PeerWrite("partial", 7));
    EXPECT_FALSE(LoopReceive(ctl, buffer.data(), buffer.size()));

    net.ClosePeer();
    ctl.dwTimeLimitMs = kRecvTimeLimitMs;
    EXPECT_EQ(ReceiveExact(ctl, buffer.data(), buffer.size()), RecvStatus::Failed);
    EXPECT_TRUE(LoopReceive(ctl, buffer.data(), 0));
}

// A skipped payload gets one time limit in all: a peer that trickles it in
// small pieces cannot hold the connection for the limit once per piece.
TEST_F(FramingTest, SkippingATrickledPayloadFailsAtTheLimitOfTheWholeCall)
{
    ctl.dwTimeLimitMs = 400;
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // 16 KiB in 1 KiB pieces every 60 ms: each 4 KiB piece of the skip
        // arrives well within the limit, the whole does not.
        const std::vector<BYTE> piece(1024, 0x33);
        for (int i = 0; i < 16 && !done.load(); ++i) {
            if (!net.PeerWrite(piece.data(), piece.size()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const BOOL ok = SkipPayload(ctl, 16 * 1024);
    const auto spent = std::chrono::steady_clock::now() - start;
    done = true;
    trickle.join();
    EXPECT_FALSE(ok);
    EXPECT_LT(spent, std::chrono::milliseconds(800));
}

// Recorder bytes held in memory take the same paths as socket bytes, and
// their end is the end of the stream.
class MemorySource : public IRecvSource {
public:
    explicit MemorySource(std::vector<BYTE> bytes, size_t step) : m_bytes(std::move(bytes)), m_step(step) {}
    size_t Read(void* buffer, size_t length) override
    {
        const size_t n = std::min({length, m_step, m_bytes.size() - m_pos});
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::vector<BYTE> m_bytes;
    size_t m_step;
    size_t m_pos = 0;
};

TEST(FramingMemorySource, FragmentsSkipsAndTheEndOfTheBytes)
{
    std::vector<BYTE> bytes;
    auto put = [&](const PacketHeader& h, const std::vector<BYTE>& payload) {
        const auto w = h.Encode();
        bytes.insert(bytes.end(), w.begin(), w.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    };
    put(Fragment(FromRecorder::LIVE_DATA, 5000, false), Pattern(5000, 1));
    put(Fragment(FromRecorder::LIVE_DATA, 3000, true), Pattern(3000, 2));
    put(Fragment(0x1F0, 9000, false), Pattern(9000, 3));
    bytes.insert(bytes.end(), {1, 2, 3});  // a header cut short

    for (size_t step : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        SCOPED_TRACE(step);
        MemorySource source(bytes, step);
        std::atomic<BYTE> stop{0};
        RecvControl ctl;
        ctl.pSource = &source;
        ctl.pStop = &stop;
        ReassemblyBuffer buf(ReassemblyBuffer::kStreamCapacity);
        PacketHeader h;
        ASSERT_TRUE(ReceiveHeader(ctl, &h));
        EXPECT_EQ(buf.ReceiveFragment(ctl, h), ReassemblyBuffer::Result::Partial);
        ASSERT_TRUE(ReceiveHeader(ctl, &h));
        ASSERT_EQ(buf.ReceiveFragment(ctl, h), ReassemblyBuffer::Result::Complete);
        std::vector<BYTE> expected = Pattern(5000, 1);
        const auto second = Pattern(3000, 2);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(std::vector<BYTE>(buf.Data(), buf.Data() + buf.Length()), expected);
        ASSERT_TRUE(ReceiveHeader(ctl, &h));
        EXPECT_TRUE(SkipPayload(ctl, h.Length()));
        EXPECT_FALSE(ReceiveHeader(ctl, &h)) << "three bytes are no header";
        EXPECT_EQ(ReceiveExact(ctl, &h, 1), RecvStatus::Failed);
    }
}

TEST(FramingMemorySource, ClearZeroesEveryByteAReplyWrote)
{
    ReassemblyBuffer buf(1 << 20);
    const auto big = Pattern(70000, 9);
    ASSERT_EQ(buf.AppendFragment(big.data(), big.size(), TRUE), ReassemblyBuffer::Result::Complete);
    buf.Reset();
    ASSERT_EQ(buf.AppendFragment(big.data(), 10, TRUE), ReassemblyBuffer::Result::Complete);
    buf.Clear();
    EXPECT_EQ(buf.Length(), 0u);
    EXPECT_TRUE(std::all_of(buf.Data(), buf.Data() + big.size(), [](BYTE b) { return b == 0; }));
}

TEST_F(FramingTest, ConcurrentSendersNeverInterleave)
{
    ASSERT_EQ(SetSocketNonBlocking(net.client, TRUE), 0);
    // A small send buffer makes senders meet a full socket part-way.
    int small = 4096;
    setsockopt(net.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    AttachSender();

    constexpr int kThreads = 6;
    constexpr int kMessages = 60;
    auto payloadOf = [](int thread, int seq) {
        size_t length = static_cast<size_t>((thread * 7919 + seq * 104729) % 40000);
        std::vector<BYTE> p = Pattern(length, static_cast<BYTE>(thread * 31 + seq));
        if (length >= 2) {
            p[0] = static_cast<BYTE>(thread);
            p[1] = static_cast<BYTE>(seq);
        }
        return p;
    };
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int s = 0; s < kMessages; ++s) {
                auto p = payloadOf(t, s);
                PacketHeader h = PacketHeader::Make(ToRecorder::A_LISTEN_ACK_DATA + static_cast<UINT>(t),
                                                    static_cast<UINT>(p.size()));
                h.words[2] = static_cast<DWORD>(s);
                SendPacket(sender, h, p.data(), static_cast<UINT>(p.size()));
            }
        });
    }

    std::vector<int> nextSeq(kThreads, 0);
    int received = 0;
    for (; received < kThreads * kMessages; ++received) {
        std::vector<BYTE> raw = net.PeerRead(16);
        ASSERT_EQ(raw.size(), 16u);
        PacketHeader h;
        ASSERT_TRUE(PacketHeader::Decode(raw.data(), raw.size(), &h));
        int t = static_cast<int>(h.Code()) - static_cast<int>(ToRecorder::A_LISTEN_ACK_DATA);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        int s = static_cast<int>(h.words[2]);
        // Each thread's messages arrive whole and in its own order.
        ASSERT_EQ(s, nextSeq[t]) << "thread " << t;
        auto expected = payloadOf(t, s);
        ASSERT_EQ(h.Length(), expected.size());
        ASSERT_EQ(net.PeerRead(expected.size()), expected);
        ++nextSeq[t];
    }
    for (auto& th : senders)
        th.join();
    EXPECT_EQ(received, kThreads * kMessages);
}

TEST_F(FramingTest, PeerThatStopsReadingEndsTheConnectionInsteadOfBlockingTheSender)
{
    AttachSender();
    sender.SetSendStallLimit(200);
    // Far more than the socket buffers hold, and nobody reads.
    const std::vector<BYTE> big(8 * 1024 * 1024, 0x33);
    EXPECT_FALSE(SendBuffer(sender, big.data(), big.size()));
    // The connection is over: the peer reads what came and then the end.
    std::vector<BYTE> drain(64 * 1024);
    ssize_t n = 0;
    size_t total = 0;
    while ((n = ::recv(net.peer, drain.data(), drain.size(), 0)) > 0)
        total += static_cast<size_t>(n);
    EXPECT_EQ(n, 0);
    EXPECT_LT(total, big.size());
}

TEST(CopyWords, CopiesEveryByteAndReportsWholeWords)
{
    const BYTE src[7] = {1, 2, 3, 4, 5, 6, 7};
    BYTE dst[7] = {};
    EXPECT_EQ(CopyWords(dst, src, 7), 4u);
    EXPECT_EQ(std::memcmp(dst, src, 7), 0);
    EXPECT_EQ(CopyWords(dst, src, 0), 0u);
}

// Disconnecting looks at the socket (bytes the recorder has not taken, a
// shutdown to free a stuck sender) while the receive thread may end the
// connection and close it. A closed descriptor's number goes to the next
// socket or file the process opens, which must never be shut down or read
// in its place.
TEST(SessionSocketTest, AClosedSocketsNumberTakenAgainIsLeftAlone)
{
    for (int round = 0; round < 40; ++round) {
        Loopback first;
        ASSERT_TRUE(first.Ok());
        SessionSocket link;
        link.Attach(first.client);
        first.client = INVALID_SOCKET;
        EXPECT_EQ(link.UnsentBytes(), 0);

        std::atomic<bool> done{false};
        std::thread disconnect([&] {
            while (!done.load()) {
                link.UnsentBytes();
                link.ShutdownBoth();
            }
        });
        struct Join {
            std::atomic<bool>& done;
            std::thread& thread;
            ~Join()
            {
                done = true;
                if (thread.joinable())
                    thread.join();
            }
        } join{done, disconnect};
        link.Close();
        Loopback next;  // likely given the number just freed
        ASSERT_TRUE(next.Ok());
        const std::vector<BYTE> bytes = Pattern(64, static_cast<BYTE>(round));
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(SocketSend(next.client, bytes.data(), static_cast<int>(bytes.size())), 64) << round;
            ASSERT_EQ(next.PeerRead(64), bytes) << round;
        }
        done = true;
        disconnect.join();
        EXPECT_EQ(link.UnsentBytes(), -1);
        link.ShutdownBoth();
        ASSERT_EQ(SocketSend(next.client, bytes.data(), 64), 64);
        EXPECT_EQ(next.PeerRead(64), bytes);
    }
}

} // namespace
