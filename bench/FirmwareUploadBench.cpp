// Firmware upload throughput: (a) the client's upload path (file reads,
// framing, the session's send lock, progress posts to the UI loop) against
// (b) a bare loop that sends the same 8,016-byte messages from memory, both
// over loopback to the same kind of reader that drains and drops. The two
// alternate in short blocks of one 64 MiB file each. Reported: both
// throughputs, the ratio (a)/(b) (goal: 0.8 or more) and the longest stall
// of a 10 ms UI timer during (a) (goal: 50 ms or less).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/net/Socket.h"
#include "session/FirmwareUpgrade.h"
#include "session/SessionWnd.h"

namespace {

constexpr size_t kFileSize = 64u << 20;
constexpr int kRounds = 6;

// A connected loopback pair whose far end is drained by a thread.
struct DrainedLink {
    SOCKET client = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;
    std::thread reader;
    std::atomic<uint64_t> received{0};

    bool Open()
    {
        WORD port = 0;
        SOCKET listener = CreateLoopbackListener(0, &port);
        sockaddr_in address{};
        client = CreateTcpSocket();
        if (ResolveHostIPv4("127.0.0.1", port, &address) && ConnectSocket(client, address, 2000) == 0)
            peer = AcceptSocket(listener, 2000);
        closesocket(listener);
        if (peer == INVALID_SOCKET)
            return false;
        reader = std::thread([this] {
            std::vector<char> buffer(256 * 1024);
            for (;;) {
                const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                received += static_cast<uint64_t>(n);
            }
        });
        return true;
    }
    bool WaitFor(uint64_t bytes)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (received.load() < bytes)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::yield();
        return true;
    }
    void Close()
    {
        if (client != INVALID_SOCKET)
            ::shutdown(client, SHUT_RDWR);
        if (reader.joinable())
            reader.join();
        if (peer != INVALID_SOCKET)
            closesocket(peer);
        peer = INVALID_SOCKET;
    }
};

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "rz_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return QCoreApplication::instance();
}

// (a): one upload of the file through the session; returns seconds.
double UploadThroughSession(CSessionWnd& session, DrainedLink& link, const std::string& path, qint64* worstStall)
{
    QCoreApplication* app = App();
    std::atomic<bool> done{false};
    std::atomic<int> posts{0};
    SessionFwLink fwLink(&session);
    FwFile file;
    if (!file.Open(path))
        return -1;
    const uint64_t before = link.received.load();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        *worstStall = std::max(*worstStall, now - last - 10);
        last = now;
    });
    timer.start(10);
    const auto t0 = std::chrono::steady_clock::now();
    // The UI thread sleeps in its event loop between posts, as the window does.
    QEventLoop loop;
    CFwUploadThread thread;
    thread.Start(std::move(file), kFileSize, &fwLink,
                 [&](UINT message, WPARAM, LPARAM) {
                     // A queued call, as a posted window message is.
                     QMetaObject::invokeMethod(
                         app,
                         [&, message] {
                             ++posts;
                             if (message == WM_FW_UPLOAD_END) {
                                 done = true;
                                 loop.quit();
                             }
                         },
                         Qt::QueuedConnection);
                 },
                 1);
    loop.exec();
    thread.Join();
    link.WaitFor(before + kFileSize + (kFileSize / kFwPieceSize + 1) * 16);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    timer.stop();
    return seconds;
}

// (b): the same messages from memory on a plain connected socket.
double BareLoop(DrainedLink& link, const std::vector<BYTE>& file)
{
    std::vector<BYTE> message(16 + kFwPieceSize);
    const uint64_t before = link.received.load();
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t total = 0;
    for (size_t off = 0; off < file.size(); off += kFwPieceSize) {
        const size_t n = std::min<size_t>(kFwPieceSize, file.size() - off);
        PacketHeader h = PacketHeader::Make(146, static_cast<UINT>(n));
        h.SetLastFragment(off + n == file.size());
        const auto wire = h.Encode();
        std::copy(wire.begin(), wire.end(), message.begin());
        std::copy_n(file.data() + off, n, message.begin() + 16);
        size_t sent = 0;
        while (sent < 16 + n) {
            const ssize_t r = ::send(link.client, message.data() + sent, 16 + n - sent, MSG_NOSIGNAL);
            if (r <= 0)
                return -1;
            sent += static_cast<size_t>(r);
        }
        total += 16 + n;
    }
    link.WaitFor(before + total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FirmwareUpload_vs_BareLoop(benchmark::State& state)
{
    char path[] = "/tmp/rz_fw_benchXXXXXX";
    const int fd = ::mkstemp(path);
    std::vector<BYTE> file(kFileSize);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<BYTE>(i * 31 + (i >> 13));
    if (fd < 0 || ::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        state.SkipWithError("cannot write the test file");
        return;
    }
    ::close(fd);

    DrainedLink sessionLink;
    DrainedLink bareLink;
    if (!sessionLink.Open() || !bareLink.Open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    auto session = std::make_unique<CSessionWnd>(nullptr);
    session->AttachConnectedSocket(sessionLink.client);
    sessionLink.client = INVALID_SOCKET;  // the session owns it now

    double a = 0, b = 0;
    qint64 worst = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            a += UploadThroughSession(*session, sessionLink, path, &worst);
            b += BareLoop(bareLink, file);
        }
    }
    const double mb = static_cast<double>(kFileSize) * kRounds * static_cast<double>(state.iterations()) / 1e6;
    const double aRate = mb / a;
    const double bRate = mb / b;
    state.counters["a_MBps"] = aRate;
    state.counters["b_MBps"] = bRate;
    state.counters["a/b"] = aRate / bRate;
    state.counters["stall_ms"] = static_cast<double>(worst);
    std::printf("firmware upload: (a) %.0f MB/s, (b) %.0f MB/s, ratio %.2f (goal >= 0.8), longest UI stall %lld ms "
                "(goal <= 50)\n",
                aRate, bRate, aRate / bRate, static_cast<long long>(worst));

    session.reset();  // closes the session's socket
    sessionLink.Close();
    bareLink.Close();
    if (bareLink.client != INVALID_SOCKET)
        closesocket(bareLink.client);
    ::unlink(path);
}
BENCHMARK(BM_FirmwareUpload_vs_BareLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
