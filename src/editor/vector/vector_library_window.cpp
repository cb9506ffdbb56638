/*
 * Draws the symbol library with ImGui, rebuilding it on each call from values kept in EditorState:
 * search text, category, chosen symbol and message. DrawVectorLibrary draws the toolbar first and
 * the grid second, so a tile clicked in the grid reaches the toolbar buttons on the next frame.
 * The toolbar passes inserting, replacing and importing to the editing functions and collects
 * their results in modified. A drag changes no widget here; it records a pending symbol and widget
 * type in the editor state and attaches an ImGui payload.
 */
#include "editor/vector/vector_library_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "display/themed_widget.h"
#include "display/vector_symbols.h"
#include "editor/editor_state.h"
#include "editor/vector/svg_import_file.h"
#include "editor/vector/vector_host.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/string_input.h"

namespace {

constexpr float kTileSize = 96.0f;
constexpr float kTileGap = 8.0f;
// The position is the category number stored in the editor state: 0 shows all groups, and entry n
// stands for symbol group n - 1.
constexpr const char* kCategories[] = {"全部", "设备", "电气", "状态", "导航"};

// What the window draws over.
struct Library {
    HmiProjectModel& model;
    hmi::EditorState& editor;
    hmi::VectorHost& host;
};

// Decides only whether the replace button is enabled. ReplaceVectorSymbol checks again and also
// refuses widgets linked to a master, so an enabled button can still end in a message.
bool PrimaryIsReplaceable(const HmiProjectModel& model, const hmi::EditorState& editor) {
    for (const HmiWidget& widget : model.widgets) {
        if (widget.id == editor.primary_widget_id && widget.page_id == model.current_page_id)
            return widget.type == kHmiWidgetImage && !widget.locked;
    }
    return false;
}

// Must hold before the stored choice is used as an index for VectorSymbolAt.
bool ChosenSymbolValid(const hmi::EditorState& editor) {
    return editor.vector_selected_symbol >= 0 && editor.vector_selected_symbol < hmi::kVectorSymbolCount;
}

void DrawLibraryToolbar(const Library& lib, bool engineer, bool& modified) {
    ImGui::SetNextItemWidth(230.0f);
    InputString("##vector_search", lib.editor.vector_search,
                {.max_bytes = kMaxUnsavedTextBytes, .hint = "搜索名称 / 英文关键词"});
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150.0f);
    ImGui::Combo("类别", &lib.editor.vector_category, kCategories, IM_ARRAYSIZE(kCategories));

