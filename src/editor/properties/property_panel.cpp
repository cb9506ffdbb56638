#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "editor/properties/property_fields.h"
#include "exchange/component_link_section.h"
#include "editor/properties/property_pages.h"
#include "model/records/enumerations.h"
#include "model/storage/path_utf8.h"
#include "shell/window/theme_colors.h"
#include "shell/window/wrapped_text.h"

namespace hmi::panel {

bool IsVectorWidget(const HmiWidget& widget) { return widget.type == kHmiWidgetImage && widget.vector_symbol >= 0; }

bool ChooseImageButton(RuntimeHmi& hmi, const char* label, std::string& field)
{
    if (!ImGui::Button(label) || !hmi.choose_image_file)
        return false;
    const std::filesystem::path chosen = hmi.choose_image_file();
    if (chosen.empty())
        return false;
    try {
        field = PathToUtf8(chosen);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace hmi::panel

namespace {

constexpr const char* kPageNames[] = {"常用", "数据", "动作", "外观"};

HmiPage* PageWithId(RuntimeHmi& hmi, int id)
{
    return hmi.pages.FindIf([id](const HmiPage& page) { return page.id == id; });
}

void DrawPageButtons(RuntimeHmi& hmi, int widget_id, int& current)
{
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = std::max((ImGui::GetContentRegionAvail().x - 3.0f * spacing) * 0.25f, 30.0f);
    for (int page = 0; page < 4; ++page) {
        if (page > 0)
            ImGui::SameLine();
        const bool chosen = page == current;
        if (chosen)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_HeaderActive));
        if (ImGui::Button(kPageNames[page], ImVec2(width, 28.0f))) {
            current = page;
            hmi.editor_state->property_pages[widget_id] = page;
        }
        if (chosen)
            ImGui::PopStyleColor();
    }
    ImGui::Separator();
}

void DrawMasterLink(RuntimeHmi& hmi, const HmiWidget& widget, bool& modified)
{
    if (ImGui::Button("外观母版…"))
        hmi.show_visual_masters = true;
    if (widget.vector_master_id == 0)
        return;
    WrappedText("关联母版 #" + std::to_string(widget.vector_master_id) +
                "：外观由母版管理；数据绑定和位置尺寸独立。要单独编辑，请先解除。");
    if (ImGui::Button("解除关联")) {
        // The master window shows a refusal; this panel only learns whether the model changed.
        if (hmi.LinkVisualMaster(widget.id, 0, hmi.master_message))
            modified = true;
    }
}

void DrawWidget(RuntimeHmi& hmi, HmiWidget& widget, bool full_window, bool& modified)
{
    const int type = std::clamp(widget.type, 0, 15);
    TextColoredReadable(AccentColor(), "#%d  %s", widget.id, hmi::panel::kWidgetKindNames[type]);
    ImGui::PushID(widget.id);
    if (!full_window) {
        if (ImGui::Button("完整属性…"))
            hmi.editor_state->full_properties_open = true;
        ImGui::SameLine();
        ImGui::TextDisabled("双击控件打开");
    }
    const auto remembered = hmi.editor_state->property_pages.find(widget.id);
    int page = remembered != hmi.editor_state->property_pages.end() ? std::clamp(remembered->second, 0, 3) : 0;
    const int widget_id = widget.id;
    DrawPageButtons(hmi, widget_id, page);
    ImGui::BeginChild("property_content", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (hmi::panel::IsVectorWidget(widget))
        DrawMasterLink(hmi, widget, modified);
    // A command above may have replaced the widget records; look the widget up again.
    HmiWidget* shown = hmi.FindWidget(widget_id);
    if (shown != nullptr)
        DrawComponentLinkSection(hmi, *shown, modified);
    shown = hmi.FindWidget(widget_id);
    if (shown != nullptr) {
        switch (page) {
        case 0: hmi::panel::DrawGeneralPage(hmi, *shown, modified); break;
        case 1: hmi::panel::DrawDataPage(hmi, *shown, modified); break;
        case 2: hmi::panel::DrawActionPage(hmi, *shown, modified); break;
        default: hmi::panel::DrawAppearancePage(hmi, *shown, modified); break;
        }
    }
    ImGui::EndChild();
    ImGui::PopID();
}

}  // namespace

void RuntimeHmi::OpenProperties(int widget_id)
{
    editor_state->primary_widget_id = widget_id;
    editor_state->full_properties_open = true;
    editor_state->properties_focus_requested = true;
}

void RuntimeHmi::DrawProperties(bool& modified, bool full_window)
{
    bool visible = false;
    if (full_window) {
        ImGui::SetNextWindowSize(ImVec2(760.0f, 760.0f), ImGuiCond_Appearing);
        if (editor_state->properties_focus_requested)
            ImGui::SetNextWindowFocus();
        editor_state->properties_focus_requested = false;
        visible = ImGui::Begin("控件完整属性", &editor_state->full_properties_open);
    } else {
        visible = ImGui::Begin("组态属性");
    }
    if (visible) {
        if (HmiWidget* widget = FindWidget(editor_state->primary_widget_id))
            DrawWidget(*this, *widget, full_window, modified);
        else if (HmiPage* page = PageWithId(*this, current_page_id))
            hmi::panel::DrawPageSettings(*this, *page, modified);
    }
    ImGui::End();
}
