// The test recorder's recording calendar: what the generator makes, and the
// search replies as a bare socket client reads them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <set>
#include <vector>

#include "tools/recorder-sim/RecorderSim.h"
#include "tests/support/Waits.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes as a big-endian unsigned 32-bit value, most significant byte first; for
// example, 00 00 07 E9 gives 2025.
uint32_t Be(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Builds epoch seconds from calendar fields with timegm, so the result does not depend on the
// local time zone. Month and day are 1-based, so Utc(2026, 3, 1) is midnight UTC on 1 March 2026.
uint32_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<uint32_t>(timegm(&t));
}

// A message as read off the socket: four big-endian header words, then a payload whose length
// comes from the low 16 bits of the second word.
struct Msg {
    uint32_t w[4] = {};
    Bytes payload;
    // The code is the nine bits starting at bit 7 of the first word, so it ranges from 0 to 511.
    // Send places it there with the same shift by 7.
    uint16_t Code() const { return uint16_t((w[0] >> 7) & 0x1FF); }
    // Bit 30 of the second word flags the final fragment of a reply.
    bool Last() const { return (w[1] >> 30) & 1; }
};

// A client of its own reading of the header.
class Client {
public:
    ~Client()
    {
        // The socket is closed only if Login created one.
        if (fd >= 0)
            ::close(fd);
    }
    // Connects to loopback and sends code 1 with a 32-byte zero-padded name, then waits for a code
    // 5 reply. Next skips any other codes that arrive first.
    bool Login(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If socket failed, fd is -1, so connect fails here and Login returns false.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return false;
        Bytes hello(32, 0);
        hello[0] = 'a', hello[1] = 'd', hello[2] = 'm', hello[3] = 'i', hello[4] = 'n';
        return Send(1, hello) && Next(5).has_value();
    }
    // Frames a message as a 16-byte header (code shifted left by 7 in word one, payload length in
    // word two, words three and four zero) followed by the payload. It succeeds only if one send
    // writes everything, and MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE.
    bool Send(uint16_t code, const Bytes& payload)
    {
        Bytes m(16 + payload.size(), 0);
        const uint32_t w0 = uint32_t(code) << 7, w1 = uint32_t(payload.size());
        for (int i = 0; i < 4; ++i) {
            m[i] = uint8_t(w0 >> (24 - 8 * i));
            m[4 + i] = uint8_t(w1 >> (24 - 8 * i));
        }
        std::copy(payload.begin(), payload.end(), m.begin() + 16);
        return ::send(fd, m.data(), m.size(), MSG_NOSIGNAL) == ssize_t(m.size());
    }
    // recv may return fewer bytes than asked, so this loops until exactly n bytes arrive. Each
    // wait is bounded by ms, and a timeout, poll error or peer close (recv returning 0) fails with
    // out partly filled.
    bool ReadExact(uint8_t* out, size_t n, int ms)
    {
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0)
                return false;
            const ssize_t r = ::recv(fd, out, n, 0);
            if (r <= 0)
                return false;
            out += r;
            n -= size_t(r);
        }
        return true;
    }
    std::optional<Msg> Read(int ms = rztest::kEventWaitMs)
    {
        uint8_t h[16];
        if (!ReadExact(h, 16, ms))
            return std::nullopt;
        Msg m;
        for (int i = 0; i < 4; ++i)
            m.w[i] = Be(h + 4 * i);
        // Only the low 16 bits give the length, so the last-fragment flag in bit 30 does not
        // inflate it. An empty payload skips the second read.
        m.payload.resize(m.w[1] & 0xFFFF);
        if (!m.payload.empty() && !ReadExact(m.payload.data(), m.payload.size(), ms))
            return std::nullopt;
        return m;
    }
    // Discards messages with other codes until one matches. It gives up on a read timeout, or
    // after 10000 messages so that a busy stream cannot loop forever.
    std::optional<Msg> Next(uint16_t code, int ms = rztest::kEventWaitMs)
    {
        for (int i = 0; i < 10000; ++i) {
            auto m = Read(ms);
            if (!m)
                return std::nullopt;
            if (m->Code() == code)
                return m;
        }
        return std::nullopt;
    }
    // The reply to a query: ACK fragments up to the last one, or the NACK.
    struct Reply {
        // Code of the last matching message, or 0 if none arrived.
        uint16_t code = 0;
        Bytes content;
        // Each fragment's payload size, kept so tests can see where fragments break.
        std::vector<size_t> sizes;
        // Set only by a NACK or a last-flagged ACK; false means the send failed or a read timed
        // out.
        bool ended = false;
    };
    // Sends one query and joins matching payloads until an ACK with the last flag or any NACK ends
    // the reply. Tests pass 0 for the code they do not expect.
    Reply Query(uint16_t code, const Bytes& payload, uint16_t ack, uint16_t nack, int ms = rztest::kEventWaitMs)
    {
        Reply r;
        if (!Send(code, payload))
            return r;
        for (;;) {
            auto m = Read(ms);
            if (!m)
                return r;
            // Unrelated messages on the same connection are skipped instead of ending the reply.
            if (m->Code() != ack && m->Code() != nack)
                continue;
            r.code = m->Code();
            r.sizes.push_back(m->payload.size());
            r.content.insert(r.content.end(), m->payload.begin(), m->payload.end());
            if (m->Code() == nack || m->Last()) {
                r.ended = true;
                return r;
            }
        }
    }
    int fd = -1;
};

