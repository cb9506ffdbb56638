/*
 * Draws the palette window: buttons that open other windows, then a page manager, a list of the
 * current page's widgets or the tiles to drag onto the canvas, depending on palette_mode. It
 * mostly leaves requests in EditorState or calls the host; page changes go through the page
 * commands, which report whether the project changed. A tile creates no widget itself but records
 * the pending type and offers a drag payload.
 */
#include "editor/palette_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/page_commands.h"
#include "editor/palette_layout.h"
#include "editor/widget_type_icon.h"
#include "model/records/enumeration_names.h"
#include "model/records/enumerations.h"
#include "window/literal_label.h"
#include "window/separator_text.h"
#include "window/string_input.h"

namespace {

constexpr float kTile = 64.0f;
constexpr float kTileSpacing = 7.0f;

// Not saved: the window opens on the page manager each run.
int palette_mode = 1;
std::string palette_search;
std::string object_filter;

// Types left out here get no tile, but widgets of these types still appear in the object list.
bool PaletteOffers(int type) { return type != kHmiWidgetNumericInput && type != kHmiWidgetToggleSwitch; }

// Returns true while this tile is being dragged.
bool DrawTile(hmi::EditorState& state, hmi::DesignerHost& host, int type) {
    const char* name = hmi::WidgetTypeName(type);
    ImGui::PushID(type);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Takes the mouse input and the layout space; all that is visible is painted over it through
    // the draw list.
    ImGui::InvisibleButton("widget_icon", ImVec2(kTile, kTile));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + kTile, min.y + kTile);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.AddRectFilled(min, max, ImGui::GetColorU32(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button), 3.0f);
    list.AddRect(min, max, ImGui::GetColorU32(hovered ? ImGuiCol_CheckMark : ImGuiCol_Border), 3.0f, 0,
                 hovered ? 2.0f : 1.0f);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    // The insets leave a 44 by 40 pixel box for the icon, with the strip below it for the name.
    DrawWidgetTypeIcon(list, type, ImVec2(min.x + 10, min.y + 3), ImVec2(max.x - 10, max.y - 21), ink);
    const float width = ImGui::CalcTextSize(name).x;
    list.PushClipRect(min, max, true);
    // Centers the name but starts it no further left than 2 pixels inside the tile. A 30 pixel
    // name starts at 17; a 100 pixel one would start at -18, so it starts at 2 and the clip
    // rectangle cuts its end.
    list.AddText(ImVec2(std::max(min.x + (kTile - width) / 2, min.x + 2), max.y - 22), ink, name);
    list.PopClipRect();
    if (hovered) ImGui::SetTooltip("%s\n按住左键拖入画布，在鼠标位置松开", name);
    bool dragging = false;
    // Attaches to the last item, the invisible button, so no other item may be submitted in
    // between.
    if (ImGui::BeginDragDropSource()) {
        state.pending_widget_type = type;
        // Cleared so that a vector symbol chosen earlier does not stay pending beside the widget
        // type.
        state.pending_vector_symbol = -1;
        host.EndComponentDrag();
        // ImGui copies the payload, so the address of a parameter is enough.
        ImGui::SetDragDropPayload("HMI_WIDGET", &type, sizeof type);
        // Inside the drag source the current window is the drag tooltip, so its own draw list is
        // fetched instead of reusing list. Dummy reserves the space, because painting does not
        // advance the layout.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(44, 44));
        DrawWidgetTypeIcon(*ImGui::GetWindowDrawList(), type, at, ImVec2(at.x + 44, at.y + 44), ink);
        ImGui::SameLine();
        ImGui::TextUnformatted(name);
        ImGui::EndDragDropSource();
        dragging = true;
    }
    ImGui::PopID();
    return dragging;
}

// Lists the widgets of the current page; a click makes one the sole selection, which the canvas
// shares through EditorState.
void DrawObjectList(const HmiProjectModel& model, hmi::EditorState& state, hmi::DesignerHost& host) {
    ImGui::TextWrapped("当前页面对象；单击打开属性，画布选中同一对象。");
    ImGui::SetNextItemWidth(-1.0f);
    InputString("##object_search", object_filter,
                {.max_bytes = kMaxUnsavedTextBytes, .hint = "按编号、名称、类型或地址筛选"});
    int listed = 0;
    int on_page = 0;
    for (const HmiWidget& widget : model.widgets) {
        if (widget.page_id != model.current_page_id) continue;
        ++on_page;
        std::string label = "#";
        label.append(std::to_string(widget.id)).append("  ").append(widget.name);
        if (widget.direct_address)
            label.append("  [").append(widget.read_area).append(std::to_string(widget.read_address)).append("]");
        // The searched text is longer than the label shown: it adds the type name and, for direct
        // addresses, the write address. A widget can therefore match on text its row does not
        // show. The match is a plain, case-sensitive substring search.
        std::string search = label;
        search.append(" ").append(hmi::WidgetTypeName(widget.type));
        if (widget.direct_address)
            search.append(" ").append(widget.write_area).append(std::to_string(widget.write_address));
        if (!object_filter.empty() && search.find(object_filter) == std::string::npos) continue;
        ++listed;
        ImGui::PushID(widget.id);
        if (LiteralSelectable(label, widget.id == state.primary_widget_id, ImGuiSelectableFlags_AllowDoubleClick)) {
            state.primary_widget_id = widget.id;
            state.selected_widget_ids = {widget.id};
            // The first click of the pair has already selected the widget; the second also opens
            // its properties.
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) host.OpenProperties(widget.id);
        }
        ImGui::PopID();
    }
    ImGui::TextDisabled("显示 %d / %d 个对象", listed, on_page);
}

}  // namespace

