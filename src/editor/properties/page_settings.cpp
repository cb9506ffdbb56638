/*
 * Draws the settings of one page: name, kind, role, enter and leave events, canvas size,
 * background and underlays. Edits go directly into the HmiPage and raise `modified`. The order
 * matters in places: the common-page box is handled before the popup box it disables, and a common
 * page returns before the underlay rows. Underlays are stored as page ids, with 0 for none.
 */
#include <imgui.h>

#include <algorithm>

#include "editor/properties/property_fields.h"
#include "editor/properties/property_host.h"
#include "editor/properties/property_pages.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "window/literal_label.h"
#include "window/separator_text.h"
#include "window/wrapped_text.h"

namespace {

// The pointer belongs to the page's own name, so it holds only while the page list and that name
// are unchanged. Null means no page has the id.
const char* PageName(const HmiProjectModel& model, int id) {
    for (const HmiPage& page : model.pages)
        if (page.id == id) return page.name.c_str();
    return nullptr;
}

// A common page drawn beneath the edited one; never the page itself or a page that is not common.
void DrawUnderlayCombo(HmiProjectModel& model, const char* label, int self_id, int& underlay, bool& modified) {
    // An id whose page no longer exists previews as none, like 0. The row for none is highlighted
    // only for a true 0, so picking it also clears a stale id.
    const char* preview = PageName(model, underlay);
    if (!LiteralBeginCombo(label, preview != nullptr ? preview : "无")) return;
    if (ImGui::Selectable("无", underlay == 0)) {
        underlay = 0;
        modified = true;
    }
    for (const HmiPage& candidate : model.pages) {
        // The edited page is skipped so that it cannot lie beneath itself.
        if (!candidate.common || candidate.id == self_id) continue;
        ImGui::PushID(candidate.id);
        if (LiteralSelectable(candidate.name, candidate.id == underlay)) {
            underlay = candidate.id;
            modified = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void DrawBackgroundSettings(hmi::PropertyHost& host, HmiPage& page, bool& modified) {
    if (PropertyCheckbox("跟随界面主题", page.follow_theme)) modified = true;
    if (hmi::panel::ColorRow("背景颜色", page.background)) {
        // Picking a colour ends theme following, so the page keeps the picked colour as its own
        // choice.
        page.follow_theme = false;
        modified = true;
    }
    // Gives the picture path field a separate identity per page, as for the page name.
    ImGui::PushID(page.id);
    if (hmi::panel::TextRow("背景图片", page.background_image)) modified = true;
    ImGui::PopID();
    // Without a chooser the button is not drawn and the path can still be typed. SameLine belongs
    // inside the branch, since it places the clear button beside the choose button.
    if (host.HasImageChooser()) {
        if (hmi::panel::ChooseImageButton(host, "选择背景图片…", page.background_image)) modified = true;
        ImGui::SameLine();
    }
    if (ImGui::Button("清除背景")) {
        page.background_image.clear();
        modified = true;
    }
    if (PropertyCombo("背景显示", page.background_image_mode, hmi::panel::kImageModes)) modified = true;
    if (hmi::panel::ColorRow("边框颜色", page.border_color)) modified = true;
    if (PropertyDragFloat("边框宽度", page.border_width, 0.2f, 0.0f, 20.0f)) modified = true;
    if (PropertyDragFloat("圆角", page.corner_radius, 0.5f, 0.0f, 80.0f)) modified = true;
}

}  // namespace

namespace hmi::panel {

void DrawPageSettings(const Panel& panel, HmiPage& page, bool& modified) {
    SeparatorText("页面属性");
    // Each page's text fields are items of their own, so one page's undo history never reaches another.
    ImGui::PushID(page.id);
    if (TextRow("页面名称", page.name)) modified = true;
    ImGui::PopID();
    if (ImGui::Checkbox("公共页面", &page.common)) {
        // A page is not left both common and popup: ticking common clears popup, and the popup box
        // stays disabled while common is set.
        if (page.common) page.popup = false;
        modified = true;
    }
    ImGui::BeginDisabled(page.common);
    if (ImGui::Checkbox("弹出页面", &page.popup)) modified = true;
    ImGui::EndDisabled();
    // Role 3 selects row 2, and an out-of-range role such as 0 shows row 0. The stored role is
    // rewritten only when a row is chosen.
    int role = std::clamp(page.required_role, 1, 3) - 1;
    if (ImGui::Combo("页面最低权限", &role, kRoles, 3)) {
        page.required_role = role + 1;
        modified = true;
    }
    PropertyHint("运行时页面导航、页签和弹出页都会检查；编辑和离线预览不限制。");
    if (page.popup) WrappedText("通过按钮打开，关闭后返回原页面；窗口大小使用设计宽高。");
    // While the header is closed neither event is drawn, and both keep their stored steps.
    if (ImGui::CollapsingHeader("页面进入 / 离开事件")) {
        DrawPageEventAction(panel.model, panel.editor, panel.host, "进入页面", page.on_enter, modified);
        DrawPageEventAction(panel.model, panel.editor, panel.host, "离开页面", page.on_leave, modified);
    }
    // Typed sizes are not limited by the drag; the page must stay within what the canvas takes.
    if (PropertyDragFloat("设计宽度 (px)", page.design_width, 1.0f, 320.0f, 16384.0f)) modified = true;
    // Applied on every draw, not just after an edit: a typed 100 becomes 320 and 20000 becomes
    // 16384.
    page.design_width = ClampField(page.design_width, 320.0f, 16384.0f);
    if (PropertyDragFloat("设计高度 (px)", page.design_height, 1.0f, 240.0f, 16384.0f)) modified = true;
    page.design_height = ClampField(page.design_height, 240.0f, 16384.0f);
    DrawBackgroundSettings(panel.host, page, modified);
    // A common page gets no underlay rows, so layers cannot be nested from this panel.
    if (page.common) return;
    SeparatorText("公共底层页面");
    DrawUnderlayCombo(panel.model, "底层", page.id, page.underlay_bottom, modified);
    DrawUnderlayCombo(panel.model, "中层", page.id, page.underlay_middle, modified);
    DrawUnderlayCombo(panel.model, "上层", page.id, page.underlay_top, modified);
    PropertyHint("编辑主页时：底层蓝色、中层紫色、上层橙色边框，仅用于区分，不影响运行显示。");
}

}  // namespace hmi::panel