// Eight-byte day query: four big-endian year bytes, month, day, then two zero bytes. For example,
// DayRequest(2026, 2, 1) gives 00 00 07 EA 02 01 00 00.
Bytes DayRequest(int y, int m, int d)
{
    return {uint8_t(y >> 24), uint8_t(y >> 16), uint8_t(y >> 8), uint8_t(y), uint8_t(m), uint8_t(d), 0, 0};
}

// 24-byte interval query with big-endian start and end seconds at offsets 16 and 20. The play test
// later rewrites byte 3 to choose one channel.
Bytes Interval(uint32_t start, uint32_t end)
{
    Bytes b(24, 0);
    b[2] = b[3] = 0xFF;
    b[4] = 0x3F;
    for (int i = 0; i < 4; ++i) {
        b[16 + i] = uint8_t(start >> (24 - 8 * i));
        b[20 + i] = uint8_t(end >> (24 - 8 * i));
    }
    return b;
}

// A small, fast configuration: video encoding off, 16 channels at 96x64.
rzsim::SimConfig Quick()
{
    rzsim::SimConfig c;
    c.encodeVideo = false;
    c.channels = 16;
    c.width = 96;
    c.height = 64;
    return c;
}

// A fixed "today" makes the generated calendar and the 60-day window reproducible.
const uint32_t kToday = Utc(2026, 3, 1, 15, 0, 0);

}  // namespace

TEST(SimCalendar, GeneratorCoversWhatThePagesMustDraw)
{
    rzsim::SimCalendarConfig c;
    c.today = kToday;
    const rzsim::SimCalendar cal(c);
    const auto& segs = cal.Segments();
    ASSERT_FALSE(segs.empty());
    uint8_t kinds = 0;
    uint32_t channels = 0;
    bool acrossMidnight = false, tenSeconds = false, touching = false, gap = false;
    for (size_t i = 0; i < segs.size(); ++i) {
        const auto& s = segs[i];
        kinds |= s.kinds;
        channels |= s.mask;
        EXPECT_LE(s.start, s.end);
        // kToday - kToday % 86400 is today's UTC midnight; going back 59 more days gives the
        // earliest start allowed, so today plus 59 earlier days form the 60-day window.
        EXPECT_GE(s.start, kToday - kToday % 86400 - 59 * 86400) << "within the last 60 days";
        // Different whole-day indexes for start and end mean the segment crosses a UTC midnight.
        acrossMidnight |= s.start / 86400 != s.end / 86400;
        tenSeconds |= s.end - s.start == 10;
        for (size_t j = 0; j < segs.size(); ++j) {
            // touching: another segment on a shared channel starts exactly at this one's end. gap:
            // one starts more than 3 but fewer than 60 seconds after it.
            touching |= j != i && segs[j].start == s.end && (segs[j].mask & s.mask);
            gap |= j != i && segs[j].start > s.end + 3 && segs[j].start < s.end + 60 && (segs[j].mask & s.mask);
        }
    }
    EXPECT_EQ(kinds, 0x3F);
    // Bits 12 to 15 of the mask, with one bit per channel, are channels 13 to 16.
    EXPECT_EQ(channels & 0xF000u, 0u) << "channels 13-16 never record";
    EXPECT_TRUE(acrossMidnight);
    EXPECT_TRUE(tenSeconds);
    EXPECT_TRUE(touching);
    EXPECT_TRUE(gap);
    std::set<uint8_t> eventKinds;
    std::set<uint32_t> words;
    for (const auto& e : cal.Events()) {
        eventKinds.insert(e.kind);
        // insert reports false on a duplicate, so every event's wordA must be distinct.
        EXPECT_TRUE(words.insert(e.wordA).second);
    }
    EXPECT_EQ(eventKinds, (std::set<uint8_t>{1, 2, 4}));
    // The same seed gives the same calendar; another seed another one.
    EXPECT_EQ(rzsim::SimCalendar(c).Segments(), segs);
    c.seed = 7;
    EXPECT_NE(rzsim::SimCalendar(c).Segments(), segs);
}

