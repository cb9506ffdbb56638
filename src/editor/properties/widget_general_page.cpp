/*
 * Draws the general page of the property panel: name and text, placement, the conditions for
 * showing and operating a widget, and the sections that belong to single widget types.
 * DrawGeneralPage runs from the common rows to the special ones and lets the type decide which
 * helpers are called. The helpers edit the widget in place and raise modified on a change, while
 * clamps that repair a stored value do so silently. Larger tools such as the string table, the
 * symbol library and the path editor are not drawn here; a button sets a flag or an id in the
 * model or the editor state.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "display/hmi_image.h"
#include "display/vector_symbols.h"
#include "editor/editor_state.h"
#include "editor/properties/property_fields.h"
#include "editor/properties/property_host.h"
#include "editor/properties/property_pages.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/separator_text.h"

namespace {

using hmi::panel::Panel;
using hmi::panel::TextRow;

// The longest clock format the project file takes.
constexpr std::size_t kMaxClockFormatBytes = 96;

// Decides which types get the string table rows below their text. The combined start and stop
// control is not among them, as it has two texts, each with its own picker.
bool UsesTextResource(int type) {
    return type == kHmiWidgetText || type == kHmiWidgetButton || type == kHmiWidgetToggleSwitch ||
           type == kHmiWidgetGroupBox || type == kHmiWidgetVisionStart || type == kHmiWidgetVisionStop;
}

// Accepts only bytes 32 to 126 and refuses empty text. "%H:%M" passes; a format with a Chinese
// character fails, because its UTF-8 bytes are above 126, or negative where char is signed.
bool PrintableAscii(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
}

// Returns the first entry with the id, or null. The pointer reaches into the model's list, so use
// it before the list changes.
const HmiLocalizedText* TextEntry(const HmiProjectModel& model, int id) {
    for (const HmiLocalizedText& entry : model.localized_texts)
        if (entry.id == id) return &entry;
    return nullptr;
}

void DrawTextBinding(HmiProjectModel& model, HmiWidget& widget, bool& modified) {
    hmi::DrawTextResourcePicker(model, "字符串表", widget.text_resource_id, modified);
    // Looked up after the picker, so the two hints already show the entry chosen in this frame.
    if (const HmiLocalizedText* entry = TextEntry(model, widget.text_resource_id)) {
        PropertyHint("中文：%s", entry->chinese.c_str());
        PropertyHint("English: %s", entry->english.c_str());
    }
    if (ImGui::SmallButton("管理字符串表…")) model.string_table_open = true;
    PropertyHint("绑定后，运行页按语言显示；缺少当前语言时回退为控件文字。控件文字仍作为安全回退保留。");
}

// Shared by the display condition and the interaction condition. labels holds, in this order, the
// title, the enabling checkbox, the tag, the operator, the value and the inversion, so a new label
// array must keep that order.
void DrawCondition(const Panel& panel, bool& enabled, int& tag_id, int& op, double& value, bool& invert,
                   const char* const labels[7], const char* items, const char* hint, bool& modified) {
    SeparatorText(labels[0]);
    if (PropertyCheckbox(labels[1], enabled)) modified = true;
    // Switched off, the section shrinks to its checkbox; tag, operator and value keep what they
    // hold and return when it is switched on again.
    if (!enabled) return;
    if (hmi::DrawTagPicker(panel.model, panel.editor, panel.host, labels[2], tag_id, false)) modified = true;
    if (PropertyCombo(labels[3], op, items)) modified = true;
    // Clamped before it is tested: operator 0 compares with nothing, so its value row is left out.
    op = std::clamp(op, 0, 4);
    if (op != 0 && PropertyInputDouble(labels[4], value, 0.0, 0.0, "%.8g")) modified = true;
    if (PropertyCheckbox(labels[5], invert)) modified = true;
    PropertyHint("%s", hint);
}

void DrawPlacement(HmiWidget& widget, bool& modified) {
    // ImGui edits the pair as an array, so x and y go through a copy and are written back only
    // after a change.
    float position[2] = {widget.x, widget.y};
    if (PropertyDragFloat2("位置", position, 1.0f, 0.0f, 4000.0f)) {
        widget.x = position[0];
        widget.y = position[1];
        modified = true;
    }
    float size[2] = {widget.width, widget.height};
    if (PropertyDragFloat2("大小", size, 1.0f, 20.0f, 2000.0f)) {
        widget.width = size[0];
        widget.height = size[1];
        modified = true;
    }
    // Written as a negated >= so that NaN is caught too: each comparison with NaN is false, hence
    // the negation is true and the side becomes 20. A plain < would let NaN through.
    if (!(widget.width >= 20.0f)) widget.width = 20.0f;
    if (!(widget.height >= 20.0f)) widget.height = 20.0f;
    if (PropertyCheckbox("固定控件", widget.locked)) modified = true;
    // Roles are stored as 1 to 3 and combo entries count from 0, so a stored 2 shows entry 1 and
    // choosing entry 2 stores 3.
    int role = widget.required_role - 1;
    if (ImGui::Combo("操作权限", &role, hmi::panel::kRoles, 3)) {
        widget.required_role = std::clamp(role + 1, 1, 3);
        modified = true;
    }
    PropertyHint("只限制写入和启动；停止与点动释放不受限制");
}

void DrawVisionSections(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (widget.type == kHmiWidgetVisionDisplay) {
        SeparatorText("视觉显示");
        // A host with vision images offers its own picker of flow nodes; otherwise the widget
        // falls back to the plain list of sources.
        if (panel.host.HasVisionImages()) {
            if (panel.host.DrawFlowNodePicker(widget)) modified = true;
        } else if (PropertyCombo("默认图像来源", widget.vision_source, hmi::panel::kImageSources)) {
            modified = true;
        }
    }
    if (widget.type != kHmiWidgetVisionStartStop) return;
    SeparatorText("视觉启停");
    if (PropertyCombo("显示方式", widget.vision_run_display, hmi::panel::kRunDisplays)) modified = true;
    if (TextRow("启动文字", widget.vision_start_text)) modified = true;
    hmi::DrawTextResourcePicker(panel.model, "启动字符串表", widget.vision_start_text_resource_id, modified);
    if (TextRow("停止文字", widget.vision_stop_text)) modified = true;
    hmi::DrawTextResourcePicker(panel.model, "停止字符串表", widget.vision_stop_text_resource_id, modified);
    PropertyHint("启动与停止始终同时显示，作用于全部已使能视觉流程。");
}

void DrawAlarmBox(HmiWidget& widget, bool& modified) {
    SeparatorText("报警表格样式");
    if (PropertyCombo("报警框外观", widget.alarm_face_style, hmi::panel::kAlarmBoxLooks)) modified = true;
    // Brings a stored look back into 0..19, whether or not the combo was touched.
    widget.alarm_face_style = std::clamp(widget.alarm_face_style, 0, 19);
    if (PropertyDragFloat("标题字体大小", widget.alarm_header_font_size, 0.5f, 8.0f, 48.0f)) modified = true;
    if (PropertyDragFloat("项目字体大小", widget.alarm_item_font_size, 0.5f, 8.0f, 48.0f)) modified = true;
    if (hmi::panel::ColorRow("标题颜色", widget.alarm_header_color) |
        hmi::panel::ColorRow("项目颜色", widget.alarm_item_color)) {
        widget.follow_theme = false;
        modified = true;
    }
    PropertyHint("只改变表头、行和边框外观；运行时拖动表头分隔线可调整每列宽度。报警规则、确认、历史记录不会改变。");
}

// An empty pattern stands for a solid line, so no separate flag is needed. Ticking the box stores
// 6 and 3, unticking it empties the pattern.
void DrawDashPattern(HmiWidget& widget, bool& modified) {
    bool dashed = !widget.vector_dash_pattern.empty();
    if (PropertyCheckbox("虚线描边", dashed)) {
        widget.vector_dash_pattern = dashed ? std::vector<float>{6.0f, 3.0f} : std::vector<float>{};
        modified = true;
    }
    if (widget.vector_dash_pattern.empty()) return;
    // The rows below read entries 0 and 1, so a pattern with a single entry is first replaced by 6
    // and 3.
    if (widget.vector_dash_pattern.size() < 2) widget.vector_dash_pattern = {6.0f, 3.0f};
    float pair[2] = {widget.vector_dash_pattern[0], widget.vector_dash_pattern[1]};
    if (PropertyDragFloat2("线段 / 间隔", pair, 0.1f, 0.1f, 256.0f)) {
        // An edit stores exactly two entries, so a longer pattern loses the rest. The upper bound
        // is far above the 256 of the drag, which does not limit a typed length.
        widget.vector_dash_pattern = {hmi::panel::ClampField(pair[0], 0.1f, 1e30f),
                                      hmi::panel::ClampField(pair[1], 0.1f, 1e30f)};
        modified = true;
    }
    if (PropertyDragFloat("虚线偏移", widget.vector_dash_offset, 0.1f, -256.0f, 256.0f)) modified = true;
}

// The rows depend on each other: mode 0 hides all that follow, the reverse checkbox belongs to
// mode 1 alone, and the tag picker appears only while the animation does not play all the time.
void DrawAnimation(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (PropertyCombo("运行态动画", widget.animation_mode, hmi::panel::kAnimations)) modified = true;
    if (widget.animation_mode == 0) return;
    if (PropertySliderInt("周期 (ms)", widget.animation_period_ms, 100, 60000)) modified = true;
    if (PropertyCheckbox("始终播放（装饰）", widget.animation_always)) modified = true;
    if (widget.animation_mode == 1 && PropertyCheckbox("反向旋转", widget.animation_reverse)) modified = true;
    if (!widget.animation_always &&
        hmi::DrawTagPicker(panel.model, panel.editor, panel.host, "动画使能变量", widget.tag_id, false)) {
        // The same tag_id also drives the state colours, and as on the data page a choice here
        // ends direct addressing and clears the write tag.
        widget.direct_address = false;
        widget.write_tag_id = 0;
        modified = true;
    }
    PropertyHint(
        "与变色共用只读变量：有效且非0播放，0静止，失效停止并显示?"
        "。编辑画布不播放；仅显示，不写设备。不保存动画相位。");
}

void DrawVector(const Panel& panel, HmiWidget& widget, bool& modified) {
    ImGui::BeginDisabled(widget.vector_master_id != 0);
    SeparatorText("向量图形");
    // The number is checked before VectorSymbolAt is asked, so a symbol outside the table shows as
    // unknown instead of being looked up.
    const bool known = widget.vector_symbol < hmi::kVectorSymbolCount;
    ImGui::TextUnformatted(known ? hmi::VectorSymbolAt(widget.vector_symbol).name : "未知符号");
    if (ImGui::Button("选择符号…")) panel.editor.show_vector_library = true;
    const bool custom_path = widget.vector_symbol == hmi::kCustomPathSymbol;
    if (custom_path) {
        ImGui::SameLine();
        // Only the id of the widget is passed on, through the editor state.
        if (ImGui::Button("编辑节点…")) panel.editor.path_editor_widget_id = widget.id;
        PropertyHint("直线/三次曲线；节点和控制点可拖动，支持插点、删除。自交或重叠时只绘制线条。");
    }
    if (PropertyDragFloat("旋转角度 (°)", widget.vector_angle, 1.0f, -360.0f, 360.0f)) modified = true;
    // A value typed into a drag field can pass the limits of the drag, so the angle is clamped
    // again, and the line width below likewise.
    widget.vector_angle = hmi::panel::ClampField(widget.vector_angle, -360.0f, 360.0f);
    if (PropertyDragFloat("线宽 (基准px)", widget.vector_stroke, 0.01f, 0.01f, 12.0f)) modified = true;
    widget.vector_stroke = hmi::panel::ClampField(widget.vector_stroke, 0.01f, 12.0f);
    if (custom_path) DrawDashPattern(widget, modified);
    // Chained with | so that all five checkboxes are drawn. With || those after a changed one
    // would be missing for a frame and the rows below would jump.
    if (PropertyCheckbox("填充闭合区域", widget.vector_fill) | PropertyCheckbox("保持比例", widget.vector_aspect) |
        PropertyCheckbox("水平镜像", widget.vector_flip_x) | PropertyCheckbox("垂直镜像", widget.vector_flip_y) |
        PropertyCheckbox("按变量状态变色", widget.vector_state_color))
        modified = true;
    DrawAnimation(panel, widget, modified);
    PropertyHint("100×100基准绘制。静态颜色在外观页；动态变量在数据页，状态颜色在动作页。仅显示，不写设备。");
    ImGui::EndDisabled();
}

void DrawPictureFile(hmi::PropertyHost& host, HmiWidget& widget, bool& modified) {
    if (TextRow("图片文件", widget.image_path)) modified = true;
    // SameLine belongs inside the branch: it puts the resource button beside the chooser, and
    // without a chooser that button starts its own line.
    if (host.HasImageChooser()) {
        if (hmi::panel::ChooseImageButton(host, "选择图片…", widget.image_path)) modified = true;
        ImGui::SameLine();
    }
    if (ImGui::Button("图片资源…")) host.OpenImageResources();
    if (PropertyCombo("图片显示", widget.image_mode, hmi::panel::kImageModes)) modified = true;
    // Resolved after the path rows, so size or error belong to the path as edited in this frame. A
    // null texture means there is an error text to show instead.
    const HmiImage image = host.ResolveImage(widget.image_path);
    if (image.texture != nullptr)
        ImGui::Text("尺寸：%d × %d", image.width, image.height);
    else
        PropertyHint("%s", image.error.c_str());
}

constexpr const char* kDisplayLabels[] = {"运行条件显示", "按变量显示", "显示条件变量",
                                          "显示条件",     "比较值",     "条件取反"};
constexpr const char* kInteractionLabels[] = {"运行操作联锁", "按变量允许操作", "操作联锁变量",
                                              "允许条件",     "允许比较值",     "允许条件取反"};

}  // namespace

namespace hmi::panel {

void DrawGeneralPage(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (TextRow("名称", widget.name) | TextRow("文字", widget.text)) modified = true;
    if (widget.type == kHmiWidgetSystemTime) {
        // The row edits a copy. Text that PrintableAscii refuses never reaches the widget, which
        // keeps its last accepted format.
        std::string format = widget.clock_format;
        if (TextRow("时间格式", format, kMaxClockFormatBytes) && PrintableAscii(format)) {
            widget.clock_format = format;
            modified = true;
        }
        // The text contains strftime codes such as %Y, so it must go through "%s"; used as the
        // format itself, those codes would be taken for conversions with missing arguments.
        PropertyHint(
            "%s",
            "使用本机时间和 strftime 格式，例如 %Y-%m-%d %H:%M:%S 或 %H:%M。它不读取PLC，也不代表已校时的时间源。");
    }
    if (UsesTextResource(widget.type)) DrawTextBinding(panel.model, widget, modified);
    DrawPlacement(widget, modified);
    DrawCondition(
        panel, widget.display_condition_enabled, widget.display_condition_tag_id, widget.display_condition_operator,
        widget.display_condition_value, widget.display_condition_invert, kDisplayLabels, kDisplayConditions,
        "只在生产运行页生效；编辑器始终显示控件。变量未绑定、质量无效或值异常时默认隐藏，不写PLC、不触发动作。",
        modified);
    DrawCondition(panel, widget.interaction_condition_enabled, widget.interaction_condition_tag_id,
                  widget.interaction_condition_operator, widget.interaction_condition_value,
                  widget.interaction_condition_invert, kInteractionLabels, kInteractionConditions,
                  "条件不满足时保留显示但禁止点击和输入。数据质量无效时默认禁用；仅影响本控件交互，不替代PLC安全联锁。",
                  modified);
    DrawVisionSections(panel, widget, modified);
    if (widget.type == kHmiWidgetAlarmBox) DrawAlarmBox(widget, modified);
    if (widget.type == kHmiWidgetImage) {
        // Vector symbols and picture files share the image type, and IsVectorWidget tells them
        // apart.
        if (IsVectorWidget(widget))
            DrawVector(panel, widget, modified);
        else
            DrawPictureFile(panel.host, widget, modified);
    }
}

}  // namespace hmi::panel
