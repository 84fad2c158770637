// Firmware upload throughput: (a) the client's upload path (file reads,
// framing, the session's send lock, progress posts to the UI loop) against
// (b) a bare loop that sends the same 8,016-byte messages from memory, both
// over loopback to the same kind of reader that drains and drops. The two
// alternate in short blocks of one 64 MiB file each (the side that goes first
// alternates too). The link is the limit in practice, so the goal is (a)'s
// own rate: at least 120 MB/s on the benchmark's cores, with the longest stall
// of a 10 ms UI timer during (a) at most 50 ms. Reported: both throughputs,
// (a)'s rate and the ratio (a)/(b) as min, median and max over the rounds.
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

#include "bench/BenchApp.h"
#include "bench/SideBySide.h"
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
    // Waits for as long as bytes keep arriving (30 s without any ends it).
    bool WaitFor(uint64_t bytes)
    {
        auto last = std::chrono::steady_clock::now();
        uint64_t seen = received.load();
        while (received.load() < bytes) {
            if (received.load() != seen) {
                seen = received.load();
                last = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - last > std::chrono::seconds(30)) {
                return false;
            }
            std::this_thread::yield();
        }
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

// (a): one upload of the file through the session; returns seconds.
double UploadThroughSession(CSessionWnd& session, DrainedLink& link, const std::string& path, qint64* worstStall)
{
    QCoreApplication* app = BenchApp();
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
    std::vector<double> rates, ratios;
    const double fileMb = static_cast<double>(kFileSize) / 1e6;
    for (auto _ : state) {
        LoadNote load("firmware upload");
        for (int round = 0; round < kRounds; ++round) {
            double x = 0, y = 0;
            if (round % 2 == 0) {
                x = UploadThroughSession(*session, sessionLink, path, &worst);
                y = BareLoop(bareLink, file);
            } else {
                y = BareLoop(bareLink, file);
                x = UploadThroughSession(*session, sessionLink, path, &worst);
            }
            a += x;
            b += y;
            rates.push_back(fileMb / x);
            ratios.push_back(y / x);
        }
    }
    const double mb = fileMb * kRounds * static_cast<double>(state.iterations());
    const double aRate = mb / a;
    const double bRate = mb / b;
    const RatioStats r = StatsOf(rates);
    state.counters["a_MBps"] = aRate;
    state.counters["b_MBps"] = bRate;
    state.counters["a/b"] = aRate / bRate;
    state.counters["stall_ms"] = static_cast<double>(worst);
    std::printf("firmware upload: (a) %.0f MB/s, (b) %.0f MB/s; (a) per round MB/s min %.0f  median %.0f  max %.0f; "
                "(a)/(b) %s; longest UI stall %lld ms (goal: at least 120 MB/s with a stall of at most 50 ms: %s)\n",
                aRate, bRate, r.min, r.median, r.max, RatioText(StatsOf(ratios)).c_str(), static_cast<long long>(worst),
                r.median >= 120 && worst <= 50 ? "met" : "MISSED");

    session.reset();  // closes the session's socket
    sessionLink.Close();
    bareLink.Close();
    if (bareLink.client != INVALID_SOCKET)
        closesocket(bareLink.client);
    ::unlink(path);
}
BENCHMARK(BM_FirmwareUpload_vs_BareLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
