#include "editor/vector/vector_library_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "display/themed_widget.h"
#include "display/vector_symbols.h"
#include "editor/vector/svg_import_file.h"
#include "model/records/enumerations.h"
#include "runtime/health_snapshot.h"

namespace {

constexpr float kTileSize = 96.0f;
constexpr float kTileGap = 8.0f;
constexpr const char* kCategories[] = {"全部", "设备", "电气", "状态", "导航"};

const HmiPage* CurrentPage(const RuntimeHmi& hmi) {
    for (const HmiPage& page : hmi.pages)
        if (page.id == hmi.current_page_id) return &page;
    return nullptr;
}

bool PrimaryIsReplaceable(const RuntimeHmi& hmi) {
    for (const HmiWidget& widget : hmi.widgets) {
        if (widget.id == hmi.editor_state->primary_widget_id && widget.page_id == hmi.current_page_id)
            return widget.type == kHmiWidgetImage && !widget.locked;
    }
    return false;
}

bool ChosenSymbolValid(const RuntimeHmi& hmi) {
    return hmi.editor_state->vector_selected_symbol >= 0 && hmi.editor_state->vector_selected_symbol < hmi::kVectorSymbolCount;
}

void DrawToolbar(RuntimeHmi& hmi, bool engineer, bool& modified) {
    ImGui::SetNextItemWidth(230.0f);
    ImGui::InputTextWithHint("##vector_search", "搜索名称 / 英文关键词", hmi.editor_state->vector_search, sizeof hmi.editor_state->vector_search);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150.0f);
    ImGui::Combo("类别", &hmi.editor_state->vector_category, kCategories, IM_ARRAYSIZE(kCategories));

