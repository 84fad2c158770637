// Downloads against the test recorder over loopback: the size answer and its
// refusals, the backup calendar's replies, the stream into real recording
// files read back through the reader, the recorder's download faults, and
// the ways a download ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "localplay/RecordingFileLayer.h"
#include "localplay/RecordingReader.h"
#include "localplay/TransferThread.h"
#include "platform/sys/ByteOrder.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/localplay/DownloadFixture.h"
#include "tests/session/SessionTestFakes.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCodec.h"

namespace {

using namespace std::chrono_literals;
using rzsim::FaultMode;
using rzsim::RecorderSim;
using rzsim::SimConfig;

// Every range in these tests is an offset from this start, for example kBase + 30. Login passes it
// to the recorder as rangeBase.
constexpr uint32_t kBase = 1700000000;  // recorder seconds of the recording
// The notice of a REC_ON_NACK of reason 1: sent behind other messages, it
// tells when the session has handled them.
constexpr LPARAM kMarker = 0x50000;

// Polls every 5 ms until the deadline, then checks once more so a condition met during the last
// sleep still counts. Returns false only if the condition never held.
template <typename Pred>
bool Eventually(Pred pred, int timeoutMs = rztest::kEventWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// Stands in for the search window. The session posts to it from its own threads, so each list is
// guarded by mutex and read through Sizes, Answers or under the lock; size refusals are only an
// atomic count.
class BackupWindow : public IRemoteSearchWindow {
public:
    void PostClose(BOOL) override {}
    void PostCloseSubWindow() override {}
    void PostMessage(UINT, WPARAM, LPARAM) override {}
    void PostSearchReply(SearchReply kind, std::vector<BYTE> bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        replies.emplace_back(kind, std::move(bytes));
    }
    void PostSearchRefused(SearchReply kind, BOOL postEmpty) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        refused.emplace_back(kind, postEmpty);
    }
    void PostBackupSize(DWORD kbyte) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back(kbyte);
    }
    void PostBackupSizeRefused() override { ++sizeRefusals; }
    size_t Sizes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sizes.size();
    }
    size_t Answers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return replies.size() + refused.size();
    }
    std::mutex mutex;
    std::vector<std::pair<SearchReply, std::vector<BYTE>>> replies;
    std::vector<std::pair<SearchReply, BOOL>> refused;
    std::vector<DWORD> sizes;
    std::atomic<int> sizeRefusals{0};
};

// Builds the 24-byte range the session sends: the channel mask big-endian at byte 0, the event
// kinds at 4, and start and end big-endian at 16 and 20, with the rest zero. The later data
// request must carry these exact bytes.
std::vector<BYTE> Range(DWORD mask, BYTE kinds, DWORD start, DWORD end)
{
    std::vector<BYTE> r(24, 0);
    StoreBE32(&r[0], mask);
    r[4] = kinds;
    StoreBE32(&r[16], start);
    StoreBE32(&r[20], end);
    return r;
}

// The same range in the simulator's terms, so it can report how many bytes it would stream for it.
rzsim::SimRangeRequest Request(DWORD mask, BYTE kinds, DWORD start, DWORD end)
{
    rzsim::SimRangeRequest q;
    q.mask = mask;
    q.kinds = kinds;
    q.start = start;
    q.end = end;
    return q;
}

