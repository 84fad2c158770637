/*
 * Runs a program as a child for tests and collects what it writes. SelfPath reads the running
 * executable's path from /proc. RunChild starts a program with posix_spawn, giving it the parent's
 * environment plus the given overrides and sending its stdout and stderr into one pipe. It reads
 * that pipe until the pipe closes, kills the child once the time limit passes, then reaps it and
 * reports the output, whether it finished and its exit code.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rztest {

std::string SelfPath()
{
    char buf[4096];
    // readlink adds no terminating zero and returns the byte count, so the string is built from
    // that count. On failure the result is empty.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int limitMs)
{
    ChildResult result;

    // The parent's environment is split at the first '=', then the given entries override or add
    // names; the map keeps one value per name.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq != nullptr)
            merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env)
        merged[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : merged)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // envp and argv point into these strings, so the string vectors must outlive posix_spawn.
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    // O_CLOEXEC keeps both ends out of the child, while the dup2 actions give it copies on
    // descriptors 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        // posix_spawn returns the error number rather than setting errno.
        result.output = "posix_spawn " + program + ": " + std::strerror(rc);
        return result;
    }

    // Read until the child closes its end; past the limit it is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // SIGKILL is sent once, when the deadline passes; reading goes on to drain the pipe.
        if (left.count() <= 0 && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        // A grandchild may still hold the pipe after the kill.
        if (killed && left.count() < -10000)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // Before the kill, poll waits for the time left; after it, poll waits in one-second steps.
        const int ready = ::poll(&p, 1, killed ? 1000 : static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        char buf[65536];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error ends the loop.
        if (n <= 0)
            break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed child counts as unfinished. exitCode is set only for a normal exit, so a child
    // ended by a signal keeps ChildResult's default.
    result.finished = !killed;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace rztest
