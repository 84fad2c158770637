/*
 * Tests the client log file: a ring of 184-byte records behind an 8-byte header that holds a wrap
 * flag and the next slot index, both little-endian. The fixture makes a Log folder in a temporary
 * directory, points the log at it, marks the folder usable and sets a one-hour zone offset before
 * each test. Its helpers read the file raw, decode header words and forge headers, so tests can
 * check exact byte positions. The cases cover where records land, wrapping after 2500 records,
 * full-width fields, damaged headers, refused writes, concurrent writers and the record codec's
 * byte orders.
 */
#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/ClientLog.h"
#include "platform/sys/File.h"
#include "tests/support/TempDir.h"

namespace {

class ClientLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must exist on disk, because the test only tells the log that the folder is
        // usable and does not have the log create it.
        ASSERT_TRUE(CreateFolderTree((m_tmp.path() + "/Log").c_str()));
        m_log.SetLocation(m_tmp.path().c_str());
        m_log.SetLogDirOk(TRUE);
        m_log.SetZoneOffset(ZoneOffset{1, 0, 0});
    }

    std::string Path() const { return m_tmp.file("Log/rz7300m.log"); }

    std::vector<BYTE> FileBytes() const
    {
        CBinaryFile f;
        std::vector<BYTE> bytes;
        // If the open fails, an empty vector comes back, so the callers' size checks fail instead
        // of reading garbage.
        if (!f.OpenAlways(Path().c_str()))
            return bytes;
        std::uint64_t size = 0;
        f.GetSize(&size);
        bytes.resize(size);
        DWORD got = 0;
        f.ReadAt(0, bytes.data(), static_cast<DWORD>(size), &got);
        return bytes;
    }

    static DWORD Word(const std::vector<BYTE>& b, std::size_t at)
    {
        // Little-endian: the bytes 04 03 02 01 give 0x01020304. The last byte is cast first so
        // that a top byte of 0x80 or more is not shifted inside a signed int.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
    }

    void ExpectHeader(DWORD wrapped, DWORD next)
    {
        auto b = FileBytes();
        ASSERT_GE(b.size(), 8u);
        EXPECT_EQ(Word(b, 0), wrapped);
        EXPECT_EQ(Word(b, 4), next);
    }

    // Slots are filled with 0xEE so the file length can be made to disagree with the header. For
    // example, next 2500 is written as C4 09 00 00.
    void WriteHeader(DWORD wrapped, DWORD next, std::size_t slotsToAdd)
    {
        CBinaryFile f;
        ASSERT_TRUE(f.OpenAlways(Path().c_str()));
        BYTE h[8];
        for (int i = 0; i < 4; ++i) {
            h[i] = static_cast<BYTE>(wrapped >> (8 * i));
            h[4 + i] = static_cast<BYTE>(next >> (8 * i));
        }
        ASSERT_TRUE(f.WriteAt(0, h, 8));
        std::vector<BYTE> slots(slotsToAdd * kLogRecordSize, 0xEE);
        if (!slots.empty()) {
            ASSERT_TRUE(f.WriteAt(8, slots.data(), static_cast<DWORD>(slots.size())));
        }
    }

    // The text goes into a zeroed 128-byte buffer, so short texts end in zeros and longer ones are
    // cut at 128 bytes. Every record uses size 184, kind 2, subKind 1, channel 0 and the name
    // admin.
    BOOL Write(const std::string& text)
    {
        char buf[128] = {};
        std::memcpy(buf, text.data(), std::min<std::size_t>(text.size(), sizeof buf));
        return m_log.WriteClientLog(184, 2, 1, 0, "admin", buf);
    }

    rztest::TempDir m_tmp;
    ClientLog m_log;
};

} // namespace

TEST_F(ClientLogTest, FirstRecordGoesToSlotZero)
{
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(m_log.WriteClientLog(184, 2, 4, 7, "admin", "192.168.0.10"));
    std::time_t after = std::time(nullptr);

    auto b = FileBytes();
    // One record gives the 8-byte header plus one slot, with wrap 0 and next 1.
    ASSERT_EQ(b.size(), 8u + 184u);
    EXPECT_EQ(Word(b, 0), 0u);
    EXPECT_EQ(Word(b, 4), 1u);
    LogRecord r;
    ASSERT_TRUE(DecodeLogRecord(b.data() + 8, 184, &r));
    EXPECT_EQ(r.number, 0u);
    EXPECT_EQ(r.size, 184u);
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.subKind, 4u);
    EXPECT_EQ(r.channelMask, 0u);  // the channel argument is not stored
    // UTC plus the standard offset (one hour here).
    EXPECT_GE(r.time, static_cast<DWORD>(before + 3600));
    EXPECT_LE(r.time, static_cast<DWORD>(after + 3600));
    EXPECT_EQ(LogRecordName(r), "admin");
    EXPECT_EQ(LogRecordText(r), "192.168.0.10");
    // Zero padding after the texts.
    EXPECT_TRUE(std::all_of(b.begin() + 8 + 24 + 12, b.begin() + 8 + 152, [](BYTE x) { return x == 0; }));

    // No name and no text leave the fields zero.
    ASSERT_TRUE(m_log.WriteClientLog(184, 1, 1, 0, nullptr, nullptr));
    // A record's number is its slot index, so the second write carries number 1.
    std::vector<LogRecord> all;
    ASSERT_TRUE(m_log.ReadRecords(&all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].number, 1u);
    EXPECT_EQ(LogRecordName(all[1]), "");
    EXPECT_EQ(LogRecordText(all[1]), "");
}