class DownloadE2E : public ::testing::Test {
protected:
    // The search window is detached before the session is destroyed, so no reply reaches it during
    // teardown. Tests that loop over cases call this themselves to drop the last case's session
    // and recorder before Login builds new ones.
    void TearDown() override
    {
        if (session) {
            session->SetSearchWindow(nullptr);
            session->DestroyWindow();
        }
        session.reset();
        if (sim)
            sim->Stop();
    }
    // Every test runs 2 channels at 5 fps in 5-frame clips, with audio on both channels and a
    // watermark on channel 1. The search window is attached only after login succeeds.
    void Login(SimConfig c, CSessionWnd::PauseFn pause = nullptr)
    {
        c.channels = 2;
        c.fps = 5;
        c.clipFrames = 5;
        c.download.rangeBase = kBase;
        c.download.audioMask = 0x3;
        c.download.watermarkChannel = 1;
        sim = std::make_unique<RecorderSim>(c);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        session = std::make_unique<CSessionWnd>(&host);
        if (pause)
            session->SetPauseFunction(pause);
        session->SetConnectTimeout(3000);
        session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "download");
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(Eventually([&] { return session->IsLoggedIn() == TRUE; }));
        session->SetSearchWindow(&window);
    }
    // kbyte sets the part file size in KiB, and the queue defaults to 32 << 20 bytes, which is 32
    // MiB. The writer's posts go to the host's main queue, and a writer whose thread fails to
    // start comes back null.
    std::shared_ptr<CTransferThread> OpenWriter(DWORD kbyte, size_t queueLimit = 32u << 20)
    {
        TransferConfig tc;
        tc.folder = dir.path() + "/";
        tc.name = "backup";
        tc.fileSizeKiB = kbyte;
        tc.queueLimit = queueLimit;
        tc.post = [this](UINT m, WPARAM w, LPARAM l) { host.PostToMain(m, w, l); };
        auto writer = std::make_shared<CTransferThread>(tc);
        return writer->Start() ? writer : nullptr;
    }
    // Every good block the recorder sent, split into video and audio.
    void SentBlocks(std::vector<rzsim::SimSentBlock>* video, std::vector<rzsim::SimSentBlock>* audio)
    {
        // Blocks the recorder sent as bad are left out, because the files are compared against the
        // good ones only.
        for (const rzsim::SimSentBlock& b : sim->DownloadBlocks()) {
            if (!b.good)
                continue;
            (b.video ? video : audio)->push_back(b);
        }
    }
    // The files of the first part read back: CRC and length of every frame
    // and audio block.
    void ReadBack(const std::string& idxPath, std::vector<rzsim::SimSentBlock>* video,
                  std::vector<rzsim::SimSentBlock>* audio, size_t* segments, bool* closed)
    {
        rec::CRecordingReader reader;
        ASSERT_EQ(reader.Open(idxPath), rec::OpenResult::Ok);
        *segments = reader.Segments().size();
        *closed = reader.IsClosedPart();
        EXPECT_EQ(reader.LinkId(), 0u);
        EXPECT_EQ(reader.NextLinkId(), 0u);
        // Reduces each frame or audio block read back to its length and CRC-32, the same form the
        // simulator keeps for what it sent.
        auto toSent = [](const std::vector<BYTE>& b, bool isVideo) {
            rzsim::SimSentBlock s;
            s.length = static_cast<uint32_t>(b.size());
            s.crc = rzsim::Crc32(std::span<const uint8_t>(b.data(), b.size()));
            s.video = isVideo;
            return s;
        };
        for (const auto& f : rztest::ReadFrames(reader))
            video->push_back(toSent(f, true));
        for (const auto& a : rztest::ReadAudio(reader))
            audio->push_back(toSent(a, false));
    }
    // Matches block by block in order, so a dropped, duplicated or reordered block fails at its
    // index.
    static void ExpectSame(const std::vector<rzsim::SimSentBlock>& a, const std::vector<rzsim::SimSentBlock>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].length, b[i].length) << "block " << i;
            EXPECT_EQ(a[i].crc, b[i].crc) << "block " << i;
        }
    }

    rztest::TempDir dir;
    FakeSessionHost host;
    BackupWindow window;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
};

