// Open and save of a project at the object caps (10,000 widgets, 100,000 tags) and of a file just
// under the 64 MiB limit, side by side with Python's json module on the same text (Python's
// figures are its CPU time, to set beside the CPU column on a shared machine). Two hostile
// files show the open's bounds beside them: 64 MiB of empty objects and a string table of two
// million short entries, each to be opened or refused within 12 times its size in peak memory and
// twice the time of Python's json.load. A project at
// the caps does not fit the 64 MiB limit (save and open refuse it), so for the caps the document
// is written and read in memory: build and serialise, parse and read with every check. Peak
// memory is measured in separate processes (this program re-run in a child mode, and
// /usr/bin/python3), each resetting the kernel's peak-RSS mark before the measured step. The
// figures are the model's: the program's open reads and checks the file this way, then moves the
// records into the live project. The program lets the allocator keep the blocks an open frees
// for the next one (platform/freed_memory_reuse.h), and so does this one.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_file/project_document.h"
#include "model/project_io/checked_project_read.h"
#include "model/project_io/project_checks.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "platform/freed_memory_reuse.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kFileLimit = 67108864;

const fs::path kFolder = fs::temp_directory_path() / ("rididod-bench-project-io-" + std::to_string(::getpid()));

// The project model with the access configuration its file holds, edited by an engineer.
class BenchModel final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
    HmiAccessConfig access;
};

std::unique_ptr<BenchModel> NewModel() { return std::make_unique<BenchModel>(); }

// 10,000 widgets and `tag_count` tags (100,000 at the caps) with pages, devices and alarms.
std::unique_ptr<BenchModel> CapsProject(int tag_count) {
    auto hmi = NewModel();
    hmi->pages.clear();
    for (int p = 1; p <= 200; ++p) {
        HmiPage page;
        page.id = p;
        page.name = "工艺页面 " + std::to_string(p);
        hmi->pages.push_back(page);
    }
    for (int d = 1; d <= 64; ++d) {
        HmiDevice device;
        device.id = d;
        device.name = "PLC " + std::to_string(d);
        device.host = "10.0.0." + std::to_string(d);
        hmi->devices.push_back(device);
    }
    for (int t = 1; t <= tag_count; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "产线A_工位" + std::to_string(t % 50) + "_温度" + std::to_string(t);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1 + t % 64;
        tag.address = "D" + std::to_string(1000 + t);
        tag.group = "工位" + std::to_string(t % 50);
        tag.comment = "加热段温度反馈，单位摄氏度";
        tag.scale = 0.1;
        hmi->tags.push_back(tag);
    }
    for (int w = 1; w <= 10000; ++w) {
        HmiWidget widget;
        widget.id = w;
        widget.page_id = 1 + w % 200;
        widget.type = w % 16 == 9 ? 0 : w % 16;
        widget.name = "控件_" + std::to_string(w);
        widget.text = "温度 " + std::to_string(w);
        widget.tag_id = 1 + w % tag_count;
        widget.x = static_cast<float>(w % 1200) + 0.5f;
        widget.y = static_cast<float>(w % 700) + 0.25f;
        hmi->widgets.push_back(widget);
    }
    for (int a = 1; a <= 2000; ++a) {
        HmiAlarmRule rule;
        rule.id = a;
        rule.tag_id = a;
        rule.content = "加热段温度过高 " + std::to_string(a);
        hmi->alarms.push_back(rule);
    }
    hmi->next_device_id = 65;
    hmi->next_tag_id = tag_count + 1;
    hmi->next_widget_id = 10001;
    hmi->next_page_id = 201;
    hmi->next_alarm_id = 2001;
    return hmi;
}

void SaveOrDie(BenchModel& hmi, const fs::path& file) {
    std::string error;
    HmiBackupPolicy no_backup;
    no_backup.enabled = false;
    if (!SaveProjectFile(hmi, hmi.access, file, error, no_backup)) {
        std::cerr << "save failed: " << error << "\n";
        for (const std::string& line : HmiLogger::Instance().Recent()) std::cerr << line << "\n";
        std::exit(1);
    }
}

// `hmi` is freshly made.
void OpenOrDie(BenchModel& hmi, const fs::path& file) {
    std::string error;
    if (!ReadCheckedProjectFile(hmi, hmi.access, file, error)) {
        std::cerr << "open failed: " << error << "\n";
        std::exit(1);
    }
}

std::string DocumentText(const BenchModel& hmi) {
    const std::unordered_map<std::string, std::string> references = {{"", ""}};
    return ProjectDocumentText(ProjectDocumentWriter(hmi, hmi.access, references));
}

// The open and the checks of a document held in memory; false when a check refused it.
bool ReadText(BenchModel& hmi, const std::string& text) {
    std::string error;
    return ReadProjectDocument(hmi, hmi.access, ParseProjectDocument(text).root(), error) &&
           CheckProjectRecords(hmi, error);
}

