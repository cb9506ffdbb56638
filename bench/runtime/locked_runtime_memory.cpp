// Resident memory of a locked production runtime showing a page of 9 widgets bound to one
// pymodbus device polled every 100 ms, against a bare GLFW window with the GUI library drawing
// one text (gui_anchor_window) on the same Xvfb display and driver, both measured once settled,
// with where each one's memory lies (process_memory::Shares), and the size of the interface
// font's atlas at one byte a pixel and of the glyph tables the program keeps besides, built here
// as the program builds them. When
// RIDIDOD_ANCHOR_PROGRAM names another build's Rididod (an earlier version), that one is measured
// on the same page too.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "locked_runtime_run.h"
#include "modbus/peer_process.h"
#include "support/interface_font_gui.h"
#include "support/memory_counters.h"
#include "support/process_memory.h"

namespace {

constexpr int kWidgets = 9;
constexpr double kGoalMiB = 60.0;

struct Memory {
    std::uint64_t resident = 0;
    std::map<std::string, std::uint64_t> shares;
    int threads = 0;
};

Memory MeasureMemory(pid_t pid) {
    return {process_memory::ResidentBytes(pid), process_memory::Shares(pid), process_memory::ThreadCount(pid)};
}

// The anchor drawn on the display and settled as long as the runtime is.
Memory MeasureAnchor(VirtualDisplay& display) {
    WorkbenchSandbox sandbox;
    sandbox.set_display(display.name());
    const pid_t pid = sandbox.StartProgram(GUI_ANCHOR_PROGRAM, {});
    display.AwaitDrawnWindow(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Memory memory = MeasureMemory(pid);
    WaitForExit(pid, std::chrono::milliseconds(0));
    return memory;
}

void Report(benchmark::State& state, const std::string& prefix, const Memory& memory) {
    state.counters[prefix + "_rss_mib"] = MiB(memory.resident);
    state.counters[prefix + "_threads"] = memory.threads;
    ReportMemoryShares(state, prefix, memory.shares);
}

void BM_LockedRuntimeMemoryAgainstBareGuiWindow(benchmark::State& state) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    VirtualDisplay display(1200, 800);
    if (!server.ready || !display.ok()) {
        state.SkipWithError("pymodbus or Xvfb did not start");
        return;
    }
    std::uint64_t atlas_pixels = 0;
    std::uint64_t font_tables = 0;
    {
        const std::size_t before = mallinfo2().uordblks;
        InterfaceFontGui gui;
        ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
        atlas_pixels = static_cast<std::uint64_t>(fonts.TexWidth) * static_cast<std::uint64_t>(fonts.TexHeight);
        // What the program keeps of the atlas once its texture is made.
        fonts.ClearTexData();
        fonts.ClearInputData();
        font_tables = mallinfo2().uordblks - before;
    }
    locked_runtime::Run run;
    run.save_project = [&](const WorkbenchSandbox& sandbox) {
        locked_runtime::SavePageProject(sandbox, server.port, kWidgets, kWidgets);
    };
    run.online_line = "device=线体 PLC 在线";
    Memory anchor;
    Memory runtime;
    Memory earlier;
    bool online = false;
    std::string log;
    const char* earlier_program = std::getenv("RIDIDOD_ANCHOR_PROGRAM");
    for (auto _ : state) {
        anchor = MeasureAnchor(display);
        online = locked_runtime::ObserveRun(
            display, run, [&](pid_t pid) { runtime = MeasureMemory(pid); }, &log);
        if (earlier_program != nullptr && online) {
            run.program = earlier_program;
            online = locked_runtime::ObserveRun(
                display, run, [&](pid_t pid) { earlier = MeasureMemory(pid); }, &log);
        }
    }
    if (!online) {
        state.SkipWithError(("the device did not come online:\n" + log).c_str());
        return;
    }
    Report(state, "anchor", anchor);
    Report(state, "runtime", runtime);
    if (earlier_program != nullptr) Report(state, "earlier_program", earlier);
    state.counters["runtime_minus_anchor_mib"] = MiB(runtime.resident) - MiB(anchor.resident);
    state.counters["goal_mib"] = kGoalMiB;
    state.counters["interface_atlas_mib_at_one_byte"] = MiB(atlas_pixels);
    state.counters["interface_font_tables_mib"] = MiB(font_tables);
}
BENCHMARK(BM_LockedRuntimeMemoryAgainstBareGuiWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
