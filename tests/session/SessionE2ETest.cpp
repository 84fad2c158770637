// The session end to end over loopback against the test recorder: login,
// keep-alive, teardown, refusals, connection loss, the setup database and the
// recorder's misbehaviours, each checked on the bytes the recorder received
// and on what the main window was told.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/Socket.h"
#include "session/Commands.h"
#include "session/Crc32.h"
#include "session/SessionWnd.h"
#include "tests/session/SessionTestFakes.h"
#include "tools/recorder-sim/RecorderSim.h"

namespace {

using rzsim::FaultMode;
using rzsim::LoginMode;
using rzsim::RecorderSim;
using rzsim::SimConfig;
using rzsim::SimMessage;

constexpr LPARAM kDisconnect = 0x20000;

template <typename Pred>
bool Eventually(Pred pred, int timeoutMs = rztest::kEventWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

SimConfig QuietConfig()
{
    SimConfig c;
    c.encodeVideo = false;  // opaque frames: no encoder start-up
    c.fps = 5;
    return c;
}

std::vector<BYTE> Be32(DWORD v)
{
    return {static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
}

// A recorder, a fake main window and a session connected to one another.
class SessionE2E : public ::testing::Test {
protected:
    void StartRecorder(const SimConfig& config)
    {
        sim = std::make_unique<RecorderSim>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }

    void Connect(const char* user = "Admin", const char* password = "Pw1", WORD port = 0)
    {
        session = std::make_unique<CSessionWnd>(&host);
        session->SetKeepAliveInterval(keepAliveMs);
        session->SetConnectTimeout(3000);
        if (prepare)
            prepare(*session);
        session->SetConnectInfo("127.0.0.1", port ? port : sim->Port(), user, password, "test site");
        ASSERT_TRUE(session->Connect());
    }

    void ConnectAndLogin(const SimConfig& config)
    {
        StartRecorder(config);
        Connect();
        ASSERT_TRUE(Eventually([&] { return session->IsLoggedIn() == TRUE; })) << "no login";
    }

    void TearDown() override
    {
        if (session)
            session->DestroyWindow();
        session.reset();
        if (sim)
            sim->Stop();
    }

    // A message of no command behind everything the session sent so far
    // (the recorder only notes it): once the recorder has read it, it has
    // read all before it.
    void RoundTrip()
    {
        constexpr UINT kNoCommand = 500;
        const size_t before = sim->Count(kNoCommand);
        ASSERT_TRUE(session->SendMessage(kNoCommand, nullptr, 0));
        ASSERT_TRUE(sim->WaitFor(kNoCommand, rztest::kEventWaitMs, before));
    }

    // Codes the recorder received, in order.
    std::vector<UINT> ReceivedCodes() const
    {
        std::vector<UINT> codes;
        for (const SimMessage& m : sim->Messages())
            codes.push_back(m.code);
        return codes;
    }

    DWORD keepAliveMs = 10000;
    // Runs on the new session before it connects (windows to watch, ...).
    std::function<void(CSessionWnd&)> prepare;
    FakeSessionHost host;
    std::unique_ptr<RecorderSim> sim;
    std::unique_ptr<CSessionWnd> session;
};

// ---------------------------------------------------------------- login

TEST_F(SessionE2E, HappyPathLoginLiveKeepAliveAndByeOnTheWire)
{
    keepAliveMs = 60;
    SimConfig config = QuietConfig();
    config.reportedChannels = 9;  // not a known count: the session works with 16
    ConnectAndLogin(config);

    // HELLO: the user id and the password, lower-cased, 16 bytes each.
    const auto hello = sim->WaitFor(ToRecorder::HELLO, rztest::kEventWaitMs);
    ASSERT_TRUE(hello);
    std::vector<BYTE> expectedHello(32, 0);
    std::memcpy(expectedHello.data(), "admin", 5);
    std::memcpy(expectedHello.data() + 16, "pw1", 3);
    EXPECT_EQ(hello->payload, expectedHello);
    EXPECT_EQ(hello->word[0], 0x80u);
    EXPECT_EQ(hello->word[1], 32u);

    // Live for every channel.
    const auto live = sim->WaitFor(ToRecorder::LIVE_REQ, rztest::kEventWaitMs);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->payload, Be32(0x0000FFFF));

    // Keep-alives: bare headers, every one the same.
    ASSERT_TRUE(sim->WaitFor(ToRecorder::KEEP_ALIVE, rztest::kEventWaitMs, 2));
    for (const SimMessage& m : sim->Messages()) {
        if (m.code != ToRecorder::KEEP_ALIVE)
            continue;
        EXPECT_EQ(m.word[0], 0x0000FF80u);
        EXPECT_EQ(m.word[1], 0u);
        EXPECT_EQ(m.word[2], 0u);
        EXPECT_EQ(m.word[3], 0u);
        EXPECT_TRUE(m.payload.empty());
    }

    EXPECT_EQ(session->Model(), kAcceptedModel);
    EXPECT_EQ(session->Hello().channel_num, 16);
    EXPECT_TRUE(Eventually([&] { return session->IsLiveOn() == TRUE; }));
    EXPECT_EQ(host.Get(host.timerSetMs), kLoginTimeoutMs);
    EXPECT_FALSE(host.Get(host.timerRunning));
    EXPECT_TRUE(host.Get(host.liveEnabled));
    EXPECT_EQ(host.Get(host.liveState), 1);
    EXPECT_TRUE(host.Get(host.mikeShown));  // caps_c bit 2 of the test recorder
    EXPECT_TRUE(host.Get(host.upperRelaysEnabled));
    EXPECT_TRUE(host.WaitForLog(kClientLogLogin));
    EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 0u);

    FakeVideoWindow video;
    FakeSearchWindow search;
    session->SetVideoWindow(&video);
    session->SetSearchWindow(&search);

    // Teardown: live stopped, then BYE, then the connection closes.
    sim->ClearMessages();
    session->DestroyWindow();
    ASSERT_TRUE(sim->WaitForDisconnect(rztest::kEventWaitMs));
    const std::vector<UINT> codes = ReceivedCodes();
    const auto stop = std::find(codes.begin(), codes.end(), ToRecorder::LIVE_STOP);
    const auto bye = std::find(codes.begin(), codes.end(), ToRecorder::BYE);
    ASSERT_NE(stop, codes.end());
    ASSERT_NE(bye, codes.end());
    EXPECT_LT(stop - codes.begin(), bye - codes.begin());
    const auto byeMessage = sim->WaitFor(ToRecorder::BYE, 0);
    ASSERT_TRUE(byeMessage);
    EXPECT_EQ(byeMessage->word[0], 0x200u);
    EXPECT_TRUE(byeMessage->payload.empty());

    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_FALSE(session->IsKeepAliveRunning());
    EXPECT_FALSE(session->IsReceiving());
    EXPECT_EQ(host.Get(host.connectState), 0);
    EXPECT_FALSE(host.Get(host.mikeShown));
    EXPECT_EQ(video.leaveFullScreen.load(), 1);
    EXPECT_EQ(search.closes.load(), 1);
    EXPECT_TRUE(host.WaitForLog(kClientLogLogout, 0));
    const auto logs = host.Logs();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front().kind, kClientLogConnection);
    EXPECT_EQ(logs.front().name, "Admin");
    EXPECT_EQ(logs.front().text, "127.0.0.1");
}