TEST_F(DownloadE2E, SizeThenDownloadLandsInFilesIdenticalToTheStream)
{
    Login(SimConfig{});
    const std::vector<BYTE> range = Range(0x3, 0x3F, kBase, kBase + 30);
    ASSERT_TRUE(session->SendSearchRequest(ToRecorder::TRANS_ON_REQ, range.data(), 24));
    ASSERT_TRUE(Eventually([&] { return window.Sizes() == 1; }));
    const uint64_t streamBytes = sim->DownloadStreamBytes(Request(0x3, 0x3F, kBase, kBase + 30));
    // The size answer is the stream's bytes in KiB, rounded up; for example, 2049 bytes gives
    // (2049 + 1023) / 1024 = 3.
    EXPECT_EQ(window.sizes[0], (streamBytes + 1023) / 1024);

    // Sized from the answer, and the test then expects exactly one part file.
    auto writer = OpenWriter(window.sizes[0]);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(session->StartDownload(writer, range.data(), 24));
    EXPECT_TRUE(session->IsDownloadOn());
    ASSERT_TRUE(host.WaitForPost(WM_TRANS_END, rztest::kEventWaitMs));
    // TRANS_ON_DONE stopped it: TRANS_OFF_REQ followed, the writer is gone.
    ASSERT_TRUE(sim->WaitFor(ToRecorder::TRANS_OFF_REQ, rztest::kEventWaitMs));
    // A timeout of 0, because the data request went out before the stop and only has to be found.
    auto dataReq = sim->WaitFor(ToRecorder::TRANS_DATA_REQ, 0);
    ASSERT_TRUE(dataReq);
    EXPECT_EQ(dataReq->payload, range);
    EXPECT_FALSE(session->IsDownloadOn());
    EXPECT_FALSE(session->HasTransferWriter());
    EXPECT_TRUE(writer->Completed());
    EXPECT_EQ(writer->BytesWritten(), streamBytes);
    // A marker behind the stream: once its notice is there, all before it
    // has been handled.
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
    ASSERT_TRUE(host.WaitForNotice(kMarker));
    EXPECT_EQ(host.Count(WM_TRANS_END), 1u);
    EXPECT_EQ(host.Count(WM_TRANS_START), 1u);
    // A clean download posts no notice of its own; the marker's notice is the only one.
    EXPECT_EQ(host.Notices(), std::vector<LPARAM>{kMarker});

    std::vector<rzsim::SimSentBlock> sentVideo, sentAudio, readVideo, readAudio;
    SentBlocks(&sentVideo, &sentAudio);
    size_t segments = 0;
    bool closed = false;
    ASSERT_EQ(writer->PartPaths().size(), 1u);
    ReadBack(writer->PartPaths()[0], &readVideo, &readAudio, &segments, &closed);
    EXPECT_TRUE(closed);
    // A key change and a 3 s jump: three segments.
    EXPECT_EQ(segments, 3u);
    ASSERT_FALSE(sentVideo.empty());
    ASSERT_FALSE(sentAudio.empty());
    ExpectSame(sentVideo, readVideo);
    ExpectSame(sentAudio, readAudio);
}

TEST_F(DownloadE2E, EventKindsChooseTheRangesAndEmptyPeriodsAreSizedZero)
{
    SimConfig c;
    // Two recorded ranges with different event kinds; kinds 0x10 picks out only part of the second
    // one.
    c.download.ranges = [] {
        return std::vector<rzsim::SimRecordedRange>{{kBase, kBase + 4, 0x3, 0, 1, 0},
                                                    {kBase + 10, kBase + 12, 0x1, 4, 2, 0x1}};
    };
    Login(c);
    struct Case {
        BYTE kinds;
        DWORD start, end;
        uint64_t bytes;
    } cases[] = {
        {0x10, kBase, kBase + 20, sim->DownloadStreamBytes(Request(0x3, 0x10, kBase + 10, kBase + 11))},
        {0x00, kBase, kBase + 20, sim->DownloadStreamBytes(Request(0x3, 0x3F, kBase, kBase + 20))},
        {0x02, kBase + 100, kBase + 200, 0},
    };
    // These guards keep the loop from passing on two zero sizes or two equal ones.
    ASSERT_GT(cases[0].bytes, 0u);
    ASSERT_GT(cases[1].bytes, cases[0].bytes);
    for (const Case& k : cases) {
        const std::vector<BYTE> range = Range(0x3, k.kinds, k.start, k.end);
        // Counting from the size list before each request ties each answer to its own case.
        const size_t before = window.Sizes();
        session->SendSearchRequest(ToRecorder::TRANS_ON_REQ, range.data(), 24);
        ASSERT_TRUE(Eventually([&] { return window.Sizes() == before + 1; }));
        std::lock_guard<std::mutex> lock(window.mutex);
        EXPECT_EQ(window.sizes.back(), (k.bytes + 1023) / 1024) << int(k.kinds);
    }
}

