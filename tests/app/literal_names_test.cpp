/*
 * Checks that names typed by the user are drawn whole where the GUI library could take "##" for
 * the start of an id. A table of places pairs a function that puts a name into a project with one
 * that draws the window showing it. The fixture builds fresh state for each measurement, draws a
 * few frames and counts the vertices of the last one. The test compares the count for a name with
 * that for a text of equal width without separators, and with that for an empty name.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks/check_windows.h"
#include "checks/check_windows_state.h"
#include "checks/check_windows_test_host.h"
#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "editor/alarm_rule_window.h"
#include "editor/designer_test_host.h"
#include "editor/designer_window.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_test_host.h"
#include "editor/macro_window.h"
#include "editor/properties/property_pickers.h"
#include "editor/properties/test_property_host.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_page.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/trend_page.h"
#include "support/headless_gui_test.h"

namespace {

// A project model with each window's state and a test port of each subsystem over it.
struct Windows {
    // The model and the editor state come before the test ports because the ports are constructed
    // from them; members are initialised in the order they are declared.
    TestProjectModel model;
    hmi::EditorState editor;
    // Alarm events are ignored, as the measurements concern drawing alone.
    hmi::RuntimeState runtime{[](const hmi::AlarmEvent&) {}};
    hmi::CheckWindowsState checks;
    hmi::DisplayState display;
    TestDesignerHost designer_host{model, editor};
    TestDisplayHost display_host{model};
    TestPropertyHost property_host{model};
    TestEditorWindowsHost windows_host{model};
    TestRuntimeHost runtime_host;
    TestCheckWindowsHost check_host{model};
};

// A place of the program that shows a name the user typed: `name` gives the project a thing of
// that name, `draw` draws the place in one frame.
struct Place {
    const char* where;
    std::function<void(Windows&, const std::string&)> name;
    std::function<void(Windows&)> draw;
};

// The pickers are parts of a form and need a window around them. Its position and size are fixed,
// so the frame around them is the same for each name compared.
void InForm(const std::function<void()>& draw) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f));
    ImGui::Begin("form");
    draw();
    ImGui::End();
}

// The runtime page as the program's main window holds it.
void RuntimePage(Windows& w) {
    // The drawing call wants a flag to report changes to; nobody reads it, so one static serves
    // all calls.
    static bool modified = false;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
    hmi::DrawRuntimePage(w.model, w.display, w.display_host, false, modified, false);
}

// The reference points into the model's widget vector and is valid only until the next widget is
// added. The widget goes onto the current page, so that page has to be chosen before the call.
HmiWidget& AddWidget(HmiProjectModel& model, int type, const std::string& text) {
    HmiWidget widget;
    widget.id = model.next_widget_id++;
    widget.page_id = model.current_page_id;
    widget.type = type;
    widget.text = text;
    widget.x = 20;
    widget.y = 20;
    widget.width = 200;
    widget.height = 40;
    model.widgets.push_back(widget);
    return model.widgets.back();
}

const std::vector<Place>& Places() {
    // These are statics because the functions in the table use them without capturing them and run
    // long after this function has returned. The device and tag pickers share `binding`, so each
    // sets it in its name step before it is drawn.
    static bool modified = false;
    static int binding = 0;
    static std::string area = "D";
    static int number = 0;
    static const std::vector<Place> places = {
        {"designer page tab", [](Windows& w, const std::string& name) { w.model.pages.front().name = name; },
         [](Windows& w) { hmi::DrawDesigner(w.model, w.editor, w.designer_host, modified); }},
        {"runtime page tab", [](Windows& w, const std::string& name) { w.model.pages.front().name = name; },
         RuntimePage},
        {"device combo face",
         [](Windows& w, const std::string& name) {
             // The list is replaced by this one device and `binding` points at its id, so the
             // closed combo has the name to show as its current choice.
             HmiDevice device;
             device.id = 3;
             device.name = name;
             w.model.devices = {device};
             binding = 3;
         },
         [](Windows& w) {
             InForm([&] {
                 hmi::DrawDeviceAreaPicker(w.model, w.property_host, "读取：", binding, area, number, modified);
             });
         }},
        {"tag picker face",
         [](Windows& w, const std::string& name) {
             HmiTag tag;
             tag.id = 4;
             tag.name = name;
             w.model.tags = {tag};
             binding = 4;
         },
         [](Windows& w) {
             InForm([&] { hmi::DrawTagPicker(w.model, w.editor, w.property_host, "变量", binding, false); });
         }},
        {"alarm rule header and group filter",
         [](Windows& w, const std::string& name) {
             // The same name goes into the content and the group, so one drawing covers both the
             // rule's header and the group filter.
             HmiAlarmRule rule;
             rule.id = 1;
             rule.content = name;
             rule.group = name;
             w.model.alarms = {rule};
             w.editor.alarm_filter_group = 1;
             w.editor.show_alarm_rules = true;
         },
         [](Windows& w) { hmi::DrawAlarmRules(w.model, w.editor, w.windows_host, modified); }},
        {"macro header",
         [](Windows& w, const std::string& name) {
             HmiMacro macro;
             macro.id = 1;
             macro.name = name;
             macro.steps.assign(1, HmiMacroStep{7, 0, 0.0, 0, 1});
             // The macro is added to the list, not put in place of it; whatever else is there
             // looks the same for each name and does not disturb the comparison.
             w.model.restricted_macros.push_back(macro);
             w.editor.show_macros = true;
         },
         [](Windows& w) { hmi::DrawMacros(w.model, w.editor, w.windows_host, modified); }},
        {"recipe combo face",
         [](Windows& w, const std::string& name) {
             HmiRecipe recipe;
             recipe.id = 4;
             recipe.name = name;
             w.model.recipes = {recipe};
             w.runtime.show_recipes = true;
         },
         [](Windows& w) { hmi::DrawRecipes(w.model, w.runtime, w.runtime_host, false, modified); }},
        {"trend curve combo face",
         [](Windows& w, const std::string& name) {
             // The chart's selected tag is the named one, so its combo shows the name without
             // being opened.
             HmiTag tag;
             tag.id = 4;
             tag.name = name;
             w.model.tags = {tag};
             w.runtime.trend_chart_tag = 4;
             w.runtime.show_trends = true;
         },
         [](Windows& w) { hmi::DrawTrends(w.model, w.runtime, w.runtime_host, false, modified); }},
        {"read test device combo face",
         [](Windows& w, const std::string& name) {
             HmiDevice device;
             device.id = 3;
             device.name = name;
             device.enabled = true;
             w.model.devices = {device};
             w.checks.show_comm_diagnostics = true;
         },
         [](Windows& w) { hmi::DrawCommDiagnostics(w.model, w.checks, w.check_host); }},
        {"runtime switch",
         [](Windows& w, const std::string& name) {
             // The name is given to the widget's text and to each of its state texts, so it is on
             // screen whichever state the switch is in.
             HmiWidget& toggle = AddWidget(w.model, kHmiWidgetToggleSwitch, name);
             for (std::string& state : toggle.state_texts) state = name;
         },
         RuntimePage},
        {"runtime vision button",
         [](Windows& w, const std::string& name) { AddWidget(w.model, kHmiWidgetVisionStart, name); }, RuntimePage},
        {"runtime vision start and stop buttons",
         [](Windows& w, const std::string& name) {
             HmiWidget& pair = AddWidget(w.model, kHmiWidgetVisionStartStop, name);
             // Both button texts carry the name, so a separator cut from either one lowers the
             // vertex count.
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
    int VerticesShowing(const Place& place, const std::string& name) {
        // A new set of windows for each measurement keeps the name and open flags of one place
        // from reaching the next.
        auto windows = std::make_unique<Windows>();
        HmiProjectModel& model = windows->model;
        model.CreateSampleProject();
        // The sample project's own widgets would add vertices of their own to the runtime page.
        model.widgets.clear();
        model.current_page_id = model.pages.front().id;
        // The naming step runs after the page is chosen, because AddWidget places its widget on
        // the current page.
        place.name(*windows, name);
        int vertices = 0;
        // The sum restarts in each of the three frames, so the result is that of the last frame
        // and not a total.
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            place.draw(*windows);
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
TEST_F(LiteralNames, EveryPlaceShowsANameWithTheIdSeparatorWhole) {
    for (const Place& place : Places())
        for (const std::string name : {"泵##1", "A###B"}) {
            SCOPED_TRACE(std::string(place.where) + " " + name);
            // The replacement keeps the length: "A###B" becomes "AxxxB". It works on bytes, which
            // leaves the Chinese character intact because '#' never occurs inside a multi-byte
            // UTF-8 sequence.
            std::string same_width = name;
            std::replace(same_width.begin(), same_width.end(), '#', 'x');
            const int shown = VerticesShowing(place, name);
            EXPECT_EQ(shown, VerticesShowing(place, same_width));
            // A place that drew no name would give equal counts above; comparing with the empty
            // name rules that out.
            EXPECT_GT(shown, VerticesShowing(place, "")) << "the place shows no name at all";
        }
}

}  // namespace