TEST(SimCalendar, RepliesInFragmentsThatDoNotDivideTheRecords)
{
    rzsim::SimConfig cfg = Quick();
    cfg.calendar.custom = true;
    cfg.calendar.segments = {
        {0x3, 0x04, Utc(2025, 12, 31, 23, 0, 0), Utc(2026, 1, 1, 1, 0, 0)},  // across the year's end
        {0x1, 0x02, Utc(2026, 2, 10, 8, 0, 0), Utc(2026, 2, 10, 8, 0, 10)},
    };
    // 400 segments a minute apart, each 30 seconds long. At 24 bytes a record that is 9600 bytes,
    // enough to need several fragments.
    for (uint32_t i = 0; i < 400; ++i)  // a day reply of many fragments
        cfg.calendar.segments.push_back({0x4, 0x01, Utc(2026, 2, 11, 0, 0, 0) + i * 60, Utc(2026, 2, 11) + i * 60 + 30});
    cfg.calendar.events = {{0x1, 2, 0xDEADBEEF, 0x01020304, Utc(2026, 2, 10, 8, 0, 2), Utc(2026, 2, 10, 8, 0, 8)}};
    rzsim::RecorderSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Client c;
    ASSERT_TRUE(c.Login(sim.Port()));

    // Both month query codes get the same checks; their ACK and NACK are the query code plus 1 and
    // plus 2.
    for (uint16_t month : {260, 288}) {
        auto r = c.Query(month, DayRequest(2026, 2, 1), month == 260 ? 261 : 289, month == 260 ? 262 : 290);
        ASSERT_TRUE(r.ended);
        // Two 376-byte year records, 2025 then 2026, since the segments span both years.
        ASSERT_EQ(r.content.size(), 2 * 376u);
        EXPECT_EQ(Be(r.content.data()), 2025u);
        // A day flag sits at 4 + 31*(month-1) + (day-1), because every month gets 31 slots. 31
        // December is 4 + 330 + 30 = 375, the record's last byte.
        EXPECT_EQ(r.content[4 + 11 * 31 + 30], 1);  // 31 December
        EXPECT_EQ(Be(r.content.data() + 376), 2026u);
        EXPECT_EQ(r.content[376 + 4 + 0], 1);        // 1 January
        // 10 February is offset 4 + 31 + 9 = 44. 9 February, at offset 43, has no recording and
        // must be 0.
        EXPECT_EQ(r.content[376 + 4 + 31 + 9], 1);   // 10 February
        EXPECT_EQ(r.content[376 + 4 + 31 + 8], 0);
    }
    for (uint16_t day : {263, 291}) {
        const uint16_t ack = day == 263 ? 264 : 292, nack = day == 263 ? 265 : 293;
        // 1 January returns the segment that began on 31 December, because it runs past midnight.
        auto r = c.Query(day, DayRequest(2026, 1, 1), ack, nack);
        ASSERT_EQ(r.code, ack);
        ASSERT_EQ(r.content.size(), 24u);
        // A day record carries the segment's first field as a 4-byte word, its second field at
        // byte 4, and its start at offset 16.
        EXPECT_EQ(Be(&r.content[0]), 0x3u);
        EXPECT_EQ(r.content[4], 0x04);
        EXPECT_EQ(Be(&r.content[16]), Utc(2025, 12, 31, 23, 0, 0));
        r = c.Query(day, DayRequest(2026, 2, 11), ack, nack);
        ASSERT_EQ(r.content.size(), 400 * 24u);
        EXPECT_GT(r.sizes.size(), 1u);
        for (size_t i = 0; i + 1 < r.sizes.size(); ++i)
            EXPECT_NE(r.sizes[i] % 24, 0u) << "fragment " << i;
        r = c.Query(day, DayRequest(2026, 2, 12), ack, nack);
        // A day with no segments is refused, and the NACK's first word holds the reason.
        ASSERT_EQ(r.code, nack);
        EXPECT_EQ(Be(r.content.data()), 83u);
    }
    // The event search finds one record: byte 4 is the event's second field, and offsets 8 and 12
    // hold its two words.
    auto r = c.Query(332, Interval(Utc(2026, 2, 10), Utc(2026, 2, 10, 23, 59, 59)), 330, 331);
    ASSERT_EQ(r.code, 330);
    ASSERT_EQ(r.content.size(), 24u);
    EXPECT_EQ(r.content[4], 2);
    EXPECT_EQ(Be(&r.content[8]), 0xDEADBEEFu);
    EXPECT_EQ(Be(&r.content[12]), 0x01020304u);
    r = c.Query(332, Interval(Utc(2026, 2, 11), Utc(2026, 2, 11, 23, 59, 59)), 330, 331);
    ASSERT_EQ(r.code, 331);
    EXPECT_EQ(Be(r.content.data()), 83u);

    // The download stream's view: the segments of a range and channels.
    const auto in = sim.Calendar().SegmentsIn(Utc(2026, 1, 1), Utc(2026, 2, 10, 8, 0, 5), 0x1);
    // The year-end segment is clipped to start at 1 January, the 10 February one to end at
    // 08:00:05, and mask 0x3 narrows to the requested 0x1. The 11 February segments lie beyond the
    // range.
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].start, Utc(2026, 1, 1));
    EXPECT_EQ(in[0].mask, 0x1u);
    EXPECT_EQ(in[1].end, Utc(2026, 2, 10, 8, 0, 5));
}