TEST_F(SessionE2E, TeardownStopsEveryRunningActivityAndTheMicrophone)
{
    ConnectAndLogin(QuietConfig());
    std::atomic<int> mikeStops{0};
    session->SetMikeSender(std::make_unique<FakeWorker>(&mikeStops));
    ASSERT_TRUE(Eventually([&] { return session->IsLiveOn() == TRUE; }));
    sim->ClearMessages();
    session->DestroyWindow();
    EXPECT_EQ(mikeStops.load(), 1);
    EXPECT_EQ(host.Get(host.mikeState), 0);
    EXPECT_EQ(sim->Count(ToRecorder::LIVE_STOP), 1u);
    EXPECT_EQ(sim->Count(ToRecorder::BYE), 1u);
}

struct RefusalCase {
    const char* name;
    LoginMode login;
    FaultMode fault;
    int model;  // what the reply's product number maps to
};

class LoginRefusal : public SessionE2E, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusal, AnotherModelOrAnOddReplyIsRefusedAndDisconnects)
{
    SimConfig config = QuietConfig();
    config.login = GetParam().login;
    config.fault = GetParam().fault;
    StartRecorder(config);
    Connect();
    ASSERT_TRUE(host.WaitForPost(WM_SHOW_NOT_RECORDER));
    ASSERT_TRUE(host.WaitForNotice(kDisconnect));
    // The box comes first, the disconnect notice right behind it.
    const auto posts = host.Posts();
    const auto box = std::find_if(posts.begin(), posts.end(), [](const FakePost& p) { return p.message == WM_SHOW_NOT_RECORDER; });
    ASSERT_NE(box + 1, posts.end());
    EXPECT_EQ((box + 1)->message, WM_NOTICE);
    EXPECT_EQ((box + 1)->lParam, kDisconnect);

    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_FALSE(host.Get(host.timerRunning));
    EXPECT_EQ(sim->Count(ToRecorder::LIVE_REQ), 0u);
    EXPECT_EQ(sim->Count(ToRecorder::KEEP_ALIVE), 0u);
    EXPECT_EQ(session->Model(), GetParam().model);
    session->DestroyWindow();
    // The recorder did answer, so its session's end is logged; a login was
    // never logged, because the refusal comes first.
    EXPECT_TRUE(host.WaitForLog(kClientLogLogout, 0));
    EXPECT_FALSE(host.WaitForLog(kClientLogLogin, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginRefusal,
                         ::testing::Values(RefusalCase{"Product30", LoginMode::RefuseModel, FaultMode::None, 8},
                                           RefusalCase{"Reply769Bytes", LoginMode::Accept, FaultMode::LongHello, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ByeCase {
    int32_t reason;
    LPARAM notice;  // 0: none
};

class Bye48Reason : public SessionE2E, public ::testing::WithParamInterface<ByeCase> {};

TEST_P(Bye48Reason, PostsItsNoticeLogsAndStopsTheLoginTimer)
{
    SimConfig config = QuietConfig();
    config.login = LoginMode::Bye48;
    config.bye48Reason = GetParam().reason;
    config.bye48CloseDelayMs = 100;
    StartRecorder(config);
    Connect();
    ASSERT_TRUE(host.WaitForPost(WM_CONNECTION_LOST)) << "the recorder closes after BYE48";
    EXPECT_TRUE(host.WaitForLog(kClientLogFailed, 0));
    EXPECT_FALSE(host.Get(host.timerRunning));
    EXPECT_GE(host.Get(host.timerKills), 1);
    std::vector<LPARAM> notices = host.Notices();
    notices.erase(std::remove(notices.begin(), notices.end(), kDisconnect), notices.end());
    if (GetParam().notice)
        EXPECT_EQ(notices, std::vector<LPARAM>{GetParam().notice});
    else
        EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(session->IsLoggedIn());
}

INSTANTIATE_TEST_SUITE_P(Table, Bye48Reason,
                         ::testing::Values(ByeCase{1, 0x30000}, ByeCase{2, 0x30001}, ByeCase{3, 0x30002},
                                           ByeCase{33, 0x30003}, ByeCase{36, 0x30006}, ByeCase{-2, 0x30007},
                                           ByeCase{37, 0xF0000}, ByeCase{4, 0}),
                         [](const auto& info) {
                             const int32_t r = info.param.reason;
                             return r < 0 ? "Minus" + std::to_string(-r) : std::to_string(r);
                         });

// ---------------------------------------------------------------- connection loss

TEST_F(SessionE2E, PeerCloseEndsTheConnectionThenNoticeDisconnect)
{
    ConnectAndLogin(QuietConfig());
    sim->CloseClient();
    ASSERT_TRUE(host.WaitForNotice(kDisconnect));
    const auto posts = host.Posts();
    const auto lost = std::find_if(posts.begin(), posts.end(), [](const FakePost& p) { return p.message == WM_CONNECTION_LOST; });
    ASSERT_NE(lost, posts.end());
    ASSERT_NE(lost + 1, posts.end());
    EXPECT_EQ((lost + 1)->message, WM_NOTICE);
    EXPECT_EQ((lost + 1)->lParam, kDisconnect);
    EXPECT_TRUE(Eventually([&] { return session->IsReceiving() == FALSE; }));
    EXPECT_EQ(session->Socket(), INVALID_SOCKET);
    EXPECT_EQ(host.Get(host.audioIndicator), 0);
}

TEST_F(SessionE2E, BytesSentJustBeforeTheCloseAreStillHandled)
{
    ConnectAndLogin(QuietConfig());
    // BYE48 and the close in one go: the reason must still reach the user.
    sim->Send(FromRecorder::BYE48, rzsim::BuildReason(37));
    sim->CloseClient();
    ASSERT_TRUE(host.WaitForPost(WM_CONNECTION_LOST));
    EXPECT_EQ(host.NoticeCount(0xF0000), 1u);
}

TEST_F(SessionE2E, ConnectToAClosedPortReportsRefusedThenConnectionLost)
{
    WORD port = 0;
    SOCKET listener = CreateLoopbackListener(0, &port);
    ASSERT_NE(listener, INVALID_SOCKET);
    closesocket(listener);  // nobody listens there any more

    session = std::make_unique<CSessionWnd>(&host);
    session->SetConnectInfo("127.0.0.1", port, "admin", "", "");
    ASSERT_TRUE(session->Connect());
    ASSERT_TRUE(host.WaitForPost(WM_CONNECTION_LOST));
    const auto posts = host.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].message, WM_NOTICE);
    EXPECT_EQ(posts[0].lParam, 0x10001);
    EXPECT_EQ(posts[1].message, WM_CONNECTION_LOST);
    ASSERT_TRUE(host.WaitForLog(kClientLogFailed));
    EXPECT_EQ(host.Logs().front().kind, kClientLogConnection);
    EXPECT_FALSE(session->IsConnecting());
}

// ---------------------------------------------------------------- setup database

struct DbCase {
    const char* name;
    size_t imageSize;
    int fragments;
};

class SetupDbRoundTrip : public SessionE2E, public ::testing::WithParamInterface<DbCase> {};

TEST_P(SetupDbRoundTrip, ImageArrivesWholeAndGoesBackByteForByte)
{
    SimConfig config = QuietConfig();
    config.setupImage.resize(GetParam().imageSize);
    for (size_t i = 0; i < config.setupImage.size(); ++i)
        config.setupImage[i] = static_cast<uint8_t>(i * 31 + 7);
    config.dbFragments = GetParam().fragments;
    host.image.fill(0xAB); // what an earlier image left behind
    ConnectAndLogin(config);

    ASSERT_TRUE(session->SendFn_DBInfoReq());
    EXPECT_FALSE(session->SendFn_DBInfoReq()) << "a second request while one is pending sends nothing";
    ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
    EXPECT_EQ(sim->Count(ToRecorder::DB_INFO_REQ), 1u);
    EXPECT_EQ(session->DbLength(), GetParam().imageSize + 4);
    const size_t kept = std::min(GetParam().imageSize, kSetupDbImageSize);
    EXPECT_TRUE(std::equal(config.setupImage.begin(), config.setupImage.begin() + kept, host.image.begin()));
    EXPECT_TRUE(std::all_of(host.image.begin() + kept, host.image.end(), [](BYTE b) { return b == 0; }))
        << "nothing of the earlier image stays past a short one";
    EXPECT_TRUE(session->IsDbPending()) << "pending while the image is being edited";

    // The user edits the first and the last byte the main window holds.
    host.image[0] ^= 0xFF;
    host.image[kept - 1] ^= 0xFF;
    std::vector<BYTE> expected = config.setupImage;
    expected[0] ^= 0xFF;
    expected[kept - 1] ^= 0xFF;

    ASSERT_TRUE(session->SendFn_DBUpdateReq());
    const auto update = sim->WaitFor(ToRecorder::DB_UPDATE_REQ, rztest::kEventWaitMs);
    ASSERT_TRUE(update);
    ASSERT_EQ(update->payload.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<BYTE>(update->payload.begin(), update->payload.begin() + 4),
              Be32(Crc32(0, expected.data(), expected.size())));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), update->payload.begin() + 4));