TEST_F(ClientLogTest, RingWrapsAfter2500Records)
{
    for (int i = 0; i < 2500; ++i)
        ASSERT_TRUE(Write("rec " + std::to_string(i)));
    // The 2500th write moves next back to 0 and sets wrap to 1, while slot 0 still holds "rec 0".
    ExpectHeader(1, 0);
    EXPECT_EQ(FileBytes().size(), 8u + 184u * 2500u);

    // The 2501st write overwrites slot 0 and advances next to 1.
    ASSERT_TRUE(Write("rec 2500"));
    ExpectHeader(1, 1);
    auto b = FileBytes();
    EXPECT_EQ(b.size(), 8u + 184u * 2500u);  // slot 0 overwritten, no growth
    LogRecord slot0;
    ASSERT_TRUE(DecodeLogRecord(b.data() + 8, 184, &slot0));
    EXPECT_EQ(slot0.number, 0u);
    EXPECT_EQ(LogRecordText(slot0), "rec 2500");

    // Oldest first: slots 1..2499, then slot 0.
    std::vector<LogRecord> all;
    ASSERT_TRUE(m_log.ReadRecords(&all));
    ASSERT_EQ(all.size(), 2500u);
    // With wrap set, reading starts at the next slot (1) and runs round to slot 0, so "rec 0" is
    // gone.
    EXPECT_EQ(LogRecordText(all.front()), "rec 1");
    EXPECT_EQ(LogRecordText(all[2498]), "rec 2499");
    EXPECT_EQ(LogRecordText(all.back()), "rec 2500");
}

TEST_F(ClientLogTest, FullFieldsAreStoredWithoutTerminator)
{
    // Exactly-sized source areas with no zero after them.
    char name[32];
    char text[128];
    std::memset(name, 'N', sizeof name);
    std::memset(text, 'T', sizeof text);
    // Neither array has a terminator, so the writer must copy at most the field widths: text at
    // offsets 24 to 152 and name at 152 to 184, 192 bytes in all.
    ASSERT_TRUE(m_log.WriteClientLog(184, 2, 1, 0, name, text));
    auto b = FileBytes();
    ASSERT_EQ(b.size(), 192u);
    EXPECT_TRUE(std::all_of(b.begin() + 8 + 24, b.begin() + 8 + 152, [](BYTE x) { return x == 'T'; }));
    EXPECT_TRUE(std::all_of(b.begin() + 8 + 152, b.end(), [](BYTE x) { return x == 'N'; }));
    LogRecord r;
    ASSERT_TRUE(DecodeLogRecord(b.data() + 8, 184, &r));
    EXPECT_EQ(LogRecordName(r), std::string(32, 'N'));
    EXPECT_EQ(LogRecordText(r), std::string(128, 'T'));
}

TEST_F(ClientLogTest, DamagedHeaderRestartsAtSlotZero)
{
    struct Case {
        const char* what;
        DWORD wrapped, next;
        std::size_t slots;
    };
    // Each case forges a header that is out of range for a 2500-slot ring or that names slots the
    // file does not hold.
    const Case cases[] = {
        {"next far beyond the ring", 0, 0x7FFFFFFF, 1},
        {"next just past the last slot", 1, 2500, 3},
        {"wrapped neither 0 nor 1", 7, 2, 3},
        {"header claims slots the file lacks", 0, 5, 2},
        {"wrapped but the file is short", 1, 0, 4},
    };
    for (const Case& c : cases) {
        ::unlink(Path().c_str());
        WriteHeader(c.wrapped, c.next, c.slots);
        std::vector<LogRecord> none;
        EXPECT_FALSE(ReadClientLogFile(Path().c_str(), &none)) << c.what;

        // Writing after damage resets the header to 0 and 1 and reuses slot 0. With 3 forged
        // slots, the file stays 8 + 3 × 184 = 560 bytes.
        ASSERT_TRUE(Write("after damage")) << c.what;
        auto b = FileBytes();
        EXPECT_EQ(b.size(), 8u + 184u * std::max<std::size_t>(c.slots, 1)) << c.what;  // did not run off
        EXPECT_EQ(Word(b, 0), 0u) << c.what;
        EXPECT_EQ(Word(b, 4), 1u) << c.what;
        std::vector<LogRecord> all;
        ASSERT_TRUE(ReadClientLogFile(Path().c_str(), &all)) << c.what;
        ASSERT_EQ(all.size(), 1u) << c.what;
        EXPECT_EQ(all[0].number, 0u);
        EXPECT_EQ(LogRecordText(all[0]), "after damage");
    }

    // A file cut inside its header is damaged as well.
    ::unlink(Path().c_str());
    {
        CBinaryFile f;
        ASSERT_TRUE(f.OpenAlways(Path().c_str()));
        // The three bytes leave the file shorter than its own header.
        f.WriteAt(0, "\x01\x02\x03", 3);
    }
    ASSERT_TRUE(Write("x"));
    ExpectHeader(0, 1);
}

