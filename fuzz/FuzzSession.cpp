#include "fuzz/FuzzSession.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "session/SessionWnd.h"

namespace {

// Reads every byte of what it is given, so a length that runs past the real
// data shows up as an out-of-bounds read.
class TouchingLiveSink : public ILiveSink {
public:
    void OnLiveContent(const BYTE* data, size_t length, DWORD recorderTime) override
    {
        unsigned sum = recorderTime;
        for (size_t i = 0; i < length; ++i)
            sum += data[i];
        m_sum = m_sum + sum;
    }
    volatile unsigned m_sum = 0;
};

// A main window that keeps a setup image and answers every question, so the
// setup database path runs to its end.
class FuzzHost : public NullSessionHost {
public:
    BOOL IsDownloadFolderUsable() override { return TRUE; }
    BYTE* SetupDbImage() override { return m_image; }

private:
    BYTE m_image[kSetupDbImageSize] = {};
};

} // namespace

void RunRecorderBytes(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::uint8_t mode = data[0];
    ++data;
    --size;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return;
    TouchingLiveSink sink;
    FuzzHost host;
    CSessionWnd session(&host);
    session.SetLiveSink(&sink);
    session.SetKeepAliveInterval(10);
    session.SetReceiveTimings(2000, 0);
    session.AttachConnectedSocket(fds[0]);
    if (mode & 1)
        session.SendFn_DBInfoReq();

    std::thread writer([&] {
        std::size_t off = 0;
        while (off < size) {
            const ssize_t n = ::send(fds[1], data + off, size - off, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            off += static_cast<std::size_t>(n);
        }
        ::shutdown(fds[1], SHUT_WR);
        // Keep reading what the client sends so it never blocks on a full
        // socket, until it closes its end.
        char sink_buf[4096];
        while (::recv(fds[1], sink_buf, sizeof sink_buf, 0) > 0) {
        }
        ::close(fds[1]);
    });
    session.RunReceiveLoop();
    session.DestroyWindow();
    writer.join();
}
