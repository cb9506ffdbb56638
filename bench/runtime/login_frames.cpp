// Frames while a login runs its 600000 PBKDF2 iterations: the frame loop's access tick and
// runtime tick must never wait for the check. Each benchmark iteration is one whole login,
// polled at 60 frames a second; the longest frame is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/access_tick.h"
#include "runtime/engine_test_host.h"
#include "runtime/password_key.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_FramesDuringLogin(benchmark::State& state) {
    // The engine host: the tick runs as in the program, with field communication's engine.
    EngineFixture runtime;
    HmiAccessConfig access;
    access.enabled = true;
    access.accounts.push_back(hmi::MakeAccount("admin", "adminpassword1", kHmiRoleAdministrator));
    runtime.state.access_session.ApplyConfig(access);
    double longest_ms = 0.0;
    double frames = 0.0;
    for (auto _ : state) {
        runtime.state.access_session.Logout();
        runtime.state.access_session.Login("admin", "adminpassword1");
        while (runtime.state.access_session.CheckPending()) {
            const auto start = Clock::now();
            hmi::TickAccess(runtime.state, runtime.host);
            runtime.RuntimeTick();
            const double frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            longest_ms = std::max(longest_ms, frame_ms);
            ++frames;
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        if (runtime.state.access_session.user != "admin") state.SkipWithError("the login failed");
    }
    state.counters["longest_frame_ms"] = longest_ms;
    state.counters["frames_per_login"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FramesDuringLogin)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