TEST_F(DownloadE2E, SizeRefusalsShortAnswersAndCalendarReplies)
{
    // The test answers the window's requests itself, each after it was asked.
    SimConfig c;
    c.unanswered = {ToRecorder::TRANS_ON_REQ, ToRecorder::TRANS_INFO_MONTH_REQ, ToRecorder::TRANS_INFO_DAY_REQ};
    Login(c);
    auto ask = [&](UINT request) { ASSERT_TRUE(session->SendSearchRequest(request, nullptr, 0)); };
    // The request goes first and then the refusal, so the session has an outstanding request to
    // match the refusal against.
    auto nack = [&](std::vector<uint8_t> payload) {
        ask(ToRecorder::TRANS_ON_REQ);
        sim->Send(FromRecorder::TRANS_ON_NACK, payload, true);
    };
    // Reason 87 with its two sizes, then with the reason alone.
    std::vector<uint8_t> withSizes = rzsim::BuildReason(87);
    rzsim::ByteWriter(withSizes).Be32(3000);
    rzsim::ByteWriter(withSizes).Be32(1000);
    // Reason 87 maps to notice 0x60005, and when the two sizes come with it, GetTransInfo returns
    // them.
    nack(withSizes);
    ASSERT_TRUE(host.WaitForNotice(0x60005));
    int info[2] = {};
    session->GetTransInfo(info);
    EXPECT_EQ(info[0], 3000);
    EXPECT_EQ(info[1], 1000);
    // Without the sizes, the values set here stand, which shows a bare reason 87 leaves the info
    // untouched.
    session->SetTransInfo(7, 8);
    nack(rzsim::BuildReason(87));
    ASSERT_TRUE(host.WaitForNoticeCount(0x60005, 2));
    session->GetTransInfo(info);
    EXPECT_EQ(info[0], 7);
    EXPECT_EQ(info[1], 8);
    const struct {
        int32_t reason;
        LPARAM notice;
    } reasons[] = {{1, 0x60000}, {53, 0x60004}, {83, 0x40000}, {86, 0x60003}, {98, 0x60006}};
    // Each reason has its own notice. Together with the two reason-87 refusals, these make the
    // seven refusals the window counts.
    for (const auto& r : reasons) {
        nack(rzsim::BuildReason(r.reason));
        ASSERT_TRUE(host.WaitForNotice(r.notice)) << r.reason;
    }
    EXPECT_TRUE(Eventually([&] { return window.sizeRefusals.load() == 7; }));

    // Short answers: missing bytes count as zero, extra bytes are dropped.
    const std::vector<std::vector<uint8_t>> acks = {{}, {0x00, 0x00, 0x04}, {0, 0, 0x10, 0x01, 0xEE, 0xEE}};
    for (size_t i = 0; i < acks.size(); ++i) {
        ask(ToRecorder::TRANS_ON_REQ);
        sim->Send(rzsim::dlcode::TRANS_ON_ACK, acks[i], true);
        ASSERT_TRUE(Eventually([&] { return window.Sizes() == i + 1; }));
    }
    // An answer nobody asked for is dropped.
    sim->Send(rzsim::dlcode::TRANS_ON_ACK, std::vector<uint8_t>{0, 0, 0, 9}, true);
    EXPECT_EQ(window.sizes, (std::vector<DWORD>{0, 0x400, 0x1001}));

    // Calendar replies: a day reply of 50 bytes gives two records; empty
    // replies act as "no recordings".
    std::vector<uint8_t> day(50);
    for (size_t i = 0; i < day.size(); ++i)
        day[i] = static_cast<uint8_t>(i);
    ask(ToRecorder::TRANS_INFO_DAY_REQ);
    // One day reply split over two messages, with the flag set only on the second. The session
    // joins them into 30 + 20 = 50 bytes and keeps 48 of them as two records.
    sim->Send(FromRecorder::TRANS_INFO_DAY_ACK, std::span<const uint8_t>(day.data(), 30), false);
    sim->Send(FromRecorder::TRANS_INFO_DAY_ACK, std::span<const uint8_t>(day.data() + 30, 20), true);
    ASSERT_TRUE(Eventually([&] { return window.Answers() == 1; }));
    // The 376-byte month reply passes through whole.
    std::vector<uint8_t> year(376, 0x11);
    ask(ToRecorder::TRANS_INFO_MONTH_REQ);
    sim->Send(FromRecorder::TRANS_INFO_MONTH_ACK, year, true);
    ASSERT_TRUE(Eventually([&] { return window.Answers() == 2; }));
    ask(ToRecorder::TRANS_INFO_MONTH_REQ);
    // Empty replies come back as refusals: the month one with postEmpty TRUE and the day one with
    // FALSE.
    sim->Send(FromRecorder::TRANS_INFO_MONTH_ACK, {}, true);
    ASSERT_TRUE(Eventually([&] { return window.Answers() == 3; }));
    ask(ToRecorder::TRANS_INFO_DAY_REQ);
    sim->Send(FromRecorder::TRANS_INFO_DAY_ACK, {}, true);
    ASSERT_TRUE(Eventually([&] { return window.Answers() == 4; }));
    EXPECT_EQ(window.Sizes(), 3u) << "the unasked size was dropped";
    ASSERT_TRUE(host.WaitForNoticeCount(0x40000, 2));
    std::lock_guard<std::mutex> lock(window.mutex);
    ASSERT_EQ(window.replies.size(), 2u);
    EXPECT_EQ(window.replies[0].first, SearchReply::TransDay);
    EXPECT_EQ(window.replies[0].second, std::vector<BYTE>(day.begin(), day.begin() + 48));
    EXPECT_EQ(window.replies[1].first, SearchReply::TransMonth);
    EXPECT_EQ(window.replies[1].second, year);
    ASSERT_EQ(window.refused.size(), 2u);
    EXPECT_EQ(window.refused[0], std::make_pair(SearchReply::TransMonth, TRUE));
    EXPECT_EQ(window.refused[1], std::make_pair(SearchReply::TransDay, FALSE));
    // Backup replies are not the playback search that a reopened window restores.
    EXPECT_TRUE(session->SavedYearList().empty());
    EXPECT_TRUE(session->SavedRangeList().empty());
}