    ASSERT_TRUE(host.WaitForNotice(0xA0000)) << "the recorder accepted the update";
    EXPECT_FALSE(session->IsDbPending());
    EXPECT_EQ(sim->SetupImage(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SetupDbRoundTrip,
                         ::testing::Values(DbCase{"Exact64872", 64872, 1}, DbCase{"Longer65000InThreeFragments", 65000, 3},
                                           DbCase{"Short5000", 5000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadDbCase {
    const char* name;
    bool wrongCrc;
    FaultMode fault;
    size_t faultSize;
    bool setupOpen = false; // a frame is open: a good reply is dropped
};

class SetupDbRefused : public SessionE2E, public ::testing::WithParamInterface<BadDbCase> {};

TEST_P(SetupDbRefused, WrongCrcOrShortReplyGivesNoticeAndNoSetup)
{
    SimConfig config = QuietConfig();
    config.wrongDbCrc = GetParam().wrongCrc;
    config.fault = GetParam().fault;
    config.faultSize = GetParam().faultSize;
    ConnectAndLogin(config);
    host.image.fill(0xAB);
    host.setupOpen = GetParam().setupOpen ? TRUE : FALSE;
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForNotice(0x90000));
    EXPECT_EQ(host.Count(WM_OPEN_REMOTE_SETUP), 0u);
    EXPECT_FALSE(session->IsDbPending());
    EXPECT_TRUE(std::all_of(host.image.begin(), host.image.end(), [](BYTE b) { return b == 0xAB; }));
    // Nor does the session keep what it refused: it can hold passwords.
    const size_t received = GetParam().fault == FaultMode::ShortDbInfo ? GetParam().faultSize : sim->SetupImage().size() + 4;
    const BYTE* kept = session->DbBuffer();
    EXPECT_TRUE(std::all_of(kept, kept + received, [](BYTE b) { return b == 0; })) << "the refused reply is wiped";
    EXPECT_FALSE(session->SendFn_DBUpdateReq()) << "nothing was received to send back";
    EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDbRefused,
                         ::testing::Values(BadDbCase{"WrongCrc", true, FaultMode::None, 0},
                                           BadDbCase{"Empty", false, FaultMode::ShortDbInfo, 0},
                                           BadDbCase{"ThreeBytes", false, FaultMode::ShortDbInfo, 3},
                                           BadDbCase{"WhileTheSetupIsOpen", false, FaultMode::None, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionE2E, UnaskedSetupReplyNeverOverwritesTheImage)
{
    SimConfig config = QuietConfig();
    config.fault = FaultMode::UnsolicitedDbInfo;  // a different image 300 ms after the asked one
    ConnectAndLogin(config);

    // Before any request: dropped. The acknowledgement behind it tells when
    // the client has read it, so the request below cannot overtake it.
    const std::vector<uint8_t> other(1000, 0x11);
    sim->Send(FromRecorder::DB_INFO_ACK, rzsim::BuildDbContent(other, false), true);
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));  // marker: notice 0x50000
    ASSERT_TRUE(host.WaitForNotice(0x50000));
    EXPECT_EQ(host.Count(WM_OPEN_REMOTE_SETUP), 0u);

    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
    host.setupOpen = TRUE;
    const std::vector<BYTE> first(host.image.begin(), host.image.end());
    const std::vector<uint8_t> expected = sim->SetupImage();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first.begin()));

    // An unasked reply after the asked one (besides the recorder's own, which
    // may come at any time), then a marker that follows it on the wire.
    sim->Send(FromRecorder::DB_INFO_ACK, rzsim::BuildDbContent(other, false), true);
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
    ASSERT_TRUE(host.WaitForNoticeCount(0x50000, 2));
    EXPECT_EQ(std::vector<BYTE>(host.image.begin(), host.image.end()), first);
    EXPECT_EQ(host.Count(WM_OPEN_REMOTE_SETUP), 1u);
    EXPECT_EQ(session->DbLength(), expected.size() + 4);
}

TEST_F(SessionE2E, SetupImageTooLongForOneUpdateIsNotSentBack)
{
    SimConfig config = QuietConfig();
    config.fault = FaultMode::LongDbImage;  // 70,000 bytes
    ConnectAndLogin(config);
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
    EXPECT_FALSE(session->SendFn_DBUpdateReq());
    EXPECT_FALSE(session->IsDbPending()) << "no reply will come, so nothing stays pending";
    EXPECT_TRUE(host.WaitForNotice(0x70000, 0)) << "the user pressed OK and is told it was not saved";
    RoundTrip();
    EXPECT_EQ(sim->Count(ToRecorder::DB_UPDATE_REQ), 0u);
}

TEST_F(SessionE2E, RelayRecordDrivesTheButtonsAndGoesBackWithTheCommand)
{
    SimConfig config = QuietConfig();
    config.relays = {1, 2, 0, 0};
    // The test answers the command, once it has seen it pending.
    config.unanswered = {ToRecorder::SET_DB_UPDATABLE_EX};
    ConnectAndLogin(config);
    ASSERT_TRUE(host.WaitUntil([&] { return host.relays.has_value(); }));
    EXPECT_EQ(*host.Get(host.relays), (std::array<BYTE, 4>{1, 2, 0, 0}));

    ASSERT_TRUE(session->SetRelayCommand(0, 2));
    ASSERT_TRUE(session->SendFn_SetDBUpdatableEx());
    EXPECT_TRUE(session->IsDbPending());
    const auto sent = sim->WaitFor(ToRecorder::SET_DB_UPDATABLE_EX, rztest::kEventWaitMs);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->payload.size(), kDbUpdatableSize);
    EXPECT_EQ(sent->payload[0], 2);
    EXPECT_EQ(sent->payload[1], 2);
    EXPECT_TRUE(session->IsDbPending());
    sim->Send(FromRecorder::SET_DB_UPDATABLE_ACK, {});
    EXPECT_TRUE(Eventually([&] { return session->IsDbPending() == FALSE; })) << "the recorder's answer clears it";
}

// ---------------------------------------------------------------- rights

struct RightsCase {
    const char* name;
    const char* loginUser;
    int offRow;  // rights row set to 0 for the account; -1 none
    bool matched;
    bool disconnected;
};

class RightsOnLogin : public SessionE2E, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsOnLogin, AccountIsFoundInAnyCaseDisabledOnesAreSentAwayOthersGetNothing)
{
    SimConfig config = QuietConfig();
    rzsim::SimAccount other{"guest", "x", {1, 1, 1, 1, 1, 1, 1, 1, 1}};
    rzsim::SimAccount admin{"admin", "secret", {1, 1, 1, 1, 1, 1, 1, 1, 1}};
    if (GetParam().offRow >= 0)
        admin.rights[static_cast<size_t>(GetParam().offRow)] = 0;
    config.accounts = {other, admin};
    StartRecorder(config);
    Connect(GetParam().loginUser, "whatever");
    ASSERT_TRUE(Eventually([&] { return session->IsLoggedIn() == TRUE; }));