    const bool can_insert = engineer && ChosenSymbolValid(hmi);
    ImGui::BeginDisabled(!can_insert);
    if (ImGui::Button("插入页面中心")) {
        if (const HmiPage* page = CurrentPage(hmi)) {
            const ImVec2 at = VectorInsertPoint(*page);
            modified |= hmi.InsertVectorWidget(hmi.editor_state->vector_selected_symbol, at.x, at.y, hmi.editor_state->vector_message);
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!can_insert || !PrimaryIsReplaceable(hmi));
    if (ImGui::Button("替换所选图形"))
        modified |= hmi.ReplaceVectorSymbol(hmi.editor_state->primary_widget_id, hmi.editor_state->vector_selected_symbol, hmi.editor_state->vector_message);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextDisabled("%s", ChosenSymbolValid(hmi) ? hmi::VectorSymbolAt(hmi.editor_state->vector_selected_symbol).name : "");

    const bool can_import = engineer && static_cast<bool>(hmi.choose_svg_file);
    ImGui::BeginDisabled(!can_import);
    if (ImGui::Button("SVG → 可编辑…")) modified |= RunSvgImport(hmi);
    ImGui::EndDisabled();
    if (can_import && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
        ImGui::TextUnformatted("基础图形按原尺寸居中，超页等比缩小；多对象成组、可撤销。支持独立实体、孔洞和单独填充/描边透明度；"
                               "渐变、组透明度等需整体合成的效果整次拒绝，可作为SVG图片保留。");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    if (!hmi.editor_state->vector_message.empty()) ImGui::TextWrapped("%s", hmi.editor_state->vector_message.c_str());
}

void DrawTile(RuntimeHmi& hmi, int symbol, bool engineer) {
    const hmi::VectorSymbolInfo& info = hmi::VectorSymbolAt(symbol);
    ImGui::PushID(symbol);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    if (ImGui::Button("##symbol", ImVec2(kTileSize, kTileSize))) hmi.editor_state->vector_selected_symbol = symbol;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s · %s\n单击选择 / 左键拖入画布 / 在属性调整旋转、镜像和颜色", info.name, info.keyword);
    if (engineer && ImGui::BeginDragDropSource()) {
        hmi.component_library->component_drag_path.clear();
        hmi.editor_state->pending_vector_symbol = symbol;
        hmi.editor_state->pending_widget_type = kHmiWidgetImage;
        ImGui::SetDragDropPayload("HMI_VECTOR", &symbol, sizeof symbol);
        ImGui::TextUnformatted(info.name);
        ImGui::EndDragDropSource();
    }
    HmiWidget preview;
    preview.type = kHmiWidgetImage;
    preview.vector_symbol = symbol;
    preview.background_transparent = true;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    hmi::DrawAnimatedVectorWidget(list, hmi::ThemedWidget(preview), ImVec2(min.x + 12.0f, min.y + 5.0f),
                                  ImVec2(min.x + 84.0f, min.y + 70.0f), 0.0, true, false, 0.0);
    const float name_width = ImGui::CalcTextSize(info.name).x;
    list.AddText(ImVec2(min.x + (kTileSize - name_width) * 0.5f, min.y + kTileSize - 22.0f),
                 ImGui::GetColorU32(ImGuiCol_Text), info.name);
    if (symbol == hmi.editor_state->vector_selected_symbol) {
        list.AddRect(min, ImVec2(min.x + kTileSize, min.y + kTileSize), ImGui::GetColorU32(ImGuiCol_CheckMark), 3.0f,
                     0, 2.0f);
    }
    ImGui::PopID();
}

void DrawGrid(RuntimeHmi& hmi, bool engineer) {
    ImGui::Separator();
    ImGui::BeginChild("vector_grid", ImVec2(0.0f, -48.0f), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    const int columns = VectorGridColumns(ImGui::GetContentRegionAvail().x);
    int shown = 0;
    for (int symbol = 0; symbol < hmi::kVectorSymbolCount; ++symbol) {
        if (!VectorSymbolShown(symbol, hmi.editor_state->vector_category, hmi.editor_state->vector_search)) continue;
        if (shown % columns != 0) ImGui::SameLine(0.0f, kTileGap);
        DrawTile(hmi, symbol, engineer);
        ++shown;
    }
    if (shown == 0) ImGui::TextDisabled("没有匹配的符号");
    ImGui::EndChild();
    ImGui::TextWrapped("填充只作用于闭合区域；可在常用属性启用变量状态变色。符号只读，不触发设备；未知数据用灰色和问号表示。"
                       "工程迁移和组件复制保留参数。");
}

}  // namespace

bool VectorSymbolShown(int symbol, int category, const char* search) {
    const hmi::VectorSymbolInfo& info = hmi::VectorSymbolAt(symbol);
    if (category != 0 && info.group != category - 1) return false;
    if (search == nullptr || search[0] == '\0') return true;
    const std::string haystack = std::string(info.name) + " " + info.keyword;
    return haystack.find(search) != std::string::npos;
}

int VectorGridColumns(float available_width) {
    return std::max(1, static_cast<int>((available_width + kTileGap) / (kTileSize + kTileGap)));
}

ImVec2 VectorInsertPoint(const HmiPage& page) {
    return ImVec2(std::max(0.0f, (page.design_width - 100.0f) * 0.5f), std::max(0.0f, (page.design_height - 100.0f) * 0.5f));
}

void RuntimeHmi::DrawVectorLibrary(bool& modified) {
    if (!editor_state->show_vector_library) return;
    ImGui::SetNextWindowSize(ImVec2(780.0f, 620.0f), ImGuiCond_Appearing);
    if (!ImGui::Begin("向量图库", &editor_state->show_vector_library)) {
        ImGui::End();
        return;
    }
    const bool engineer = HasEngineerRole();
    ImGui::TextWrapped("内置工业向量图形与自定义路径。拖到画布后松开即可插入；参数随工程保存，无须外部图片文件。"
                       "按钮、数值框和仪表的可伸缩矢量外观在“属性 → 外观 → 外观预览”中选择，不会改变地址或动作。");
    DrawToolbar(*this, engineer, modified);
    DrawGrid(*this, engineer);
    ImGui::End();
}
