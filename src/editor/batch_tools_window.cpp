/*
 * Draws the batch tools form with ImGui and hands its values to ArrayCopyWidgets and
 * UnifySelectedAppearance. The inputs edit the settings held by the editor state directly, so
 * values persist between frames, and the unify switches are read from there rather than passed as
 * arguments. state.batch_tools is dereferenced at once and must be set before the call.
 */
#include "editor/batch_tools_window.h"

#include <imgui.h>

#include "editor/appearance_unify.h"
#include "editor/array_copy.h"
#include "editor/batch_tool_settings.h"
#include "editor/property_rows.h"
#include "window/separator_text.h"
#include "window/theme_colors.h"

namespace hmi {

void DrawBatchTools(HmiProjectModel& model, EditorState& state, bool& modified) {
    if (!state.batch_tools->open) return;
    HmiBatchToolSettings& tools = *state.batch_tools;
    ImGui::SetNextWindowSize(ImVec2(500.0f, 480.0f), ImGuiCond_Appearing);
    if (!ImGui::Begin("批量工具", &tools.open)) {
        // ImGui wants an End for every Begin, even when Begin returns false for a collapsed
        // window.
        ImGui::End();
        return;
    }
    ImGui::Text("已选择 %d 个控件", static_cast<int>(state.selected_widget_ids.size()));

    SeparatorText("阵列复制");
    // The numbers are not limited here; ArrayCopyWidgets refuses those out of range.
    ImGui::InputInt("新增份数", &tools.copies, 1, 100);
    ImGui::InputInt("每行份数", &tools.per_row, 1, 100);
    ImGui::InputFloat("水平间距 (px)", &tools.spacing_x, 0.0f, 0.0f, "%.3f");
    ImGui::InputFloat("垂直间距 (px)", &tools.spacing_y, 0.0f, 0.0f, "%.3f");
    ImGui::InputInt("每份地址递增", &tools.address_step, 1, 100);
    PropertyHint("%s",
                 "0 保持原地址。递增仅修改副本的直接地址；32位寄存器通常递增2。全部地址通过校验后才创建，可一次撤销。");
    // A refused click leaves modified alone, and its reason is drawn in the same frame just below.
    if (ImGui::Button("生成副本") && ArrayCopyWidgets(model, state, tools.copies, tools.per_row, tools.spacing_x,
                                                      tools.spacing_y, tools.address_step, tools.message))
        modified = true;
    if (!tools.message.empty()) TextColoredReadable(ImVec4(1.0f, 0.5f, 0.2f, 1.0f), "%s", tools.message.c_str());

    SeparatorText("统一外观");
    ImGui::Checkbox("字体与对齐", &tools.unify_font_and_alignment);
    ImGui::SameLine();
    ImGui::Checkbox("颜色与边框", &tools.unify_colors_and_border);
    ImGui::SameLine();
    ImGui::Checkbox("尺寸", &tools.unify_size);
    PropertyHint("%s",
                 "以最后选中控件的当前外观为来源，不修改文字、数据地址和动作；固定控件跳过。"
                 "关联母版的控件跳过颜色与边框，要修改请更新母版或先解除关联。");
    if (ImGui::Button("应用到所选")) {
        UnifySelectedAppearance(model, state);
        modified = true;
    }
    ImGui::End();
}

}  // namespace hmi
