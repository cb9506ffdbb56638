/*
 * Draws the data page of the property panel, where a widget is bound to its data. Vector widgets
 * only get tag pickers for reading; the others choose between a device address typed in directly
 * and tags of the project. Meters and progress bars add a range, numeric displays add input and
 * number format. The connection section comes first because it settles direct_address and
 * direct_type, which the number format reads in the same frame.
 */
#include <imgui.h>

#include <algorithm>

#include "editor/properties/property_fields.h"
#include "editor/properties/property_host.h"
#include "editor/properties/property_pages.h"
#include "editor/properties/property_pickers.h"
#include "editor/property_rows.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "window/separator_text.h"
#include "window/wrapped_text.h"

namespace {

using hmi::panel::Panel;

constexpr const char* kStaticSymbolText = "当前为静态符号。常用页勾选“按变量状态变色”后可设置只读状态显示。";

void DrawVectorData(const Panel& panel, HmiWidget& widget, bool& modified) {
    // The animation needs an enabling tag only when one is selected and does not play all the
    // time. This picker and the state picker below edit the same tag_id, so a choice in one shows
    // in the other.
    if (widget.animation_mode != 0 && !widget.animation_always) {
        if (hmi::DrawTagPicker(panel.model, panel.editor, panel.host, "动画使能变量", widget.tag_id, false)) {
            // Picking a tag switches direct addressing off and drops the write tag, which leaves
            // the symbol with a binding for reading only.
            widget.direct_address = false;
            widget.write_tag_id = 0;
            modified = true;
        }
        PropertyHint("此变量为当前控件独立绑定，与状态颜色共用。");
    }
    if (!widget.vector_state_color) {
        WrappedText(kStaticSymbolText);
        return;
    }
    WrappedText("只读绑定，可选择内部、PLC或视觉数值变量；字符串不作为状态。数据失效显示灰色和问号。");
    if (hmi::DrawTagPicker(panel.model, panel.editor, panel.host, "状态变量", widget.tag_id, false)) {
        widget.direct_address = false;
        widget.write_tag_id = 0;
        modified = true;
    }
}

void DrawConnection(const Panel& panel, HmiWidget& widget, bool& modified) {
    SeparatorText("数据连接");
    if (PropertyCheckbox("直接填写设备地址（推荐）", widget.direct_address)) modified = true;
    if (widget.direct_address) {
        if (PropertyCombo("控件权限", widget.access_mode, hmi::panel::kAccessModes)) modified = true;
        hmi::DrawDeviceAreaPicker(panel.model, panel.host, "读取：", widget.read_device, widget.read_area,
                                  widget.read_address, modified);
    }
    // This row belongs to both modes and sits between the read and the write address, which is why
    // direct_address is tested a second time below it.
    if (PropertyCheckbox("控制与显示使用同一地址", widget.same_rw)) modified = true;
    if (widget.direct_address) {
        if (!widget.same_rw)
            hmi::DrawDeviceAreaPicker(panel.model, panel.host, "写入：", widget.write_device, widget.write_area,
                                      widget.write_address, modified);
        if (PropertyCombo("数据格式", widget.direct_type, hmi::panel::kDataFormats)) modified = true;
        // Called on each draw in direct mode, not only after an edit, and placed after the address
        // and format rows so that the host gets the values of this frame.
        panel.host.SyncDirectAddressTags(widget);
        PropertyHint("设备建立一次后，控件只需选择设备、软元件并填写编号。无需逐个建立变量。");
    } else {
        if (hmi::DrawTagPicker(panel.model, panel.editor, panel.host, "读取变量", widget.tag_id, false)) {
            // Copies the type of the chosen tag, because DrawNumberFormat decides on word order
            // and scaling hint by direct_type. If the host does not find the tag, the former type
            // stays.
            if (const HmiTag* tag = panel.host.FindTag(widget.tag_id)) widget.direct_type = tag->value_type;
            modified = true;
        }
        // With a shared address the && skips the picker altogether. The last argument is true
        // here, unlike for the pickers that bind a tag for reading.
        if (!widget.same_rw &&
            hmi::DrawTagPicker(panel.model, panel.editor, panel.host, "写入变量", widget.write_tag_id, true))
            modified = true;
        PropertyHint("变量模式使用变量本身的数据类型；修改变量类型会影响引用它的控件。");
    }
    if (ImGui::Button("检查全部连接")) panel.host.RequestConnectionCheck();
}

void DrawNumberFormat(hmi::PropertyHost& host, HmiWidget& widget, bool& modified) {
    SeparatorText("数值格式");
    if (PropertyCheckbox("允许输入", widget.input_enabled)) {
        // Switching input on with access mode 0 raises the mode to 2. Other modes stay as they
        // are, and switching input off does not bring the old mode back.
        if (widget.input_enabled && widget.access_mode == 0) widget.access_mode = 2;
        modified = true;
    }
    if (widget.input_enabled) {
        if (PropertyCheckbox("屏幕输入键盘", widget.input_keypad)) modified = true;
        PropertyHint(
            "运行时按变量类型打开数字或文本键盘；确认才提交，取消不写入。中文可用系统输入法；设备长度、编码和数值范围仍"
            "须满足。");
    }
    if (PropertyCheckbox("按 Bit/数值状态显示内容", widget.state_display)) modified = true;
    if (widget.direct_address) {
        if (PropertyCombo("数据类型", widget.direct_type, hmi::panel::kDataFormats)) modified = true;
    } else {
        const HmiTag* tag = host.FindTag(widget.tag_id);
        // In tag mode the type belongs to the tag, so the combo is disabled and works on a local
        // copy. Without a tag it shows direct_type.
        int shown = tag != nullptr ? tag->value_type : widget.direct_type;
        ImGui::BeginDisabled();
        PropertyCombo("数据类型", shown, hmi::panel::kDataFormats);
        ImGui::EndDisabled();
    }
    const int type = widget.direct_type;
    if (type == kHmiValueInt32 || type == kHmiValueUInt32 || type == kHmiValueFloat32) {
        // The stored order starts at -1 but combo entries start at 0: a stored -1 shows entry 0,
        // and choosing entry 2 stores 1.
        int order = widget.direct_word_order + 1;
        if (PropertyCombo("双字字序", order, hmi::panel::kWordOrders)) {
            widget.direct_word_order = order - 1;
            modified = true;
        }
        PropertyHint("信捷XD/XL/XG的D寄存器32位数默认使用CDAB");
    }
    if (PropertyInputInt("整数位数", widget.integer_digits)) modified = true;
    // The input row has no limits of its own, so the number is clamped after it: 0 becomes 1 and
    // 20 becomes 12.
    widget.integer_digits = std::clamp(widget.integer_digits, 1, 12);
    if (PropertyInputInt("小数位数", widget.decimal_digits)) modified = true;
    widget.decimal_digits = std::clamp(widget.decimal_digits, 0, 9);
    if (PropertyCheckbox("显示单位", widget.show_unit)) modified = true;
    if (widget.show_unit && hmi::panel::TextRow("单位名称", widget.unit)) modified = true;
    PropertyHint("%s", type == kHmiValueFloat32 ? "浮点型：小数位仅控制显示精度，写入值不缩放"
                                                : "整数型：PLC原始值按10^小数位缩放；例1000、2位小数显示10.00");
}

}  // namespace

namespace hmi::panel {

void DrawDataPage(const Panel& panel, HmiWidget& widget, bool& modified) {
    if (IsVectorWidget(widget)) {
        DrawVectorData(panel, widget, modified);
        return;
    }
    DrawConnection(panel, widget, modified);
    if (widget.type == kHmiWidgetMeter || widget.type == kHmiWidgetProgressBar) {
        // The single | keeps the maximum row drawn in the frame in which the minimum changes.
        if (PropertyInputDouble("最小值", widget.minimum) | PropertyInputDouble("最大值", widget.maximum))
            modified = true;
    }
    if (widget.type == kHmiWidgetNumericDisplay) DrawNumberFormat(panel.host, widget, modified);
}

}  // namespace hmi::panel