// The caps document (too large for a file the workbench accepts) and the largest caps-shaped
// project that fits: all widgets and as many tags as the limit leaves room for.
struct Files {
    fs::path caps = kFolder / "caps.json";
    fs::path large = kFolder / "large.hmi";
    fs::path empty_objects = kFolder / "empty_objects.hmi";
    fs::path string_table = kFolder / "string_table.hmi";
    int large_tags = 0;
};

// The widget list filled with "{}" up to the file limit.
void WriteEmptyObjects(const fs::path& file) {
    const std::string head = "{\"version\":3,\"widgets\":[{}";
    std::string text = head;
    text.reserve(kFileLimit);
    while (text.size() + 5 <= kFileLimit) text += ",{}";
    text += "]}";
    std::ofstream(file, std::ios::binary) << text;
}

// Two million string-table entries with seven-digit ids and keys (about 59 MiB).
void WriteStringTable(const fs::path& file) {
    std::string text = "{\"version\":3,\"widgets\":[],\"localized_texts\":[";
    for (int i = 1; i <= 2000000; ++i) {
        const std::string id = std::to_string(1000000 + i);
        if (i > 1) text += ',';
        text += "{\"id\":" + id + ",\"key\":\"k" + id + "\"}";
    }
    text += "]}";
    std::ofstream(file, std::ios::binary) << text;
}

const Files& PreparedFiles() {
    static const Files files = [] {
        Files f;
        fs::create_directories(kFolder);
        const std::string caps = DocumentText(*CapsProject(100000));
        std::ofstream(f.caps, std::ios::binary) << caps;
        const std::size_t without_tags = DocumentText(*CapsProject(1)).size();
        const double per_tag = static_cast<double>(caps.size() - without_tags) / 99999.0;
        f.large_tags = static_cast<int>((kFileLimit - without_tags - 512 * 1024) / per_tag);
        SaveOrDie(*CapsProject(f.large_tags), f.large);
        WriteEmptyObjects(f.empty_objects);
        WriteStringTable(f.string_table);
        return f;
    }();
    return files;
}

// ---- peak memory, in child processes ----

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

std::string RunAndCapture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    return output;
}

// "key value" lines into a map.
std::map<std::string, double> ParseFigures(const std::string& text) {
    std::map<std::string, double> figures;
    std::istringstream lines(text);
    std::string key;
    double value;
    while (lines >> key >> value) figures[key] = value;
    return figures;
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

// Child modes: "--measure-file": open the file, then save it elsewhere; "--measure-caps": read
// the caps document from memory, then write it to text; "--measure-hostile": open the file,
// which may be refused. Each step's peak is counted from the
// state before it.
int ChildMeasure(const std::string& mode, const fs::path& file) {
    auto hmi = NewModel();
    if (mode == "--measure-hostile") {
        std::string error;
        ResetPeak();
        const bool opened = ReadCheckedProjectFile(*hmi, hmi->access, file, error);
        std::cout << "open_peak_MiB " << PeakMiB() << "\n";
        std::cout << "opened " << (opened ? 1 : 0) << "\n";
        return 0;
    }
    if (mode == "--measure-file") {
        ResetPeak();
        OpenOrDie(*hmi, file);
        std::cout << "open_peak_MiB " << PeakMiB() << "\n";
        ResetPeak();
        SaveOrDie(*hmi, fs::path(file).concat(".out"));
        std::cout << "save_peak_MiB " << PeakMiB() << "\n";
        return 0;
    }
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ResetPeak();
    if (!ReadText(*hmi, text)) return 1;
    std::cout << "open_peak_MiB " << PeakMiB() << "\n";
    std::string().swap(text);
    ResetPeak();
    text = DocumentText(*hmi);
    std::ofstream(fs::path(file).concat(".out"), std::ios::binary) << text;
    std::cout << "save_peak_MiB " << PeakMiB() << "\n";
    return 0;
}

const char* kPythonScript = R"PY(
import json, sys, time
def peak():
    for line in open('/proc/self/status'):
        if line.startswith('VmHWM:'):
            return int(line.split()[1]) / 1024.0
def reset():
    with open('/proc/self/clear_refs', 'w') as f:
        f.write('5')
path = sys.argv[1]
reset()
start = time.process_time()
with open(path, 'rb') as f:
    doc = json.load(f)
print('load_s', time.process_time() - start)
print('load_peak_MiB', peak())
if len(sys.argv) > 2:
    sys.exit(0)
reset()
start = time.process_time()
with open(path + '.py', 'w', encoding='utf-8') as f:
    json.dump(doc, f, ensure_ascii=False, indent=4)
print('dump_indent_s', time.process_time() - start)
print('dump_indent_peak_MiB', peak())
reset()
start = time.process_time()
with open(path + '.py', 'w', encoding='utf-8') as f:
    f.write(json.dumps(doc, ensure_ascii=False))
print('dumps_c_s', time.process_time() - start)
print('dumps_c_peak_MiB', peak())
)PY";