// The recorder's size options reach the session as configured.
TEST_F(DownloadE2E, RecorderSizeOptions)
{
    struct Case {
        int64_t fixedSize;
        int ackBytes;
        int32_t nackReason;
        bool withSizes;
        DWORD size;       // the answer, when it is one
        LPARAM notice;    // the refusal's notice, when it is one
        int info0;
    } cases[] = {
        {5000, 4, 0, false, 5000, 0, 0},
        {0x123456, 2, 0, false, 0x120000, 0, 0},
        {0, 4, 87, true, 0, 0x60005, 3000},
        {0, 4, 87, false, 0, 0x60005, 0},
        {0, 4, 53, false, 0, 0x60004, 0},
    };
    for (const Case& k : cases) {
        // The sum only labels the trace; the two reason-87 cases share a label.
        SCOPED_TRACE(k.fixedSize + k.nackReason);
        // Ends the previous case's session and recorder, then clears posts, sizes and refusals so
        // each case counts from zero.
        TearDown();
        {
            std::lock_guard<std::mutex> lock(host.mutex);
            host.posts.clear();
        }
        {
            std::lock_guard<std::mutex> lock(window.mutex);
            window.sizes.clear();
        }
        window.sizeRefusals = 0;
        SimConfig c;
        c.encodeVideo = false;
        c.download.fixedSizeKByte = k.fixedSize;
        c.download.ackBytes = k.ackBytes;
        c.download.nackReason = k.nackReason;
        c.download.nackWithSizes = k.withSizes;
        Login(c);
        const std::vector<BYTE> range = Range(0x3, 0x3F, kBase, kBase + 30);
        session->SendSearchRequest(ToRecorder::TRANS_ON_REQ, range.data(), 24);
        if (k.notice) {
            ASSERT_TRUE(host.WaitForNotice(k.notice));
            EXPECT_TRUE(Eventually([&] { return window.sizeRefusals.load() == 1; }));
            int info[2] = {};
            session->GetTransInfo(info);
            EXPECT_EQ(info[0], k.info0);
        } else {
            ASSERT_TRUE(Eventually([&] { return window.Sizes() == 1; }));
            std::lock_guard<std::mutex> lock(window.mutex);
            EXPECT_EQ(window.sizes[0], k.size);
        }
    }
}