TEST(SimCalendar, RefusalsAndFaultModes)
{
    // With searchNackReason set, every search query below is refused, with the reason as the
    // NACK's first word, whatever the calendar holds.
    for (int32_t reason : {1, 53, 86, 98}) {
        rzsim::SimConfig cfg = Quick();
        cfg.calendar.today = kToday;
        cfg.searchNackReason = reason;
        rzsim::RecorderSim sim(cfg);
        ASSERT_TRUE(sim.Start());
        Client c;
        ASSERT_TRUE(c.Login(sim.Port()));
        const std::pair<uint16_t, uint16_t> queries[] = {{260, 262}, {288, 290}, {263, 265}, {291, 293}, {332, 331}};
        for (auto [q, nack] : queries) {
            auto r = c.Query(q, q == 332 ? Interval(0, kToday) : DayRequest(2026, 3, 1), 0, nack);
            ASSERT_EQ(r.code, nack) << q;
            EXPECT_EQ(Be(r.content.data()), uint32_t(reason)) << q;
        }
    }

    // minSize is a lower bound on the bytes collected, ended says whether a final fragment is
    // expected, and record is the record size for that query.
    struct Case {
        rzsim::FaultMode mode;
        uint16_t query, ack;
        size_t minSize;
        bool ended;
        size_t record;
    } cases[] = {
        {rzsim::FaultMode::SearchOversized, 260, 261, 2400001, true, 376},
        {rzsim::FaultMode::SearchOversized, 263, 264, 2400001, true, 24},
        {rzsim::FaultMode::SearchOversized, 332, 330, 2400001, true, 24},
        {rzsim::FaultMode::SearchRagged, 263, 264, 1, true, 24},
        {rzsim::FaultMode::SearchRagged, 260, 261, 1, true, 376},
        {rzsim::FaultMode::SearchEmptyAck, 332, 330, 0, true, 24},
        {rzsim::FaultMode::SearchNoEnd, 291, 292, 1, false, 24},
        {rzsim::FaultMode::SearchBadValues, 260, 261, 4 * 376, true, 376},
        {rzsim::FaultMode::SearchBadValues, 332, 330, 9 * 24, true, 24},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(rzsim::FaultModeName(k.mode)) + " " + std::to_string(k.query));
        rzsim::SimConfig cfg = Quick();
        cfg.calendar.today = kToday;
        cfg.fault = k.mode;
        rzsim::RecorderSim sim(cfg);
        ASSERT_TRUE(sim.Start());
        Client c;
        ASSERT_TRUE(c.Login(sim.Port()));
        // An interval covering the last 24 hours, or a day query for 28 February.
        const Bytes req = k.query == 332 ? Interval(kToday - 86400, kToday) : DayRequest(2026, 2, 28);
        // SearchNoEnd never flags a last fragment, so a short 300 ms timeout ends the wait. The
        // other cases get 5000 ms to allow for oversized replies.
        auto r = c.Query(k.query, req, k.ack, 0, k.ended ? 5000 : 300);
        EXPECT_EQ(r.ended, k.ended);
        EXPECT_GE(r.content.size(), k.minSize);
        // A ragged reply must leave a partial record. An empty ACK may carry zero bytes, so its
        // size is not checked against the record size.
        if (k.mode == rzsim::FaultMode::SearchRagged) {
            EXPECT_NE(r.content.size() % k.record, 0u);
        } else if (k.mode != rzsim::FaultMode::SearchEmptyAck) {
            EXPECT_EQ(r.content.size() % k.record, 0u);
        }
        if (k.mode == rzsim::FaultMode::SearchBadValues && k.record == 376) {
            // The bad-value month reply's first year record reads 1999.
            EXPECT_EQ(Be(r.content.data()), 1999u);
        }
        // The next query is answered well.
        auto again = c.Query(k.query, req, k.ack, 0);
        EXPECT_TRUE(again.ended);
        EXPECT_EQ(again.content.size() % k.record, 0u);
        EXPECT_GT(again.content.size(), 0u);
        EXPECT_LT(again.content.size(), 2400000u);
    }
}

