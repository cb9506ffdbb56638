/*
 * Turns pointer and key input on the design canvas into changes of selection, position and size,
 * and places new widgets from the palette. A gesture runs PressDesigner, then DragDesigner any
 * number of times, then ReleaseDesigner or CancelDesignerGesture. They share designer_drag_mode (0
 * to 7 resizes by that handle, -1 moves, 8 draws a selection rectangle), the start point and
 * copies of the widgets taken at the press. Dragging writes to the model at once, and the copies
 * are both the base for each new position and the means to cancel.
 */
#include "editor/designer_gestures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "editor/project_caps.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumeration_names.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

constexpr float kSnapStep = 20.0f;
constexpr float kMinimumSize = 16.0f;
// Reach at zoom 1; DesignerHandleAt divides it by the zoom so that the target keeps its size on
// screen.
constexpr float kHandleReach = 7.0f;

// Rounds to the nearest grid step, halves away from zero: 29 gives 20 and 30 gives 40.
float Snap(float value) { return std::round(value / kSnapStep) * kSnapStep; }

bool Contains(const HmiWidget& w, float x, float y) {
    return x >= w.x && x <= w.x + w.width && y >= w.y && y <= w.y + w.height;
}

bool Selected(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The name a dropped widget takes before its id: by type, never another type's word.
const char* DroppedNamePrefix(int type) {
    static constexpr std::array<const char*, 16> kPrefixes{"文字",   "数值",     "数值",     "指示灯",  "按钮", "开关",
                                                           "仪表",   "进度条",   "分组框",   "图片",    "启动", "停止",
                                                           "报警表", "视觉图像", "视觉启停", "系统时间"};
    // The table is indexed by the type's number, so its order must follow those numbers; a type
    // beyond it gets the general word.
    return type >= 0 && type < static_cast<int>(kPrefixes.size()) ? kPrefixes[static_cast<std::size_t>(type)] : "控件";
}

}  // namespace

// Null when no widget has the id, which callers use to skip widgets that are gone.
HmiWidget* FindWidget(HmiProjectModel& model, int id) {
    return model.widgets.FindIf([id](const HmiWidget& w) { return w.id == id; });
}

// Searches from the end of the list, so where widgets overlap the later one wins. Locked widgets
// are hit too; 0 means an empty spot.
int DesignerWidgetAt(const HmiProjectModel& model, float x, float y) {
    for (auto it = model.widgets.rbegin(); it != model.widgets.rend(); ++it) {
        if (it->page_id == model.current_page_id && Contains(*it, x, y)) return it->id;
    }
    return 0;
}

// Handles exist only for a single selected widget that is also the primary, unlocked and on the
// current page. PressDesigner relies on this: a resize then starts with exactly one copy.
const HmiWidget* DesignerHandleWidget(const HmiProjectModel& model, const EditorState& state) {
    if (state.selected_widget_ids.size() != 1 || state.selected_widget_ids.front() != state.primary_widget_id)
        return nullptr;
    for (const HmiWidget& widget : model.widgets) {
        if (widget.id == state.primary_widget_id) {
            return widget.page_id == model.current_page_id && !widget.locked ? &widget : nullptr;
        }
    }
    return nullptr;
}

int DesignerHandleAt(const HmiProjectModel& model, const EditorState& state, float x, float y) {
    const HmiWidget* widget = DesignerHandleWidget(model, state);
    if (widget == nullptr) return -1;
    // At zoom 2 the reach is 3.5 canvas units. The floor of 0.1 keeps the division from blowing up
    // at a zoom near zero.
    const float reach = kHandleReach / std::max(state.designer_zoom, 0.1f);
    int hit = -1;
    for (int handle = 0; handle < 8; ++handle) {
        const float hx = widget->x + kDesignerHandleFx[static_cast<std::size_t>(handle)] * widget->width;
        const float hy = widget->y + kDesignerHandleFy[static_cast<std::size_t>(handle)] * widget->height;
        // The search goes on after a hit, so on a small widget whose handles overlap the highest
        // index wins.
        if (std::abs(x - hx) <= reach && std::abs(y - hy) <= reach) hit = handle;
    }
    return hit;
}

