// The random operator as tests: the seeds that once found a fault, each
// replayed for as many actions as it took to find it, and the open run that
// scripts/test starts with a budget.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "tests/operator/OperatorRun.h"

namespace {

std::string Env(const char* name, const std::string& otherwise = "")
{
    const char* v = std::getenv(name);
    return v && *v ? v : otherwise;
}

rzop::OperatorRunOptions OptionsFromEnv()
{
    rzop::OperatorRunOptions o;
    o.logDir = Env("RZ_OPERATOR_LOG_DIR", ".");
    o.failedSeedsFile = Env("RZ_OPERATOR_FAILED");
    if (const std::string freeze = Env("RZ_OPERATOR_FREEZE_MS"); !freeze.empty())
        o.freezeMs = std::atoi(freeze.c_str());
    o.goOn = !Env("RZ_OPERATOR_GO_ON").empty();
    return o;
}

void PrintReport(const rzop::OperatorRunOptions& o, const rzop::OperatorRunReport& r)
{
    printf("operator: seed %llu: %ld actions in %.1f s (%.1f actions/s), %d program runs, %d connections, "
           "%ld recorder moves, %ld notices; log %s\n",
           static_cast<unsigned long long>(o.seed), r.actions, r.seconds, r.seconds > 0 ? r.actions / r.seconds : 0.0,
           r.programRuns, r.logins, r.recorderMoves, r.notices, r.logPath.c_str());
    fflush(stdout);
}

// A seed that found a fault, and how many actions it took.
struct Replay {
    unsigned long long seed;
    long actions;
    const char* found;
};

void PrintTo(const Replay& r, std::ostream* os)
{
    *os << "seed " << r.seed << " for " << r.actions << " actions";
}

const Replay kReplays[] = {
    {1, 150, "a short run through the program"},
};

class OperatorReplay : public ::testing::TestWithParam<Replay> {};

TEST_P(OperatorReplay, RunsClean)
{
    const Replay& replay = GetParam();
    rzop::OperatorRunOptions o = OptionsFromEnv();
    o.seed = replay.seed;
    o.budget.actions = replay.actions;
    const rzop::OperatorRunReport r = rzop::RunRandomOperator(o);
    PrintReport(o, r);
    EXPECT_EQ(r.failure, "") << "(found before: " << replay.found << ") log: " << r.logPath;
}

INSTANTIATE_TEST_SUITE_P(Seeds, OperatorReplay, ::testing::ValuesIn(kReplays),
                         [](const auto& info) { return "Seed" + std::to_string(info.param.seed); });

// One seed for a budget: RZ_OPERATOR_SECONDS and/or RZ_OPERATOR_ACTIONS,
// RZ_OPERATOR_SEED (default: from the clock). Without a budget it does
// nothing.
TEST(RandomOperator, Explore)
{
    const std::string seconds = Env("RZ_OPERATOR_SECONDS");
    const std::string actions = Env("RZ_OPERATOR_ACTIONS");
    if (seconds.empty() && actions.empty())
        GTEST_SKIP() << "set RZ_OPERATOR_SECONDS or RZ_OPERATOR_ACTIONS to run the operator";
    rzop::OperatorRunOptions o = OptionsFromEnv();
    o.seed = std::strtoull(Env("RZ_OPERATOR_SEED", std::to_string(std::time(nullptr))).c_str(), nullptr, 10);
    o.budget.seconds = std::atof(seconds.c_str());
    o.budget.actions = std::atol(actions.c_str());
    const rzop::OperatorRunReport r = rzop::RunRandomOperator(o);
    PrintReport(o, r);
    EXPECT_EQ(r.failure, "") << rzop::FailedSeedLine(o.seed, r.actions, r.failure) << "; log: " << r.logPath;
}

}  // namespace
