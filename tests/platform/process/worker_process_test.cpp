#include "platform/worker_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// A helper in the shell: ready at once, then for each one-byte request it answers its own process
// id in 8 digits, after a second of sleeping ("sleep") or never, spinning on a processor ("spin").
constexpr const char* kHelper =
    "printf '\\000\\000\\000\\000' >&3\n"
    "while head -c 5 <&3 | grep -q x; do\n"
    "  if [ \"$1\" = spin ]; then while :; do :; done; fi\n"
    "  sleep 1\n"
    "  printf '\\010\\000\\000\\000%08d' $$ >&3\n"
    "done\n";

hmi::platform::WorkerProcess Helper(const char* mode) { return {"/bin/sh", {"-c", kHelper, "helper", mode}}; }

// A request is bounded by the processor time the helper spends on it, not by the time the answer
// takes to arrive: a helper that waits a second (as one does for a processor on a loaded machine)
// is answered past a limit of a fifth of that, while one that spends the fifth is killed. One
// helper answers request after request; only a failure starts another.
TEST(WorkerProcess, BoundsARequestByTheHelpersProcessorTime) {
    hmi::platform::WorkerProcess sleeper = Helper("sleep");
    std::string first;
    ASSERT_TRUE(sleeper.Ask("x", 200ms, 8, first)) << "a late answer is taken";
    std::string second;
    ASSERT_TRUE(sleeper.Ask("x", 200ms, 8, second));
    EXPECT_EQ(first, second) << "the same helper answered";
    sleeper.Kill();
    ASSERT_FALSE(sleeper.Ask("x", 200ms, 8, second)) << "the request met the killed helper";
    ASSERT_TRUE(sleeper.Ask("x", 200ms, 8, second));
    EXPECT_NE(first, second) << "a new helper after the failure";

    hmi::platform::WorkerProcess spinner = Helper("spin");
    std::string answer;
    EXPECT_FALSE(spinner.Ask("x", 200ms, 8, answer));
    EXPECT_FALSE(spinner.Ask("x", 200ms, 8, answer)) << "started again, and bounded again";
}

}  // namespace
