// The session's firmware replies and its flagged send, on a socket pair.
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "session/Commands.h"
#include "session/SessionWnd.h"
#include "tests/session/SessionTestFakes.h"

namespace {

// Records each message the session posts to the firmware window, with its wParam, in the order
// posted. lParam and closes are ignored, and the mutex guards each append.
class RecordingFwWindow : public IFirmwareWindow {
public:
    void PostClose() override {}
    void PostMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back({message, wParam});
    }
    std::mutex mutex;
    std::vector<std::pair<UINT, WPARAM>> got;
};

// Appends one message as the receive loop reads it: the encoded header for the code and payload
// length, then the payload bytes. An empty payload adds the header alone.
void Append(std::vector<BYTE>& out, UINT code, const std::vector<BYTE>& payload)
{
    const auto wire = PacketHeader::Make(code, static_cast<UINT>(payload.size())).Encode();
    out.insert(out.end(), wire.begin(), wire.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

// Feeds `bytes` to a session's receive loop and closes; returns what the
// firmware window was told.
std::vector<std::pair<UINT, WPARAM>> Feed(const std::vector<BYTE>& bytes, bool withWindow, FakeSessionHost& host)
{
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CSessionWnd session(&host);
    RecordingFwWindow window;
    if (withWindow)
        session.SetFirmwareWindow(&window);
    // The session reads fds[0] while FeedAndClose writes the bytes into fds[1]. RunReceiveLoop
    // returns on this thread once the stream has been read to its close.
    session.AttachConnectedSocket(fds[0]);
    std::thread writer = FeedAndClose(fds[1], bytes);
    session.RunReceiveLoop();
    writer.join();
    // The window is a local that is destroyed before the session, so it is detached first and the
    // session keeps no pointer to it.
    session.SetFirmwareWindow(nullptr);
    return window.got;
}

} // namespace

TEST(SessionFirmware, RepliesReachTheWindowWithTheirReasons)
{
    using namespace FromRecorder;
    std::vector<BYTE> bytes;
    // A reply follows every message, so a wrong count of consumed payload bytes would misread the
    // next header and change the list below.
    Append(bytes, FW_UPDATE_ACK, {9, 9, 9});  // a payload where none belongs is consumed
    // The four reason bytes are read big-endian into the wParam: {0, 0, 0, 17} gives 17.
    Append(bytes, FW_UPDATE_NACK, {0, 0, 0, 17});
    Append(bytes, FW_DATA_RX_DONE, {});
    Append(bytes, FW_DATA_RX_FAIL, {});  // no reason: -100
    // The 100 payload bytes of a done reply are read past, and its wParam stays 0.
    Append(bytes, FW_UPDATE_DONE, std::vector<BYTE>(100, 1));
    // Only the first four bytes are the reason, 5; the other four are read past.
    Append(bytes, FW_UPDATE_FAIL, {0, 0, 0, 5, 1, 2, 3, 4});
    Append(bytes, FW_UPDATE_NACK, {0, 0, 0, 1});
    FakeSessionHost host;
    const auto got = Feed(bytes, true, host);
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_FW_UPDATE_ACK, 0},
        {WM_FW_UPDATE_NACK, 17},
        {WM_FW_DATA_RX_DONE, 0},
        {WM_FW_DATA_RX_FAIL, static_cast<WPARAM>(static_cast<std::intptr_t>(-100))},
        {WM_FW_UPDATE_DONE, 0},
        {WM_FW_UPDATE_FAIL, 5},
        {WM_FW_UPDATE_NACK, 1},
    };
    EXPECT_EQ(got, expected);
    // No notice for the negative ones: only the end of the connection.
    for (LPARAM notice : host.Notices())
        EXPECT_EQ(notice, 0x20000);

    // With no window the replies are dropped and the stream stays whole.
    FakeSessionHost alone;
    // The same stream without a window posts nothing. Exactly one connection-lost message shows
    // that the loop still read through to the close.
    EXPECT_TRUE(Feed(bytes, false, alone).empty());
    EXPECT_EQ(alone.Count(WM_CONNECTION_LOST), 1u);
}

TEST(SessionFirmware, FlaggedSendCarriesBitThirtyAndStopsAtTeardown)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    FakeSessionHost host;
    auto session = std::make_unique<CSessionWnd>(&host);
    session->AttachConnectedSocket(fds[0]);
    const BYTE piece[3] = {1, 2, 3};
    // TRUE sets bit thirty in the second header word; FALSE leaves the plain length.
    ASSERT_TRUE(session->SendFragment(ToRecorder::FW_DATA, piece, 3, TRUE));
    ASSERT_TRUE(session->SendFragment(ToRecorder::FW_DATA, piece, 2, FALSE));
    // Two 16-byte headers, each followed by its payload: 3 bytes for the flagged piece and 2 for
    // the other.
    BYTE got[16 + 3 + 16 + 2];
    size_t have = 0;
    while (have < sizeof got) {
        const ssize_t n = ::recv(fds[1], got + have, sizeof got - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(LoadBE32(got), 146u << 7);
    EXPECT_EQ(LoadBE32(got + 4), (1u << 30) | 3u);
    // The second header starts at 16 + 3 = 19. Its length word, with no flag, is just 2.
    EXPECT_EQ(LoadBE32(got + 19 + 4), 2u);
    // The framed form: the header lands in the room in front of the piece.
    BYTE framed[16 + 3] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9};
    // SendFramed takes a buffer with 16 free bytes ahead of the 3 payload bytes. The same 19 bytes
    // come off the wire as SendFragment would produce.
    ASSERT_TRUE(session->SendFramed(ToRecorder::FW_DATA, framed, 3, TRUE));
    BYTE again[19];
    have = 0;
    while (have < sizeof again) {
        const ssize_t n = ::recv(fds[1], again + have, sizeof again - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(LoadBE32(again), 146u << 7);
    EXPECT_EQ(LoadBE32(again + 4), (1u << 30) | 3u);
    // The last payload byte, 9, sits at offset 16 + 2.
    EXPECT_EQ(again[18], 9);
    session->DestroyWindow();
    // After DestroyWindow both kinds of send return FALSE.
    EXPECT_FALSE(session->SendFragment(ToRecorder::FW_DATA, piece, 3, TRUE));
    EXPECT_FALSE(session->SendFramed(ToRecorder::FW_DATA, framed, 3, TRUE));
    ::close(fds[1]);
}
