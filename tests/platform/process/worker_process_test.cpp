#include "platform/worker_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A helper in the shell: ready at once, then for each one-byte request it answers its own process
// id in 8 digits, after a second of sleeping ("sleep") or never, spinning on a processor ("spin").
constexpr const char* kHelper =
    "printf '\\000\\000\\000\\000' >&4\n"
    "while head -c 5 <&3 | grep -q x; do\n"
    "  if [ \"$1\" = spin ]; then while :; do :; done; fi\n"
    "  sleep 1\n"
    "  printf '\\010\\000\\000\\000%08d' $$ >&4\n"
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

// A helper that spends its processor time trickling a long answer byte by byte never leaves the
// asker waiting long, yet is bounded all the same.
TEST(WorkerProcess, BoundsAHelperThatTricklesItsAnswer) {
    constexpr const char* kTrickler =
        "printf '\\000\\000\\000\\000' >&4\n"
        "head -c 5 <&3 >/dev/null\n"
        "printf '\\000\\000\\020\\000' >&4\n"
        "while :; do printf x >&4; done\n";
    hmi::platform::WorkerProcess trickler("/bin/sh", {"-c", kTrickler, "trickler"});
    std::string answer;
    EXPECT_FALSE(trickler.Ask("x", 200ms, 1u << 20, answer));
}

// A helper given a region of memory writes its answer's bulk there, and tries to cut the region
// short; the seals refuse that, so the asker reads every byte of it (else SIGBUS ends the test).
// Every helper started shares the same region.
TEST(WorkerProcess, SharesOneSealedRegionWithEveryHelper) {
    constexpr const char* kWriter =
        "printf '\\000\\000\\000\\000' >&4\n"
        "while head -c 5 <&3 | grep -q x; do\n"
        "  printf %08d $$ 1<>/dev/fd/5\n"
        "  truncate -s 0 /dev/fd/5 2>/dev/null\n"
        "  printf '\\002\\000\\000\\000ok' >&4\n"
        "done\n";
    constexpr std::size_t kShared = 3 * 4096;
    hmi::platform::WorkerProcess writer("/bin/sh", {"-c", kWriter, "writer"}, kShared);
    std::vector<std::string> helpers;
    for (int start = 0; start < 2; ++start) {
        std::string answer;
        ASSERT_TRUE(writer.Ask("x", 2000ms, 2, answer));
        EXPECT_EQ(answer, "ok");
        const std::span<const std::uint8_t> shared = writer.Shared();
        ASSERT_EQ(shared.size(), kShared);
        EXPECT_EQ(std::accumulate(shared.begin(), shared.end(), 0u),
                  std::accumulate(shared.begin(), shared.begin() + 8, 0u))
            << "beyond what the helper wrote the region is still there, and empty";
        helpers.emplace_back(shared.begin(), std::find(shared.begin(), shared.end(), 0));
        writer.Kill();
        std::string lost;
        EXPECT_FALSE(writer.Ask("x", 2000ms, 2, lost));
    }
    EXPECT_NE(helpers[0], helpers[1]) << "the second helper wrote its own process id";
    EXPECT_EQ(helpers[1].size(), 8u);
}

}  // namespace
