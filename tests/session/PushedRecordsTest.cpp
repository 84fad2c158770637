/*
 * Tests PushedRecords, which keeps the records the recorder pushes and reports, through a
 * PushEffects value, what the caller must update: record button, channel mask, repaints, alarm
 * popup, recorder time. Each case builds a payload with BE32 or Pattern, passes pointer and length
 * to an Apply method, and checks the stored arrays and the returned flags. Several records are
 * kept only at one exact size. Lookups such as NetliveByte go through a Rights object, so the
 * account matched by a rights record decides which slot is read.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/TextCodec.h"
#include "session/Commands.h"
#include "session/PushedRecords.h"
#include "session/Rights.h"

namespace {

std::vector<BYTE> BE32(DWORD v)
{
    // Most significant byte first: BE32(49) is {0, 0, 0, 49}.
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}

std::vector<BYTE> Pattern(size_t n, BYTE seed)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(seed + i * 7);
    return v;
}

TEST(PushedRecords, StartsAllowingEverything)
{
    PushedRecords r;
    // Every permission byte starts at 1, before the recorder has sent any record.
    for (BYTE b : r.m_netliveCh)
        ASSERT_EQ(b, 1);
    for (BYTE b : r.m_rightPreset)
        ASSERT_EQ(b, 1);
    for (BYTE b : r.m_camInfo)
        ASSERT_EQ(b, 1);
    EXPECT_EQ(r.m_bEtcValid, 0);
    EXPECT_EQ(r.m_bRecording, 0);
}

TEST(PushedRecords, RecordingState)
{
    enum Handler { On, Off, Status };
    struct Case {
        Handler handler;
        std::vector<BYTE> payload;
        bool changes;
        BYTE recording;
    };
    auto status = [](DWORD word1) {
        // A 16-byte status: 0xFFFF, then word1, then two zero words; shortStatus drops the last
        // byte, leaving 15.
        std::vector<BYTE> p = BE32(0xFFFF);
        for (DWORD w : {word1, DWORD{0}, DWORD{0}}) {
            auto b = BE32(w);
            p.insert(p.end(), b.begin(), b.end());
        }
        return p;
    };
    std::vector<BYTE> shortStatus = status(0);
    shortStatus.pop_back();
    // Examples from the table: rec-on with 50 gives 0, rec-off with 49 or 0 gives 1, status word 5
    // or 0 gives 1, and 6 or 0xFFFFFFFF gives 0.
    const Case cases[] = {
        {On, BE32(49), true, 1},
        {On, BE32(51), true, 1},
        {On, BE32(50), true, 0},
        {On, {0, 0, 0}, false, 0}, // too short to hold a state
        {Off, BE32(50), true, 0},
        {Off, BE32(52), true, 0},
        {Off, BE32(49), true, 1},
        {Off, BE32(0), true, 1},
        {Status, status(5), true, 1},
        {Status, status(0), true, 1},
        {Status, status(6), true, 0},
        {Status, status(0xFFFFFFFF), true, 0},
        {Status, shortStatus, false, 0},
        {Status, BE32(0), false, 0},
    };
    // Running from both start values exposes a rejected payload: then m_bRecording must still
    // equal start and no button change is reported.
    for (BYTE start : {BYTE{0}, BYTE{1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "handler " << c.handler << " len " << c.payload.size() << " start "
                                            << int(start));
            PushedRecords r;
            r.m_bRecording = start;
            PushEffects fx = c.handler == On    ? r.ApplyRecOnAck(c.payload.data(), c.payload.size())
                             : c.handler == Off ? r.ApplyRecOffAck(c.payload.data(), c.payload.size())
                                                : r.ApplyRecStatus(c.payload.data(), c.payload.size());
            EXPECT_EQ(fx.setRecordButton, c.changes ? TRUE : FALSE);
            const BYTE expected = c.changes ? c.recording : start;
            EXPECT_EQ(r.m_bRecording, expected);
            if (c.changes) {
                EXPECT_EQ(fx.recording, expected);
            }
        }
    }
}

// Records kept only at their exact size. Zero-filled ones lose what they held
// when a record of another size arrives; the others keep it.
TEST(PushedRecords, ExactSizeRecords)
{
    using Apply = std::function<PushEffects(PushedRecords&, const BYTE*, size_t)>;
    using View = std::function<std::vector<BYTE>(const PushedRecords&)>;
    struct Case {
        const char* name;
        size_t size;
        // True when a wrong-size record clears the stored bytes, false when it leaves them as they
        // were.
        bool zeroFillOnWrongSize;
        Apply apply;
        View view;
    };
    auto bytes = [](const auto& a) { return std::vector<BYTE>(a.begin(), a.end()); };
    const Case cases[] = {
        {"netlive", 928, true, [](PushedRecords& r, const BYTE* p, size_t n) { return r.ApplyNetliveChChange(p, n); },
         [&](const PushedRecords& r) { return bytes(r.m_netliveCh); }},
        {"preset", 58, true, [](PushedRecords& r, const BYTE* p, size_t n) { return r.ApplyRightPresetChange(p, n); },
         [&](const PushedRecords& r) { return bytes(r.m_rightPreset); }},
        {"etc", 320, true, [](PushedRecords& r, const BYTE* p, size_t n) { return r.ApplySysEtcInfo(p, n); },
         [&](const PushedRecords& r) { return bytes(r.m_sysEtcInfo); }},
        {"etcEx", 3200, true, [](PushedRecords& r, const BYTE* p, size_t n) { return r.ApplySysEtcInfoEx(p, n); },
         [&](const PushedRecords& r) { return bytes(r.m_sysEtcInfoEx); }},
        {"camInfo", 16, false, [](PushedRecords& r, const BYTE* p, size_t n) { return r.ApplyCamInfoChange(p, n, 0); },
         [&](const PushedRecords& r) { return bytes(r.m_camInfo); }},
        {"dst", 1204, false, [](PushedRecords& r, const BYTE* p, size_t n) { return r.ApplyDstInfo(p, n); },
         [&](const PushedRecords& r) {
             auto v = bytes(r.m_dstInfo);
             return std::vector<BYTE>(v.begin() + 4, v.end()); // past the converted word
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushedRecords r;
        const auto good = Pattern(c.size, 3);
        EXPECT_TRUE(c.apply(r, good.data(), good.size()).kept);
        const auto stored = c.view(r);
        // skip is 4 for dst, whose first word is kept converted, and 0 for the others, so the
        // stored tail must equal the payload's tail.
        const size_t skip = good.size() - stored.size();
        EXPECT_EQ(stored, std::vector<BYTE>(good.begin() + static_cast<std::ptrdiff_t>(skip), good.end()));

        // Empty, one short and one long, so the size must match exactly from both sides.
        for (size_t len : {size_t{0}, c.size - 1, c.size + 1}) {
            SCOPED_TRACE(len);
            // Each wrong length starts from a copy holding the good record.
            PushedRecords again = r;
            const auto wrong = Pattern(len, 99);
            EXPECT_FALSE(c.apply(again, wrong.data(), wrong.size()).kept);
            if (c.zeroFillOnWrongSize) {
                EXPECT_EQ(c.view(again), std::vector<BYTE>(stored.size(), 0));
            } else {
                EXPECT_EQ(c.view(again), stored);
            }
        }
    }
}

TEST(PushedRecords, FirstWordsAreKeptInHostOrder)
{
    PushedRecords r;
    auto dst = Pattern(1204, 0);
    dst[0] = 0x12, dst[1] = 0x34, dst[2] = 0x56, dst[3] = 0x78;
    ASSERT_TRUE(r.ApplyDstInfo(dst.data(), dst.size()).kept);
    // Bytes 0x12 0x34 0x56 0x78 read big-endian give 0x12345678, while the bytes after the first
    // word are copied unchanged.
    EXPECT_EQ(r.DstWord(), 0x12345678u);
    EXPECT_EQ(r.m_dstInfo[4], dst[4]);
    EXPECT_EQ(r.m_dstInfo[1203], dst[1203]);

    Rights rights;
    rights.SetRecorder(2, 0, 0);
    char password[16] = "secret";
    auto db = std::vector<BYTE>(596, 0);
    db[0] = 0xAB, db[3] = 0x01;
    ASSERT_TRUE(r.ApplyDbChange(db.data(), db.size(), rights, 16, 0, password).kept);
    // 0xAB in byte 0 and 0x01 in byte 3 give 0xAB000001.
    EXPECT_EQ(r.DbChangeWord(), 0xAB000001u);
}

TEST(PushedRecords, CameraTitlesUpTo4096Bytes)
{
    PushedRecords r;
    const auto big = Pattern(5000, 1);
    // Of 5000 bytes the first 4096 are kept; the compare runs over the whole stored array.
    EXPECT_TRUE(r.ApplyDbChange2(big.data(), big.size()).kept);
    EXPECT_TRUE(std::equal(r.m_dbChange2.begin(), r.m_dbChange2.end(), big.begin()));

    // A shorter record leaves no stale titles behind it.
    const auto small = Pattern(10, 50);
    EXPECT_TRUE(r.ApplyDbChange2(small.data(), small.size()).kept);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), r.m_dbChange2.begin()));
    EXPECT_EQ(r.m_dbChange2[10], 0);
    // Byte 10 and the last byte, 4095, are zero, so nothing is left over from the 5000-byte
    // record.
    EXPECT_EQ(r.m_dbChange2[4095], 0);
}

TEST(PushedRecords, CameraTypesOnlyWithMixedChannels)
{
    PushedRecords r;
    const auto flags = std::vector<BYTE>(20, 1);
    // Without mixed channels the record is refused and the flags stay all zero.
    EXPECT_FALSE(r.ApplyCamTypeInfo(flags.data(), flags.size(), FALSE).kept);
    EXPECT_EQ(r.m_bAnalogChannel, (std::array<BYTE, 16>{}));

    // With mixed channels the first 16 of the 20 bytes are copied.
    EXPECT_TRUE(r.ApplyCamTypeInfo(flags.data(), flags.size(), TRUE).kept);
    std::array<BYTE, 16> ones;
    ones.fill(1);
    EXPECT_EQ(r.m_bAnalogChannel, ones);

    // A short record replaces only its own bytes.
    const std::vector<BYTE> three{0, 0, 0};
    r.ApplyCamTypeInfo(three.data(), three.size(), TRUE);
    EXPECT_EQ(r.m_bAnalogChannel[2], 0);
    EXPECT_EQ(r.m_bAnalogChannel[3], 1);
}

TEST(PushedRecords, NameTablesAreNumbered)
{
    PushedRecords r;
    std::vector<BYTE> ex(3200, 0);
    // Two name tables of 16-byte entries, the first starting at 1024 and the second at 2112.
    for (int i : {0, 5, 9})
        std::memcpy(&ex[1024 + 16 * i], "Proto", 5);
    for (int i : {1, 63})
        std::memcpy(&ex[2112 + 16 * i], "Ctrl", 4);
    ex[1024 + 16 * 7 + 1] = 'x'; // empty: the name starts with its terminator
    ASSERT_TRUE(r.ApplySysEtcInfoEx(ex.data(), ex.size()).kept);

    std::array<BYTE, 64> a{}, b{};
    // Non-empty names are numbered 1, 2, 3 in entry order; entry 7 has a zero first byte, counts
    // as empty and gets 0.
    a[0] = 1, a[5] = 2, a[9] = 3;
    b[1] = 1, b[63] = 2;
    EXPECT_EQ(r.m_etcFlagsA, a);
    EXPECT_EQ(r.m_etcFlagsB, b);
    EXPECT_EQ(r.m_bEtcValid, 1);
}

class PushedDbChangeTest : public ::testing::Test {
protected:
    PushedRecords records;
    Rights rights;
    char password[16] = "typedpassword";
    std::vector<BYTE> db = std::vector<BYTE>(596, 0);

    void SetUp() override
    {
        for (int c = 0; c < 16; ++c)
            db[20 + 32 * c] = static_cast<BYTE>('A' + c);
        db[4 + 1] = 1; // channel 1 covert
        db[4 + 9] = 1; // channel 9 covert, beyond an 8-channel recorder
        // The account password carried by the record, at offset 532.
        std::memcpy(&db[532], "AcctPass", 8);
    }

    // A newer recorder whose account has the covert right set to `covert`.
    void NewRecorderAccount(BYTE covert)
    {
        rights.SetRecorder(2, 0, 0);
        // User id at 72 and one byte per row at 8 × row; every row of the first slot is set to 1
        // except the covert row, which takes `covert`.
        std::vector<BYTE> rec(Rights::kRightChangeSize, 0);
        std::memcpy(&rec[72], "user", 4);
        for (int row = 0; row < 9; ++row)
            rec[8 * row] = 1;
        rec[8 * kRightSeeCovert] = covert;
        char id[16] = "user";
        char pass[16] = {};
        RightsInput in;
        in.userId = id;
        ASSERT_TRUE(rights.ApplyRightChange(rec.data(), rec.size(), in, pass).matched);
    }

    PushEffects Apply(UINT channels, WORD videoCovert = 0)
    {
        // videoCovert is the video window's covert mask; 0 unless a test passes one.
        return records.ApplyDbChange(db.data(), db.size(), rights, channels, videoCovert, password);
    }
};

TEST_F(PushedDbChangeTest, TitlesForTheRecordersChannelsOnly)
{
    NewRecorderAccount(1);
    Apply(8);
    EXPECT_EQ(records.m_szChTitle[0][0], 'A');
    EXPECT_EQ(records.m_szChTitle[7][0], 'H');
    // Titles stop at channel 7; slot 8 stays empty although the record holds a title for it.
    EXPECT_EQ(records.m_szChTitle[8][0], 0);
    EXPECT_EQ(records.RecorderTitleUtf8(7, FALSE), "H");
    // The covert flag of channel 9 is kept though only 8 channels are used; index 16 is out of
    // range and reads false.
    EXPECT_TRUE(records.IsCovert(9));
    EXPECT_FALSE(records.IsCovert(16));
}

TEST_F(PushedDbChangeTest, HiddenCovertChannelsAreMarked)
{
    NewRecorderAccount(0);
    PushEffects fx = Apply(8);
    EXPECT_EQ(fx.markCovert, 0x0002); // channel 9 is past channel_num
    // The video window now differs from what the account has seen.
    EXPECT_TRUE(fx.repaintVideo);
    EXPECT_TRUE(fx.pauseBeforeRepaint);
    // Covert channel 1 is not remembered as seen, and the typed password stays as typed.
    EXPECT_EQ(records.m_bCovertSeen[1], 0);
    EXPECT_FALSE(fx.passwordReplaced);
    EXPECT_STREQ(password, "typedpassword");
}

TEST_F(PushedDbChangeTest, VisibleCovertChannelsAreRemembered)
{
    NewRecorderAccount(1);
    PushEffects fx = Apply(16);
    EXPECT_EQ(fx.markCovert, 0);
    EXPECT_FALSE(fx.repaintVideo);
    // With the covert right both covert channels are remembered as seen; channel 2, not covert,
    // stays 0.
    EXPECT_EQ(records.m_bCovertSeen[1], 1);
    EXPECT_EQ(records.m_bCovertSeen[9], 1);
    EXPECT_EQ(records.m_bCovertSeen[2], 0);

    // Video window shows channels 1 and 9 covert as seen: nothing to repaint.
    EXPECT_FALSE(Apply(16, 0x0202).repaintVideo);
    EXPECT_TRUE(Apply(16, 0x0002).repaintVideo);
}

TEST_F(PushedDbChangeTest, UnmatchedAccountSeesNoCovertChannels)
{
    rights.SetRecorder(2, 0, 0);
    // With no account matched, both covert channels, bits 1 and 9, are marked.
    EXPECT_EQ(Apply(16).markCovert, 0x0202);
}

TEST_F(PushedDbChangeTest, FirstGenerationRecorderTakesThePassword)
{
    struct Case {
        BYTE account;
        WORD mark;
    } const cases[] = {{0, 0}, {1, 0x0202}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.account));
        PushedRecords r;
        Rights old;
        old.SetRecorder(0, 1, c.account);
        char pass[16] = "typedpassword";
        PushEffects fx = r.ApplyDbChange(db.data(), db.size(), old, 16, 0, pass);
        // The password comes from offset 532 of the record whatever the account byte.
        EXPECT_TRUE(fx.passwordReplaced);
        // A longer typed password leaves no tail behind the account's.
        EXPECT_EQ(std::string(pass, 16), std::string("AcctPass") + std::string(8, '\0'));
        EXPECT_EQ(fx.markCovert, c.mark);
    }
}

TEST_F(PushedDbChangeTest, WrongSizeChangesNothing)
{
    NewRecorderAccount(0);
    Apply(16);
    const auto before = records.m_dbChange;
    std::vector<BYTE> other(595, 0xEE);
    PushEffects fx = records.ApplyDbChange(other.data(), other.size(), rights, 16, 0, password);
    // 595 bytes, one short: nothing kept, nothing marked, and the earlier record left as it was.
    EXPECT_FALSE(fx.kept);
    EXPECT_EQ(fx.markCovert, 0);
    EXPECT_EQ(records.m_dbChange, before);
}

TEST(PushedRecords, CameraPresenceSetsTheLiveMask)
{
    PushedRecords r;
    std::vector<BYTE> cams(16, 0);
    cams[0] = 1, cams[3] = 7;
    // cams[0] = 1 and cams[3] = 7 both count as present: bits 0 and 3 make 0x0009.
    PushEffects fx = r.ApplyCamInfoChange(cams.data(), cams.size(), TRUE);
    EXPECT_TRUE(fx.setChannelMask);
    EXPECT_EQ(fx.channelMask, 0x0009);
    EXPECT_TRUE(fx.repaintVideo);

    // With the third argument FALSE no mask is reported, but a repaint still is.
    fx = r.ApplyCamInfoChange(cams.data(), cams.size(), FALSE);
    EXPECT_FALSE(fx.setChannelMask);
    EXPECT_TRUE(fx.repaintVideo);

    // A record of another size: the mask comes from what is kept.
    fx = r.ApplyCamInfoChange(cams.data(), 3, TRUE);
    EXPECT_FALSE(fx.kept);
    // The 3-byte record is refused, so the mask still reflects the 16 bytes kept before.
    EXPECT_EQ(fx.channelMask, 0x0009);
}

TEST(PushedRecords, AlarmAndRecorderTime)
{
    // An alarm needs no payload: null and 0 still raise the popup.
    EXPECT_TRUE(PushedRecords::ApplyEventAlarm(nullptr, 0).alarmPopup);
    const auto t = BE32(0x5F000001);
    PushEffects fx = PushedRecords::ApplyDvrTimeAck(t.data(), t.size());
    EXPECT_TRUE(fx.forwardRecorderTime);
    EXPECT_EQ(fx.recorderTime, 0x5F000001u);
    // The time needs all 4 bytes; with 3, nothing is forwarded.
    EXPECT_FALSE(PushedRecords::ApplyDvrTimeAck(t.data(), 3).forwardRecorderTime);
}

TEST(PushedRecords, PerAccountRecordsFollowTheMatchedSlot)
{
    PushedRecords r;
    Rights rights;
    rights.SetRecorder(2, 0, 0);
    // m_netliveCh holds 16 bytes per account slot and m_rightPreset one byte per slot.
    r.m_netliveCh[0 * 16 + 4] = 0; // first account may not watch channel 4
    r.m_netliveCh[2 * 16 + 5] = 0;
    r.m_rightPreset[2] = 0;

    // No rights record yet: the starting slot.
    EXPECT_EQ(r.NetliveByte(rights, 4), 0);
    EXPECT_EQ(r.NetliveByte(rights, 5), 1);

    std::vector<BYTE> rec(Rights::kRightChangeSize, 0);
    // "user" in the third 32-byte id entry puts the account in slot 2, whose rights sit at byte 2
    // of each 8-byte row.
    std::memcpy(&rec[72 + 32 * 2], "user", 4);
    for (int row = 0; row < 9; ++row)
        rec[8 * row + 2] = 1;
    char id[16] = "nobody";
    char pass[16] = {};
    RightsInput in;
    in.userId = id;
    rights.ApplyRightChange(rec.data(), rec.size(), in, pass);
    // Listed nowhere: nothing, not the first account's permissions.
    EXPECT_EQ(r.NetliveByte(rights, 5), 0);
    EXPECT_EQ(r.RightPresetByte(rights), 0);

    std::strcpy(id, "USER");
    // "USER" still matches "user", so the id compare ignores case; slot 2 allows channel 4,
    // refuses channel 5 and the preset, and reads channel 16, out of range, as 0.
    rights.ApplyRightChange(rec.data(), rec.size(), in, pass);
    EXPECT_EQ(r.NetliveByte(rights, 4), 1);
    EXPECT_EQ(r.NetliveByte(rights, 5), 0);
    EXPECT_EQ(r.NetliveByte(rights, 16), 0);
    EXPECT_EQ(r.RightPresetByte(rights), 0);
}

TEST(PushedRecords, RecorderTitlesToUtf8)
{
    PushedRecords r;
    // "Caf\u00e9 " then U+1F4F7 as a surrogate pair, then an unpaired surrogate.
    const BYTE utf16[] = {0, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ', 0xD8, 0x3D, 0xDC, 0xF7, 0xD8, 0x00, 0, 0};
    // Titles are 128-byte UTF-16 big-endian entries; this fills entry 2, at offset 256.
    std::vector<BYTE> titles(128 * 3, 0);
    std::memcpy(&titles[128 * 2], utf16, sizeof utf16);
    r.ApplyDbChange2(titles.data(), titles.size());
    // The surrogate pair becomes one 4-byte UTF-8 sequence, and the lone high surrogate becomes
    // U+FFFD, bytes EF BF BD.
    EXPECT_EQ(r.RecorderTitleUtf8(2, TRUE), "Caf\xC3\xA9 \xF0\x9F\x93\xB7\xEF\xBF\xBD");
    EXPECT_EQ(r.RecorderTitleUtf8(-1, TRUE), "");

    const BYTE latin1[32] = {'C', 'a', 'm', 0xE9};
    // The Latin-1 field ends at its first zero byte: 0xE9 becomes C3 A9 and the trailing zeros add
    // nothing.
    EXPECT_EQ(Latin1ToUtf8(latin1, sizeof latin1), "Cam\xC3\xA9");
    std::vector<BYTE> full(32, 'x'); // no terminator: the field's size bounds it
    EXPECT_EQ(Latin1ToUtf8(full.data(), full.size()), std::string(32, 'x'));
}

} // namespace