// The recorder's download faults, end to end into the files.
TEST_F(DownloadE2E, FaultModes)
{
    struct Case {
        FaultMode fault;
        std::vector<LPARAM> notices;  // besides the disconnect notice
        bool cut;                     // the connection ends
    } cases[] = {
        {FaultMode::DownloadCut, {}, true},
        {FaultMode::DownloadLengthLie, {0xD0002}, false},
        {FaultMode::DownloadFail, {0x60004}, false},
        {FaultMode::DownloadOversized, {0xD0002}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(rzsim::FaultModeName(k.fault)));
        TearDown();
        {
            std::lock_guard<std::mutex> lock(host.mutex);
            host.posts.clear();
        }
        SimConfig c;
        c.fault = k.fault;
        // In every mode, at least 40 good blocks must have been sent (checked at the end), and the
        // files must match them exactly.
        c.download.cutAfterBlocks = 40;
        Login(c);
        const std::vector<BYTE> range = Range(0x3, 0x3F, kBase, kBase + 30);
        auto writer = OpenWriter(1000);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(session->StartDownload(writer, range.data(), 24));
        if (k.cut) {
            ASSERT_TRUE(host.WaitForPost(WM_CONNECTION_LOST, rztest::kEventWaitMs));
            // The main window ends the session; the teardown stops the download.
            session->DestroyWindow();
        }
        // Whether the connection was cut or not, the download ends with one WM_TRANS_END.
        ASSERT_TRUE(host.WaitForPost(WM_TRANS_END, rztest::kEventWaitMs));
        for (LPARAM n : k.notices)
            EXPECT_TRUE(host.WaitForNotice(n, rztest::kEventWaitMs)) << std::hex << n;
        if (!k.cut) {
            // A marker behind the fault: once its notice is there, all before
            // it has been handled. (A cut session was torn down with its
            // threads: nothing more comes.)
            sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
            ASSERT_TRUE(host.WaitForNotice(kMarker));
        }
        std::vector<LPARAM> notices;
        // The disconnect notice 0x20000 and the marker are left out, leaving only the fault's own
        // notices.
        for (LPARAM n : host.Notices())
            if (n != 0x20000 && n != kMarker)
                notices.push_back(n);
        EXPECT_EQ(notices, k.notices);
        EXPECT_EQ(host.Count(WM_TRANS_END), 1u);
        if (k.fault == FaultMode::DownloadFail) {
            // The download ended before its notice.
            auto posts = host.Posts();
            auto end = std::find_if(posts.begin(), posts.end(), [](auto& p) { return p.message == WM_TRANS_END; });
            auto notice = std::find_if(posts.begin(), posts.end(),
                                       [](auto& p) { return p.message == WM_NOTICE && p.lParam == 0x60004; });
            // Compares the position of the first WM_TRANS_END with that of the first 0x60004
            // notice.
            EXPECT_LT(end - posts.begin(), notice - posts.begin());
        }
        std::vector<rzsim::SimSentBlock> sentVideo, sentAudio, readVideo, readAudio;
        SentBlocks(&sentVideo, &sentAudio);
        size_t segments = 0;
        bool closed = false;
        ASSERT_EQ(writer->PartPaths().size(), 1u);
        ReadBack(writer->PartPaths()[0], &readVideo, &readAudio, &segments, &closed);
        EXPECT_TRUE(closed);
        ExpectSame(sentVideo, readVideo);
        ExpectSame(sentAudio, readAudio);
        ASSERT_GE(sentVideo.size() + sentAudio.size(), 40u);
    }
}

// Stop from the UI thread while TRANS_ON_DONE arrives: one stop of the
// writer, one WM_TRANS_END, and the next download starts cleanly.
TEST_F(DownloadE2E, StopRacingTheEndGivesOneEnd)
{
    SimConfig c;
    // A throttled stream, so the stop and TRANS_ON_DONE meet while data is still arriving.
    c.download.bytesPerSecond = 400000;
    Login(c);
    const std::vector<BYTE> range = Range(0x3, 0x3F, kBase, kBase + 30);
    for (int round = 0; round < 3; ++round) {
        const size_t ends = host.Count(WM_TRANS_END);
        auto writer = OpenWriter(100);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(session->StartDownload(writer, range.data(), 24));
        // Data has reached the writer before the race starts.
        ASSERT_TRUE(Eventually([&] { return writer->BytesWritten() > 0; }));
        // StopDownload runs on a second thread while the end message reaches the receive path;
        // whichever wins, the checks below need exactly one end.
        std::thread stopper([&] { session->StopDownload(); });
        sim->Send(rzsim::dlcode::TRANS_ON_DONE, {}, true);
        stopper.join();
        // Whatever of the stream was on its way is read and dropped: a marker
        // behind it tells when.
        sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
        ASSERT_TRUE(host.WaitForNoticeCount(kMarker, size_t(round) + 1));
        EXPECT_EQ(host.Count(WM_TRANS_END), ends + 1);
        EXPECT_FALSE(session->IsDownloadOn());
        EXPECT_FALSE(session->HasTransferWriter());
    }
    // One data request per round: each start sends one, and neither kind of stop sends another.
    EXPECT_EQ(sim->Count(ToRecorder::TRANS_DATA_REQ), 3u);
}