TEST_F(ClientLogTest, NothingIsWrittenWhenSwitchedOffOrHeldElsewhere)
{
    // Running from removable media, or a log folder marked unusable, each make the write return
    // FALSE. The stat check shows that no file was created.
    m_log.SetRunFromRemovable(TRUE);
    EXPECT_FALSE(Write("removable"));
    m_log.SetRunFromRemovable(FALSE);
    m_log.SetLogDirOk(FALSE);
    EXPECT_FALSE(Write("no folder"));
    struct stat st {};
    EXPECT_NE(::stat(Path().c_str(), &st), 0);

    m_log.SetLogDirOk(TRUE);
    ASSERT_TRUE(Write("one"));
    {
        // While another handle holds the file the write fails, and afterwards the header still
        // reads 0 and 1, so the lost record took no slot.
        CBinaryFile holder;  // someone else has the file
        ASSERT_TRUE(holder.OpenAlways(Path().c_str()));
        EXPECT_FALSE(Write("lost"));
    }
    ExpectHeader(0, 1);
}

TEST_F(ClientLogTest, ConcurrentWritersAllLand)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The 200 writes must end with next 200, with numbers 0 to 199 in slot order and 200
        // distinct texts. This shows that no two writers took the same slot and no record was
        // overwritten.
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i)
                Write("t" + std::to_string(t) + "-" + std::to_string(i));
        });
    }
    for (auto& th : threads)
        th.join();

    ExpectHeader(0, kThreads * kEach);
    std::vector<LogRecord> all;
    ASSERT_TRUE(m_log.ReadRecords(&all));
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<std::string> texts;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].number, i);
        texts.insert(LogRecordText(all[i]).str());
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(LogRecordCodec, ByteOrdersAndBounds)
{
    LogRecord r;
    // Each byte of the number and time differs, so byte order shows: le[0] is 0x04, le[3] is 0x01,
    // and the time starts at offset 16 with 0xD0.
    r.number = 0x01020304;
    r.size = 184;
    r.kind = 8;
    r.subKind = 2;
    r.time = 0xA0B0C0D0;
    r.channelMask = 0x8001;
    std::memcpy(r.text, "text", 4);
    std::memcpy(r.name, "name", 4);
    BYTE le[184];
    ASSERT_TRUE(EncodeLogRecord(r, le, sizeof le));
    EXPECT_EQ(le[0], 0x04);
    EXPECT_EQ(le[3], 0x01);
    EXPECT_EQ(le[16], 0xD0);
    EXPECT_EQ(std::memcmp(le + 24, "text", 4), 0);
    EXPECT_EQ(std::memcmp(le + 152, "name", 4), 0);
    LogRecord back;
    ASSERT_TRUE(DecodeLogRecord(le, sizeof le, &back));
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);

    // The recorder's replies carry the same words big-endian.
    BYTE be[184];
    std::memcpy(be, le, sizeof be);
    // Reversing each of the six 4-byte words turns the little-endian image into the big-endian
    // one, while the text and name bytes stay as they are.
    for (int w = 0; w < 6; ++w)
        std::reverse(be + 4 * w, be + 4 * w + 4);
    LogRecord fromRecorder;
    ASSERT_TRUE(DecodeLogRecordBigEndian(be, sizeof be, &fromRecorder));
    EXPECT_EQ(std::memcmp(&fromRecorder, &r, sizeof r), 0);

    // A buffer one byte short of a record, or a null source, is refused.
    EXPECT_FALSE(EncodeLogRecord(r, le, 183));
    EXPECT_FALSE(DecodeLogRecord(le, 183, &back));
    EXPECT_FALSE(DecodeLogRecordBigEndian(nullptr, 184, &back));
}
