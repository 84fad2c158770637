// libFuzzer entry for the search replies and what the pages make of them.
// The input is small and describes a large reply:
//   byte 0   bits 0-1 what it is: 0 a month reply, 1 a day reply, 2 an event
//            reply, 3 a PLAY_DATA content; bits 2-3 the date order; bit 4
//            the window's channels (the first eight, else all sixteen);
//            bits 5-7 the play state for PLAY_DATA; for a day reply bit 5
//            chooses the day chart's layout: whole, or zoomed in.
//   1-2      the fragment length (big-endian, 0 counts as 1; raised so that
//            a reply is at most 64 fragments)
//   3-5      how often the pattern repeats (big-endian, 23 bits), up to
//            16 KiB of reply; with the top bit set the reply instead passes
//            the search buffer's 2,400,000-byte bound by 1 to 1,024 bytes
//            (the low ten bits), so that it is dropped; a PLAY_DATA content
//            ignores the top bit
//   6-       the record pattern
// So the drop is reached from a few bytes. Replies between 16 KiB and the
// bound are not made: they run the code a 16 KiB reply runs, and one that
// completes costs some 15 milliseconds in the receive path's copies of it,
// against half a millisecond for a small reply or a dropped one. Sized by
// the repeat count they were a tenth of all inputs and two thirds of the
// time; a reply just under the bound, reached through a byte of its own,
// was soon one input in twenty and two thirds of the time. A reply that
// fills the buffer exactly is the framing tests' case. A PLAY_DATA content
// is one record, which the pacing buffer reads no differently past 16 KiB
// (its audio blocks end within the first 6 KiB): a 2.4 MB one was copied
// into four fresh frame blocks and read back from each, 6 milliseconds an
// input against under one for 16 KiB, and such inputs took over half of
// the fuzzer's time.
// Replies go through the session's whole receive path (header, search
// reassembly, the handler's copy for the window); what the window gets is
// then opened as the pages open it: year records into the calendar model,
// segments into the day chart's geometry, event records into list items,
// row texts and the event play request. A PLAY_DATA content goes through the
// pacing buffer's checks and descriptor completion.
//
// Built with RZ_SEARCH_REPLIES_SEEDS it is instead a program that writes a
// seed corpus into the folder given, from the test recorder's own replies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/ByteOrder.h"
#include "session/PacketHeader.h"

using Bytes = std::vector<std::uint8_t>;

#ifndef RZ_SEARCH_REPLIES_SEEDS

namespace {

constexpr std::uint16_t kReplyCodes[3] = {261, 264, 330};  // PLAY_INFO_MONTH_ACK, PLAY_INFO_DAY_ACK, EVENT_INFO_ACK
constexpr size_t kSearchBound = 2400000;
// How far past the bound a large reply goes, at most: a little past two
// year records.
constexpr size_t kBoundSpread = 1024;

constexpr size_t kMaxFragments = 64;
// The size of a reply without the top bit of the repeat count.
constexpr size_t kSmallContent = 16384;

struct Input {
    int kind = 0;
    int dateFormat = 0;
    DWORD channelMask = 0xFFFF;
    int playState = 0;
    size_t fragment = 1;
    Bytes content;
};

bool Decode(const std::uint8_t* data, size_t size, Input* in)
{
    if (size < 6)
        return false;
    in->kind = data[0] & 3;
    in->dateFormat = (data[0] >> 2) & 3;
    in->channelMask = (data[0] & 0x10) ? 0x00FF : 0xFFFF;
    in->playState = data[0] >> 5;
    in->fragment = std::max<size_t>(1, (size_t(data[1]) << 8) | data[2]);
    const bool large = (data[3] & 0x80) != 0 && in->kind != 3;
    const size_t repeat = std::max<size_t>(1, (size_t(data[3] & 0x7F) << 16) | (size_t(data[4]) << 8) | data[5]);
    const std::uint8_t* pattern = data + 6;
    const size_t patternSize = size - 6;
    if (patternSize == 0) {
        in->content.clear();
        return true;
    }
    const size_t total =
        large ? kSearchBound + 1 + repeat % kBoundSpread : std::min(kSmallContent, patternSize * repeat);
    // The pattern once, then what is there doubled: a copy a repeat of a
    // one-byte pattern was most of an input's cost.
    in->content.resize(total);
    std::memcpy(in->content.data(), pattern, std::min(patternSize, total));
    for (size_t at = patternSize; at < total; at *= 2)
        std::memcpy(in->content.data() + at, in->content.data(), std::min(at, total - at));
    // A full-size reply in one-byte fragments is millions of messages: half a
    // minute an input, and nothing a few dozen fragments do not reach. Up to
    // 512 fragments, the headers and the handler's steps for each were most
    // of the cost of the small replies that a long run's corpus holds.
    in->fragment = std::max(in->fragment, (total + kMaxFragments - 1) / kMaxFragments);
    return true;
}

// The reply as the recorder sends it: fragments of `fragment` bytes, the
// last one marked; an empty reply is one empty marked message.
void Stream(std::uint16_t code, const Bytes& content, size_t fragment, Bytes* stream)
{
    const size_t count = content.empty() ? 1 : (content.size() + fragment - 1) / fragment;
    Bytes& out = *stream;
    out.resize(1 + count * PacketHeader::kWireSize + content.size());
    out[0] = 64;  // the receive path's mode byte: the search window waits
    BYTE* to = out.data() + 1;
    size_t at = 0;
    do {
        const size_t n = std::min(fragment, content.size() - at);
        PacketHeader h = PacketHeader::Make(code, static_cast<UINT>(n));
        h.SetLastFragment(at + n == content.size());
        for (int i = 0; i < 4; ++i)
            StoreBE32(to + 4 * i, h.words[i]);
        to += PacketHeader::kWireSize;
        if (n)
            std::memcpy(to, content.data() + at, n);
        to += n;
        at += n;
    } while (at < content.size());
}

}  // namespace