    if (GetParam().disconnected) {
        // The end of the receive loop posts the connection loss, then its
        // notice.
        ASSERT_TRUE(host.WaitForPost(WM_CONNECTION_LOST));
        ASSERT_TRUE(host.WaitForNotice(kDisconnect));
        EXPECT_EQ(host.NoticeCount(0xF0000), 1u);
        EXPECT_EQ(host.NoticeCount(kDisconnect), 1u);
        return;
    }
    // Something that follows the rights on the wire, to know they were read.
    ASSERT_TRUE(host.WaitUntil([&] { return host.recordState != -1; }));
    CSingleLock lock(session->RecordLock());
    EXPECT_EQ(session->GetRights().IsMatched(), GetParam().matched ? TRUE : FALSE);
    if (GetParam().matched) {
        EXPECT_EQ(session->GetRights().UserIndex(), 1);
        EXPECT_TRUE(session->GetRights().HasRight(kRightSetup));
    } else {
        for (int row = 0; row < static_cast<int>(Rights::kRows); ++row)
            EXPECT_FALSE(session->GetRights().HasRight(row)) << "row " << row << " of another account";
    }
    EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsOnLogin,
                         ::testing::Values(RightsCase{"CapitalsMatch", "ADMIN", -1, true, false},
                                           RightsCase{"AccountDisabled", "admin", 6, true, true},
                                           RightsCase{"SecondConditionOff", "Admin", 8, true, true},
                                           RightsCase{"UnknownUser", "nobody", -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionE2E, LosingTheSetupRightClosesTheSetupFrame)
{
    ConnectAndLogin(QuietConfig());
    FakeSetupFrame frame;
    session->SetSetupFrame(&frame);
    ASSERT_TRUE(host.WaitUntil([&] { return host.recordState != -1; }));
    EXPECT_EQ(frame.closes.load(), 0);
    SimConfig reduced = QuietConfig();
    reduced.accounts[0].rights[kRightSetup] = 0;
    sim->Send(FromRecorder::RIGHT_CHANGE, rzsim::BuildRightChange(reduced));
    EXPECT_TRUE(Eventually([&] { return frame.closes.load() == 1; }));
    session->SetSetupFrame(nullptr);
}

// ---------------------------------------------------------------- faults

class RecorderFault : public SessionE2E, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(RecorderFault, EndsInACleanDisconnectOrADroppedMessage)
{
    FaultMode fault = FaultMode::None;
    ASSERT_TRUE(rzsim::FaultModeFromName(GetParam(), fault));
    SimConfig config = QuietConfig();
    config.fault = fault;
    config.fps = 15;
    config.pushes = rzsim::push::All;
    StartRecorder(config);
    Connect();
    // Login may be refused or cut by the fault; either way the session must
    // keep going until torn down.
    Eventually([&] {
        return session->IsLoggedIn() == TRUE || host.Count(WM_CONNECTION_LOST) > 0 ||
               host.Count(WM_SHOW_NOT_RECORDER) > 0;
    });
    if (session->IsLoggedIn())
        session->SendFn_DBInfoReq();
    // The faults act at their own times, some never in this exchange, so no
    // event tells when all have acted: this only gives them the chance to
    // before the checks. A slow machine leaves some untried, never red.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    switch (fault) {
    case FaultMode::CutMidMessage:
    case FaultMode::AbruptClose:
    case FaultMode::Bye48ThenClose:
        EXPECT_TRUE(host.WaitForPost(WM_CONNECTION_LOST, rztest::kEventWaitMs));
        break;
    case FaultMode::HeaderOnlyWithPayload:
    case FaultMode::OddNacks:
    case FaultMode::UnterminatedNames:
    case FaultMode::InterleavedFragments:
    case FaultMode::FragmentsWithoutEnd:
    case FaultMode::OversizedLiveFrame:
    case FaultMode::ShortLiveVideo:
    case FaultMode::AudioMaskOverrun:
    case FaultMode::FrameSizeLie:
    case FaultMode::SecondHello:
        EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 0u) << "the stream stays aligned";
        EXPECT_TRUE(session->IsLoggedIn());
        break;
    default:
        break;
    }
    const auto start = std::chrono::steady_clock::now();
    session->DestroyWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "teardown must not hang";
    EXPECT_FALSE(session->IsReceiving());
    EXPECT_FALSE(session->IsKeepAliveRunning());
}