TEST(SimCalendar, PlayStartsAtTheFirstRecordedMoment)
{
    rzsim::SimConfig cfg = Quick();
    cfg.calendar.custom = true;
    cfg.calendar.segments = {{0x2, 0x04, Utc(2026, 2, 10, 8, 0, 0), Utc(2026, 2, 10, 8, 0, 20)}};
    rzsim::RecorderSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Client c;
    ASSERT_TRUE(c.Login(sim.Port()));
    // Channel 1 has nothing: refused.
    Bytes req = Interval(Utc(2026, 2, 10, 7, 0, 0), 0);
    req[2] = req[3] = 0;
    req[3] = 0x1;
    // Code 51 is answered with 53 on acceptance or 54 on refusal, and the refusal's first word is
    // the reason.
    ASSERT_TRUE(c.Send(51, req));
    auto m = c.Next(54);
    ASSERT_TRUE(m);
    EXPECT_EQ(Be(m->payload.data()), 83u);
    // Channel 2 from an hour before: the first frame is at 08:00:00.
    req[3] = 0x2;
    ASSERT_TRUE(c.Send(51, req));
    ASSERT_TRUE(c.Next(53));
    Bytes credit = {0, 0, 0, 4};
    // Frames of code 266 are awaited only after this code 61 message carrying the value 4.
    ASSERT_TRUE(c.Send(61, credit));
    auto frame = c.Next(266);
    ASSERT_TRUE(frame);
    Bytes content = frame->payload;
    // A frame may span several messages; payloads are joined until the last flag.
    while (!frame->Last()) {
        frame = c.Next(266);
        ASSERT_TRUE(frame);
        content.insert(content.end(), frame->payload.begin(), frame->payload.end());
    }
    ASSERT_GE(content.size(), 28u);
    // Unlike the big-endian header, the seconds at payload offset 24 are little-endian, assembled
    // low byte first.
    const uint32_t seconds = uint32_t(content[24]) | uint32_t(content[25]) << 8 | uint32_t(content[26]) << 16 |
                             uint32_t(content[27]) << 24;
    EXPECT_EQ(seconds, Utc(2026, 2, 10, 8, 0, 0));
}
