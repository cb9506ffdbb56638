#include <algorithm>
#include <array>
#include <cmath>

#include "app/runtime_hmi.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "editor/project_caps.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumeration_names.h"
#include "model/records/enumerations.h"

namespace {

constexpr float kSnapStep = 20.0f;
constexpr float kMinimumSize = 16.0f;
constexpr float kHandleReach = 7.0f;
constexpr std::array<float, 8> kHandleFx{0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
constexpr std::array<float, 8> kHandleFy{0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};

float Snap(float value) { return std::round(value / kSnapStep) * kSnapStep; }

bool Contains(const HmiWidget& w, float x, float y) {
    return x >= w.x && x <= w.x + w.width && y >= w.y && y <= w.y + w.height;
}

bool Selected(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The name a dropped widget takes before its id: by type, never another type's word.
const char* DroppedNamePrefix(int type) {
    static constexpr std::array<const char*, 16> kPrefixes{"文字", "数值", "数值", "指示灯", "按钮", "开关",
                                                           "仪表", "进度条", "分组框", "图片", "启动", "停止",
                                                           "报警表", "视觉图像", "视觉启停", "系统时间"};
    return type >= 0 && type < static_cast<int>(kPrefixes.size()) ? kPrefixes[static_cast<std::size_t>(type)]
                                                                 : "控件";
}

}  // namespace

HmiWidget* RuntimeHmi::FindWidget(int id) {
    return widgets.FindIf([id](const HmiWidget& w) { return w.id == id; });
}

int RuntimeHmi::DesignerWidgetAt(float x, float y) const {
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (it->page_id == current_page_id && Contains(*it, x, y)) return it->id;
    }
    return 0;
}

const HmiWidget* RuntimeHmi::DesignerHandleWidget() const {
    if (editor_state->selected_widget_ids.size() != 1 || editor_state->selected_widget_ids.front() != editor_state->primary_widget_id) return nullptr;
    for (const HmiWidget& widget : widgets) {
        if (widget.id == editor_state->primary_widget_id) {
            return widget.page_id == current_page_id && !widget.locked ? &widget : nullptr;
        }
    }
    return nullptr;
}

int RuntimeHmi::DesignerHandleAt(float x, float y) const {
    const HmiWidget* widget = DesignerHandleWidget();
    if (widget == nullptr) return -1;
    const float reach = kHandleReach / std::max(editor_state->designer_zoom, 0.1f);
    int hit = -1;
    for (int handle = 0; handle < 8; ++handle) {
        const float hx = widget->x + kHandleFx[static_cast<std::size_t>(handle)] * widget->width;
        const float hy = widget->y + kHandleFy[static_cast<std::size_t>(handle)] * widget->height;
        if (std::abs(x - hx) <= reach && std::abs(y - hy) <= reach) hit = handle;
    }
    return hit;
}

void RuntimeHmi::PressDesigner(float x, float y, bool ctrl) {
    editor_state->designer_drag_start_x = x;
    editor_state->designer_drag_start_y = y;
    editor_state->designer_drag_copies.clear();
    if (const int handle = DesignerHandleAt(x, y); handle >= 0) {
        editor_state->designer_drag_mode = handle;
    } else if (const int id = DesignerWidgetAt(x, y); id != 0) {
        const auto at = std::find(editor_state->selected_widget_ids.begin(), editor_state->selected_widget_ids.end(), id);
        if (ctrl && at != editor_state->selected_widget_ids.end()) {
            editor_state->selected_widget_ids.erase(at);
        } else if (ctrl || at == editor_state->selected_widget_ids.end()) {
            if (!ctrl) editor_state->selected_widget_ids.clear();
            editor_state->selected_widget_ids.push_back(id);
        }
        editor_state->primary_widget_id = id;
        const int group = FindWidget(id)->group_id;
        if (!ctrl && group != 0) {
            for (const HmiWidget& widget : widgets) {
                if (widget.page_id == current_page_id && widget.group_id == group &&
                    !Selected(editor_state->selected_widget_ids, widget.id))
                    editor_state->selected_widget_ids.push_back(widget.id);
            }
        }
        editor_state->designer_drag_mode = -1;
    } else {
        editor_state->designer_drag_mode = 8;
        if (!ctrl) editor_state->selected_widget_ids.clear();
        editor_state->primary_widget_id = 0;
    }
    for (const HmiWidget& widget : widgets) {
        if (widget.page_id == current_page_id && !widget.locked && Selected(editor_state->selected_widget_ids, widget.id))
            editor_state->designer_drag_copies.push_back(widget);
    }
}

void RuntimeHmi::DragDesigner(float x, float y, bool& modified) {
    if (editor_state->designer_drag_mode < -1 || editor_state->designer_drag_mode > 7 || editor_state->designer_drag_copies.empty()) return;
    float dx = x - editor_state->designer_drag_start_x;
    float dy = y - editor_state->designer_drag_start_y;
    if (editor_state->designer_drag_mode == -1) {
        const HmiWidget& first = editor_state->designer_drag_copies.front();
        if (editor_state->designer_snap) {
            dx = Snap(first.x + dx) - first.x;
            dy = Snap(first.y + dy) - first.y;
        }
        float left = first.x;
        float top = first.y;
        for (const HmiWidget& copy : editor_state->designer_drag_copies) {
            left = std::min(left, copy.x);
            top = std::min(top, copy.y);
        }
        dx = std::max(dx, -left);
        dy = std::max(dy, -top);
        for (const HmiWidget& copy : editor_state->designer_drag_copies) {
            HmiWidget* widget = FindWidget(copy.id);
            if (widget == nullptr) continue;
            widget->x = copy.x + dx;
            widget->y = copy.y + dy;
            if (!(*widget == copy)) modified = true;
        }
        return;
    }
    const HmiWidget& copy = editor_state->designer_drag_copies.front();
    HmiWidget* widget = FindWidget(copy.id);
    if (widget == nullptr) return;
    const auto snapped = [&](float value) { return editor_state->designer_snap ? Snap(value) : value; };
    float left = copy.x;
    float top = copy.y;
    float right = copy.x + copy.width;
    float bottom = copy.y + copy.height;
    const float fx = kHandleFx[static_cast<std::size_t>(editor_state->designer_drag_mode)];
    const float fy = kHandleFy[static_cast<std::size_t>(editor_state->designer_drag_mode)];
    if (fx == 0.0f) left = std::min(std::max(snapped(left + dx), 0.0f), right - kMinimumSize);
    if (fx == 1.0f) right = std::max(snapped(right + dx), left + kMinimumSize);
    if (fy == 0.0f) top = std::min(std::max(snapped(top + dy), 0.0f), bottom - kMinimumSize);
    if (fy == 1.0f) bottom = std::max(snapped(bottom + dy), top + kMinimumSize);
    widget->x = left;
    widget->y = top;
    widget->width = right - left;
    widget->height = bottom - top;
    if (!(*widget == copy)) modified = true;
}

void RuntimeHmi::ReleaseDesigner(float x, float y) {
    if (editor_state->designer_drag_mode < -1 || editor_state->designer_drag_mode > 8) return;
    if (editor_state->designer_drag_mode == 8) {
        const float left = std::min(x, editor_state->designer_drag_start_x);
        const float right = std::max(x, editor_state->designer_drag_start_x);
        const float top = std::min(y, editor_state->designer_drag_start_y);
        const float bottom = std::max(y, editor_state->designer_drag_start_y);
        for (const HmiWidget& widget : widgets) {
            const bool meets = widget.x <= right && widget.x + widget.width >= left && widget.y <= bottom &&
                               widget.y + widget.height >= top;
            if (widget.page_id == current_page_id && meets && !Selected(editor_state->selected_widget_ids, widget.id))
                editor_state->selected_widget_ids.push_back(widget.id);
        }
    }
    editor_state->primary_widget_id = editor_state->selected_widget_ids.empty() ? 0 : editor_state->selected_widget_ids.back();
    editor_state->designer_drag_mode = hmi::EditorState::kDesignerDragIdle;
}

void RuntimeHmi::CancelDesignerGesture() {
    if (editor_state->designer_drag_mode >= -1 && editor_state->designer_drag_mode <= 7) {
        for (const HmiWidget& copy : editor_state->designer_drag_copies) {
            if (HmiWidget* widget = FindWidget(copy.id)) *widget = copy;
        }
    }
    editor_state->designer_drag_copies.clear();
    editor_state->designer_drag_mode = hmi::EditorState::kDesignerDragIdle;
    editor_state->pending_widget_type = -1;
    editor_state->pending_vector_symbol = -1;
    component_library->component_drag_path.clear();
    editor_state->selected_widget_ids.clear();
    editor_state->primary_widget_id = 0;
}

bool RuntimeHmi::RightClickDesigner(float x, float y) {
    editor_state->designer_drag_start_x = x;
    editor_state->designer_drag_start_y = y;
    const int id = DesignerWidgetAt(x, y);
    if (id == 0) {
        editor_state->selected_widget_ids.clear();
        editor_state->primary_widget_id = 0;
        return false;
    }
    if (!Selected(editor_state->selected_widget_ids, id)) editor_state->selected_widget_ids = {id};
    editor_state->primary_widget_id = id;
    return true;
}

void RuntimeHmi::NudgeSelection(float dx, float dy, bool& modified) {
    const std::size_t moved = widgets.UpdateIf(
        [this](const HmiWidget& widget) {
            return widget.page_id == current_page_id && !widget.locked && Selected(editor_state->selected_widget_ids, widget.id);
        },
        [dx, dy](HmiWidget& widget) {
            widget.x = std::max(widget.x + dx, 0.0f);
            widget.y = std::max(widget.y + dy, 0.0f);
        });
    if (moved > 0) modified = true;
}

void RuntimeHmi::InheritLastWidgetStyle(HmiWidget& widget) {
    const int type = widget.type;
    const bool button = type == kHmiWidgetButton || type == kHmiWidgetToggleSwitch;
    const bool numeric = type == kHmiWidgetNumericDisplay || type == kHmiWidgetNumericInput;
    if (!button && !numeric) return;
    const auto source = std::find_if(widgets.rbegin(), widgets.rend(), [&](const HmiWidget& w) {
        return w.page_id == current_page_id && w.type == type && w.id != widget.id;
    });
    if (source == widgets.rend()) return;
    widget.follow_theme = source->follow_theme;
    widget.foreground = source->foreground;
    widget.background = source->background;
    widget.border_width = source->border_width;
    widget.corner_radius = source->corner_radius;
    widget.font_family = source->font_family;
    widget.font_size = source->font_size;
    widget.text_align = source->text_align;
    widget.background_transparent = source->background_transparent;
    if (button) {
        widget.style = source->style;
        widget.button_face_style = source->button_face_style;
        widget.state_mode = source->state_mode;
        widget.state_count = source->state_count;
        widget.state_texts = source->state_texts;
        widget.state_foregrounds = source->state_foregrounds;
        widget.state_backgrounds = source->state_backgrounds;
        widget.on_background = source->on_background;
        widget.off_background = source->off_background;
    } else {
        widget.data_face_style = source->data_face_style;
        widget.integer_digits = source->integer_digits;
        widget.decimal_digits = source->decimal_digits;
        widget.show_unit = source->show_unit;
        widget.unit = source->unit;
        widget.input_enabled = source->input_enabled;
        widget.input_keypad = source->input_keypad;
        widget.minimum = source->minimum;
        widget.maximum = source->maximum;
    }
}

bool RuntimeHmi::DropPaletteWidget(int type, float x, float y, std::string& message) {
    if (const std::string cap = ExceededProjectCap(*this, {.widgets = 1}); !cap.empty()) {
        message = "放置控件未执行：" + cap;
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor", message);
        return false;
    }
    HmiWidget widget;
    next_widget_id = NextFreeId(next_widget_id, widgets);
    widget.id = next_widget_id++;
    widget.page_id = current_page_id;
    widget.type = type;
    // Whole pixels: a drop at zoom other than 1 would leave fractions the engineer cannot see.
    widget.x = std::max(std::round(x - widget.width / 2.0f), 0.0f);
    widget.y = std::max(std::round(y - widget.height / 2.0f), 0.0f);
    widget.name = DroppedNamePrefix(type) + std::to_string(widget.id);
    if (type == kHmiWidgetVisionStartStop || type == kHmiWidgetSystemTime) widget.text = hmi::WidgetTypeName(type);
    InheritLastWidgetStyle(widget);
    widget.read_device = last_device_id;
    widget.write_device = last_device_id;
    widgets.push_back(std::move(widget));
    editor_state->selected_widget_ids = {widgets.back().id};
    editor_state->primary_widget_id = widgets.back().id;
    return true;
}