INSTANTIATE_TEST_SUITE_P(AllModes, RecorderFault, ::testing::ValuesIn(rzsim::FaultModeNames()),
                         [](const auto& info) {
                             std::string n;
                             for (char c : info.param)
                                 n += (c == '-') ? '_' : c;
                             return n;
                         });

TEST_F(SessionE2E, SecondLoginReplyStartsNothingTwice)
{
    SimConfig config = QuietConfig();
    config.fault = FaultMode::SecondHello;
    keepAliveMs = 10000;
    ConnectAndLogin(config);
    // The recorder sends the second login reply before it reads anything
    // more: once a setup request sent now is answered, the session has read
    // that reply, and after a round trip the recorder has read anything the
    // reply made the session send.
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
    RoundTrip();
    EXPECT_EQ(sim->Count(ToRecorder::LIVE_REQ), 1u);
    EXPECT_EQ(sim->Count(ToRecorder::KEEP_ALIVE), 1u);
    EXPECT_EQ(host.WaitForLog(kClientLogLogin, 0), true);
    size_t logins = 0;
    for (const auto& r : host.Logs())
        logins += r.subKind == kClientLogLogin;
    EXPECT_EQ(logins, 1u);
}

TEST_F(SessionE2E, LiveContentReachesTheSinkOnlyWhenWhole)
{
    SimConfig config = QuietConfig();
    config.fragmentSize = 100;  // every frame in several fragments
    config.channels = 1;
    StartRecorder(config);
    CountingLiveSink sink;
    session = std::make_unique<CSessionWnd>(&host);
    session->SetLiveSink(&sink);
    session->SetConnectInfo("127.0.0.1", sim->Port(), "admin", "", "");
    ASSERT_TRUE(session->Connect());
    ASSERT_TRUE(Eventually([&] { return sink.contents.load() >= 3; }));
    EXPECT_EQ(sink.channelInfo.load() & 0xFFFF, 0x1u);
    EXPECT_GT(sink.lastLength.load(), 100u);
    session->DestroyWindow();
    session.reset();
}