    const bool can_insert = engineer && ChosenSymbolValid(lib.editor);
    ImGui::BeginDisabled(!can_insert);
    if (ImGui::Button("插入页面中心")) {
        // Without a current page the click does nothing and leaves the message alone.
        if (const HmiPage* page = hmi::CurrentPage(lib.model)) {
            const ImVec2 at = VectorInsertPoint(*page);
            // The |= keeps a change reported earlier in the frame; a refused insert must not reset
            // the flag to false.
            modified |= hmi::InsertVectorWidget(lib.model, lib.editor, lib.editor.vector_selected_symbol, at.x, at.y,
                                                lib.editor.vector_message);
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!can_insert || !PrimaryIsReplaceable(lib.model, lib.editor));
    if (ImGui::Button("替换所选图形"))
        modified |= hmi::ReplaceVectorSymbol(lib.model, lib.editor.primary_widget_id, lib.editor.vector_selected_symbol,
                                             lib.editor.vector_message);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextDisabled(
        "%s", ChosenSymbolValid(lib.editor) ? hmi::VectorSymbolAt(lib.editor.vector_selected_symbol).name : "");

    const bool can_import = engineer && lib.host.HasSvgChooser();
    ImGui::BeginDisabled(!can_import);
    if (ImGui::Button("SVG → 可编辑…")) modified |= RunSvgImport(lib.model, lib.editor, lib.host);
    ImGui::EndDisabled();
    // IsItemHovered refers to the last item submitted, so this has to stay directly behind the
    // import button.
    if (can_import && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
        ImGui::TextUnformatted(
            "基础图形按原尺寸居中，超页等比缩小；多对象成组、可撤销。支持独立实体、孔洞和单独填充/描边透明度；"
            "渐变、组透明度等需整体合成的效果整次拒绝，可作为SVG图片保留。");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    // The message goes through "%s" because it may hold exception text, in which a percent sign
    // would otherwise be read as a format.
    if (!lib.editor.vector_message.empty()) ImGui::TextWrapped("%s", lib.editor.vector_message.c_str());
}

void DrawSymbolTile(const Library& lib, int symbol, bool engineer) {
    const hmi::VectorSymbolInfo& info = hmi::VectorSymbolAt(symbol);
    // All tiles share the label "##symbol"; the pushed id is what keeps their buttons apart.
    ImGui::PushID(symbol);
    // Taken before the button, which moves the cursor on; the preview, name and frame below are
    // placed relative to this corner.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    if (ImGui::Button("##symbol", ImVec2(kTileSize, kTileSize))) lib.editor.vector_selected_symbol = symbol;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s · %s\n单击选择 / 左键拖入画布 / 在属性调整旋转、镜像和颜色", info.name, info.keyword);
    if (engineer && ImGui::BeginDragDropSource()) {
        // Ends a component drag first, then marks this symbol as the pending one, so that two
        // drags do not compete.
        lib.host.DropComponentDrag();
        lib.editor.pending_vector_symbol = symbol;
        lib.editor.pending_widget_type = kHmiWidgetImage;
        // ImGui copies the payload, so passing the address of a parameter is fine. A receiver has
        // to read it as one int.
        ImGui::SetDragDropPayload("HMI_VECTOR", &symbol, sizeof symbol);
        ImGui::TextUnformatted(info.name);
        ImGui::EndDragDropSource();
    }
    // A temporary widget that never enters the model; it exists so that the tile is drawn by the
    // same routine as a vector widget.
    HmiWidget preview;
    preview.type = kHmiWidgetImage;
    preview.vector_symbol = symbol;
    preview.background_transparent = true;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    // The picture takes 72 x 65 pixels and ends at y 70, above the name, which starts at 96 - 22 =
    // 74.
    hmi::DrawAnimatedVectorWidget(list, hmi::ThemedWidget(preview), ImVec2(min.x + 12.0f, min.y + 5.0f),
                                  ImVec2(min.x + 84.0f, min.y + 70.0f), 0.0, true, false, 0.0);
    const float name_width = ImGui::CalcTextSize(info.name).x;
    list.AddText(ImVec2(min.x + (kTileSize - name_width) * 0.5f, min.y + kTileSize - 22.0f),
                 ImGui::GetColorU32(ImGuiCol_Text), info.name);
    if (symbol == lib.editor.vector_selected_symbol) {
        list.AddRect(min, ImVec2(min.x + kTileSize, min.y + kTileSize), ImGui::GetColorU32(ImGuiCol_CheckMark), 3.0f, 0,
                     2.0f);
    }
    ImGui::PopID();
}

void DrawSymbolGrid(const Library& lib, bool engineer) {
    ImGui::Separator();
    // The negative height leaves 48 pixels below the grid for the help text. The scrollbar is
    // always present, so the usable width, and with it the column count, does not jump when a
    // filter shortens the list.
    ImGui::BeginChild("vector_grid", ImVec2(0.0f, -48.0f), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    const int columns = VectorGridColumns(ImGui::GetContentRegionAvail().x);
    int shown = 0;
    for (int symbol = 0; symbol < hmi::kVectorSymbolCount; ++symbol) {
        if (!VectorSymbolShown(symbol, lib.editor.vector_category, lib.editor.vector_search)) continue;
        // Counts tiles shown, not symbol numbers, so filtered symbols leave no holes. With 7
        // columns, tiles 0, 7 and 14 start a row.
        if (shown % columns != 0) ImGui::SameLine(0.0f, kTileGap);
        DrawSymbolTile(lib, symbol, engineer);
        ++shown;
    }
    if (shown == 0) ImGui::TextDisabled("没有匹配的符号");
    ImGui::EndChild();
    ImGui::TextWrapped(
        "填充只作用于闭合区域；可在常用属性启用变量状态变色。符号只读，不触发设备；未知数据用灰色和问号表示。"
        "工程迁移和组件复制保留参数。");
}

}  // namespace

// The symbol must be in range, as it is looked up before any filter applies. Category and search
// must both match; category 2 lets through group 1 only.
bool VectorSymbolShown(int symbol, int category, std::string_view search) {
    const hmi::VectorSymbolInfo& info = hmi::VectorSymbolAt(symbol);
    if (category != 0 && info.group != category - 1) return false;
    if (search.empty()) return true;
    const std::string haystack = std::string(info.name) + " " + info.keyword;
    return haystack.find(search) != std::string::npos;
}

// The last tile needs no gap after it, so one gap is added to the width: 720 gives 728 / 104 = 7
// columns, 719 gives 6. The minimum of 1 also keeps the grid's modulo from dividing by zero.
int VectorGridColumns(float available_width) {
    return std::max(1, static_cast<int>((available_width + kTileGap) / (kTileSize + kTileGap)));
}

// An 800 x 600 page gives (350, 250). On a page 60 wide the sum is -20 and becomes 0, since
// InsertVectorWidget refuses negative coordinates.
ImVec2 VectorInsertPoint(const HmiPage& page) {
    return ImVec2(std::max(0.0f, (page.design_width - 100.0f) * 0.5f),
                  std::max(0.0f, (page.design_height - 100.0f) * 0.5f));
}

namespace hmi {

void DrawVectorLibrary(HmiProjectModel& model, EditorState& editor, VectorHost& host, bool& modified) {
    if (!editor.show_vector_library) return;
    ImGui::SetNextWindowSize(ImVec2(780.0f, 620.0f), ImGuiCond_Appearing);
    // ImGui requires End even when Begin returns false for a collapsed window. The close button
    // clears show_vector_library through the pointer.
    if (!ImGui::Begin("向量图库", &editor.show_vector_library)) {
        ImGui::End();
        return;
    }
    const bool engineer = model.HasEngineerRole();
    ImGui::TextWrapped(
        "内置工业向量图形与自定义路径。拖到画布后松开即可插入；参数随工程保存，无须外部图片文件。"
        "按钮、数值框和仪表的可伸缩矢量外观在“属性 → 外观 → 外观预览”中选择，不会改变地址或动作。");
    const Library lib{model, editor, host};
    DrawLibraryToolbar(lib, engineer, modified);
    DrawSymbolGrid(lib, engineer);
    ImGui::End();
}

}  // namespace hmi
