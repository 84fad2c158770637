// Runs this test program (or another) as a child process and collects its
// output. posix_spawn, not QProcess: QProcess starts children with a raw
// clone(), which the ThreadSanitizer runtime cannot follow in a process that
// already has threads, while glibc's posix_spawn is invisible to it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace rztest {

struct ChildResult {
    bool finished = false;  // false: it outlived the limit and was killed
    int exitCode = -1;      // -1 when it did not exit normally
    std::string output;     // standard output and error, merged
};

// Runs `program` with `args` (without argv[0]) in this process's environment
// changed by `env` (a value replaces or adds a variable). Waits for the child
// to end, at most `limitMs` milliseconds.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int limitMs);

// This test program's own path.
std::string SelfPath();

} // namespace rztest