void PressDesigner(HmiProjectModel& model, EditorState& state, float x, float y, bool ctrl) {
    state.designer_drag_start_x = x;
    state.designer_drag_start_y = y;
    state.designer_drag_copies.clear();
    // Handles are tested before widgets because their reach extends past the widget's edge, where
    // another widget may lie.
    if (const int handle = DesignerHandleAt(model, state, x, y); handle >= 0) {
        state.designer_drag_mode = handle;
    } else if (const int id = DesignerWidgetAt(model, x, y); id != 0) {
        const auto at = std::find(state.selected_widget_ids.begin(), state.selected_widget_ids.end(), id);
        // Ctrl toggles one widget. Without Ctrl, pressing an already selected widget keeps the
        // whole selection, so that several widgets can be dragged together.
        if (ctrl && at != state.selected_widget_ids.end()) {
            state.selected_widget_ids.erase(at);
        } else if (ctrl || at == state.selected_widget_ids.end()) {
            if (!ctrl) state.selected_widget_ids.clear();
            state.selected_widget_ids.push_back(id);
        }
        state.primary_widget_id = id;
        // No null check is needed: the id was just found in the same model.
        const int group = FindWidget(model, id)->group_id;
        if (!ctrl && group != 0) {
            for (const HmiWidget& widget : model.widgets) {
                if (widget.page_id == model.current_page_id && widget.group_id == group &&
                    !Selected(state.selected_widget_ids, widget.id))
                    state.selected_widget_ids.push_back(widget.id);
            }
        }
        state.designer_drag_mode = -1;
    } else {
        state.designer_drag_mode = 8;
        if (!ctrl) state.selected_widget_ids.clear();
        state.primary_widget_id = 0;
    }
    // Taken after the selection is settled, and in model order rather than in the order of
    // selection. Locked widgets are left out, so a drag cannot move them.
    for (const HmiWidget& widget : model.widgets) {
        if (widget.page_id == model.current_page_id && !widget.locked && Selected(state.selected_widget_ids, widget.id))
            state.designer_drag_copies.push_back(widget);
    }
}