// A small message right behind another must not wait for the recorder to
// acknowledge the first: while live streams, its acknowledgements are held
// back for up to 40 ms, and a play command held that long reaches the
// recorder well inside the 50 ms it needs after the command before.
TEST_F(SessionE2E, SmallMessagesSentBackToBackArriveTogether)
{
    SimConfig config = QuietConfig();
    config.fps = 30;  // the recorder sends all the time, as it does in play
    ConnectAndLogin(config);
    ASSERT_TRUE(Eventually([&] { return session->IsLiveOn() == TRUE; }));
    // A code of no command: the recorder only notes it, and nothing else
    // the session sends comes between the pairs.
    constexpr UINT kNoCommand = 500;
    ASSERT_EQ(CommandName(CmdDir::ToRecorder, kNoCommand), nullptr);
    constexpr int kPairs = 15;
    for (int i = 0; i < kPairs; ++i) {
        ASSERT_TRUE(session->SendMessage(kNoCommand, nullptr, 0));
        ASSERT_TRUE(session->SendMessage(kNoCommand, nullptr, 0));
        // Spaced as play commands are, so each pair starts with nothing of the
        // last one unacknowledged: pacing, not a wait for a result.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(sim->WaitFor(kNoCommand, rztest::kEventWaitMs, 2 * kPairs - 1));
    std::vector<int64_t> arrivals;
    for (const SimMessage& m : sim->Messages())
        if (m.code == kNoCommand)
            arrivals.push_back(int64_t(m.wireUs) * 1000);
    ASSERT_EQ(arrivals.size(), size_t(2 * kPairs));
    // Kernel arrival times, so a busy recorder thread does not count; the
    // median leaves out the odd pair whose sender lost the processor between
    // its two sends.
    std::vector<double> gapsMs;
    for (int i = 0; i < kPairs; ++i)
        gapsMs.push_back(double(arrivals[size_t(2 * i + 1)] - arrivals[size_t(2 * i)]) / 1e6);
    std::nth_element(gapsMs.begin(), gapsMs.begin() + kPairs / 2, gapsMs.end());
    EXPECT_LT(gapsMs[size_t(kPairs / 2)], 10.0);
}

// The receive path on a socket handed over directly, as a fuzzer drives it.
TEST(SessionReceivePath, ArbitraryBytesEndCleanly)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    FakeSessionHost host;
    CSessionWnd session(&host);
    session.AttachConnectedSocket(fds[0]);
    // A header claiming 65,535 bytes of an unknown code, then garbage, then
    // a last-fragment DB_INFO_ACK nobody asked for, then the close.
    std::vector<BYTE> bytes;
    PacketHeader unknown = PacketHeader::Make(0x1F0, 0xFFFF);
    auto w = unknown.Encode();
    bytes.insert(bytes.end(), w.begin(), w.end());
    bytes.resize(bytes.size() + 0xFFFF, 0x5A);
    PacketHeader db = PacketHeader::Make(FromRecorder::DB_INFO_ACK, 3);
    db.SetLastFragment(TRUE);
    w = db.Encode();
    bytes.insert(bytes.end(), w.begin(), w.end());
    bytes.insert(bytes.end(), {1, 2, 3});
    bytes.insert(bytes.end(), {0, 0, 1});  // a header cut short
    std::thread writer = FeedAndClose(fds[1], bytes);
    session.RunReceiveLoop();
    writer.join();
    EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 1u);
    EXPECT_EQ(host.Count(WM_OPEN_REMOTE_SETUP), 0u);
    EXPECT_EQ(host.NoticeCount(0x90000), 0u) << "an unasked reply is dropped silently";
}

// ---------------------------------------------------------------- login publication

// Whoever sees the login sees the capabilities of the reply: they are all
// written before the login flag is published.
TEST_F(SessionE2E, CapabilitiesAreWrittenBeforeTheLoginIsPublished)
{
    StartRecorder(QuietConfig());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Connect();
        std::atomic<bool> seen{false};
        BOOL channelSelect = FALSE;
        int model = 0;
        BYTE product = 0;
        std::thread reader([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(rztest::kEventWaitMs);
            while (!session->IsLoggedIn() && std::chrono::steady_clock::now() < end) {
            }
            channelSelect = session->ChannelSelect();
            model = session->Model();
            product = session->Hello().product_number;
            seen = true;
        });
        reader.join();
        ASSERT_TRUE(seen.load());
        EXPECT_TRUE(channelSelect) << "caps_a bit 3 of the test recorder";
        EXPECT_EQ(model, kAcceptedModel);
        EXPECT_EQ(product, 31);
        session->DestroyWindow();
        session.reset();
        ASSERT_TRUE(sim->WaitForDisconnect(rztest::kEventWaitMs));
    }
}

// ---------------------------------------------------------------- name lookup

// getaddrinfo cannot be interrupted; closing while it hangs must not freeze
// the window, and the lookup is not "connecting" (Quit waits for that).
TEST_F(SessionE2E, TeardownReturnsPromptlyWhileTheNameLookupHangs)
{
    struct Gate {
        std::mutex lock;
        std::condition_variable cv;
        bool entered = false;
        bool released = false;
        bool returned = false;
    };
    auto gate = std::make_shared<Gate>();
    session = std::make_unique<CSessionWnd>(&host);
    session->SetConnectInfo("recorder.example", 2000, "admin", "", "");
    session->SetResolver([gate](const char*, WORD, sockaddr_in*) -> BOOL {
        std::unique_lock<std::mutex> lock(gate->lock);
        gate->entered = true;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->released; });
        gate->returned = true;
        gate->cv.notify_all();
        WSASetLastError(WSAHOST_NOT_FOUND);
        return FALSE;
    });
    ASSERT_TRUE(session->Connect());
    {
        std::unique_lock<std::mutex> lock(gate->lock);
        ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::milliseconds(rztest::kEventWaitMs), [&] { return gate->entered; }));
    }
    EXPECT_FALSE(session->IsConnecting()) << "a name lookup is not a connect";

    const auto start = std::chrono::steady_clock::now();
    session->DestroyWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(session->IsConnecting());
    EXPECT_TRUE(host.WaitForPost(WM_CONNECTION_LOST, 0));
    session.reset();  // the session goes while the lookup still hangs

    // The helper finishes on its own once the lookup returns.
    std::unique_lock<std::mutex> lock(gate->lock);
    gate->released = true;
    gate->cv.notify_all();
    EXPECT_TRUE(gate->cv.wait_for(lock, std::chrono::milliseconds(rztest::kEventWaitMs), [&] { return gate->returned; }));
}

TEST_F(SessionE2E, ResolvedNamesStillConnect)
{
    StartRecorder(QuietConfig());
    std::atomic<int> lookups{0};
    prepare = [&](CSessionWnd& s) {
        s.SetResolver([&lookups](const char* name, WORD port, sockaddr_in* address) -> BOOL {
            ++lookups;
            return std::string(name) == "recorder.test" && ResolveHostIPv4("127.0.0.1", port, address);
        });
        s.SetConnectInfo("recorder.test", sim->Port(), "admin", "", "");
    };
    session = std::make_unique<CSessionWnd>(&host);
    prepare(*session);
    ASSERT_TRUE(session->Connect());
    EXPECT_TRUE(Eventually([&] { return session->IsLoggedIn() == TRUE; }));
    EXPECT_EQ(lookups.load(), 1);
}

