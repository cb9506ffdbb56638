/*
 * Draws the window that assigns pictures to the selected image widget or, without one, to the
 * current page's background, and lists the references the project uses. The choose, clear,
 * thumbnail and apply controls all go through SetImageReference, which checks role and target
 * before it edits the model in one step. The caller's modified flag is set only when that call
 * reports success.
 */
#include <imgui/imgui.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "display/display_host.h"
#include "display/display_state.h"
#include "display/runtime_display.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "model/storage/path_utf8.h"

namespace {

constexpr const char* kHelp =
    "PNG / JPG / BMP：32MB、4096×4096。SVG：256KB、512元素、400万渲染像素；支持基础形状/路径/渐变，文字须转路径，"
    "不支持脚本、外链、CSS、滤镜、动画。SVG按原始尺寸缓存显示，不是路径编辑器。保存时携带原SVG到同名.assets目录"
    "（256张/256MB）。清除引用不删除原文件。";

// The selected image widget on the current page, else null: the window then works on the page.
HmiWidget* TargetWidget(HmiProjectModel& model, const hmi::DisplayHost& host) {
    const int primary = host.PrimaryWidget();
    return model.widgets.FindIf([&model, primary](const HmiWidget& widget) {
        return widget.id == primary && widget.page_id == model.current_page_id && widget.type == kHmiWidgetImage;
    });
}

// The set merges a picture used in several places into one row, in sorted order, and gives each
// row a distinct ID.
std::set<std::string> ProjectReferences(const HmiProjectModel& model) {
    std::set<std::string> references;
    for (const HmiWidget& widget : model.widgets) {
        if (!widget.image_path.empty()) references.insert(widget.image_path);
    }
    for (const HmiPage& page : model.pages) {
        if (!page.background_image.empty()) references.insert(page.background_image);
    }
    return references;
}

}  // namespace

// Returns false without touching the model when the role is missing, the widget is locked or
// linked to a master, or there is neither widget nor page. An empty reference clears the picture;
// setting the same one again still counts as a change.
bool hmi::SetImageReference(HmiProjectModel& model, DisplayHost& host, const std::string& reference) {
    if (!host.HasRole(kHmiRoleEngineer)) return false;
    const HmiWidget* target = TargetWidget(model, host);
    if (target != nullptr && (target->locked || target->vector_master_id != 0)) return false;
    const auto on_current_page = [&model](const HmiPage& p) { return p.id == model.current_page_id; };
    // The const lookup only reads; the writable one waits for the edit step.
    if (target == nullptr && std::as_const(model.pages).FindIf(on_current_page) == nullptr) return false;
    model.RunEditStep([&] {
        // Reached for writing inside the step, so that the step sees the change.
        HmiWidget* widget = TargetWidget(model, host);
        // The checks above found a widget or a page, so page is not null in the else branch below.
        HmiPage* page = widget == nullptr ? model.pages.FindIf(on_current_page) : nullptr;
        if (widget != nullptr) {
            widget->image_path = reference;
            widget->vector_symbol = -1;
        } else {
            page->background_image = reference;
        }
    });
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiImage", "image reference changed");
    return true;
}

void hmi::DrawImageResources(HmiProjectModel& model, DisplayState& display, DisplayHost& host, bool& modified) {
    if (!display.image_resources_open) return;
    ImGui::SetNextWindowSize(ImVec2(680.0f, 600.0f), ImGuiCond_FirstUseEver);
    // ImGui wants End even when Begin returns false for a collapsed window.
    if (!ImGui::Begin("图片资源", &display.image_resources_open)) {
        ImGui::End();
        return;
    }
    const HmiWidget* widget = TargetWidget(model, host);
    ImGui::TextWrapped(
        "%s", widget == nullptr ? "应用到当前页面背景。" : "应用到选中的图片控件；要修改页面背景，请先点画布空白。");
    if (widget != nullptr && widget->vector_master_id != 0)
        ImGui::TextWrapped("%s", "当前控件关联外观母版；请在属性中解除关联后再换为图片。");
    if (ImGui::Button("选择本地图片…")) {
        const std::filesystem::path chosen = host.ChooseImageFile();
        // An empty path means no file was chosen and leaves the reference as it is.
        if (!chosen.empty() && SetImageReference(model, host, PathToUtf8(chosen))) modified = true;
    }
    ImGui::SameLine();
    // Only raises a request: dropping textures at this point could pull them from under draw
    // commands already recorded for this frame.
    if (ImGui::Button("刷新图片")) display.image_cache_refresh_requested = true;
    ImGui::SameLine();
    if (ImGui::Button("清除引用") && SetImageReference(model, host, "")) modified = true;
    ImGui::TextWrapped("%s", kHelp);
    ImGui::Separator();
    ImGui::TextUnformatted("本工程已引用图片");
    // The loop runs over a copy of the references, so applying one inside it does not disturb the
    // iteration.
    for (const std::string& reference : ProjectReferences(model)) {
        // Every row reuses the labels "thumbnail" and "应用"; the pushed reference keeps their IDs
        // apart.
        ImGui::PushID(reference.c_str());
        // Taken before the button moves the cursor, so that the picture lands exactly on the
        // clickable area.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::InvisibleButton("thumbnail", ImVec2(120.0f, 80.0f)) && SetImageReference(model, host, reference))
            modified = true;
        DrawImage(model, display, reference, 0, at, ImVec2(at.x + 120.0f, at.y + 80.0f), true);
        ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::TextUnformatted(reference.c_str());
        // Resolved again for the size or the error text, as DrawImage returns nothing.
        const HmiImage image = ResolveImage(model, display, reference);
        if (image.texture != nullptr)
            ImGui::Text("%d × %d", image.width, image.height);
        else
            ImGui::TextUnformatted(image.error.c_str());
        if (ImGui::Button("应用") && SetImageReference(model, host, reference)) modified = true;
        ImGui::EndGroup();
        ImGui::Separator();
        ImGui::PopID();
    }
    ImGui::End();
}