// Each call starts again from the copies and the total distance since the press, so snapping
// errors do not add up over the calls. A selection rectangle changes nothing in the model and
// returns at once.
void DragDesigner(HmiProjectModel& model, EditorState& state, float x, float y, bool& modified) {
    if (state.designer_drag_mode < -1 || state.designer_drag_mode > 7 || state.designer_drag_copies.empty()) return;
    float dx = x - state.designer_drag_start_x;
    float dy = y - state.designer_drag_start_y;
    if (state.designer_drag_mode == -1) {
        const HmiWidget& first = state.designer_drag_copies.front();
        // Only the first copy lands on the grid; the others take the same distance and keep their
        // offsets. With x 30 and a drag of 13, 43 snaps to 40 and the distance becomes 10.
        if (state.designer_snap) {
            dx = Snap(first.x + dx) - first.x;
            dy = Snap(first.y + dy) - first.y;
        }
        float left = first.x;
        float top = first.y;
        for (const HmiWidget& copy : state.designer_drag_copies) {
            left = std::min(left, copy.x);
            top = std::min(top, copy.y);
        }
        // The limit applies to the group's outermost edges, so the group stops as a whole: with
        // the leftmost copy at x 5, a distance of -20 becomes -5. It comes after snapping, so the
        // canvas edge wins over the grid.
        dx = std::max(dx, -left);
        dy = std::max(dy, -top);
        for (const HmiWidget& copy : state.designer_drag_copies) {
            HmiWidget* widget = FindWidget(model, copy.id);
            if (widget == nullptr) continue;
            widget->x = copy.x + dx;
            widget->y = copy.y + dy;
            if (!(*widget == copy)) modified = true;
        }
        return;
    }
    const HmiWidget& copy = state.designer_drag_copies.front();
    HmiWidget* widget = FindWidget(model, copy.id);
    if (widget == nullptr) return;
    const auto snapped = [&](float value) { return state.designer_snap ? Snap(value) : value; };
    float left = copy.x;
    float top = copy.y;
    float right = copy.x + copy.width;
    float bottom = copy.y + copy.height;
    const float fx = kDesignerHandleFx[static_cast<std::size_t>(state.designer_drag_mode)];
    const float fy = kDesignerHandleFy[static_cast<std::size_t>(state.designer_drag_mode)];
    // A fraction of 0 or 1 names the edge that moves, while its opposite edge stays put; any other
    // fraction leaves that axis alone. The minimum size is applied last and wins over the grid:
    // for x 100, width 60 and a drag of 53, the left edge snaps to 160 but stops at 144, leaving a
    // width of 16.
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

// The model can be const because DragDesigner has already written the new positions; only a
// selection rectangle has work left here.
void ReleaseDesigner(const HmiProjectModel& model, EditorState& state, float x, float y) {
    if (state.designer_drag_mode < -1 || state.designer_drag_mode > 8) return;
    if (state.designer_drag_mode == 8) {
        // Sorted, so the rectangle may be drawn in any direction. Touching it is enough to be
        // selected, and locked widgets count as well.
        const float left = std::min(x, state.designer_drag_start_x);
        const float right = std::max(x, state.designer_drag_start_x);
        const float top = std::min(y, state.designer_drag_start_y);
        const float bottom = std::max(y, state.designer_drag_start_y);
        for (const HmiWidget& widget : model.widgets) {
            const bool meets = widget.x <= right && widget.x + widget.width >= left && widget.y <= bottom &&
                               widget.y + widget.height >= top;
            if (widget.page_id == model.current_page_id && meets && !Selected(state.selected_widget_ids, widget.id))
                state.selected_widget_ids.push_back(widget.id);
        }
    }
    // The last selected widget becomes the primary, replacing the one set at the press, which a
    // Ctrl click may have just deselected.
    state.primary_widget_id = state.selected_widget_ids.empty() ? 0 : state.selected_widget_ids.back();
    state.designer_drag_mode = EditorState::kDesignerDragIdle;
}

void CancelDesignerGesture(HmiProjectModel& model, EditorState& state, DesignerHost& host) {
    // ReleaseDesigner leaves the copies in place, so their presence does not prove a live drag.
    // The mode decides; without this test a cancel after a finished move would undo that move.
    if (state.designer_drag_mode >= -1 && state.designer_drag_mode <= 7) {
        for (const HmiWidget& copy : state.designer_drag_copies) {
            if (HmiWidget* widget = FindWidget(model, copy.id)) *widget = copy;
        }
    }
    state.designer_drag_copies.clear();
    state.designer_drag_mode = EditorState::kDesignerDragIdle;
    state.pending_widget_type = -1;
    state.pending_vector_symbol = -1;
    host.EndComponentDrag();
    state.selected_widget_ids.clear();
    state.primary_widget_id = 0;
}

// A right click inside a multiple selection keeps it, so that the selection can be acted on as a
// whole; elsewhere it selects the one widget without the rest of its group. The start point is
// stored even when nothing is hit.
bool RightClickDesigner(const HmiProjectModel& model, EditorState& state, float x, float y) {
    state.designer_drag_start_x = x;
    state.designer_drag_start_y = y;
    const int id = DesignerWidgetAt(model, x, y);
    if (id == 0) {
        state.selected_widget_ids.clear();
        state.primary_widget_id = 0;
        return false;
    }
    if (!Selected(state.selected_widget_ids, id)) state.selected_widget_ids = {id};
    state.primary_widget_id = id;
    return true;
}

void NudgeSelection(HmiProjectModel& model, const EditorState& state, float dx, float dy, bool& modified) {
    const std::size_t moved = model.widgets.UpdateIf(
        [&](const HmiWidget& widget) {
            return widget.page_id == model.current_page_id && !widget.locked &&
                   Selected(state.selected_widget_ids, widget.id);
        },
        [dx, dy](HmiWidget& widget) {
            // Each widget stops at zero by itself: x 3 nudged by -10 lands on 0.
            widget.x = std::max(widget.x + dx, 0.0f);
            widget.y = std::max(widget.y + dy, 0.0f);
        });
    if (moved > 0) modified = true;
}

// Copies the look from the last widget of the same type on the current page, and does nothing for
// types other than buttons, switches and numeric widgets. Name, position, size and device
// addresses stay as they are.
void InheritLastWidgetStyle(const HmiProjectModel& model, HmiWidget& widget) {
    const int type = widget.type;
    const bool button = type == kHmiWidgetButton || type == kHmiWidgetToggleSwitch;
    const bool numeric = type == kHmiWidgetNumericDisplay || type == kHmiWidgetNumericInput;
    if (!button && !numeric) return;
    const auto source = std::find_if(model.widgets.rbegin(), model.widgets.rend(), [&](const HmiWidget& w) {
        return w.page_id == model.current_page_id && w.type == type && w.id != widget.id;
    });
    if (source == model.widgets.rend()) return;
    widget.follow_theme = source->follow_theme;
    widget.foreground = source->foreground;
    widget.background = source->background;
    widget.border_width = source->border_width;
    widget.corner_radius = source->corner_radius;
    widget.font_family = source->font_family;
    widget.font_size = source->font_size;
    widget.text_align = source->text_align;
    widget.background_transparent = source->background_transparent;
    // Other types have already returned, so the else branch below handles numeric widgets only.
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

bool DropPaletteWidget(HmiProjectModel& model, EditorState& state, int type, float x, float y, std::string& message) {
    HmiWidget widget;
    widget.id = NextFreeId(model.next_widget_id, model.widgets);
    widget.page_id = model.current_page_id;
    widget.type = type;
    // Whole pixels: a drop at zoom other than 1 would leave fractions the engineer cannot see.
    widget.x = std::max(std::round(x - widget.width / 2.0f), 0.0f);
    // Centred on the pointer by the widget's default size and kept on the canvas: a height of 45
    // dropped at 100 gives 77.5, rounded to 78.
    widget.y = std::max(std::round(y - widget.height / 2.0f), 0.0f);
    widget.name = DroppedNamePrefix(type) + std::to_string(widget.id);
    if (type == kHmiWidgetVisionStartStop || type == kHmiWidgetSystemTime) widget.text = WidgetTypeName(type);
    InheritLastWidgetStyle(model, widget);
    widget.read_device = model.last_device_id;
    widget.write_device = model.last_device_id;
    // Checked once the fields are filled in, as the file size is measured on the widget itself. A
    // refusal leaves the list, the id counter and the selection untouched.
    if (const std::string cap = ExceededProjectCap(model, {.widgets = 1, .file_bytes = WidgetFileBytes(model, widget)});
        !cap.empty()) {
        message = "放置控件未执行：" + cap;
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor", message);
        return false;
    }
    model.next_widget_id = widget.id + 1;
    model.widgets.push_back(std::move(widget));
    // The id is read back from the list because the local widget has been moved from.
    state.selected_widget_ids = {model.widgets.back().id};
    state.primary_widget_id = model.widgets.back().id;
    return true;
}

}  // namespace hmi