// ---------------------------------------------------------------- commands

std::atomic<int> g_pauses{0};
std::atomic<DWORD> g_lastPause{0};
void RecordPause(DWORD ms)
{
    ++g_pauses;
    g_lastPause = ms;
}

TEST_F(SessionE2E, SendCommandSendsThenPausesFiftyMilliseconds)
{
    ConnectAndLogin(QuietConfig());
    session->SetPauseFunction(&RecordPause);
    g_pauses = 0;
    const std::vector<BYTE> speed = Be32(3);  // three frames
    ASSERT_TRUE(session->SendCommand(ToRecorder::PLAY_FRAME_CREDIT, speed.data(), static_cast<UINT>(speed.size()), 77));
    EXPECT_EQ(g_pauses.load(), 1);
    EXPECT_EQ(g_lastPause.load(), 50u);
    const auto sent = sim->WaitFor(ToRecorder::PLAY_FRAME_CREDIT, rztest::kEventWaitMs);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->word[0], static_cast<DWORD>(ToRecorder::PLAY_FRAME_CREDIT) << 7);
    EXPECT_EQ(sent->word[1], 4u);
    EXPECT_EQ(sent->word[2], 0u);
    EXPECT_EQ(sent->word[3], 0u);
    EXPECT_EQ(sent->payload, speed);
}

// ---------------------------------------------------------------- setup database outcomes

TEST_F(SessionE2E, SetupReplyWithNowhereToGoClearsThePendingFlagAndTellsTheUser)
{
    ConnectAndLogin(QuietConfig());
    host.setupOpen = TRUE;  // a setup window is open already
    host.image.fill(0xAB);
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForNotice(0x90000));
    EXPECT_FALSE(session->IsDbPending());
    EXPECT_EQ(host.Count(WM_OPEN_REMOTE_SETUP), 0u);
    EXPECT_TRUE(std::all_of(host.image.begin(), host.image.end(), [](BYTE b) { return b == 0xAB; }));

    host.setupOpen = FALSE;
    ASSERT_TRUE(session->SendFn_DBInfoReq()) << "the user can ask again";
    EXPECT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
}

struct DbNackCase {
    const char* name;
    UINT nack;
    int32_t reason;
    LPARAM notice;
};

class SetupDbNack : public SessionE2E, public ::testing::WithParamInterface<DbNackCase> {};

TEST_P(SetupDbNack, ClearsThePendingFlagAndShowsItsNotice)
{
    const DbNackCase& c = GetParam();
    SimConfig config = QuietConfig();
    if (c.nack == FromRecorder::DB48_INFO_NACK)
        config.dbInfoNackReason = c.reason;
    else if (c.nack == FromRecorder::DB_UPDATE_NACK)
        config.dbUpdateNackReason = c.reason;
    else
        config.relayNackReason = c.reason;
    ConnectAndLogin(config);

    if (c.nack == FromRecorder::DB48_INFO_NACK) {
        ASSERT_TRUE(session->SendFn_DBInfoReq());
    } else if (c.nack == FromRecorder::DB_UPDATE_NACK) {
        ASSERT_TRUE(session->SendFn_DBInfoReq());
        ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
        ASSERT_TRUE(session->SendFn_DBUpdateReq());
    } else {
        ASSERT_TRUE(session->SendFn_SetDBUpdatableEx());
    }
    EXPECT_TRUE(session->IsDbPending() || host.NoticeCount(c.notice) > 0);
    ASSERT_TRUE(host.WaitForNotice(c.notice));
    EXPECT_TRUE(Eventually([&] { return session->IsDbPending() == FALSE; }));
    EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 0u);
    EXPECT_TRUE(session->SendFn_DBInfoReq()) << "nothing is left pending";
}

