/*
 * Draws the property panel, docked or as the larger window, for the primary widget or else for the
 * current page. DrawProperties opens the window and picks the subject; DrawWidget adds the
 * heading, the four page buttons and the chosen page inside a scrolling child. The editor state
 * carries the open flag, the focus request and the page last chosen for each widget id. Drawing a
 * section can replace the widget records, so DrawWidget keeps the id and finds the widget again
 * before each later use.
 */
#include "editor/properties/property_panel.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/editor_state.h"
#include "editor/properties/property_fields.h"
#include "editor/properties/property_host.h"
#include "editor/properties/property_pages.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "model/storage/path_utf8.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi::panel {

// Both tests are needed: a negative symbol number means none, and other widget types do not count
// even with a symbol set.
bool IsVectorWidget(const HmiWidget& widget) { return widget.type == kHmiWidgetImage && widget.vector_symbol >= 0; }

bool ChooseImageButton(PropertyHost& host, const char* label, std::string& field) {
    // The button is drawn even when the host has no chooser; a click then does nothing.
    if (!ImGui::Button(label) || !host.HasImageChooser()) return false;
    const std::filesystem::path chosen = host.ChooseImageFile();
    if (chosen.empty()) return false;
    try {
        // The conversion throws for a path it cannot express in UTF-8. It throws before the
        // assignment, so the field keeps its old text.
        field = PathToUtf8(chosen);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace hmi::panel

namespace {

using hmi::panel::Panel;

constexpr const char* kPageNames[] = {"常用", "数据", "动作", "外观"};

HmiPage* PageWithId(HmiProjectModel& model, int id) {
    return model.pages.FindIf([id](const HmiPage& page) { return page.id == id; });
}

void DrawPageButtons(hmi::EditorState& editor, int widget_id, int& current) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Four buttons share the row with three gaps: 424 pixels with a spacing of 8 gives (424 - 24)
    // / 4 = 100 each. The floor of 30 keeps the width usable in a very narrow panel.
    const float width = std::max((ImGui::GetContentRegionAvail().x - 3.0f * spacing) * 0.25f, 30.0f);
    for (int page = 0; page < 4; ++page) {
        if (page > 0) ImGui::SameLine();
        // Taken before the button, because a click changes `current`. Testing `current` again at
        // the pop would push and pop a different number of colours.
        const bool chosen = page == current;
        if (chosen) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_HeaderActive));
        if (ImGui::Button(kPageNames[page], ImVec2(width, 28.0f))) {
            current = page;
            // Remembered per widget, so selecting the widget again returns to the same page.
            editor.property_pages[widget_id] = page;
        }
        if (chosen) ImGui::PopStyleColor();
    }
    ImGui::Separator();
}

void DrawMasterLink(HmiProjectModel& model, const HmiWidget& widget, bool& modified) {
    if (ImGui::Button("外观母版…")) model.show_visual_masters = true;
    // Master id 0 means that no master is linked, so the notice and the unlink button are left
    // out.
    if (widget.vector_master_id == 0) return;
    WrappedText("关联母版 #" + std::to_string(widget.vector_master_id) +
                "：外观由母版管理；数据绑定和位置尺寸独立。要单独编辑，请先解除。");
    if (ImGui::Button("解除关联")) {
        // The master window shows a refusal; this panel only learns whether the model changed.
        if (model.LinkVisualMaster(widget.id, 0, model.master_message)) modified = true;
    }
}

void DrawWidget(const Panel& panel, HmiWidget& widget, bool full_window, bool& modified) {
    // Keeps the index within the sixteen kind names, so an unknown type takes the nearest end of
    // the table instead of reading past it.
    const int type = std::clamp(widget.type, 0, 15);
    TextColoredReadable(AccentColor(), "#%d  %s", widget.id, hmi::panel::kWidgetKindNames[type]);
    ImGui::PushID(widget.id);
    if (!full_window) {
        if (ImGui::Button("完整属性…")) panel.editor.full_properties_open = true;
        ImGui::SameLine();
        PropertyHint("双击控件打开");
    }
    const auto remembered = panel.editor.property_pages.find(widget.id);
    // A widget with no remembered page starts on the first one. The clamp keeps a remembered
    // number within the four pages.
    int page = remembered != panel.editor.property_pages.end() ? std::clamp(remembered->second, 0, 3) : 0;
    const int widget_id = widget.id;
    // Changes `page` by reference, so a click shows the new page in this same frame.
    DrawPageButtons(panel.editor, widget_id, page);
    ImGui::BeginChild("property_content", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (hmi::panel::IsVectorWidget(widget)) DrawMasterLink(panel.model, widget, modified);
    // A command above may have replaced the widget records; look the widget up again.
    HmiWidget* shown = panel.host.FindWidget(widget_id);
    if (shown != nullptr) panel.host.DrawComponentLinkSection(*shown, modified);
    // The component section may replace the records too, so the pointer from before it is not
    // reused. A null here leaves the content empty, while the child and the id are still closed
    // below.
    shown = panel.host.FindWidget(widget_id);
    if (shown != nullptr) {
        switch (page) {
        case 0: hmi::panel::DrawGeneralPage(panel, *shown, modified); break;
        case 1: hmi::panel::DrawDataPage(panel, *shown, modified); break;
        case 2: hmi::panel::DrawActionPage(panel, *shown, modified); break;
        default: hmi::panel::DrawAppearancePage(panel, *shown, modified); break;
        }
    }
    ImGui::EndChild();
    ImGui::PopID();
}

}  // namespace

namespace hmi {

// Only sets state; the window appears and takes focus when DrawProperties next runs with
// full_window true. An id of 0 that matches no widget leads to the page settings.
void OpenProperties(EditorState& editor, int widget_id) {
    editor.primary_widget_id = widget_id;
    editor.full_properties_open = true;
    editor.properties_focus_requested = true;
}

void DrawProperties(HmiProjectModel& model, EditorState& editor, PropertyHost& host, bool& modified, bool full_window) {
    bool visible = false;
    if (full_window) {
        ImGui::SetNextWindowSize(ImVec2(760.0f, 760.0f), ImGuiCond_Appearing);
        // Focus applies to the next Begin, so it must come first. The request is cleared at once,
        // otherwise the window would take focus in every frame.
        if (editor.properties_focus_requested) ImGui::SetNextWindowFocus();
        editor.properties_focus_requested = false;
        visible = ImGui::Begin("控件完整属性", &editor.full_properties_open);
    } else {
        visible = ImGui::Begin("组态属性");
    }
    if (visible) {
        const panel::Panel panel{model, editor, host};
        if (HmiWidget* widget = host.FindWidget(editor.primary_widget_id))
            DrawWidget(panel, *widget, full_window, modified);
        else if (HmiPage* page = PageWithId(model, model.current_page_id))
            panel::DrawPageSettings(panel, *page, modified);
    }
    // ImGui needs End after every Begin, even when Begin returned false for a collapsed window.
    ImGui::End();
}

}  // namespace hmi
