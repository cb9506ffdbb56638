#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "checks/check_windows_state.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"

namespace {

// A place of the program that shows a name the user typed: `name` gives the project a thing of
// that name, `draw` draws the place in one frame.
struct Place {
    const char* where;
    std::function<void(RuntimeHmi&, const std::string&)> name;
    std::function<void(RuntimeHmi&)> draw;
};

void InForm(const std::function<void()>& draw)
{
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f));
    ImGui::Begin("form");
    draw();
    ImGui::End();
}

// The runtime page as the program's main window holds it.
void RuntimePage(RuntimeHmi& hmi)
{
    static bool modified = false;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
    hmi.DrawRuntimePage(false, modified, false);
}

HmiWidget& AddWidget(RuntimeHmi& hmi, int type, const std::string& text)
{
    HmiWidget widget;
    widget.id = hmi.next_widget_id++;
    widget.page_id = hmi.current_page_id;
    widget.type = type;
    widget.text = text;
    widget.x = 20;
    widget.y = 20;
    widget.width = 200;
    widget.height = 40;
    hmi.widgets.push_back(widget);
    return hmi.widgets.back();
}

const std::vector<Place>& Places()
{
    static bool modified = false;
    static int binding = 0;
    static std::string area = "D";
    static int number = 0;
    static const std::vector<Place> places = {
        {"designer page tab", [](RuntimeHmi& hmi, const std::string& name) { hmi.pages.front().name = name; },
         [](RuntimeHmi& hmi) { hmi.DrawDesigner(modified); }},
        {"runtime page tab", [](RuntimeHmi& hmi, const std::string& name) { hmi.pages.front().name = name; },
         RuntimePage},
        {"device combo face",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiDevice device;
             device.id = 3;
             device.name = name;
             hmi.devices = {device};
             binding = 3;
         },
         [](RuntimeHmi& hmi) { InForm([&] { hmi.DrawDeviceAreaPicker("读取：", binding, area, number, modified); }); }},
        {"tag picker face",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiTag tag;
             tag.id = 4;
             tag.name = name;
             hmi.tags = {tag};
             binding = 4;
         },
         [](RuntimeHmi& hmi) { InForm([&] { hmi.DrawTagPicker("变量", binding, false); }); }},
        {"alarm rule header and group filter",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiAlarmRule rule;
             rule.id = 1;
             rule.content = name;
             rule.group = name;
             hmi.alarms = {rule};
             hmi.editor_state->alarm_filter_group = 1;
             hmi.editor_state->show_alarm_rules = true;
         },
         [](RuntimeHmi& hmi) { hmi.DrawAlarmRules(modified); }},
        {"macro header",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiMacro macro;
             macro.id = 1;
             macro.name = name;
             macro.steps.assign(1, HmiMacroStep{7, 0, 0.0, 0, 1});
             hmi.restricted_macros.push_back(macro);
             hmi.editor_state->show_macros = true;
         },
         [](RuntimeHmi& hmi) { hmi.DrawMacros(modified); }},
        {"recipe combo face",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiRecipe recipe;
             recipe.id = 4;
             recipe.name = name;
             hmi.recipes = {recipe};
             hmi.runtime_state->show_recipes = true;
         },
         [](RuntimeHmi& hmi) { hmi.DrawRecipes(false, modified); }},
        {"trend curve combo face",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiTag tag;
             tag.id = 4;
             tag.name = name;
             hmi.tags = {tag};
             hmi.runtime_state->trend_chart_tag = 4;
             hmi.runtime_state->show_trends = true;
         },
         [](RuntimeHmi& hmi) { hmi.DrawTrends(false, modified); }},
        {"read test device combo face",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiDevice device;
             device.id = 3;
             device.name = name;
             device.enabled = true;
             hmi.devices = {device};
             hmi.check_windows->show_comm_diagnostics = true;
         },
         [](RuntimeHmi& hmi) { hmi.DrawCommDiagnostics(); }},
        {"runtime switch",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiWidget& toggle = AddWidget(hmi, kHmiWidgetToggleSwitch, name);
             for (std::string& state : toggle.state_texts) state = name;
         },
         RuntimePage},
        {"runtime vision button",
         [](RuntimeHmi& hmi, const std::string& name) { AddWidget(hmi, kHmiWidgetVisionStart, name); },
         RuntimePage},
        {"runtime vision start and stop buttons",
         [](RuntimeHmi& hmi, const std::string& name) {
             HmiWidget& pair = AddWidget(hmi, kHmiWidgetVisionStartStop, name);
             pair.vision_run_display = 1;
             pair.vision_start_text = name;
             pair.vision_stop_text = name;
         },
         RuntimePage},
    };
    return places;
}

class LiteralNames : public HeadlessGuiTest {
protected:
    // Every vertex the frame drew, in every window; the frame is drawn until its layout settles.
    int VerticesShowing(const Place& place, const std::string& name)
    {
        auto hmi = MakeHmi();
        hmi->CreateSampleProject();
        hmi->widgets.clear();
        hmi->current_page_id = hmi->pages.front().id;
        place.name(*hmi, name);
        int vertices = 0;
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            place.draw(*hmi);
            ImGui::Render();
            vertices = 0;
            const ImDrawData* data = ImGui::GetDrawData();
            for (int i = 0; i < data->CmdListsCount; ++i) vertices += data->CmdLists[i]->VtxBuffer.Size;
        }
        return vertices;
    }
};

// "#" and "x" are as wide in the test font: a place that shows the whole name draws as many
// vertices for "泵##1" as for "泵xx1", one that cuts the name at "##" draws fewer.
TEST_F(LiteralNames, EveryPlaceShowsANameWithTheIdSeparatorWhole)
{
    for (const Place& place : Places())
        for (const std::string name : {"泵##1", "A###B"}) {
            SCOPED_TRACE(std::string(place.where) + " " + name);
            std::string same_width = name;
            std::replace(same_width.begin(), same_width.end(), '#', 'x');
            const int shown = VerticesShowing(place, name);
            EXPECT_EQ(shown, VerticesShowing(place, same_width));
            EXPECT_GT(shown, VerticesShowing(place, "")) << "the place shows no name at all";
        }
}

}  // namespace