INSTANTIATE_TEST_SUITE_P(Replies, SetupDbNack,
                         ::testing::Values(DbNackCase{"InfoNoRecords83", FromRecorder::DB48_INFO_NACK, 83, 0x40000},
                                           DbNackCase{"InfoBusy2", FromRecorder::DB48_INFO_NACK, 2, 0x60001},
                                           DbNackCase{"Update81", FromRecorder::DB_UPDATE_NACK, 81, 0x70001},
                                           DbNackCase{"Update97", FromRecorder::DB_UPDATE_NACK, 97, 0x70003},
                                           DbNackCase{"Relay51", FromRecorder::SET_DB_UPDATABLE_NACK, 51, 0x150002},
                                           DbNackCase{"Relay1", FromRecorder::SET_DB_UPDATABLE_NACK, 1, 0x150000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The update is built once: the main window wipes its image after OK, so a
// refused update sent again repeats the first byte for byte. The kept update
// and the received copy go with the next request, or when the frame ends
// without OK, after which nothing is left to send.
TEST_F(SessionE2E, RefusedUpdateIsSentAgainAsBuiltAndTheCopiesAreWipedAfter)
{
    SimConfig config = QuietConfig();
    config.dbUpdateNackReason = 81;
    ConnectAndLogin(config);
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
    host.image[0] ^= 0xFF;
    ASSERT_TRUE(session->SendFn_DBUpdateReq());
    const auto first = sim->WaitFor(ToRecorder::DB_UPDATE_REQ, rztest::kEventWaitMs);
    ASSERT_TRUE(first);
    std::fill(host.image.begin(), host.image.end(), BYTE{0});  // as after OK
    ASSERT_TRUE(host.WaitForNotice(0x70001));
    EXPECT_TRUE(Eventually([&] { return session->IsDbPending() == FALSE; }));

    ASSERT_TRUE(session->SendFn_DBUpdateReq()) << "send again";
    const auto again = sim->WaitFor(ToRecorder::DB_UPDATE_REQ, rztest::kEventWaitMs, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, first->payload);
    EXPECT_TRUE(Eventually([&] { return session->IsDbPending() == FALSE; }));

    // A new request forgets the kept update: the next one is built afresh.
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(Eventually([&] { return host.Count(WM_OPEN_REMOTE_SETUP) == 2u; }));
    host.image[1] ^= 0xFF;
    ASSERT_TRUE(session->SendFn_DBUpdateReq());
    const auto fresh = sim->WaitFor(ToRecorder::DB_UPDATE_REQ, rztest::kEventWaitMs, 2);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->payload.size(), first->payload.size());
    EXPECT_EQ(fresh->payload[4 + 0], first->payload[4 + 0] ^ 0xFF) << "from the image received again";
    EXPECT_EQ(fresh->payload[4 + 1], static_cast<BYTE>(first->payload[4 + 1] ^ 0xFF));
    EXPECT_TRUE(Eventually([&] { return session->IsDbPending() == FALSE; }));

    // The frame ends without OK: nothing is left to send.
    session->ClearDbPending();
    EXPECT_EQ(session->DbLength(), 0u);
    EXPECT_FALSE(session->SendFn_DBUpdateReq());
    RoundTrip();
    EXPECT_EQ(sim->Count(ToRecorder::DB_UPDATE_REQ), 3u);
}

TEST_F(SessionE2E, AcceptedUpdateLeavesNothingToSendAgain)
{
    ConnectAndLogin(QuietConfig());
    ASSERT_TRUE(session->SendFn_DBInfoReq());
    ASSERT_TRUE(host.WaitForPost(WM_OPEN_REMOTE_SETUP));
    ASSERT_TRUE(session->SendFn_DBUpdateReq());
    ASSERT_TRUE(host.WaitForNotice(0xA0000));
    EXPECT_EQ(session->DbLength(), 0u) << "the received copy is wiped";
    EXPECT_FALSE(session->SendFn_DBUpdateReq());
    RoundTrip();
    EXPECT_EQ(sim->Count(ToRecorder::DB_UPDATE_REQ), 1u);
}

// ---------------------------------------------------------------- what pushed records do

// An account without the covert right: the recorder's covert channels are
// marked in the video window and it repaints; a later rights push that
// changes what is covert restarts live (decoders from a key frame, channel
// map reset).
TEST_F(SessionE2E, CovertChannelsAreMarkedAndARightsChangeRestartsLive)
{
    SimConfig config = QuietConfig();
    config.covertMask = 0x5;
    config.accounts[0].rights[kRightSeeCovert] = 0;
    FakeVideoWindow video;
    prepare = [&](CSessionWnd& s) { s.SetVideoWindow(&video); };
    ConnectAndLogin(config);
    ASSERT_TRUE(host.WaitUntil([&] { return host.recordState != -1; })) << "the pushes were read";
    EXPECT_TRUE(video.covertFlags[0]);
    EXPECT_FALSE(video.covertFlags[1]);
    EXPECT_TRUE(video.covertFlags[2]);
    EXPECT_FALSE(video.covertFlags[3]);
    EXPECT_GE(video.repaints.load(), 1);
    EXPECT_EQ(video.maskResets.load(), 0) << "the first rights push came before any covert flag";

    // Same account, rights pushed again: now the covert flags differ from
    // the ones the rights handler last saw, so live restarts.
    const int repaints = video.repaints.load();
    sim->Send(FromRecorder::RIGHT_CHANGE, rzsim::BuildRightChange(config));
    EXPECT_TRUE(Eventually([&] { return video.maskResets.load() == 1; }));
    EXPECT_EQ(video.lastMask.load(), 0u);
    EXPECT_GT(video.repaints.load(), repaints);
    // And once more: nothing changed, nothing restarts.
    sim->Send(FromRecorder::RIGHT_CHANGE, rzsim::BuildRightChange(config));
    sim->Send(FromRecorder::REC_STATUS, rzsim::BuildRecStatus(config));
    // A marker behind them: once its notice is there, they have been handled.
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
    ASSERT_TRUE(host.WaitForNotice(0x50000));
    EXPECT_EQ(video.maskResets.load(), 1);
    session->SetVideoWindow(nullptr);
}

TEST_F(SessionE2E, CameraChangeSetsTheLiveChannelMaskAndRecorderTimeReachesTheSetupFrame)
{
    FakeVideoWindow video;
    FakeSetupFrame frame;
    prepare = [&](CSessionWnd& s) {
        s.SetVideoWindow(&video);
        s.SetSetupFrame(&frame);
    };
    ConnectAndLogin(QuietConfig());
    ASSERT_TRUE(Eventually([&] { return session->IsLiveOn() == TRUE; }));

    std::vector<uint8_t> cams(16, 0);
    cams[0] = 1;
    cams[3] = 2;
    cams[15] = 1;
    const int keeps = video.maskKeeps.load();
    const int repaints = video.repaints.load();
    sim->Send(FromRecorder::CAM_INFO_CHANGE, cams);
    ASSERT_TRUE(Eventually([&] { return video.maskKeeps.load() == keeps + 1; }));
    EXPECT_EQ(video.lastMask.load(), 0x8009u);
    EXPECT_TRUE(Eventually([&] { return video.repaints.load() > repaints; }));

    sim->Send(FromRecorder::DVR_TIME_ACK, Be32(0x5F5E1000));
    EXPECT_TRUE(Eventually([&] { return frame.lastTime.load() == 0x5F5E1000u; }));
    session->SetVideoWindow(nullptr);
    session->SetSetupFrame(nullptr);
}

TEST_F(SessionE2E, RecordingRefusalsGiveTheirNotices)
{
    ConnectAndLogin(QuietConfig());
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1));
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(65));
    sim->Send(FromRecorder::REC_OFF_NACK, rzsim::BuildReason(66));
    sim->Send(FromRecorder::REC_OFF_NACK, rzsim::BuildReason(2));   // no notice
    sim->Send(FromRecorder::REC_ON_NACK, rzsim::BuildReason(1, 2));  // short: reason 0x0000 -> none
    sim->Send(FromRecorder::REBOOT_NACK, rzsim::BuildReason(2));     // marker
    ASSERT_TRUE(host.WaitForNotice(0x60001));
    std::vector<LPARAM> notices = host.Notices();
    notices.erase(std::remove(notices.begin(), notices.end(), LPARAM{0x60001}), notices.end());
    EXPECT_EQ(notices, (std::vector<LPARAM>{0x50000, 0x50001, 0x50002}));
    EXPECT_EQ(host.Count(WM_CONNECTION_LOST), 0u);
}

} // namespace
