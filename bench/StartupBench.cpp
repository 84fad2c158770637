// Start-up: the time from exec to the connect dialog being shown (the
// client's own start-up sequence, the skin, the controls, the video window),
// against a bare Qt Widgets program of the same build that loads the same
// decoder module and shows a dialog with one text label. Both run as fresh
// processes on the offscreen platform, alternating, with a temporary home and
// configuration; the figures are the two medians of 20 runs each, their
// ratio, and the client's peak memory when its dialog shows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"

extern char** environ;

namespace {

constexpr int kRuns = 20;

struct ChildRun {
    bool ok = false;
    double ms = 0;     // exec to the dialog shown
    long peakKib = 0;  // the client only
};

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string BinDir()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The children's environment: ours, with a home and configuration of their
// own and the offscreen platform.
class ChildEnv {
public:
    ChildEnv()
    {
        char pattern[] = "/tmp/rz_startup_XXXXXX";
        if (const char* dir = mkdtemp(pattern))
            m_dir = dir;
        const std::vector<std::string> own = {"HOME=" + m_dir, "RZ7300M_CONFIG_DIR=" + m_dir + "/config",
                                              "QT_QPA_PLATFORM=offscreen", "RZ7300M_QUIET_TRACE=1"};
        for (char** e = environ; e && *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "RZ7300M_CONFIG_DIR" && name != "QT_QPA_PLATFORM" &&
                name != "RZ7300M_QUIET_TRACE")
                m_strings.push_back(entry);
        }
        m_strings.insert(m_strings.end(), own.begin(), own.end());
        for (std::string& s : m_strings)
            m_env.push_back(s.data());
        m_env.push_back(nullptr);
    }
    ~ChildEnv()
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    char** Get() { return m_env.data(); }
    bool Ok() const { return !m_dir.empty(); }

private:
    std::string m_dir;
    std::vector<std::string> m_strings;
    std::vector<char*> m_env;
};

ChildRun RunChild(const std::string& path, ChildEnv& env)
{
    ChildRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    const long long start = MonotonicNs();
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.Get());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    long long shown = 0;
    const size_t at = text.find("shown ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "shown %lld", &shown) != 1 || shown < start)
        return run;
    run.ok = true;
    run.ms = static_cast<double>(shown - start) / 1e6;
    if (const size_t p = text.find("peak_kib "); p != std::string::npos)
        std::sscanf(text.c_str() + p, "peak_kib %ld", &run.peakKib);
    return run;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The 20 alternating runs of each side and their figures; an empty text
// when both sides started every time.
std::string MeasureStartup()
{
    ChildEnv env;
    if (!env.Ok())
        return "no temporary folder";
    const std::string client = BinDir() + "/rz_startup_client";
    const std::string bare = BinDir() + "/rz_startup_bare";
    // One untimed start each: the first start fills the caches and makes the
    // client's folders.
    if (!RunChild(client, env).ok)
        return "the client did not show its connect dialog";
    if (!RunChild(bare, env).ok)
        return "the bare dialog program did not show its dialog";
    std::vector<double> ours, theirs, peaks;
    for (int i = 0; i < kRuns; ++i) {
        // The side that goes first alternates too.
        for (int side = 0; side < 2; ++side) {
            const bool clientSide = (side == 0) == (i % 2 == 0);
            const ChildRun r = RunChild(clientSide ? client : bare, env);
            if (!r.ok)
                return clientSide ? "a client start failed" : "a bare start failed";
            (clientSide ? ours : theirs).push_back(r.ms);
            if (clientSide)
                peaks.push_back(static_cast<double>(r.peakKib));
        }
    }
    const double mOurs = Median(ours), mTheirs = Median(theirs);
    std::printf("\nStart-up, exec to the connect dialog shown, %d runs each, alternating (offscreen):\n", kRuns);
    std::printf("  client:                         median %7.1f ms  (min %.1f, max %.1f)\n", mOurs,
                *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
    std::printf("  bare Qt dialog + decoder module: median %7.1f ms  (min %.1f, max %.1f)\n", mTheirs,
                *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
    std::printf("  ratio client/bare: %.2f  (goal: at most 2.0, %s; client under 300 ms: %s)\n",
                mOurs / std::max(mTheirs, 1e-9), mOurs / std::max(mTheirs, 1e-9) <= 2.0 ? "met" : "MISSED",
                mOurs < 300 ? "yes" : "no");
    std::printf("  peak memory of the idle client at its connect dialog: median %.1f MiB\n", Median(peaks) / 1024);
    std::fflush(stdout);
    return {};
}

const bool registered = RegisterComparison("CMP_Startup", [] {
    Comparison c;
    c.name = "Start-up to the connect dialog, one process";
    c.reference = "bare Qt dialog with the decoder module";
    // A start-up ratio of at most 2 is a throughput ratio of at least 0.5.
    c.goal = 0.5;
    c.check = [] { return MeasureStartup(); };
    auto env = std::make_shared<ChildEnv>();
    c.ours = [env] { RunChild(BinDir() + "/rz_startup_client", *env); };
    c.theirs = [env] { RunChild(BinDir() + "/rz_startup_bare", *env); };
    return c;
});

} // namespace