// A disk slower than the network: each write takes a while.
class SlowFiles : public IRecordingFileLayer {
public:
    // Every call goes straight to the real POSIX layer, except that WriteAt first sleeps delayMs
    // (4 ms by default), which lets the network side outrun the disk.
    int Create(const std::string& path) override { return m_real.Create(path); }
    bool Exists(const std::string& path) override { return m_real.Exists(path); }
    ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        return m_real.WriteAt(file, iov, count, offset);
    }
    int Truncate(int file, uint64_t size) override { return m_real.Truncate(file, size); }
    int DataSync(int file) override { return m_real.DataSync(file); }
    int SyncFolder(const std::string& folder) override { return m_real.SyncFolder(folder); }
    void Close(int file) override { m_real.Close(file); }
    void Remove(const std::string& path) override { m_real.Remove(path); }
    std::atomic<int> delayMs{4};

private:
    IRecordingFileLayer& m_real = PosixRecordingFileLayer();
};

// Stop while the receive thread waits on a full queue: the wait ends, the
// writer writes what it holds, one WM_TRANS_END, and the queue never held
// more than its limit (plus the one block that may go alone).
TEST_F(DownloadE2E, StopWhileTheReceiveThreadWaitsOnAFullQueue)
{
    Login(SimConfig{});
    SlowFiles files;
    // 48 << 10 = 49152 bytes of queue.
    constexpr size_t kLimit = 48 << 10;
    TransferConfig tc;
    tc.folder = dir.path() + "/";
    tc.name = "slow";
    tc.fileSizeKiB = 1000;
    tc.queueLimit = kLimit;
    tc.files = &files;
    tc.post = [this](UINT m, WPARAM w, LPARAM l) { host.PostToMain(m, w, l); };
    auto writer = std::make_shared<CTransferThread>(tc);
    ASSERT_TRUE(writer->Start());
    const std::vector<BYTE> range = Range(0x3, 0x3F, kBase, kBase + 30);
    ASSERT_TRUE(session->StartDownload(writer, range.data(), 24));
    // The queue has passed half its limit, 24576 bytes, and writing has begun before the stop is
    // sent.
    ASSERT_TRUE(Eventually([&] { return writer->PeakQueuedBytes() > kLimit / 2 && writer->BytesWritten() > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    session->StopDownload();
    // The stop must end the receive thread's wait instead of waiting for the slow writer to drain.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_FALSE(session->IsDownloadOn());
    ASSERT_TRUE(host.WaitForPost(WM_TRANS_END));
    // A marker behind the stream: once its notice is there, all before it
    // has been handled.
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
    ASSERT_TRUE(host.WaitForNotice(kMarker));
    EXPECT_EQ(host.Count(WM_TRANS_END), 1u);
    EXPECT_TRUE(session->IsLoggedIn());
    size_t largest = 0;
    for (const rzsim::SimSentBlock& b : sim->DownloadBlocks())
        largest = std::max<size_t>(largest, b.length);
    // A block larger than the free space may still enter the queue alone, so the bound is the
    // limit plus the largest block sent.
    EXPECT_LE(writer->PeakQueuedBytes(), kLimit + largest);
    // What was written is whole and in order: a prefix of what was sent.
    std::vector<rzsim::SimSentBlock> sentVideo, sentAudio, readVideo, readAudio;
    SentBlocks(&sentVideo, &sentAudio);
    size_t segments = 0;
    bool closed = false;
    ReadBack(writer->PartPaths()[0], &readVideo, &readAudio, &segments, &closed);
    EXPECT_TRUE(closed);
    ASSERT_FALSE(readVideo.empty());
    // The stop cuts the stream, so only a prefix is compared: the sent video is trimmed to the
    // number of frames read.
    ASSERT_LE(readVideo.size(), sentVideo.size());
    sentVideo.resize(readVideo.size());
    ExpectSame(sentVideo, readVideo);
}

// The receive thread slows down by the writer's queue: 82 entries, 10 ms.
std::atomic<DWORD> g_lastPause{0};
// Keeps every pause except 100 ms, so the last value shows the back-off caused by the queue count.
void RecordPause(DWORD ms)
{
    if (ms != 100)
        g_lastPause = ms;
}

// Neither queues nor writes. It records each block's header field and length, reports whatever
// queue count and failure the test sets, and counts Stop calls.
class CountingWriter : public ITransferWriter {
public:
    bool PushBlock(const DWORD header[4], const BYTE*, size_t length, const std::atomic<bool>*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Bits 7 to 15 of the first header word; the block built with 300 gives 295.
        blocks.push_back({(header[0] >> 7) & 0x1FF, length});
        return true;
    }
    DWORD QueueCount() const override { return queueCount; }
    bool HasFailed() const override { return failed; }
    void Stop() override { ++stops; }
    std::mutex mutex;
    std::vector<std::pair<DWORD, size_t>> blocks;
    std::atomic<DWORD> queueCount{2};
    std::atomic<bool> failed{false};
    std::atomic<int> stops{0};
};

TEST_F(DownloadE2E, QueueBackOffAndAFailedWriterEndTheDownload)
{
    SimConfig c;
    // The recorder sends no data on its own, so the test feeds every message.
    c.download.answerDataRequest = false;
    Login(c, &RecordPause);
    const std::vector<BYTE> range = Range(0x3, 0x3F, kBase, kBase + 30);
    auto writer2 = std::make_shared<CountingWriter>();
    // Set before the start, so the first block already sees the count.
    writer2->queueCount = 82;
    ASSERT_TRUE(session->StartDownload(writer2, range.data(), 24));
    // A start while a download runs is refused; the running one stays.
    auto refused = std::make_shared<CountingWriter>();
    // Refused because a download is running. The refused writer is stopped, and the running one is
    // left alone.
    EXPECT_FALSE(session->StartDownload(refused, range.data(), 24));
    EXPECT_EQ(refused->stops.load(), 1);
    EXPECT_EQ(writer2->stops.load(), 0);
    EXPECT_TRUE(session->HasTransferWriter());
    const std::vector<uint8_t> video = rztest::MakeVideoBlock(kBase, 1, 0, 300);
    // In two fragments; the first alone is not a block.
    sim->Send(rzsim::dlcode::TRANS_ON_DATA, std::span<const uint8_t>(video.data(), 100), false);
    sim->Send(rzsim::dlcode::TRANS_ON_DATA, std::span<const uint8_t>(video.data() + 100, video.size() - 100), true);
    // The pause value can only reach 10 once both fragments were joined into one block and
    // handled.
    ASSERT_TRUE(Eventually([&] { return g_lastPause.load() == 10; }));
    {
        std::lock_guard<std::mutex> lock(writer2->mutex);
        ASSERT_EQ(writer2->blocks.size(), 1u);
        EXPECT_EQ(writer2->blocks[0], std::make_pair(DWORD{295}, video.size()));
    }
    // A failed writer: the next block stops the download and is not pushed.
    writer2->failed = true;
    // This block finds the writer failed: Stop is called once, nothing more is pushed, and
    // TRANS_OFF_REQ goes to the recorder.
    sim->Send(rzsim::dlcode::TRANS_ON_DATA, video, true);
    ASSERT_TRUE(Eventually([&] { return writer2->stops.load() == 1; }));
    EXPECT_FALSE(session->IsDownloadOn());
    {
        std::lock_guard<std::mutex> lock(writer2->mutex);
        EXPECT_EQ(writer2->blocks.size(), 1u);
    }
    EXPECT_TRUE(sim->WaitFor(ToRecorder::TRANS_OFF_REQ, rztest::kEventWaitMs));
    // Data without a writer is read and dropped; the connection stays.
    sim->Send(rzsim::dlcode::TRANS_ON_DATA, video, true);
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
    ASSERT_TRUE(host.WaitForNotice(kMarker)) << "read past the data";
    EXPECT_TRUE(session->IsLoggedIn());
}

}  // namespace