// A row of n tiles is 71n - 7 wide, so one spacing is added before dividing by 71. 135 gives 142 /
// 71 = 2 columns, 134 only 1, and a width of 50 is raised from 0 to 1.
int PaletteColumns(float available_width) {
    return std::max(1, static_cast<int>((available_width + kTileSpacing) / 71.0f));
}

namespace hmi {

void DrawPageManager(HmiProjectModel& model, EditorState& state, bool& modified) {
    if (!ImGui::CollapsingHeader("页面管理", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::TextDisabled("选择页面；右键管理");
    // The menu choice is carried out after the loop, since copying or deleting changes the page
    // list being walked.
    enum class Choice { None, Copy, Delete } choice = Choice::None;
    int chosen_page = 0;
    for (const HmiPage& page : model.pages) {
        ImGui::PushID(page.id);
        if (LiteralSelectable(page.name, page.id == model.current_page_id)) {
            // Switching pages is a matter of view, so modified is not raised; the selection goes
            // as it belongs to the page left.
            model.current_page_id = page.id;
            state.selected_widget_ids.clear();
            state.primary_widget_id = 0;
        }
        if (ImGui::BeginPopupContextItem("页面操作")) {
            if (ImGui::MenuItem("复制页面")) choice = Choice::Copy;
            // Offered under the same condition that DeletePage checks itself.
            if (model.pages.size() > 1 && ImGui::MenuItem("删除页面")) choice = Choice::Delete;
            // Reached only in the row whose popup is open, so it records that row's page.
            if (choice != Choice::None) chosen_page = page.id;
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    // Opens on empty space only; a right click on a page row gets that row's own menu.
    if (ImGui::BeginPopupContextWindow("页面列表空白操作",
                                       ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems)) {
        if (ImGui::MenuItem("新建页面")) modified |= AddNewPage(model, state, state.designer_message);
        ImGui::EndPopup();
    }
    if (choice == Choice::Copy) modified |= CopyPage(model, state, chosen_page, state.designer_message);
    if (choice == Choice::Delete) modified |= DeletePage(model, state, chosen_page);
}

void DrawPalette(HmiProjectModel& model, EditorState& state, DesignerHost& host, bool& modified, bool& devices_open,
                 bool& tags_open) {
    if (!ImGui::Begin("组态控件")) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("设备")) devices_open = true;
    ImGui::SameLine();
    if (ImGui::Button("标签")) tags_open = true;
    ImGui::SameLine();
    if (ImGui::Button("报警配置")) state.show_alarm_rules = true;
    ImGui::SameLine();
    if (ImGui::Button("动作宏")) state.show_macros = true;
    ImGui::RadioButton("控件", &palette_mode, 0);
    ImGui::SameLine();
    ImGui::RadioButton("页面", &palette_mode, 1);
    ImGui::SameLine();
    ImGui::RadioButton("对象", &palette_mode, 2);
    if (palette_mode == 2) {
        DrawObjectList(model, state, host);
        // Object mode ends here, so End is needed before returning. The page mode below goes on to
        // the widget library, which the control mode shows alone.
        ImGui::End();
        return;
    }
    if (palette_mode == 1) {
        DrawPageManager(model, state, modified);
        ImGui::Separator();
    }
    SeparatorText("控件库");
    if (ImGui::Button("向量图库…")) state.show_vector_library = true;
    ImGui::SameLine();
    if (ImGui::Button("组件库…")) host.OpenComponentLibrary();
    ImGui::SetNextItemWidth(-1.0f);
    InputString("##widget_search", palette_search, {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索控件"});
    const int columns = PaletteColumns(ImGui::GetContentRegionAvail().x);
    // Counts only the tiles drawn, so types skipped by PaletteOffers or the search leave no gap.
    int column = 0;
    for (int type = 0; type < 16; ++type) {
        if (!PaletteOffers(type)) continue;
        if (!palette_search.empty() && std::string(WidgetTypeName(type)).find(palette_search) == std::string::npos)
            continue;
        // Column 0 starts a new row by leaving out SameLine. With three columns the counter runs
        // 0, 1, 2, 0, so the fourth tile wraps.
        if (column > 0) ImGui::SameLine(0.0f, kTileSpacing);
        DrawTile(state, host, type);
        column = (column + 1) % columns;
    }
    ImGui::Separator();
    ImGui::TextDisabled("拖入画布 · 悬停查看用途");
    ImGui::End();
}

}  // namespace hmi
