// The alarm rules of a 10,000-rule project: the CSV export to a new file and the import of that
// file over the same rules, and an alarm editor frame (the filters, the list and its visible
// entries); beside them a plain copy of the rules and an empty GUI frame as anchors.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

#include "../../tests/editor/editor_windows_test_host.h"
#include "../../tests/model/project/project_model_test_support.h"
#include "editor/alarm_rule_window.h"
#include "editor/alarm_rules_csv_file.h"
#include "editor/editor_state.h"
#include "model/records/enumerations.h"
#include "support/interface_font_gui.h"

namespace {

constexpr int kRules = 10000;

// The prefix followed by the number, appended: GCC 12 warns falsely about a literal joined to a
// number's text with +.
std::string Numbered(const char* prefix, int number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

std::unique_ptr<TestProjectModel> ProjectOf(int rules) {
    auto model = MakeModel();
    for (int i = 1; i <= rules; ++i) {
        HmiTag tag;
        tag.id = i;
        tag.name = Numbered("报警变量", i);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = Numbered(i % 2 == 0 ? "M" : "D", 7000 + i);
        tag.value_type = i % 2 == 0 ? kHmiValueBool : kHmiValueInt16;
        model->tags.push_back(tag);
        HmiAlarmRule rule;
        rule.id = i;
        rule.tag_id = i;
        rule.bit_alarm = i % 2 == 0;
        rule.group = Numbered("产线", i % 12);
        rule.compare_constant = i * 0.125;
        rule.content = Numbered("-", i) + "℃ 温度越限报警，请检查冷却水回路";
        model->alarms.push_back(rule);
    }
    model->next_tag_id = rules + 1;
    model->next_alarm_id = rules + 1;
    return model;
}

std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".csv");
}

void BM_CopyRules10000(benchmark::State& state) {
    auto model = ProjectOf(kRules);
    for (auto _ : state) {
        std::vector<HmiAlarmRule> copy = model->alarms;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyRules10000)->Unit(benchmark::kMillisecond);

void BM_ExportAlarmRules10000(benchmark::State& state) {
    auto model = ProjectOf(kRules);
    const std::filesystem::path file = BenchFile("alarm-export");
    std::string error;
    for (auto _ : state) {
        std::filesystem::remove(file);
        if (!hmi::ExportAlarmRulesCsv(*model, file, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExportAlarmRules10000)->Unit(benchmark::kMillisecond);

void BM_ImportAlarmRules10000(benchmark::State& state) {
    auto model = ProjectOf(kRules);
    const std::filesystem::path file = BenchFile("alarm-import");
    std::filesystem::remove(file);
    std::string error;
    if (!hmi::ExportAlarmRulesCsv(*model, file, error)) state.SkipWithError(error.c_str());
    TestEditorWindowsHost host(*model);
    for (auto _ : state) {
        int imported = 0;
        if (!hmi::ImportAlarmRulesCsv(*model, host, file, true, imported, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ImportAlarmRules10000)->Unit(benchmark::kMillisecond);

void BM_EmptyGuiFrame(benchmark::State& state) {
    InterfaceFontGui gui;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Render();
    }
}
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMillisecond);

void BM_AlarmEditorFrame10000(benchmark::State& state) {
    InterfaceFontGui gui;
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    auto model = ProjectOf(kRules);
    hmi::EditorState editor;
    TestEditorWindowsHost host(*model);
    editor.show_alarm_rules = true;
    // Sorted by id (0) or by tag address (2); searched for a group word every rule has (0) or for
    // a letter-folded address text that half of them have (1).
    editor.alarm_sort_mode = static_cast<int>(state.range(0));
    editor.alarm_filter_text = state.range(1) == 0 ? "产线" : "D7";
    for (auto _ : state) {
        ImGui::NewFrame();
        bool modified = false;
        hmi::DrawAlarmRules(*model, editor, host, modified);
        ImGui::Render();
    }
}
BENCHMARK(BM_AlarmEditorFrame10000)->Args({0, 0})->Args({2, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
