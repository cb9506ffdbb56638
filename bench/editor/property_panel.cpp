// The property panel at the project's caps (10,000 widgets, 1,000 pages, 10,000 alarm rules,
// 100,000 tags): one frame of each of the four pages of a button at the end of the widget list,
// and the tag picker's list filtered again for each typed character; beside them an empty GUI
// frame as the anchor.
#include <benchmark/benchmark.h>

#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>

#include "editor/editor_state.h"
#include "editor/properties/property_panel.h"
#include "editor/properties/property_pickers.h"
#include "support/headless_frame.h"
#include "support/interface_font_gui.h"
#include "support/page_bench_project.h"
#include "support/property_bench_host.h"

namespace {

// Records are numbered from 1, so each count is also the id of its list's last record: kTags is
// the last tag's id, 100000. The shown widget relies on that.
constexpr int kWidgets = 10000;
constexpr int kPages = 1000;
constexpr int kAlarmRules = 10000;
constexpr int kTags = 100000;

// The project with the panel's host beside it.
struct PanelProject {
    // Must stay declared before host: members are built in declaration order, and host is built
    // from page.
    PageBenchProject page;
    PropertyBenchHost host{page};
};

std::unique_ptr<PanelProject> ProjectAtCaps() {
    auto project = std::make_unique<PanelProject>();
    HmiProjectModel& model = project->page.model;
    model.pages.resize(kPages);
    for (int i = 0; i < kPages; ++i) {
        model.pages[static_cast<std::size_t>(i)].id = i + 1;
        model.pages[static_cast<std::size_t>(i)].name = "页面" + std::to_string(i + 1);
        model.pages[static_cast<std::size_t>(i)].popup = i % 2 == 1;
    }
    model.tags.resize(kTags);
    for (int i = 0; i < kTags; ++i) {
        HmiTag& tag = model.tags[static_cast<std::size_t>(i)];
        tag.id = i + 1;
        tag.name = "变量" + std::to_string(i + 1);
        tag.address = std::string(1, 'D') + std::to_string(i);
        tag.group = "分组" + std::to_string(i % 50);
        // The text repeats after 400 tags and the group after 50, so 250 tags share each comment
        // and 2,000 each group.
        tag.comment = "第" + std::to_string(i % 400) + "号工位的测量值";
        tag.source = i % 4;
        tag.writable = i % 3 != 0;
    }
    model.alarms.resize(kAlarmRules);
    for (int i = 0; i < kAlarmRules; ++i) {
        model.alarms[static_cast<std::size_t>(i)].id = i + 1;
        model.alarms[static_cast<std::size_t>(i)].content = "报警" + std::to_string(i + 1);
    }
    model.widgets.resize(kWidgets);
    for (int i = 0; i < kWidgets; ++i) {
        HmiWidget& widget = model.widgets[static_cast<std::size_t>(i)];
        widget.id = i + 1;
        widget.page_id = i % kPages + 1;
        widget.type = i % 16;
    }
    // The last widget, id 10000, has its loop type 15 (9999 % 16) replaced by 4 and refers to the
    // last tag and the last alarm rule, so a search from the front of those lists would pass all
    // the other records first.
    HmiWidget& shown = model.widgets.back();
    shown.type = 4;
    shown.tag_id = kTags;
    shown.click_action = 9;
    shown.click_alarm_id = kAlarmRules;
    shown.state_mode = 1;
    shown.state_count = 16;
    project->page.editor.primary_widget_id = shown.id;
    model.next_widget_id = kWidgets + 1;
    return project;
}

void PanelFrame(PanelProject& project) {
    HeadlessFrame([&] {
        ImGui::SetNextWindowPos(ImVec2(1000.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(420.0f, 900.0f));
        bool modified = false;
        hmi::DrawProperties(project.page.model, project.page.editor, project.host, modified, false);
    });
}

void BM_EmptyGuiFrame(benchmark::State& state) {
    InterfaceFontGui gui;
    for (auto _ : state) HeadlessFrame([] {});
}
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMillisecond);

void BM_PropertyPanelFrameAtCaps(benchmark::State& state) {
    InterfaceFontGui gui;
    auto project = ProjectAtCaps();
    hmi::EditorState& editor = project->page.editor;
    editor.property_pages[editor.primary_widget_id] = static_cast<int>(state.range(0));
    // Drawn once untimed, so work done just in a first frame stays out of the figure.
    PanelFrame(*project);
    for (auto _ : state) PanelFrame(*project);
}
BENCHMARK(BM_PropertyPanelFrameAtCaps)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void PickerFrame(PanelProject& project, ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    HeadlessFrame([&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(700.0f, 900.0f));
        ImGui::Begin("picker", nullptr, ImGuiWindowFlags_NoDecoration);
        int binding = 0;
        hmi::DrawTagPicker(project.page.model, project.page.editor, project.host, "读取变量", binding, true);
        ImGui::End();
    });
}

void BM_TagPickerKeystroke(benchmark::State& state) {
    InterfaceFontGui gui;
    auto project = ProjectAtCaps();
    const ImVec2 combo(40.0f, 16.0f);
    // Hover, press and release take a frame each, because ImGui recognises a click by the button's
    // change from one frame to the next. The point lies in the window's first row.
    PickerFrame(*project, combo, false);
    PickerFrame(*project, combo, true);
    PickerFrame(*project, combo, false);
    // Without an open popup the loop would time a closed combo and report a figure far too good.
    if (GImGui->OpenPopupStack.Size == 0) {
        state.SkipWithError("the picker did not open");
        return;
    }
    // Typing "工位1", then back to "工位" and on: every frame filters with a new text.
    const char* texts[] = {"工", "工位", "工位1", "工位12", "工位1", "工位", "D9", "D99", "分组4"};
    // Runs on across iterations and wraps after the nine texts. Neighbours differ, also from the
    // last back to the first, so no frame repeats the filter before it.
    std::size_t typed = 0;
    for (auto _ : state) {
        auto& filter = project->page.editor.tag_picker_filter;
        // strncpy fills the rest of the range with zeros, so going from "工位12" back to "工位1"
        // leaves no stale "2" behind.
        std::strncpy(filter.data(), texts[typed++ % std::size(texts)], filter.size() - 1);
        // The mouse is kept outside the window with its button up, so no list entry is hovered or
        // clicked while the frames are timed.
        PickerFrame(*project, ImVec2(-100.0f, -100.0f), false);
    }
}
BENCHMARK(BM_TagPickerKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