#include "fuzz/FuzzSession.h"
#include "fuzz/TouchBytes.h"
#include "media/PlaybackBuffer.h"
#include "search/CalendarModel.h"
#include "search/EventList.h"
#include "search/TimelineGeometry.h"

namespace {

volatile size_t g_sink = 0;
// The replies the window got: the window's own copies, taken over rather
// than copied again.
std::vector<std::pair<int, Bytes>> g_replies;

void Keep(int kind, std::vector<std::uint8_t>&& bytes)
{
    g_replies.emplace_back(kind, std::move(bytes));
}

void Consume(const CString& s)
{
    g_sink = g_sink + static_cast<size_t>(s.GetLength());
}

// The pages open at most as much of a reply as a small input makes: their
// loops have no bound of their own to reach, and the records past it run the
// same code as those before it. A full reply of 100,000 event records or
// 6,000 year records took tens of milliseconds through the event list's
// build, the day chart's layouts and the calendar's year scans (some 80 of
// them an input). The receive path still takes the whole reply.
constexpr size_t kOpenedBytes = kSmallContent;

size_t OpenedSize(const Bytes& reply)
{
    return std::min(reply.size(), kOpenedBytes);
}

void OpenCalendar(const Bytes& years, std::uint8_t salt)
{
    CalendarModel model;
    model.records = years.data();
    model.size = OpenedSize(years);
    model.Open(1990 + salt % 60);
    for (int m = 0; m < 12; ++m)
        model.ClickMonth(m, false);
    for (int row = -1; row <= kSearchYearCount; row += 3) {
        model.ChooseYear(row);
        DayRequest request;
        for (int d = 0; d < 31; d += 5)
            g_sink = g_sink + static_cast<size_t>(model.ClickDay(d, (d & 1) != 0, &request));
    }
}

void OpenTimeline(const Bytes& segments, DWORD channelMask, bool zoomed)
{
    const size_t laidOut = OpenedSize(segments);
    RangeRecord first;
    int year = 2024, month = 0, day = 0;
    if (DecodeRangeRecord(segments.data(), segments.size(), 0, &first)) {
        UserTime t;
        GetTime_tToUsertime(RecorderTimeOrZero(first.start), &t);
        year = t.year;
        month = t.month;
        day = t.day;
    }
    for (int right : {402, 401}) {
        TimelineGeometry g;
        g.right = right;
        // Laid out whole on the even width or zoomed in on the odd one, as
        // the input chooses: every zoom step was eight layouts of every
        // segment an input, and both layouts on both widths still half of
        // an input's cost, one layout each a quarter.
        for (int step = 0; step < 4; ++step) {
            if ((step == 0 && right == 402 && !zoomed) || (step == 3 && right == 401 && zoomed))
                LayoutSegments(g, segments.data(), laidOut, year, month, day, channelMask,
                               [](const SegmentBar& bar) { g_sink = g_sink + bar.span.x2 - bar.span.x1 + bar.row; });
            for (int k = 0; k < 4; ++k)
                Consume(TimelineScaleText(g, k));
            g.ZoomIn(g.left + 10 * step, g.left + 100 - 7 * step);
            g.Scroll(step & 1 ? 1 : -1);
        }
        g.ZoomOut();
    }
}

void OpenEventList(const Bytes& events, DWORD channelMask, int dateFormat)
{
    // Kept from input to input: Build empties it and keeps its storage.
    static EventItems items;
    items.Build(events.data(), OpenedSize(events), channelMask);
    // The first rows' texts: each row runs the same formatting, and 64 rows
    // of three texts were a tenth of an input's cost.
    size_t rows = 0;
    for (const EventItem& item : items.items) {
        if (rows++ >= 16)
            break;
        Consume(FormatEventTime(item.start, dateFormat));
        Consume(FormatEventTime(item.end, dateFormat));
        Consume(EventChannelsText(item.mask));
    }
    const int filter = FirstEventFilter(items);
    for (int row : {0, 1, items.Count(filter) - 1, 99999}) {
        const EventItem* item = items.Find(filter, row);
        if (!item)
            continue;
        RangeRecord play;
        play.mask = channelMask;
        play.kinds = EventKindBit(filter);
        std::memcpy(play.wordA, item->wordA, 4);
        std::memcpy(play.wordB, item->wordB, 4);
        play.start = item->start;
        play.end = item->end;
        BYTE wire[RangeRecord::kSize];
        EncodeRangeRecord(play, wire);
        g_sink = g_sink + wire[4] + wire[23];
    }
}

// The pacing buffer's target: reads every frame block it is handed.
class TouchingTarget : public IPlaybackTarget {
public:
    void SendCredit(DWORD frames) override { g_sink = g_sink + frames; }
    void PauseAtEnd() override {}
    bool QueueFrame(int channel, void* block) override
    {
        FrameDescriptor desc;
        PacketWords packet;
        const std::uint8_t* data = nullptr;
        if (ReadDecoderBlock(block, &desc, &packet, &data))
            g_sink = g_sink + fuzztouch::TouchBytes(data, desc.length);
        g_sink = g_sink + static_cast<size_t>(channel);
        FreeQueueBlock(block);
        return true;
    }
    bool HasDecoder(int channel) override { return (channel & 1) == 0; }
    DWORD VisibleChannelMask() override { return 0xFFFF; }
    bool QueueAudio(int slot, const BYTE* block, size_t length) override
    {
        g_sink = g_sink + fuzztouch::TouchBytes(block, length) + static_cast<size_t>(slot);
        return true;
    }
    bool HasAudioOutput() override { return true; }
};

// Time passes only when the buffer sleeps.
class StepClock : public IPlayClock {
public:
    std::int64_t TickMs() override { return m_now; }
    void SleepMs(DWORD ms) override { m_now += std::max<DWORD>(ms, 1); }

private:
    std::int64_t m_now = 1000000;
};

DWORD SumCrc(DWORD crc, const BYTE* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        crc = (crc << 1) ^ data[i];
    return crc;
}

void PlayContent(const Bytes& content, int playState)
{
    // One reply's worth of pacing at most: the content is a single record.
    const size_t length = std::min<size_t>(content.size(), 6266880);
    PlayShared shared;
    TouchingTarget target;
    StepClock clock;
    CPlaybackBuffer buffer(&shared, &target, &SumCrc, &clock, false);
    static const int kSpeeds[8] = {1, 2, 6, -2, -6, 1, 3, -3};
    shared.speed = kSpeeds[playState];
    shared.restart = 1;
    PacketWords packet{};
    packet[1] = static_cast<std::uint32_t>(length & 0xFFFF) | (1u << 30);
    for (int pass = 0; pass < 2; ++pass) {
        buffer.Append(packet, content.data(), length);
        buffer.Append(packet, content.data(), length);
    }
    static const int kCmdStates[4] = {3, 0, 2, 0};
    for (int step = 0; step < 4; ++step) {
        shared.cmdState = kCmdStates[step];
        buffer.StepVideo();
        buffer.StepAudio();
    }
    g_sink = g_sink + buffer.FramesReleased() + buffer.FramesDropped() + buffer.AudioQueued();
    buffer.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // The reply and its stream keep their storage from input to input: fresh
    // megabytes an input cost page faults that outweighed the parsing.
    // Decode sets every field.
    static Input in;
    static Bytes stream;
    if (!Decode(data, size, &in))
        return 0;
    if (in.kind == 3) {
        PlayContent(in.content, in.playState);
        return 0;
    }
    Stream(kReplyCodes[in.kind], in.content, in.fragment, &stream);
    SetSearchReplySink(&Keep);
    RunRecorderBytes(stream.data(), stream.size());
    SetSearchReplySink(nullptr);
    for (const auto& [kind, bytes] : g_replies) {
        switch (kind) {
        case 0:
            OpenCalendar(bytes, data[0]);
            break;
        case 1:
            OpenTimeline(bytes, in.channelMask, (data[0] & 0x20) != 0);
            break;
        case 2:
            OpenEventList(bytes, in.channelMask, in.dateFormat);
            break;
        default:
            break;
        }
    }
    // Let go within the input that got them: an input that ends with more
    // allocations than frees is run a second time by libFuzzer, with a scan
    // of the heap for leaks.
    g_replies.clear();
    return 0;
}

#else  // the seed writer

#include <ctime>

#include "tools/recorder-sim/SimCalendar.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimPlayback.h"

namespace {

// The repeat count's top bit: the reply is sized against the search
// buffer's bound, past it by the low ten bits plus one.
constexpr size_t kLargeReply = size_t{1} << 23;

// An input that makes `content` from a pattern repeated `repeat` times.
Bytes Seed(std::uint8_t head, size_t fragment, size_t repeat, const Bytes& pattern)
{
    Bytes b = {head, std::uint8_t(fragment >> 8), std::uint8_t(fragment), std::uint8_t(repeat >> 16),
               std::uint8_t(repeat >> 8), std::uint8_t(repeat)};
    b.insert(b.end(), pattern.begin(), pattern.end());
    return b;
}

bool Write(const std::string& dir, const std::string& name, const Bytes& b)
{
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    rzsim::SimCalendarConfig config;
    config.today = 1767225600;  // 2026-01-01
    config.days = 40;
    const rzsim::SimCalendar calendar(config);
    const std::uint32_t day = config.today - 86400;
    Bytes dayReq = {0, 0, 0x07, 0xE9, 12, 31, 0, 0};
    Bytes interval(24, 0);
    StoreBE32(interval.data() + 16, config.today - 40 * 86400);
    StoreBE32(interval.data() + 20, config.today + 86399);
    bool ok = true;
    using rzsim::SimSearchFault;
    struct Q {
        const char* name;
        std::uint8_t kind;
        std::uint16_t code;
        const Bytes* request;
    } queries[] = {{"month", 0, 260, &dayReq}, {"day", 1, 263, &dayReq}, {"event", 2, 332, &interval}};
    for (const Q& q : queries) {
        for (SimSearchFault fault : {SimSearchFault::None, SimSearchFault::BadValues, SimSearchFault::Ragged}) {
            const rzsim::SimSearchReply r = rzsim::BuildSearchReply(calendar, q.code, *q.request, fault);
            const std::string name = std::string(q.name) + "_" + std::to_string(static_cast<int>(fault));
            ok &= Write(dir, name, Seed(q.kind, rzsim::kSimSearchFragment, 1, r.content));
            ok &= Write(dir, name + "_grid", Seed(q.kind | 0x14, 1000, 1, r.content));
        }
        // One record repeated past the buffer by two year records: the drop.
        // A reply that just fits has no seed: each input made from one
        // costs thirty small ones.
        const rzsim::SimSearchReply one = rzsim::BuildSearchReply(calendar, q.code, *q.request, SimSearchFault::None);
        const size_t record = q.kind == 0 ? 376 : 24;
        if (one.content.size() >= record) {
            const Bytes pattern(one.content.begin(), one.content.begin() + static_cast<std::ptrdiff_t>(record));
            ok &= Write(dir, std::string(q.name) + "_oversized", Seed(q.kind, 65535, 751 | kLargeReply, pattern));
        }
    }
    (void)day;
    // Playback records: a real-looking video record and an audio block.
    const Bytes frame(600, 0x41);
    ok &= Write(dir, "play_video", Seed(3, 1, 1, rzsim::BuildPlayVideo(2, frame, true, 352, 240, day, 5000, false)));
    ok &= Write(dir, "play_video_lie",
                Seed(3 | 0x60, 1, 1, rzsim::BuildPlayVideo(15, frame, true, 352, 240, day, 0, true, 100000)));
    ok &= Write(dir, "play_audio", Seed(3 | 0x20, 1, 1, rzsim::BuildLiveAudio(0x0003, day, 0, 0)));
    ok &= Write(dir, "play_audio_lie", Seed(3, 1, 1, rzsim::BuildLiveAudio(0xFFFF, day, 0, 0, 1)));
    return ok ? 0 : 1;
}

#endif
