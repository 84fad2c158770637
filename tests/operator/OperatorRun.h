// One seed of the random operator, start to end: a home of its own (HOME,
// settings, sysfs, a picture, a firmware image and a downloaded recording),
// the test recorder configured from the seed, and the program as main()
// runs it (the main window modal, a polite kill quits it), started again
// whenever it quits until the operator's budget is spent. A watchdog fails
// the seed when the window stops taking events; a sanitizer report, a
// frozen window or a program that does not come back writes the seed out
// so that it can be replayed.
#pragma once

#include <cstdint>
#include <string>

#include "tests/operator/RandomOperator.h"

namespace rzop {

struct OperatorRunOptions {
    uint64_t seed = 1;
    OperatorBudget budget;
    // Where the action log goes: <logDir>/operator-seed-<seed>.log.
    std::string logDir = ".";
    // A failing seed is appended here ("" : nowhere but the test's output).
    std::string failedSeedsFile;
    // The window counts as frozen when it takes no event for this long
    // (generous: a loaded machine under the sanitizers stalls a working
    // window for seconds; the log notes every wait above three).
    int freezeMs = 20000;
    // A failed check is noted and the run goes on (CRandomOperator::
    // GoOnAfterFailedChecks).
    bool goOn = false;
};

struct OperatorRunReport {
    long actions = 0;
    double seconds = 0;
    int programRuns = 0;
    int logins = 0;
    long recorderMoves = 0;
    long notices = 0;
    std::string logPath;
    // Empty when the seed ran clean.
    std::string failure;
};

OperatorRunReport RunRandomOperator(const OperatorRunOptions& options);

// The line a failing seed is written out as, and how to replay it.
std::string FailedSeedLine(uint64_t seed, long actions, const std::string& why);

}  // namespace rzop