struct Figures {
    std::map<std::string, double> self;
    std::map<std::string, double> python;
    double file_MiB = 0;
};

const Figures& FiguresFor(const fs::path& file, const char* mode) {
    static std::map<std::string, Figures> cache;
    auto found = cache.find(file.string());
    if (found != cache.end()) return found->second;
    Figures figures;
    figures.file_MiB = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    figures.self = ParseFigures(RunAndCapture("'" + SelfPath() + "' " + mode + " '" + file.string() + "'"));
    const fs::path script = kFolder / "measure.py";
    std::ofstream(script) << kPythonScript;
    const bool load_only = std::strcmp(mode, "--measure-hostile") == 0;
    figures.python = ParseFigures(RunAndCapture("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'" +
                                                (load_only ? " load" : "")));
    return cache.emplace(file.string(), std::move(figures)).first->second;
}

void Report(benchmark::State& state, const Figures& f, bool open) {
    state.counters["file_MiB"] = f.file_MiB;
    if (open) {
        state.counters["peak_MiB"] = f.self.at("open_peak_MiB");
        state.counters["peak_x_file"] = f.self.at("open_peak_MiB") / f.file_MiB;
        state.counters["py_load_s"] = f.python.at("load_s");
        state.counters["py_peak_MiB"] = f.python.at("load_peak_MiB");
    } else {
        state.counters["peak_MiB"] = f.self.at("save_peak_MiB");
        state.counters["peak_x_file"] = f.self.at("save_peak_MiB") / f.file_MiB;
        state.counters["py_dump_indent_s"] = f.python.at("dump_indent_s");
        state.counters["py_dumps_c_s"] = f.python.at("dumps_c_s");
        state.counters["py_dump_peak_MiB"] = f.python.at("dump_indent_peak_MiB");
    }
}

void BM_OpenFile(benchmark::State& state) {
    const Files& files = PreparedFiles();
    for (auto _ : state) {
        auto hmi = NewModel();
        OpenOrDie(*hmi, files.large);
        benchmark::DoNotOptimize(hmi->widgets.data());
    }
    state.counters["tags"] = files.large_tags;
    Report(state, FiguresFor(files.large, "--measure-file"), true);
}

void BM_SaveFile(benchmark::State& state) {
    const Files& files = PreparedFiles();
    auto hmi = NewModel();
    OpenOrDie(*hmi, files.large);
    const fs::path target = kFolder / "saved.hmi";
    for (auto _ : state) SaveOrDie(*hmi, target);
    state.counters["tags"] = files.large_tags;
    Report(state, FiguresFor(files.large, "--measure-file"), false);
}

void BM_ReadCapsDocument(benchmark::State& state) {
    const Files& files = PreparedFiles();
    std::ifstream in(files.caps, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        auto hmi = NewModel();
        if (!ReadText(*hmi, text)) state.SkipWithError("caps document refused");
    }
    Report(state, FiguresFor(files.caps, "--measure-caps"), true);
}

void BM_WriteCapsDocument(benchmark::State& state) {
    const Files& files = PreparedFiles();
    const auto hmi = CapsProject(100000);
    for (auto _ : state) {
        std::string text = DocumentText(*hmi);
        std::ofstream(kFolder / "written.json", std::ios::binary) << text;
    }
    Report(state, FiguresFor(files.caps, "--measure-caps"), false);
}

// Opening a hostile file, refused or not; time_x_py compares the mean open with json.load.
void OpenHostile(benchmark::State& state, const fs::path& file) {
    double seconds = 0;
    bool opened = false;
    for (auto _ : state) {
        auto hmi = NewModel();
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        opened = ReadCheckedProjectFile(*hmi, hmi->access, file, error);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const Figures& f = FiguresFor(file, "--measure-hostile");
    state.counters["opened"] = opened ? 1 : 0;
    state.counters["file_MiB"] = f.file_MiB;
    state.counters["peak_MiB"] = f.self.at("open_peak_MiB");
    state.counters["peak_x_file"] = f.self.at("open_peak_MiB") / f.file_MiB;
    state.counters["py_load_s"] = f.python.at("load_s");
    state.counters["py_peak_MiB"] = f.python.at("load_peak_MiB");
    state.counters["time_x_py"] = seconds / static_cast<double>(state.iterations()) / f.python.at("load_s");
}

void BM_OpenEmptyObjects(benchmark::State& state) { OpenHostile(state, PreparedFiles().empty_objects); }

void BM_OpenShortStringTable(benchmark::State& state) { OpenHostile(state, PreparedFiles().string_table); }

BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadCapsDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteCapsDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenEmptyObjects)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenShortStringTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // As the program does: an open's freed blocks serve the next one.
    hmi::platform::KeepFreedMemoryForReuse();
    if (argc == 3 && std::strncmp(argv[1], "--measure-", 10) == 0) {
        return ChildMeasure(argv[1], argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(kFolder, ignored);
    return 0;
}
