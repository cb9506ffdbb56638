// The device and tag editors, the window's own CPU time in a headless GUI context:
// - the CSV import of 100 000 tags (goal: no slower than Python's csv module reading the same
//   file, measured by a python3 child in alternating turns with it);
// - a tag list of 16 MiB of commas refused (goal: within four times the anchor, the same file
//   read whole);
// - one frame of the tag window over 100 000 tags (goal under 3 ms; anchor: an empty frame);
// - frames of the device window while an OPC UA node browse waits on a server that never
//   answers (goal: no frame over 20 ms, reported as the counter max_frame_ms).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../tests/support/silent_server.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_window.h"
#include "editor/devices/opc_browse_task.h"
#include "editor/editor_state.h"
#include "editor/tags/tag_list.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/tags/tag_window.h"
#include "support/editor_windows_bench_host.h"
#include "support/headless_frame.h"
#include "support/interface_font_gui.h"
#include "support/page_bench_project.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTags = 100000;

// The project with the editing windows' host beside it.
struct WindowsProject {
    bool ImportTagFile(const fs::path& path, int device_id, int& imported, std::string& error) {
        return hmi::ImportTagFile(page.model, host, path, device_id, imported, error);
    }
    void DrawTags(bool& open, bool& modified) {
        hmi::DrawTags(page.model, *page.editor.tag_panel, host, open, modified);
    }
    void DrawDevices(bool& open, bool& modified) {
        hmi::DrawDevices(page.model, *page.editor.device_panel, page.editor.tag_panel->import_device, host, open,
                         modified);
    }

    PageBenchProject page;
    EditorWindowsBenchHost host{page};
};

std::unique_ptr<WindowsProject> ProjectWithDevice() {
    auto project = std::make_unique<WindowsProject>();
    project->page.model.devices.clear();
    project->page.model.tags.clear();
    HmiDevice device;
    device.id = 1;
    project->page.model.devices.push_back(device);
    return project;
}

// A tag list as a maker's export has it: byte-order mark, CRLF, quoted comments.
const fs::path& TagCsv() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / ("rididod-bench-tags-" + std::to_string(getpid()) + ".csv");
        std::ofstream out(file, std::ios::binary);
        out << "\xEF\xBB\xBF"
            << "名称,地址,数据类型,分组,注释\r\n";
        for (int i = 0; i < kTags; ++i)
            out << "Tag" << i << ",D" << i % 8000 << ",INT16,组" << i % 50 << ",\"说明, 第" << i << "号\"\r\n";
        return file;
    }();
    return path;
}

// Python's csv module reading the file into a list of rows, timed inside the child; negative when
// python3 did not run.
double PythonCsvSeconds(const fs::path& file) {
    const std::string command =
        "python3 -c \"import csv,sys,time\n"
        "t=time.perf_counter()\n"
        "with open(sys.argv[1],newline='',encoding='utf-8-sig') as f: rows=list(csv.reader(f))\n"
        "print(time.perf_counter()-t)\" " +
        file.string();
    FILE* child = popen(command.c_str(), "r");
    double seconds = -1.0;
    if (child == nullptr || std::fscanf(child, "%lf", &seconds) != 1) seconds = -1.0;
    if (child != nullptr) pclose(child);
    return seconds;
}

// The import and, right after it, Python's reader of the same file, in alternating turns.
void CsvImport100k(benchmark::State& state) {
    const fs::path& file = TagCsv();
    double imported_ms = 0.0;
    double python_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto project = ProjectWithDevice();
        state.ResumeTiming();
        int imported = 0;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!project->ImportTagFile(file, 1, imported, error)) state.SkipWithError(error.c_str());
        imported_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(imported);
        state.PauseTiming();
        project.reset();
        const double python = PythonCsvSeconds(file);
        if (python < 0.0) state.SkipWithError("python3 did not run");
        python_ms += 1000.0 * python;
        state.ResumeTiming();
    }
    state.counters["import_ms"] = imported_ms / static_cast<double>(state.iterations());
    state.counters["python_ms"] = python_ms / static_cast<double>(state.iterations());
    if (python_ms > 0.0) state.counters["import_to_python"] = imported_ms / python_ms;
}
BENCHMARK(CsvImport100k)->Unit(benchmark::kMillisecond)->Iterations(8);

// 16 MiB of commas: a file that once kept the import busy for seconds and half a gigabyte.
const fs::path& CommaCsv() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / ("rididod-bench-commas-" + std::to_string(getpid()) + ".csv");
        std::ofstream(file, std::ios::binary) << std::string(16u << 20, ',');
        return file;
    }();
    return path;
}

void CommaCsvRefused(benchmark::State& state) {
    const fs::path& file = CommaCsv();
    for (auto _ : state) {
        TagList list = ReadTagList(file);
        if (list.error.empty()) state.SkipWithError("the file of commas was taken");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(CommaCsvRefused)->Unit(benchmark::kMillisecond);

// The anchor: the same file read whole into memory.
void CommaCsvReadWhole(benchmark::State& state) {
    const fs::path& path = CommaCsv();
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        std::string bytes(16u << 20, '\0');
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(CommaCsvReadWhole)->Unit(benchmark::kMillisecond);

void EmptyFrame(benchmark::State& state) {
    InterfaceFontGui gui;
    for (auto _ : state) HeadlessFrame([] {});
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond);

void TagWindowFrame100k(benchmark::State& state) {
    InterfaceFontGui gui;
    auto project = ProjectWithDevice();
    int imported = 0;
    std::string error;
    project->ImportTagFile(TagCsv(), 1, imported, error);
    bool open = true;
    bool modified = false;
    HeadlessFrame([&] { project->DrawTags(open, modified); });
    for (auto _ : state) HeadlessFrame([&] { project->DrawTags(open, modified); });
    state.counters["tags"] = static_cast<double>(project->page.model.tags.size());
}
BENCHMARK(TagWindowFrame100k)->Unit(benchmark::kMillisecond);

void DeviceWindowFrameDuringBrowse(benchmark::State& state) {
    InterfaceFontGui gui;
    SilentServer server;
    auto project = ProjectWithDevice();
    HmiDevice& device = project->page.model.devices.front();
    device.transport = 2;
    device.driver_id = "opcua.standard";
    device.host = "127.0.0.1";
    device.tcp_port = server.port;
    device.opc_allow_unsecured = true;
    device.timeout_ms = 1000;
    project->page.editor.device_panel->selected_device_id = 1;
    bool open = true;
    bool modified = false;
    HeadlessFrame([&] { project->DrawDevices(open, modified); });
    double worst = 0.0;
    for (auto _ : state) {
        if (!project->page.editor.device_panel->browse.pending())
            project->page.editor.device_panel->browse.Start(device, "i=85");
        const auto start = std::chrono::steady_clock::now();
        HeadlessFrame([&] { project->DrawDevices(open, modified); });
        worst = std::max(worst,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["max_frame_ms"] = worst;
    project->page.editor.device_panel->browse.Cancel();
    OpcBrowseTask::WaitForAll(std::chrono::seconds(5));
}
BENCHMARK(DeviceWindowFrameDuringBrowse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(TagCsv(), ignored);
    return 0;
}
